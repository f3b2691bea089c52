/*
 * Builds a three-level record tree: a font holds characters, and a character holds its kerning
 * pairs. Each class hands its own field list to the record macro. `Metadata::parse` then descends
 * level by level, reading the attributes of a record before its groups, so the metrics of a
 * character are read before its pairs.
 */
#pragma once

#include "Metadata/MetadataSchema.h"

// The glyph metrics and kerning pairs of a bitmap font.

#define QUORBIN_META_FONT_KERNING(A, O, G, T, Y)                                                             \
    A(1, Advance, Float)                                                                                     \
    A(2, Code, Code)

// Attributes and the group share one run of ids, with Kerning at 5 after the four values.
#define QUORBIN_META_FONT_CHAR(A, O, G, T, Y)                                                                \
    A(1, Width, Float)                                                                                       \
    A(2, Offset, Vec2f)                                                                                      \
    A(3, Rect, Vec4f)                                                                                        \
    A(4, Code, Code)                                                                                         \
    G(5, Kerning)

#define QUORBIN_META_FONT(A, O, G, T, Y)                                                                     \
    A(1, Height, U32)                                                                                        \
    G(2, Char)

namespace Quorbin
{
class Meta_Font final : public Varnex::Metadata
{
public:
    class Meta_Char final : public Varnex::Metadata
    {
    public:
        // A kerning pair that starts with this character.
        class Meta_Kerning final : public Varnex::Metadata
        {
            // Code here is the second character of the pair. The first is the Code of the
            // enclosing Meta_Char.
            VARNEX_RECORD(Meta_Kerning, "Meta_Font::Meta_Char::Meta_Kerning", Varnex::Metadata,
                          QUORBIN_META_FONT_KERNING)
        };

        VARNEX_RECORD(Meta_Char, "Meta_Font::Meta_Char", Varnex::Metadata, QUORBIN_META_FONT_CHAR)
    };

    VARNEX_RECORD(Meta_Font, "Meta_Font", Varnex::Metadata, QUORBIN_META_FONT)
};
} // namespace Quorbin
