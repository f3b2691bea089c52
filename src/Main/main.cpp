// The enginehost executable.

#include "Platform/EngineHostMain.h"

int main(int argc, char** argv)
{
    return Ostrel::engineHostMain(argc, argv);
}
