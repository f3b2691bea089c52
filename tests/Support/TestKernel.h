#pragma once

// Test support: a log sink that keeps every line, a kernel with the registry, the string service and the
// log service, and temporary folders.

#include "Kernel/Core/ConstString.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
struct LogLine
{
    int level;
    unsigned flag;
    std::string text;
};

// A sink that keeps every line it takes; safe to log into from several threads.
class CaptureLogger final : public LoggerInterface
{
public:
    void setVerboseLevel(int level) override { m_verboseLevel = level; }
    void setVerboseFlag(unsigned flag) override { m_verboseFlag = flag; }
    bool validMessage(int level, unsigned flag) const override
    {
        return logAccepts(m_verboseLevel, m_verboseFlag, level, flag);
    }
    void log(int level, unsigned flag, const char* text, size_t size) override;
    void flush() override { ++m_flushes; }

    std::vector<LogLine> lines() const;
    // Every line's text joined; handy for substring checks.
    std::string text() const;
    bool contains(const std::string& fragment) const;
    size_t countContaining(const std::string& fragment) const;
    void clear();
    int flushes() const { return m_flushes; }

private:
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
    int m_verboseLevel = 4;
    unsigned m_verboseFlag = ~0u;
    int m_flushes = 0;
};

// The registry with the string service and the log service (verbosity 4, every flag) and a capturing
// sink, torn down in the reverse order.
class TestKernel
{
public:
    TestKernel();
    ~TestKernel();
    TestKernel(const TestKernel&) = delete;
    TestKernel& operator=(const TestKernel&) = delete;

    ServiceProviderInterface* provider() const { return m_provider; }
    LogServiceInterface* logService() const { return m_log; }
    CaptureLogger& logger() { return m_logger; }
    StringizeServiceInterface* stringize() const { return m_stringize; }

    const_string str(const char* text) const { return Helper::stringizeString(m_provider, text); }

private:
    ServiceProviderInterface* m_provider = nullptr;
    StringizeServiceInterface* m_stringize = nullptr;
    LogServiceInterface* m_log = nullptr;
    CaptureLogger m_logger;
};

// A fresh folder under the system's temporary folder, removed with everything in it at destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // Writes a file below the folder (folders are made as needed) and answers its full path.
    std::filesystem::path write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path m_path;
};

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The project's source folder (for tools and fixtures).
std::filesystem::path sourceDir();

// Runs a command with /bin/sh and answers its exit status.
int runCommand(const std::string& command);
} // namespace Ostrel::Tests
