#pragma once

#include "Metadata/MetadataSchema.h"

namespace Quorbin
{
// The schema of every record type reachable from the five roots (Meta_Pak, Meta_DataBlock,
// Meta_KeyFramesPack, Meta_Font, Meta_Texts), one line per record, attribute, group and type id.
Varnex::SchemaLines describeSchema();
} // namespace Quorbin
