/*
 * Declares the engine behind the file service interface, which owns both its mounted groups and
 * the factories that made them. Public calls resolve a group name through the private look-ups
 * over one sorted vector, then hand the work to the group found.
 */
#pragma once

#include "Kernel/Core/FactoryManager.h"
#include "Kernel/Files/FileServiceInterface.h"

#include <utility>
#include <vector>

namespace Ostrel
{
// The file service: mounted groups kept in a vector sorted by name (const_string order), found by
// bisection; new groups made by the factories of their type names.
class FileEngine final : public FileServiceInterface
{
public:
    FileEngine() = default;
    // Returns the groups still mounted to their factories, so it must run while `m_factories` is
    // alive; members are destroyed only after its body.
    ~FileEngine();

    void setServiceProvider(ServiceProviderInterface* provider) override;
    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }

    bool initialize() override;

    bool mountFileSystem(const const_string& name, const const_string& folder, const const_string& path,
                         const const_string& type, bool create) override;
    void unmountFileSystem(const const_string& name) override;

    bool hasFileGroup(const const_string& name) const override;
    FileGroupInterface* getFileGroup(const const_string& name) const override;

    bool existFile(const const_string& group, const const_string& path,
                   FileGroupInterface** out) const override;

    InputStreamInterfacePtr openInputFile(const const_string& group, const const_string& path) override;
    OutputStreamInterfacePtr openOutputFile(const const_string& group, const const_string& path) override;
    MappedFileInputStreamInterfacePtr openMappedInputStream(const const_string& folder,
                                                            const const_string& path) override;

    bool existDirectory(const const_string& group, const const_string& path) const override;
    bool createDirectory(const const_string& group, const const_string& path) override;
    bool removeDirectory(const const_string& group, const const_string& path) override;
    bool removeFile(const const_string& group, const const_string& path) override;
    bool moveFile(const const_string& group, const const_string& oldPath,
                  const const_string& newPath) override;

private:
    using Entry = std::pair<const_string, FileGroupInterface*>;
    using Entries = std::vector<Entry>;

    // The place of a name in the order, for inserting, erasing and searching; the entry there may
    // have another name.
    Entries::const_iterator lowerBound_(const const_string& name) const;
    // Exact match or null, without logging.
    FileGroupInterface* findGroup_(const const_string& name) const;

    // Not owned; it has to outlive its use here for services and logging.
    ServiceProviderInterface* m_serviceProvider = nullptr;
    FactoryManager m_factories;
    // Sorted by name with no name twice. Each pointer is an initialized group owned by the engine
    // until it is unmounted.
    Entries m_groups;
};
} // namespace Ostrel
