#pragma once

#include "Kernel/Files/FileServiceInterface.h"

namespace Ostrel
{
// A file group over a folder of the platform file system. Every request goes to "FileSystem" with the
// group's path as the folder and the requested path inside it; requested paths never leave the group.
class FileGroupDirectory final : public FileGroupInterface
{
public:
    FileGroupDirectory() = default;
    ~FileGroupDirectory() = default;

    bool initialize(ServiceProviderInterface* provider, const const_string& folder, const const_string& path,
                    const const_string& type, bool create) override;
    void finalize() override;

    const const_string& getPath() const override { return m_path; }
    const const_string& getType() const override { return m_type; }

    bool existFile(const const_string& path) override;
    InputStreamInterfacePtr createInputFile() override;
    bool openInputFile(const const_string& path, const InputStreamInterfacePtr& stream) override;
    OutputStreamInterfacePtr createOutputFile() override;
    bool openOutputFile(const const_string& path, const OutputStreamInterfacePtr& stream) override;
    bool existDirectory(const const_string& path) override;
    bool createDirectory(const const_string& path) override;
    bool removeDirectory(const const_string& path) override;
    bool removeFile(const const_string& path) override;
    bool moveFile(const const_string& oldPath, const const_string& newPath) override;

protected:
    bool _destroy() override { return true; }

private:
    bool checkPath_(const char* operation, const const_string& path) const;

    ServiceProviderInterface* m_serviceProvider = nullptr;
    const_string m_folder;
    const_string m_path;
    const_string m_type;
};
} // namespace Ostrel
