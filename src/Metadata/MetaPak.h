#pragma once

#include "Metadata/MetadataSchema.h"

// The pack description: script folders, resource files and text files of one pack.

#define QUORBIN_META_PAK_SCRIPTS(A, O, G, T, Y) A(1, Path, ConstString)
#define QUORBIN_META_PAK_RESOURCES_RESOURCE(A, O, G, T, Y) A(1, Path, ConstString)
#define QUORBIN_META_PAK_RESOURCES(A, O, G, T, Y) G(1, Resource)
#define QUORBIN_META_PAK_TEXTS_TEXT(A, O, G, T, Y) A(1, Path, ConstString)
#define QUORBIN_META_PAK_TEXTS(A, O, G, T, Y) G(1, Text)
#define QUORBIN_META_PAK(A, O, G, T, Y) G(1, Scripts) G(2, Resources) G(3, Texts)

namespace Quorbin
{
class Meta_Pak final : public Varnex::Metadata
{
public:
    // A folder inside the pack added to the script module search path.
    class Meta_Scripts final : public Varnex::Metadata
    {
        VARNEX_RECORD(Meta_Scripts, "Meta_Pak::Meta_Scripts", Varnex::Metadata, QUORBIN_META_PAK_SCRIPTS)
    };

    // Resource files of the pack.
    class Meta_Resources final : public Varnex::Metadata
    {
    public:
        class Meta_Resource final : public Varnex::Metadata
        {
            VARNEX_RECORD(Meta_Resource, "Meta_Pak::Meta_Resources::Meta_Resource", Varnex::Metadata,
                          QUORBIN_META_PAK_RESOURCES_RESOURCE)
        };

        VARNEX_RECORD(Meta_Resources, "Meta_Pak::Meta_Resources", Varnex::Metadata,
                      QUORBIN_META_PAK_RESOURCES)
    };

    // Text files of the pack.
    class Meta_Texts final : public Varnex::Metadata
    {
    public:
        class Meta_Text final : public Varnex::Metadata
        {
            VARNEX_RECORD(Meta_Text, "Meta_Pak::Meta_Texts::Meta_Text", Varnex::Metadata,
                          QUORBIN_META_PAK_TEXTS_TEXT)
        };

        VARNEX_RECORD(Meta_Texts, "Meta_Pak::Meta_Texts", Varnex::Metadata, QUORBIN_META_PAK_TEXTS)
    };

    VARNEX_RECORD(Meta_Pak, "Meta_Pak", Varnex::Metadata, QUORBIN_META_PAK)
};
} // namespace Quorbin
