#pragma once

// Particle files for tests, written by tools/make_particles.py from a text description.

#include "Support/TestKernel.h"

#include <cstdlib>
#include <string>

namespace Ostrel::Tests
{
// Answers the bytes of the particle file that the description makes; empty when the tool fails.
inline std::string makeParticles(const std::string& description)
{
    TempDir dir;
    std::filesystem::path input = dir.write("effect.txt", description);
    std::filesystem::path output = dir.path() / "effect.ptc";
    const char* python = std::getenv("ENGINEHOST_PYTHON");
    std::filesystem::path source = std::getenv("ENGINEHOST_SOURCE_DIR") != nullptr
                                       ? sourceDir()
                                       : std::filesystem::path(EH_PARTICLES_SOURCE_DIR);
    std::string command = std::string(python != nullptr ? python : "/usr/bin/python3") + " '" +
                          (source / "tools" / "make_particles.py").string() + "' -o '" + output.string() +
                          "' '" + input.string() + "'";
    if (runCommand(command) != 0)
    {
        return std::string();
    }
    return readFile(output);
}
} // namespace Ostrel::Tests
