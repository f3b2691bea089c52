/*
 * Each function returns one function-local static vector, built on its first call and shared by
 * reference.
 */
#include "Codecs/CodecStore.h"

namespace Ostrel::CodecStore
{
std::vector<unsigned char>& ddzCompressed()
{
    static std::vector<unsigned char> s_bytes;
    return s_bytes;
}

std::vector<unsigned char>& hitCompressed()
{
    static std::vector<unsigned char> s_bytes;
    return s_bytes;
}
} // namespace Ostrel::CodecStore
