/*
 * Describes a flat table, a root record with one group of entries, where each entry pairs a Key
 * with its text and layout values.
 */
#pragma once

#include "Metadata/MetadataSchema.h"

// A text table in binary form: one record per text entry.

#define QUORBIN_META_TEXTS_TEXT(A, O, G, T, Y)                                                               \
    A(1, Key, ConstString)                                                                                   \
    O(2, Value, WString)                                                                                     \
    O(3, Font, ConstString)                                                                                  \
    O(4, CharOffset, Float)                                                                                  \
    O(5, LineOffset, Float)

#define QUORBIN_META_TEXTS(A, O, G, T, Y) G(1, Text)

namespace Quorbin
{
// Not the same type as `Meta_Pak::Meta_Texts`, which lists text files by path.
class Meta_Texts final : public Varnex::Metadata
{
public:
    // Value is converted from UTF-8 by `readWString`; text that does not convert reads as empty
    // and does not fail the table.
    class Meta_Text final : public Varnex::Metadata
    {
        VARNEX_RECORD(Meta_Text, "Meta_Texts::Meta_Text", Varnex::Metadata, QUORBIN_META_TEXTS_TEXT)
    };

    VARNEX_RECORD(Meta_Texts, "Meta_Texts", Varnex::Metadata, QUORBIN_META_TEXTS)
};
} // namespace Quorbin
