#pragma once

#include "Shims/Win32/Windows.h"

#include <string>

namespace Ostrel
{
// The process entry of the engine: one host for the life of the process; start-up, the main loop when
// start-up succeeded, and the shutdown in every case. Always answers 0.
int runEngineHost(HINSTANCE instance, const std::string& commandLine);

// `main` of an executable built from the host: registers the Win32 layer's built-in libraries, joins the
// arguments into the command line and runs the host.
int engineHostMain(int argc, char** argv);
} // namespace Ostrel
