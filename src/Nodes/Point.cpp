/*
 * Empties the outline hook for this node alone; children still run theirs.
 */
#include "Nodes/Point.h"

namespace Ostrel
{
void Point::_debugRender(const RenderCameraInterface*, unsigned int) {}
} // namespace Ostrel
