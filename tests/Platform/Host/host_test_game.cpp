// The host with the test application: a small game that runs the frames its script parameters ask for.

#include "Platform/EngineHostMain.h"

int main(int argc, char** argv)
{
    return Ostrel::engineHostMain(argc, argv);
}
