#pragma once

// The scene graph's services on the script test kernel, with the node API registered in the engine module
// (the script kernel's stop takes it away again), `check` defined, and the error log read back.

#include "Nodes/NodeTestKernel.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "ScriptTestKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class NodeScriptKernel : public NodeTestKernelOn<ScriptTestKernel>
{
public:
    // False when a registration failed.
    bool registerClasses() const
    {
        ServiceProviderInterface* services = provider();
        return registerNodeApi(services) && defineCheck();
    }

    std::string errors() const { return textAt(LM_ERROR); }
    // Runs a statement that must fail and answers the error log of it.
    std::string failing(const std::string& code)
    {
        logger().clear();
        EXPECT_FALSE(run(code)) << code;
        return errors();
    }
    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
};
} // namespace Ostrel::Tests
