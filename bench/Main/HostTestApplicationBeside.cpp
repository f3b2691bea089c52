// The host tests' application built beside the game's in one program: its seam functions are renamed so
// that the benchmark's own seam can make either application.

#define createApplication hostTestCreateApplication
#define destroyApplication hostTestDestroyApplication
#define getBuildRevision hostTestGetBuildRevision
#include "Platform/Host/HostTestApplication.cpp"
