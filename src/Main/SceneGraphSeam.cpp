// The seam to the scene graph, which this build does not contain yet. No entity class is bound to scripts
// without it, so the script service never reaches this step; should it, the script object's reference
// is given back, as there is no entity to keep it.

#include "Script/Sapline/SaplineKernel.h"
#include "Script/ScriptEntity.h"

namespace Ostrel
{
void setupScriptEntity(Entity*, ServiceProviderInterface*, PyObject* embed, const Tolvex::const_string&,
                       const Tolvex::const_string&)
{
    Sapline::decref(embed);
}
} // namespace Ostrel
