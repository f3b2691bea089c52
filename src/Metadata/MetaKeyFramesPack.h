/*
 * Describes the animation of a movie as a pack of three groups, each holding records tied to a
 * layer by LayerIndex. The 2D and 3D branches have the same shape, a layer record with a group of
 * frame records, and differ in the width of their values. Time remaps are flatter: a single list
 * of floats per layer. `Metadata::parse` fills the pack from the top down, attributes first and
 * groups after, so a layer's own values are read before its frames.
 */
#pragma once

#include "Metadata/MetadataSchema.h"

// The key frames of one movie: time remaps and the 2D and 3D key-frame lists of its layers.

#define QUORBIN_META_KEYFRAMES_TIME_REMAP(A, O, G, T, Y)                                                     \
    A(1, LayerIndex, U32)                                                                                    \
    A(2, Times, FloatList)

// An absent value and a stored zero mean different things. If Opacity was 0.5 and the next frame
// gives only Position, Opacity stays 0.5, while a stored 0 replaces it.
#define QUORBIN_META_KEYFRAMES_KEY_FRAME2D(A, O, G, T, Y)                                                    \
    O(1, AnchorPoint, Vec2f)                                                                                 \
    O(2, Position, Vec2f)                                                                                    \
    O(3, Scale, Vec2f)                                                                                       \
    O(4, Rotation, Float)                                                                                    \
    O(5, Opacity, Float)                                                                                     \
    O(6, Volume, Float)                                                                                      \
    O(7, Count, U32)

// The ids match the 2D list, but the types do not: Rotation grows from one float to three, and
// Position takes 12 bytes instead of 8. Reading a 3D frame with the 2D list would leave the
// position 4 bytes short after Position and misread what follows.
#define QUORBIN_META_KEYFRAMES_KEY_FRAME3D(A, O, G, T, Y)                                                    \
    O(1, AnchorPoint, Vec3f)                                                                                 \
    O(2, Position, Vec3f)                                                                                    \
    O(3, Scale, Vec3f)                                                                                       \
    O(4, Rotation, Vec3f)                                                                                    \
    O(5, Opacity, Float)                                                                                     \
    O(6, Volume, Float)                                                                                      \
    O(7, Count, U32)

#define QUORBIN_META_KEYFRAMES_KEY_FRAMES2D(A, O, G, T, Y)                                                   \
    A(1, LayerIndex, U32)                                                                                    \
    O(2, Immutable, Bool)                                                                                    \
    O(3, Count, U32)                                                                                         \
    G(4, KeyFrame2D)

// Differs from the 2D layer list only in the frame type of group 4, so a change to one list
// usually belongs in the other.
#define QUORBIN_META_KEYFRAMES_KEY_FRAMES3D(A, O, G, T, Y)                                                   \
    A(1, LayerIndex, U32)                                                                                    \
    O(2, Immutable, Bool)                                                                                    \
    O(3, Count, U32)                                                                                         \
    G(4, KeyFrame3D)

// The file may give the three groups in any order, but `Metadata::parse` refuses a group id that
// comes twice in one record. All the time remaps of a pack therefore have to sit in a single
// group.
#define QUORBIN_META_KEYFRAMES_PACK(A, O, G, T, Y)                                                           \
    A(1, MaxIndex, U32)                                                                                      \
    G(2, TimeRemap)                                                                                          \
    G(3, KeyFrames2D)                                                                                        \
    G(4, KeyFrames3D)

namespace Quorbin
{
class Meta_KeyFramesPack final : public Varnex::Metadata
{
public:
    // The movie time of each frame for one remapped layer.
    class Meta_TimeRemap final : public Varnex::Metadata
    {
        // Times is read by `readFloats` as one count and a packed block, so 100 frames take 400
        // bytes after the count.
        VARNEX_RECORD(Meta_TimeRemap, "Meta_KeyFramesPack::Meta_TimeRemap", Varnex::Metadata,
                      QUORBIN_META_KEYFRAMES_TIME_REMAP)
    };

    // The order of the frames carries meaning, because each builds on the one before. To get the
    // state at frame 10, apply the frames from the start up to it.
    class Meta_KeyFrames2D final : public Varnex::Metadata
    {
    public:
        // One frame: only what changes from the layer's previous frame.
        class Meta_KeyFrame2D final : public Varnex::Metadata
        {
            VARNEX_RECORD(Meta_KeyFrame2D, "Meta_KeyFramesPack::Meta_KeyFrames2D::Meta_KeyFrame2D",
                          Varnex::Metadata, QUORBIN_META_KEYFRAMES_KEY_FRAME2D)
        };

        VARNEX_RECORD(Meta_KeyFrames2D, "Meta_KeyFramesPack::Meta_KeyFrames2D", Varnex::Metadata,
                      QUORBIN_META_KEYFRAMES_KEY_FRAMES2D)
    };

    class Meta_KeyFrames3D final : public Varnex::Metadata
    {
    public:
        // Follows the same rule as the 2D frame: a value left out keeps what the layer had before.
        class Meta_KeyFrame3D final : public Varnex::Metadata
        {
            VARNEX_RECORD(Meta_KeyFrame3D, "Meta_KeyFramesPack::Meta_KeyFrames3D::Meta_KeyFrame3D",
                          Varnex::Metadata, QUORBIN_META_KEYFRAMES_KEY_FRAME3D)
        };

        VARNEX_RECORD(Meta_KeyFrames3D, "Meta_KeyFramesPack::Meta_KeyFrames3D", Varnex::Metadata,
                      QUORBIN_META_KEYFRAMES_KEY_FRAMES3D)
    };

    VARNEX_RECORD(Meta_KeyFramesPack, "Meta_KeyFramesPack", Varnex::Metadata, QUORBIN_META_KEYFRAMES_PACK)
};
} // namespace Quorbin
