#pragma once

// The one header engine code includes for the Win32 subset: the basic types, the kernel half (files,
// mapping, threads, synchronisation, clocks, text conversion, folders, libraries, console, errors) and the
// process half (console, named mutexes, crash handling) and the
// user half (window classes, windows, messages, message boxes, cursors, keyboard state).

#include "Shims/Win32/Win32Base.h"

#if __has_include("Shims/Win32/Win32Kernel.h")
#include "Shims/Win32/Win32Kernel.h"
#endif

#if __has_include("Shims/Win32/Win32Process.h")
#include "Shims/Win32/Win32Process.h"
#endif

#if __has_include("Shims/Win32/Win32User.h")
#include "Shims/Win32/Win32User.h"
#endif
