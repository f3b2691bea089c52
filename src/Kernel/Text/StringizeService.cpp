/*
 * Turns raw text into const_string values whose holders come from pools chosen by text length. The
 * Helper functions find the service through the provider and call stringize, which picks the pool;
 * stringizeInto_ then creates a holder, copies the text into it and hands it to `out`. Texts of up
 * to 255 bytes lie inside the holder object, longer ones in a std::string. Equal texts are not
 * looked up across calls: a new text is compared only with what `out` already holds.
 */
#include "Kernel/Text/StringizeService.h"

#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"

#include <cstring>
#include <string>
#include <utility>

namespace Ostrel
{
namespace
{
// A holder with its text inline, for texts shorter than N bytes.
template <size_t N>
class ConstStringHolderStringSize final : public Tolvex::const_string_holder, public Factorable
{
public:
    ConstStringHolderStringSize() : const_string_holder(LifetimeKernel) {}

    void setValue(const char* text, size_t size)
    {
        // The service picks the pool by length, so size is always below N here.
        size_t kept = size < N ? size : N - 1;
        // A copy by size keeps zero bytes inside the text. With N = 16, a text of 15 bytes fills
        // m_buffer[0] to m_buffer[14] and the closing zero takes m_buffer[15].
        std::memcpy(m_buffer, text, kept);
        m_buffer[kept] = '\0';
        setup(m_buffer, kept);
    }

protected:
    // Nothing to free here, as the text is part of the holder object.
    void releaseString() override {}
    void destroyString() override { Factorable::destroy(); }

private:
    char m_buffer[N];
};

// A holder with its text on the heap, for texts of 256 bytes and more.
class ConstStringHolderStringSTL final : public Tolvex::const_string_holder, public Factorable
{
public:
    ConstStringHolderStringSTL() : const_string_holder(LifetimeKernel) {}

    void setValue(const char* text, size_t size)
    {
        // The assign must come before setup, because it may move the storage that c_str() points
        // to.
        m_value.assign(text, size);
        setup(m_value.c_str(), size);
    }

protected:
    // The swap gives the heap block back, where clear() could keep its capacity.
    void releaseString() override { std::string().swap(m_value); }
    void destroyString() override { Factorable::destroy(); }

private:
    std::string m_value;
};
} // namespace

class StringizeService final : public ServiceBase<StringizeServiceInterface>
{
public:
    bool stringize(const char* text, size_t size, const_string& out) override
    {
        // The limits are strict because an inline holder needs one byte for the closing zero: 15
        // bytes go to m_pool16, 16 bytes to m_pool32, 255 bytes to m_pool256 and 256 bytes to
        // m_poolSTL.
        if (size < 16)
        {
            return stringizeInto_(m_pool16, text, size, out);
        }
        if (size < 32)
        {
            return stringizeInto_(m_pool32, text, size, out);
        }
        if (size < 64)
        {
            return stringizeInto_(m_pool64, text, size, out);
        }
        if (size < 128)
        {
            return stringizeInto_(m_pool128, text, size, out);
        }
        if (size < 256)
        {
            return stringizeInto_(m_pool256, text, size, out);
        }
        return stringizeInto_(m_poolSTL, text, size, out);
    }

private:
    template <class Pool> bool stringizeInto_(Pool& pool, const char* text, size_t size, const_string& out)
    {
        auto* holder = static_cast<typename Pool::object_type*>(pool.createObject());
        // On this path `out` keeps the value it came with.
        if (holder == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("StringizeService::stringize invalid create holder (%zu bytes)", size);
            return false;
        }
        holder->setValue(text, size);
        const_string fresh(holder);
        // An equal text leaves `out` with its present holder, and the new one is given up with
        // `fresh`.
        if (out == fresh)
        {
            return true;
        }
        // The fresh holder goes to `out` as it is; `fresh` leaves with what `out` held.
        out = std::move(fresh);
        return true;
    }

    // Names the element type, so that stringizeInto_ can cast a created object to the class that
    // has setValue.
    template <class T, size_t N> struct Pool : FactoryPool<T, N>
    {
        using object_type = T;
    };

    Pool<ConstStringHolderStringSize<16>, 128> m_pool16;
    Pool<ConstStringHolderStringSize<32>, 128> m_pool32;
    Pool<ConstStringHolderStringSize<64>, 128> m_pool64;
    Pool<ConstStringHolderStringSize<128>, 128> m_pool128;
    Pool<ConstStringHolderStringSize<256>, 128> m_pool256;
    Pool<ConstStringHolderStringSTL, 32> m_poolSTL;
};

bool createStringizeService(StringizeServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new StringizeService();
    return true;
}

void destroyStringizeService(StringizeServiceInterface* service)
{
    // The interface's destructor is protected, so the delete needs the real class; the service
    // must come from createStringizeService.
    delete static_cast<StringizeService*>(service);
}

namespace Helper
{
const_string stringizeStringSize(ServiceProviderInterface* provider, const char* text, size_t size)
{
    const_string value;
    StringizeServiceInterface* service = getService<StringizeServiceInterface>(provider);
    if (service != nullptr)
    {
        // The answer can be ignored: StringizeService does not touch `value` when it fails, so the
        // caller gets a default const_string, as without a service.
        service->stringize(text, size, value);
    }
    return value;
}

const_string stringizeString(ServiceProviderInterface* provider, const char* text)
{
    // strlen needs a non-null text and stops at the first zero byte; a text with zeros inside must
    // come through an overload that knows its size.
    return stringizeStringSize(provider, text, std::strlen(text));
}

const_string stringizeString(ServiceProviderInterface* provider, const std::string& text)
{
    return stringizeStringSize(provider, text.data(), text.size());
}
} // namespace Helper
} // namespace Ostrel
