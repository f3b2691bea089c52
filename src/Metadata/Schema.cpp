/*
 * Collects the schema lines of the whole format in one list, to which the five root records append
 * in a fixed order, each followed by its nested records.
 */
#include "Metadata/Schema.h"

#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaFont.h"
#include "Metadata/MetaKeyFramesPack.h"
#include "Metadata/MetaPak.h"
#include "Metadata/MetaTexts.h"

namespace Quorbin
{
Varnex::SchemaLines describeSchema()
{
    Varnex::SchemaLines lines;
    Meta_Pak::describeSchema(lines);
    Meta_DataBlock::describeSchema(lines);
    Meta_KeyFramesPack::describeSchema(lines);
    Meta_Font::describeSchema(lines);
    Meta_Texts::describeSchema(lines);
    return lines;
}
} // namespace Quorbin
