#pragma once

#include <vector>

namespace Ostrel::CodecStore
{
// The byte stores the decoders of one class share for the whole process (main thread only): each grows to
// the compressed size of the file at hand and is freed at exit.
std::vector<unsigned char>& ddzCompressed();
std::vector<unsigned char>& hitCompressed();
} // namespace Ostrel::CodecStore
