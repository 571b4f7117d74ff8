// console/module.h
#pragma once

#include <atomic>
#include <string>

#include "console/host.h"

/// The module's own state: the count of what holds it (objects and locks of its class objects), its class objects,
/// and its registration, which the host finds it by.
namespace tarv::console {

/// Held by every object that the module hands out, for as long as it lives.
class ModuleLock {
public:
    ModuleLock();
    ModuleLock(const ModuleLock&) : ModuleLock() {}
    ~ModuleLock();
};

int module_lock_count();
/// `Result::ok` when nothing holds the module.
Result can_unload_now();
/// The class object of the snap-in or the About object; `Result::class_not_available` for any other class.
Result get_class_object(const Guid& class_id, ClassObject** out);

/// Writes the keys by which the host finds the module at `module_path`, replacing those of an earlier registration;
/// the first failed write is the result, as an error.
Result register_server(const std::string& module_path);
/// Removes them; a key that is missing already counts as removed. The keys of the host's own stay.
Result unregister_server();

/// The registry keys, below the machine's hive.
inline constexpr const char* kSnapInsKey = "Software\\Microsoft\\MMC\\Snapins";
inline constexpr const char* kNodeTypesKey = "Software\\Microsoft\\MMC\\NodeTypes";
inline constexpr const char* kClassesKey = "SOFTWARE\\Classes";

}  // namespace tarv::console
