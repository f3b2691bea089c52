// The engine side of the start-up benchmark: the platform host with the host tests' application, run in
// the game folder the benchmark made for it (the folder of this executable). When the host has presented
// its first frame and OpenGL has finished it, it writes one byte to descriptor 3 (the benchmark's pipe),
// then shuts down as the executable would.

#include "Platform/CommandLine.h"
#include "Platform/WinApplication.h"

#include <GL/gl.h>

#include <unistd.h>

int main(int argc, char** argv)
{
    Win32RegisterUserSymbols();
    Ostrel::WinApplication host;
    bool told = false;
    if (host.initialize(GetModuleHandleW(nullptr), Ostrel::joinCommandLine(argc, argv)) == true)
    {
        // The application stops after the frames its script parameters ask for: one, here.
        host.loop();
        glFinish();
        const char presented = 'f';
        told = ::write(3, &presented, 1) == 1;
    }
    host.finalize();
    return told ? 0 : 1;
}
