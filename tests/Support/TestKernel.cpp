/*
 * Backs the tests with an in-memory log sink, a small kernel, scratch folders and file and process
 * helpers. The kernel registers its services by name and attaches the sink last, so lines the log
 * service passes on collect in one vector that tests search. A mutex guards that vector, letting a
 * test query it while other threads log.
 */
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace Ostrel::Tests
{
void CaptureLogger::log(int level, unsigned flag, const char* text, size_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The length bounds the copy, so the text needs no terminator and the caller may reuse its
    // buffer.
    m_lines.push_back(LogLine{level, flag, std::string(text, size)});
}

std::vector<LogLine> CaptureLogger::lines() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lines;
}

std::string CaptureLogger::text() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::string all;
    for (const LogLine& line : m_lines)
    {
        // Nothing separates the lines: "ab" and "cd" give "abcd", so a fragment can match across
        // two of them.
        all += line.text;
    }
    return all;
}

bool CaptureLogger::contains(const std::string& fragment) const
{
    // Takes no lock here, because countContaining locks the same non-recursive mutex.
    return countContaining(fragment) != 0;
}

size_t CaptureLogger::countContaining(const std::string& fragment) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    size_t count = 0;
    for (const LogLine& line : m_lines)
    {
        // Counts lines, not occurrences: "aa" searched for "a" adds 1.
        if (line.text.find(fragment) != std::string::npos)
        {
            ++count;
        }
    }
    return count;
}

void CaptureLogger::clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.clear();
}

TestKernel::TestKernel()
{
    createServiceProvider(&m_provider);
    createStringizeService(&m_stringize);
    m_provider->registerService("StringizeService", m_stringize);
    createLogEngine(&m_log);
    m_provider->registerService("LogService", m_log);
    m_log->setVerboseLevel(4);
    m_log->setVerboseFlag(~0u);
    m_log->registerLogger(&m_logger);
}

TestKernel::~TestKernel()
{
    // The log service holds the sink's address, so it is detached before either goes away.
    m_log->unregisterLogger(&m_logger);
    m_provider->unregisterService("LogService");
    destroyLogEngine(m_log);
    m_provider->unregisterService("StringizeService");
    destroyStringizeService(m_stringize);
    destroyServiceProvider(m_provider);
}

TempDir::TempDir()
{
    std::random_device device;
    std::ostringstream name;
    name << "enginehost-test-" << std::hex << device() << device();
    m_path = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const
{
    std::filesystem::path full = m_path / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return full;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::filesystem::path sourceDir()
{
    const char* dir = std::getenv("ENGINEHOST_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

int runCommand(const std::string& command)
{
    int status = std::system(command.c_str());
    if (status == -1)
    {
        return -1;
    }
    // The exit code sits above the low byte of the wait status: exit 3 arrives as 768 and comes
    // back as 3.
    return WEXITSTATUS(status);
}
} // namespace Ostrel::Tests
