/*
 * Describes resource files as nested record classes whose fields come from macro tables. A table
 * lists numbered entries, and VARNEX_RECORD receives it by name along with the class, its type
 * name and its base, so the field list stays apart from the class that uses it. Meta_DataBlock is
 * the outermost record and derives from Varnex::Metadata, the type the loader service takes as its
 * root. Its resource records share the base Meta_Resource and are gathered in one group,
 * Resources. A new resource kind therefore touches three places: a field table, a record class and
 * an entry in the block's own table.
 */
#pragma once

#include "Metadata/MetadataSchema.h"

// A resource file: its group name, the files it includes and its resource records (typed group 3).

#define QUORBIN_META_DATABLOCK_INCLUDE(A, O, G, T, Y) A(1, Path, ConstString)

// These two fields belong to all resource records through the base class. They use numbers 1 and
// 2, which is why the tables of the derived records begin at 3, while tables of records that
// derive straight from Varnex::Metadata begin at 1. A third field here would run into number 3 of
// nearly all the derived tables.
#define QUORBIN_META_RESOURCE(A, O, G, T, Y)                                                                 \
    A(1, Name, ConstString)                                                                                  \
    A(2, Type, ConstString)

// Entry numbers belong to one table and do not carry over between the image kinds: UV is 5 here, 8
// in the combine table, 7 in the multiply table and 4 in the substract table. Take the number from
// the table being edited. A line comment cannot be put inside a table, because the backslashes
// join the lines first and the comment would swallow the remaining entries.
#define QUORBIN_META_RESOURCE_IMAGE_DEFAULT(A, O, G, T, Y)                                                   \
    A(3, FilePath, ConstString)                                                                              \
    O(4, CodecType, ConstString)                                                                             \
    O(5, UV, Vec4f)                                                                                          \
    O(6, Alpha, Bool)                                                                                        \
    O(7, UVRotate, Bool)                                                                                     \
    O(8, WrapU, Bool)                                                                                        \
    O(9, WrapV, Bool)                                                                                        \
    O(10, MaxSize, Vec2f)                                                                                    \
    O(11, TextureSize, Vec2f)

#define QUORBIN_META_RESOURCE_EMITTER_CONTAINER(A, O, G, T, Y)                                               \
    A(3, FilePath, ConstString)                                                                              \
    A(4, Folder, ConstString)

// The glyphs are given by a string, GlyphResource, and not by a nested record; Meta_ResourceGlyph
// is a resource record of its own, with its own file path. The outline image repeats the path and
// codec pair of the main image under numbers 6 and 7, so the two images can use different codecs.
#define QUORBIN_META_RESOURCE_FONT(A, O, G, T, Y)                                                            \
    A(3, GlyphResource, ConstString)                                                                         \
    A(4, ImagePath, ConstString)                                                                             \
    O(5, ImageCodecType, ConstString)                                                                        \
    O(6, OutlineImagePath, ConstString)                                                                      \
    O(7, OutlineImageCodecType, ConstString)                                                                 \
    O(8, Color, Colour)

// Shared by three records: glyph, system cursor and ICO cursor. An entry added here appears in all
// three, so a field for just one of them needs a separate table.
#define QUORBIN_META_RESOURCE_FILE_PATH(A, O, G, T, Y) A(3, FilePath, ConstString)

// CodecType and ConverterType are independent strings, so a sound can carry either, both or
// neither as far as this table is concerned. The same pair has numbers 4 and 5 in the HIT table
// too, but 5 and 6 in the video table.
#define QUORBIN_META_RESOURCE_SOUND(A, O, G, T, Y)                                                           \
    A(3, FilePath, ConstString)                                                                              \
    O(4, CodecType, ConstString)                                                                             \
    O(5, ConverterType, ConstString)                                                                         \
    O(6, DefaultVolume, Float)                                                                               \
    O(7, IsStreamable, Bool)

// Numbering starts at 1 because a track is not a resource: it derives from Varnex::Metadata and
// has no Name or Type. It is known by its file path and its place in the list.
#define QUORBIN_META_RESOURCE_PLAYLIST_TRACK(A, O, G, T, Y)                                                  \
    A(1, FilePath, ConstString)                                                                              \
    O(2, CodecType, ConstString)
// A holder with no fields of its own, just the group of tracks. The entry says Track while the
// class is Meta_Track; the group entries in these tables all leave out the Meta_ prefix in this
// way, so renaming a nested class means renaming its entry too.
#define QUORBIN_META_RESOURCE_PLAYLIST_TRACKS(A, O, G, T, Y) G(1, Track)
// Loop and Shuffle apply to the playlist as a whole. The tracks lie two levels down: group 5 leads
// to a Meta_Tracks record, and group 1 of that record leads to the tracks.
#define QUORBIN_META_RESOURCE_PLAYLIST(A, O, G, T, Y)                                                        \
    O(3, Loop, Bool)                                                                                         \
    O(4, Shuffle, Bool)                                                                                      \
    G(5, Tracks)

// The border pieces run clockwise from the left top corner, and the offsets follow in the same
// order, so an offset's number is its image's number plus 8: LeftTopImage is 4 and LeftTopOffset
// 12, LeftImage is 11 and LeftOffset 19. Keep both runs in step when changing them.
// BackgroundImage stands outside this pattern and has no offset.
#define QUORBIN_META_RESOURCE_WINDOW(A, O, G, T, Y)                                                          \
    O(3, BackgroundImage, ConstString)                                                                       \
    A(4, LeftTopImage, ConstString)                                                                          \
    A(5, TopImage, ConstString)                                                                              \
    A(6, RightTopImage, ConstString)                                                                         \
    A(7, RightImage, ConstString)                                                                            \
    A(8, RightBottomImage, ConstString)                                                                      \
    A(9, BottomImage, ConstString)                                                                           \
    A(10, LeftBottomImage, ConstString)                                                                      \
    A(11, LeftImage, ConstString)                                                                            \
    A(12, LeftTopOffset, Vec2f)                                                                              \
    A(13, TopOffset, Vec2f)                                                                                  \
    A(14, RightTopOffset, Vec2f)                                                                             \
    A(15, RightOffset, Vec2f)                                                                                \
    A(16, RightBottomOffset, Vec2f)                                                                          \
    A(17, BottomOffset, Vec2f)                                                                               \
    A(18, LeftBottomOffset, Vec2f)                                                                           \
    A(19, LeftOffset, Vec2f)

// One table serves both the 2D and the 3D layer records, so a change here alters both. Parent and
// Index are plain unsigned numbers and Source is a plain string: the record holds no pointer to
// another layer or resource, and whoever uses it has to look these up. In entry 11 the first
// Polygon is the field's name and the second its type.
#define QUORBIN_META_RESOURCE_MOVIE_LAYER(A, O, G, T, Y)                                                     \
    A(1, Name, ConstString)                                                                                  \
    A(2, Parent, U32)                                                                                        \
    A(3, Source, ConstString)                                                                                \
    A(4, Type, ConstString)                                                                                  \
    A(5, Index, U32)                                                                                         \
    A(6, In, Float)                                                                                          \
    A(7, Out, Float)                                                                                         \
    A(8, StartInterval, Float)                                                                               \
    A(9, BlendingMode, ConstString)                                                                          \
    O(10, TimeRemap, Bool)                                                                                   \
    O(11, Polygon, Polygon)                                                                                  \
    O(12, PlayCount, U32)                                                                                    \
    O(13, Stretch, Float)

// The camera has its own Width and Height, separate from those of the movie that contains it. That
// they have numbers 5 and 6 in both tables causes no clash, since the camera is a record of its
// own and not a base of the movie.
#define QUORBIN_META_RESOURCE_MOVIE_CAMERA3D(A, O, G, T, Y)                                                  \
    A(1, CameraPosition, Vec3f)                                                                              \
    A(2, CameraInterest, Vec3f)                                                                              \
    A(3, CameraFOV, Float)                                                                                   \
    A(4, CameraAspect, Float)                                                                                \
    A(5, Width, Float)                                                                                       \
    A(6, Height, Float)

// Key frames are not among the fields: the record just carries the path of their pack in
// KeyFramesPackPath. 2D and 3D layers go into separate groups, so their relative order across the
// two groups is not kept by position. The layers' own Index field is the place where a number for
// each layer is stored.
#define QUORBIN_META_RESOURCE_MOVIE(A, O, G, T, Y)                                                           \
    O(3, FrameDuration, Float)                                                                               \
    O(4, Duration, Float)                                                                                    \
    O(5, Width, Float)                                                                                       \
    O(6, Height, Float)                                                                                      \
    O(7, KeyFramesPackPath, ConstString)                                                                     \
    O(8, LoopSegment, Vec2f)                                                                                 \
    G(9, MovieLayer2D)                                                                                       \
    G(10, MovieLayer3D)                                                                                      \
    G(11, MovieCamera3D)

// Alpha takes number 4 here, which moves the codec and converter to 5 and 6, one higher than in
// the sound and HIT tables. An entry copied from those tables must be renumbered, or two entries
// would share a number.
#define QUORBIN_META_RESOURCE_VIDEO(A, O, G, T, Y)                                                           \
    A(3, FilePath, ConstString)                                                                              \
    O(4, Alpha, Bool)                                                                                        \
    O(5, CodecType, ConstString)                                                                             \
    O(6, ConverterType, ConstString)                                                                         \
    O(7, NoSeek, Bool)                                                                                       \
    O(8, FrameRate, Float)

// A frame names its picture by resource name and not by file path, so the image must be found
// among the resources by whoever plays the animation. The delay is stored per frame, which lets
// frames of one animation last for different times.
#define QUORBIN_META_RESOURCE_ANIMATION_SEQUENCE(A, O, G, T, Y)                                              \
    A(1, ResourceName, ConstString)                                                                          \
    A(2, Delay, Float)
// The animation adds no plain field to Name and Type; all its content is the group of frames.
#define QUORBIN_META_RESOURCE_ANIMATION(A, O, G, T, Y) G(3, Sequence)

// The first entry equals the shared file path table, but this record needs the codec and converter
// as well, so it has a table of its own.
#define QUORBIN_META_RESOURCE_HIT(A, O, G, T, Y)                                                             \
    A(3, FilePath, ConstString)                                                                              \
    O(4, CodecType, ConstString)                                                                             \
    O(5, ConverterType, ConstString)

// No file stands behind this image: its size and colour are the whole description, so there is no
// path or codec entry.
#define QUORBIN_META_RESOURCE_IMAGE_SOLID(A, O, G, T, Y)                                                     \
    A(3, Size, Vec2f)                                                                                        \
    A(4, Color, Colour)

// The object is addressed by a name and a group, with no file path. InternalName is a separate
// field from the resource's own Name in the base, and the two may differ.
#define QUORBIN_META_RESOURCE_INTERNAL_OBJECT(A, O, G, T, Y)                                                 \
    A(3, InternalName, ConstString)                                                                          \
    A(4, InternalGroup, ConstString)

// Colour and alpha come from two files, each with its own codec string. One UV covers both,
// whereas the multiply table has a second one for alpha. The alpha pair comes before the RGB pair
// here and after it in the multiply table, so the numbers of the two tables must not be mixed up:
// RGBFilePath is 5 in both, but AlphaFilePath is 3 here and 8 there.
#define QUORBIN_META_RESOURCE_IMAGE_COMBINE_RGB_AND_ALPHA(A, O, G, T, Y)                                     \
    O(3, AlphaFilePath, ConstString)                                                                         \
    O(4, AlphaCodecType, ConstString)                                                                        \
    O(5, RGBFilePath, ConstString)                                                                           \
    O(6, RGBCodecType, ConstString)                                                                          \
    O(7, Alpha, Bool)                                                                                        \
    O(8, UV, Vec4f)                                                                                          \
    O(9, WrapU, Bool)                                                                                        \
    O(10, WrapV, Bool)

// Differs from the combine table in having AlphaUV, so the alpha picture can use another region
// than the colour picture, and in having no Alpha flag.
#define QUORBIN_META_RESOURCE_IMAGE_MULTIPLY_RGB_AND_ALPHA(A, O, G, T, Y)                                    \
    O(3, WrapU, Bool)                                                                                        \
    O(4, WrapV, Bool)                                                                                        \
    O(5, RGBFilePath, ConstString)                                                                           \
    O(6, RGBCodecType, ConstString)                                                                          \
    O(7, UV, Vec4f)                                                                                          \
    O(8, AlphaFilePath, ConstString)                                                                         \
    O(9, AlphaCodecType, ConstString)                                                                        \
    O(10, AlphaUV, Vec4f)

// A part of another image: ImageResource is the name of a resource, not a path, and UV tells which
// part. There is no codec entry because no file is named here.
#define QUORBIN_META_RESOURCE_IMAGE_SUBSTRACT(A, O, G, T, Y)                                                 \
    A(3, ImageResource, ConstString)                                                                         \
    A(4, UV, Vec4f)                                                                                          \
    O(5, UVRotate, Bool)                                                                                     \
    O(6, Alpha, Bool)

// The first Polygon is the field's name, the second its type. The outline is stored in the record
// itself, with no file path.
#define QUORBIN_META_RESOURCE_SHAPE(A, O, G, T, Y) A(3, Polygon, Polygon)

// Deliberately empty: the record has just Name and Type from its base. The table still has to
// exist and take the five parameters, because the record macro is given a table for every record.
#define QUORBIN_META_RESOURCE_EXTERNAL(A, O, G, T, Y)

// Resources is one group with many element types. Entry 3 introduces it with the base type
// Meta_Resource, and entries 4 to 23 each add one concrete record under a number of its own, which
// is how the kinds are told apart in this list. A new kind takes the next free number, 24 at
// present; reusing or shifting numbers would change which record an existing number stands for.
#define QUORBIN_META_DATABLOCK(A, O, G, T, Y)                                                                \
    A(1, Name, ConstString)                                                                                  \
    G(2, Include)                                                                                            \
    T(3, Meta_Resource, Resources)                                                                           \
    Y(4, Meta_ResourceImageDefault, Resources)                                                               \
    Y(5, Meta_ResourceEmitterContainer, Resources)                                                           \
    Y(6, Meta_ResourceFont, Resources)                                                                       \
    Y(7, Meta_ResourceGlyph, Resources)                                                                      \
    Y(8, Meta_ResourceCursorSystem, Resources)                                                               \
    Y(9, Meta_ResourceCursorICO, Resources)                                                                  \
    Y(10, Meta_ResourceSound, Resources)                                                                     \
    Y(11, Meta_ResourcePlaylist, Resources)                                                                  \
    Y(12, Meta_ResourceWindow, Resources)                                                                    \
    Y(13, Meta_ResourceMovie, Resources)                                                                     \
    Y(14, Meta_ResourceVideo, Resources)                                                                     \
    Y(15, Meta_ResourceAnimation, Resources)                                                                 \
    Y(16, Meta_ResourceHIT, Resources)                                                                       \
    Y(17, Meta_ResourceImageSolid, Resources)                                                                \
    Y(18, Meta_ResourceInternalObject, Resources)                                                            \
    Y(19, Meta_ResourceImageCombineRGBAndAlpha, Resources)                                                   \
    Y(20, Meta_ResourceImageMultiplyRGBAndAlpha, Resources)                                                  \
    Y(21, Meta_ResourceImageSubstract, Resources)                                                            \
    Y(22, Meta_ResourceShape, Resources)                                                                     \
    Y(23, Meta_ResourceExternal, Resources)

// A resource record nested in Meta_DataBlock, deriving from Meta_Resource.
#define QUORBIN_RESOURCE_RECORD(Name, TABLE)                                                                 \
    class Name final : public Meta_Resource                                                                  \
    {                                                                                                        \
        VARNEX_RECORD(Name, "Meta_DataBlock::" #Name, Meta_Resource, TABLE)                                  \
    };

namespace Quorbin
{
// The nested records come first and the block's own record line last, because its table names
// those classes and a class must be declared before a member declaration can use it. The records
// nested deeper follow the same order.
class Meta_DataBlock final : public Varnex::Metadata
{
public:
    // Another resource file of the same pack, loaded before this one's resources are created.
    class Meta_Include final : public Varnex::Metadata
    {
        // The type name string spells out the nesting by hand. Nothing ties it to the class, so it
        // has to be changed together with the class name or its place.
        VARNEX_RECORD(Meta_Include, "Meta_DataBlock::Meta_Include", Varnex::Metadata,
                      QUORBIN_META_DATABLOCK_INCLUDE)
    };

    // Base of every resource record; the typed group owns its elements through this type.
    class Meta_Resource : public Varnex::Metadata
    {
    public:
        // Has to be written out, since declaring a copy constructor stops the compiler from
        // providing a default one, and the derived records need it to be created empty.
        Meta_Resource() = default;
        // Copying through this type copies just the base part: a font copied as a Meta_Resource
        // keeps Name and Type and loses its paths and colour. A full copy has to be made through
        // the concrete record type.
        Meta_Resource(const Meta_Resource&) = default;
        Meta_Resource& operator=(const Meta_Resource&) = default;
        // Virtual because elements are deleted through a Meta_Resource pointer. Without a virtual
        // destructor that would be undefined behaviour, and the strings and nested groups of the
        // derived record might never be released.
        virtual ~Meta_Resource() = default;

        VARNEX_RECORD(Meta_Resource, "Meta_DataBlock::Meta_Resource", Varnex::Metadata, QUORBIN_META_RESOURCE)
    };

    // The macro builds the type name from the class name, so Meta_ResourceFont becomes
    // "Meta_DataBlock::Meta_ResourceFont" and cannot drift from it. It suits records without
    // nested classes, as the class body it makes has room for the record line alone. Playlist,
    // movie and animation are therefore written out in full.
    QUORBIN_RESOURCE_RECORD(Meta_ResourceImageDefault, QUORBIN_META_RESOURCE_IMAGE_DEFAULT)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceEmitterContainer, QUORBIN_META_RESOURCE_EMITTER_CONTAINER)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceFont, QUORBIN_META_RESOURCE_FONT)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceGlyph, QUORBIN_META_RESOURCE_FILE_PATH)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceCursorSystem, QUORBIN_META_RESOURCE_FILE_PATH)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceCursorICO, QUORBIN_META_RESOURCE_FILE_PATH)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceSound, QUORBIN_META_RESOURCE_SOUND)

    class Meta_ResourcePlaylist final : public Meta_Resource
    {
    public:
        // Derives from Varnex::Metadata and not from Meta_Resource: it is a part of the playlist
        // and never an element of Resources.
        class Meta_Tracks final : public Varnex::Metadata
        {
        public:
            // One track, in play order.
            class Meta_Track final : public Varnex::Metadata
            {
                VARNEX_RECORD(Meta_Track, "Meta_DataBlock::Meta_ResourcePlaylist::Meta_Tracks::Meta_Track",
                              Varnex::Metadata, QUORBIN_META_RESOURCE_PLAYLIST_TRACK)
            };

            VARNEX_RECORD(Meta_Tracks, "Meta_DataBlock::Meta_ResourcePlaylist::Meta_Tracks", Varnex::Metadata,
                          QUORBIN_META_RESOURCE_PLAYLIST_TRACKS)
        };

        // The third argument repeats the base class of the declaration above and must agree with
        // it. Here it is Meta_Resource, whose two fields come before the playlist's number 3.
        VARNEX_RECORD(Meta_ResourcePlaylist, "Meta_DataBlock::Meta_ResourcePlaylist", Meta_Resource,
                      QUORBIN_META_RESOURCE_PLAYLIST)
    };

    QUORBIN_RESOURCE_RECORD(Meta_ResourceWindow, QUORBIN_META_RESOURCE_WINDOW)

    class Meta_ResourceMovie final : public Meta_Resource
    {
    public:
        // A type separate from the 3D layer although the fields are the same, so each kind gets
        // its own group in the movie and code can tell them apart by type.
        class Meta_MovieLayer2D final : public Varnex::Metadata
        {
            VARNEX_RECORD(Meta_MovieLayer2D, "Meta_DataBlock::Meta_ResourceMovie::Meta_MovieLayer2D",
                          Varnex::Metadata, QUORBIN_META_RESOURCE_MOVIE_LAYER)
        };
        class Meta_MovieLayer3D final : public Varnex::Metadata
        {
            VARNEX_RECORD(Meta_MovieLayer3D, "Meta_DataBlock::Meta_ResourceMovie::Meta_MovieLayer3D",
                          Varnex::Metadata, QUORBIN_META_RESOURCE_MOVIE_LAYER)
        };
        class Meta_MovieCamera3D final : public Varnex::Metadata
        {
            VARNEX_RECORD(Meta_MovieCamera3D, "Meta_DataBlock::Meta_ResourceMovie::Meta_MovieCamera3D",
                          Varnex::Metadata, QUORBIN_META_RESOURCE_MOVIE_CAMERA3D)
        };

        // Stands after the two layer classes and the camera class, which groups 9, 10 and 11 of
        // the table refer to.
        VARNEX_RECORD(Meta_ResourceMovie, "Meta_DataBlock::Meta_ResourceMovie", Meta_Resource,
                      QUORBIN_META_RESOURCE_MOVIE)
    };

    QUORBIN_RESOURCE_RECORD(Meta_ResourceVideo, QUORBIN_META_RESOURCE_VIDEO)

    class Meta_ResourceAnimation final : public Meta_Resource
    {
    public:
        // One frame, in order.
        class Meta_Sequence final : public Varnex::Metadata
        {
            VARNEX_RECORD(Meta_Sequence, "Meta_DataBlock::Meta_ResourceAnimation::Meta_Sequence",
                          Varnex::Metadata, QUORBIN_META_RESOURCE_ANIMATION_SEQUENCE)
        };

        VARNEX_RECORD(Meta_ResourceAnimation, "Meta_DataBlock::Meta_ResourceAnimation", Meta_Resource,
                      QUORBIN_META_RESOURCE_ANIMATION)
    };

    // These records follow the order of entries 13 and later in the block's table, apart from
    // those already declared above. The order of these lines has no effect on the numbers, which
    // come from the table alone.
    QUORBIN_RESOURCE_RECORD(Meta_ResourceHIT, QUORBIN_META_RESOURCE_HIT)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceImageSolid, QUORBIN_META_RESOURCE_IMAGE_SOLID)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceInternalObject, QUORBIN_META_RESOURCE_INTERNAL_OBJECT)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceImageCombineRGBAndAlpha,
                            QUORBIN_META_RESOURCE_IMAGE_COMBINE_RGB_AND_ALPHA)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceImageMultiplyRGBAndAlpha,
                            QUORBIN_META_RESOURCE_IMAGE_MULTIPLY_RGB_AND_ALPHA)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceImageSubstract, QUORBIN_META_RESOURCE_IMAGE_SUBSTRACT)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceShape, QUORBIN_META_RESOURCE_SHAPE)
    QUORBIN_RESOURCE_RECORD(Meta_ResourceExternal, QUORBIN_META_RESOURCE_EXTERNAL)

    VARNEX_RECORD(Meta_DataBlock, "Meta_DataBlock", Varnex::Metadata, QUORBIN_META_DATABLOCK)
};
} // namespace Quorbin
