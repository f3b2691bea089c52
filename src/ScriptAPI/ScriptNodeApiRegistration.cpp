// The node API's registration as a whole: the holder of the node script functions, the converters, the
// class wrappers and the classes in the module's order, and the holder's end.

#include "Kernel/Log/Logger.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/NodeScriptTweens.h"
#include "ScriptAPI/ScriptClassWrapper.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "ScriptAPI/ScriptResourceApi.h"
#include "ScriptAPI/ScriptResourceFunctions.h"
#include "ScriptAPI/ScriptValueConverters.h"

namespace Ostrel
{
namespace
{
// The one holder of the registered node API; the adapters keep plain pointers to it.
NodeScriptMethod* s_nodeScriptMethod = nullptr;
} // namespace

bool registerNodeApi(ServiceProviderInterface* provider)
{
    if (s_nodeScriptMethod != nullptr)
    {
        LOGGER_ERROR(provider)("registerNodeApi the node API is registered already");
        return false;
    }
    s_nodeScriptMethod = new NodeScriptMethod(provider);
    NodeScriptMethod* holder = s_nodeScriptMethod;
    // The classes in the module's order; every base before the first class that names it.
    return registerValueConverters(provider) && registerClassWrappers(provider) &&
           registerJoinClasses(provider) && registerIdentityClasses(provider) &&
           registerTransformationClass(provider, holder) && registerResourceClasses(provider) &&
           registerNodeClasses(provider, holder) && registerTaskClass(provider) &&
           registerNodeKindClasses(provider, holder) &&
           // The module functions.
           registerNodeFunctions(holder) && registerResourceFunctions(provider, holder) &&
           holder->defInputFunctions() && registerNodeTweenFunctions(holder);
}

void unregisterNodeApi()
{
    if (s_nodeScriptMethod == nullptr)
    {
        return;
    }
    s_nodeScriptMethod->detach();
    delete s_nodeScriptMethod;
    s_nodeScriptMethod = nullptr;
}

NodeScriptMethod* getNodeScriptMethod()
{
    return s_nodeScriptMethod;
}
} // namespace Ostrel
