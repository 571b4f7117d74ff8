// console/shared_memory_access.h
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"

/// The service manager's way into the shared memory of one environment at a time, for the shared memory pages: one
/// process serves every environment, so attaching to another first detaches and makes that environment the current
/// one, with its directory.
namespace tarv::console {

class SharedMemoryAccess {
public:
    /// 0 attached, -1 not; with `show`, a failure is shown in a box of `console`.
    int attach(std::string_view environment, int view, bool show, Console* console);
    /// Attaches to the current environment's, trying the other key file when the first fails; that choice stays.
    int link(int view, bool show, Console* console);
    /// Detaches when attached; the attached environment's name stays. Returns 1.
    int detach();
    const std::string& attached_environment() const { return attached_; }

    /// A line for each object of the index by section name: its section, its package combination and its file.
    std::vector<std::string> list_objects() const;
    /// A line for each context of each object of the shared data store: "NAME (context CONTEXT)", the context's first
    /// eight characters.
    std::vector<std::string> list_areas() const;

private:
    std::string attached_;
};

SharedMemoryAccess& shared_memory_access();

}  // namespace tarv::console
