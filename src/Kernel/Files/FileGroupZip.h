#pragma once

#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Files/FileZipReader.h"

#include <vector>

namespace Ostrel
{
// A file group over a zip pak of stored entries. The pak is mapped once; every entry is served as a
// memory window of that mapping. Writing and folder operations are refused.
class FileGroupZip final : public FileGroupInterface
{
public:
    FileGroupZip() = default;
    ~FileGroupZip() = default;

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
    MappedFileInputStreamInterfacePtr m_mappedFile;
    std::vector<FileZipEntry> m_entries;
};
} // namespace Ostrel
