// The main function of every test executable, with the defaults the tests run under: headless video
// and sound drivers, the project's folders for tools and fixtures, and sanitizer options that make every
// report fail the test. Values already in the environment win.

#include <gtest/gtest.h>

#include <cstdlib>

// intercept_tls_get_addr=0: the sanitizer guesses the bounds of a dynamic TLS block from the header glibc
// puts before blocks it maps, and takes any block at 16 bytes past a page boundary for one. A block that
// glibc allocated through the sanitizer's malloc (LLVM's thread-locals, first used on the main thread when
// llvmpipe compiles a shader) lands there by chance, and the leak check at exit then crashes on the bounds
// read from the heap ("Tracer caught signal 11").
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:"
           "intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" ENGINEHOST_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ENGINEHOST_SOURCE_DIR", ENGINEHOST_SOURCE_DIR, 0);
    setenv("ENGINEHOST_BINARY_DIR", ENGINEHOST_BINARY_DIR, 0);
    setenv("ENGINEHOST_PYTHON", "/usr/bin/python3", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
