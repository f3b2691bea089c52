#include "Kernel/Values/Resolution.h"

namespace Ostrel
{
namespace
{
// Every 32-bit unsigned value is exact in a double, so the quotient is rounded only once, to float.
float exactQuotient(uint32_t numerator, uint32_t denominator)
{
    return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(denominator));
}
} // namespace

float Resolution::getAspectRatio() const
{
    return exactQuotient(m_width, m_height);
}

gx::vec2f Resolution::calcScale(const Resolution& first, const Resolution& second)
{
    return gx::vec2f(exactQuotient(first.m_width, second.m_width),
                     exactQuotient(first.m_height, second.m_height));
}
} // namespace Ostrel
