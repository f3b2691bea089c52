// Takes its input as the marshalled payload of a compiled module and frames it as the compiler does: the
// interpreter's magic and four zero bytes before it, deflated, behind the two sizes. So every input gets
// past the frame and zlib and reaches the interpreter's unmarshalling. The code object it may answer is
// released, never run.

#include "PyzReaderFuzz.h"

#include <vector>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Ostrel::ScriptModuleFinderFuzz* fuzz = new Ostrel::ScriptModuleFinderFuzz();
    static std::vector<uint8_t> plain;
    static std::vector<uint8_t> framed;

    const uint32_t magic = static_cast<uint32_t>(Sapline::marshal_magic_number());
    plain.assign(8, 0);
    for (int i = 0; i != 4; ++i)
    {
        plain[i] = static_cast<uint8_t>(magic >> (8 * i));
    }
    plain.insert(plain.end(), data, data + size);

    uLongf packed = compressBound(static_cast<uLong>(plain.size()));
    framed.resize(8 + packed);
    if (compress2(framed.data() + 8, &packed, plain.data(), static_cast<uLong>(plain.size()), 1) != Z_OK)
    {
        return 0;
    }
    framed.resize(8 + packed);
    const uint32_t sizes[2] = {static_cast<uint32_t>(plain.size()), static_cast<uint32_t>(packed)};
    for (int field = 0; field != 2; ++field)
    {
        for (int i = 0; i != 4; ++i)
        {
            framed[4 * field + i] = static_cast<uint8_t>(sizes[field] >> (8 * i));
        }
    }
    fuzz->run(framed.data(), framed.size());
    return 0;
}
