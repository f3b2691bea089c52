#pragma once

// Each fragment appears in the text, in the order given (log lines of a host run).

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
inline void expectInOrder(const std::string& text, const std::vector<std::string>& fragments)
{
    std::string::size_type from = 0;
    for (const std::string& fragment : fragments)
    {
        std::string::size_type found = text.find(fragment, from);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: '" << fragment << "' in\n" << text;
        from = found + fragment.size();
    }
}
} // namespace Ostrel::Tests
