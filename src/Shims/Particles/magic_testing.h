#pragma once

// Test hooks of the particle library: how many library objects are alive, so that tests can show that
// nothing is leaked.
extern "C"
{
    int MagicTesting_GetOpenFileCount();
    int MagicTesting_GetLoadedEmitterCount();
}
