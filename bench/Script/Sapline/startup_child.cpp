// A program that only starts and stops the embedded interpreter, as the engine does: the start-up
// benchmark runs a copy of it from a folder outside the build tree.

#include "Script/Sapline/Sapline.h"

int main()
{
    if (!Sapline::initialize(false, false))
    {
        return 1;
    }
    Sapline::finalize();
    return 0;
}
