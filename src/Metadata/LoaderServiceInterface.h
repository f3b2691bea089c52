#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

namespace Varnex
{
class Metadata;
}

namespace Ostrel
{
using Tolvex::const_string;

// The reader of the engine's binary metadata files, registered as "LoaderService": one file of a pack is
// read into one root record that the caller supplies (the file does not name its root type).
class LoaderServiceInterface : public ServiceInterface
{
public:
    // Reads the file `path` of the pack (file group) `category` into `root`. `fileExists` tells a missing
    // file (false) from one that failed to read (true). Never throws; every failure answers false. A file
    // whose records (with their values and the string table) would take more than 1 GiB is refused.
    virtual bool load(const const_string& category, const const_string& path, Varnex::Metadata* root,
                      bool& fileExists) = 0;

protected:
    ~LoaderServiceInterface() = default;
};

OSTREL_SERVICE_KEY(LoaderServiceInterface, "LoaderService");
} // namespace Ostrel
