// Feeds arbitrary bytes to the reader of compiled modules as one ".pyz" file. The code object it may
// answer is released, never run.

#include "PyzReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Ostrel::ScriptModuleFinderFuzz* fuzz = new Ostrel::ScriptModuleFinderFuzz();
    fuzz->run(data, size);
    return 0;
}
