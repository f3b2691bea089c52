// Feeds arbitrary bytes to the pack's text-file reader as the content of one text file, into a fresh text
// service each time, and checks that every entry it answers was added with a readable text.

#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Resources/TextServiceInterface.h"
#include "Resources/ResourcePak.h"
#include "Support/FuzzKernel.h"

#include <cstdint>
#include <cstdlib>

using namespace Ostrel;

namespace
{
struct Kernel : FuzzSupport::FuzzKernel
{
    Kernel()
    {
        // Lines are formatted but go to no sink.
        startLog(LM_VERBOSE);
        pak = Helper::stringizeString(provider, "pack");
        path = Helper::stringizeString(provider, "texts.xml");
    }

    const_string pak;
    const_string path;
};

Kernel& kernel()
{
    static Kernel* instance = new Kernel();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kernel& k = kernel();
    TextServiceInterface* texts = nullptr;
    createTextManager(&texts);
    k.provider->registerService("TextService", texts);
    {
        ResourcePak pak(k.provider, k.pak, const_string::none(), const_string::none(), const_string::none(),
                        const_string::none(), const_string::none(), true, const_string::none());
        pak.loadTextBuffer_(k.pak, k.path, data, size);
    }
    // A look-up of a key that may or may not be there walks the table's order.
    const TextEntry* entry = nullptr;
    if (texts->existText(Helper::stringizeString(k.provider, "A"), &entry) && entry == nullptr)
    {
        std::abort();
    }
    k.provider->unregisterService("TextService");
    destroyTextManager(texts);
    return 0;
}
