#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

// The product's settings in the registry, and which environment this process belongs to. A `key` and `subkey` stand
// for SOFTWARE\Tarv\key\subkey; either may be empty. A failed change sets errno.

namespace tarv {

inline constexpr std::string_view kProductKey = "SOFTWARE\\Tarv";

// Flags of the operations.
inline constexpr int kRegUserFirst = 1;  // the current user's copy of a value wins
inline constexpr int kRegView64 = 2;
inline constexpr int kRegView32 = 4;  // the machine's settings for 32-bit programs

enum class RegRoot { kMachine, kUser };

platform::Hive reg_hive(RegRoot root, int flags = kRegView64);
std::string reg_path(std::string_view key, std::string_view subkey = {});

/// Whether this process may change the machine's settings. Otherwise it writes the user's.
bool reg_is_admin();
RegRoot reg_write_root();

/// $QRV_NAME or, in module mode, the environment registered for the root; else "Qrv".
std::string reg_current_env_name();
void reg_set_env_name(std::string_view name);
/// The registry view of the current environment's settings, which the functions below read and write: kRegView64
/// unless kRegView32 was set.
int reg_current_env_view();
void reg_set_env_view(int flags);
/// Makes the environment with this root the current one, if there is one.
bool reg_env_exists(std::string_view qrv_dir);
std::optional<std::string> reg_find_env_name(std::string_view qrv_dir, int flags = kRegView64);
std::optional<std::string> reg_env_qrv_dir(std::string_view env, int flags = kRegUserFirst);

/// The root as configured: $QRV or, in module mode, the directory above the module's bin or shlib directory.
std::string al_get_qrv();
void al_set_qrv(std::string_view directory);

/// From now on the root comes from where this code's own file lies.
void reg_set_module_mode();
std::string reg_module_path();

/// The directory of what all environments of this machine share.
std::string al_get_generic_dir(int flags = kRegView64);
/// The same below another system directory than /opt.
std::string GetGenericTarvDirectoryEx(std::string_view base_dir, int flags = kRegView64);
/// Another machine's registry cannot be read: for any host but this one, nothing and an explanation.
std::optional<std::string> GetGenericTarvDirectoryOnRemoteHostEx(std::string_view host, std::string& error,
                                                                 int flags = kRegView64);

/// The value as it is stored.
std::optional<platform::RegistryData> reg_get_value(std::string_view key, std::string_view subkey,
                                                    std::string_view name, int flags = kRegUserFirst);
/// The value as text: %NAME% is replaced from the process environment, and a number is written in decimal.
std::optional<std::string> reg_query_value(std::string_view key, std::string_view subkey, std::string_view name,
                                           int flags = kRegUserFirst);
std::optional<uint64_t> reg_get_number(std::string_view key, std::string_view subkey, std::string_view name,
                                       int flags = kRegUserFirst);
std::optional<std::vector<std::string>> reg_get_multi_string(std::string_view key, std::string_view subkey,
                                                             std::string_view name);

/// Sets a value under a whole `path`, or without `data` deletes it; without a `name`, deletes the key.
bool reg_store(RegRoot root, std::string_view path, int flags, std::string_view name,
               std::optional<platform::RegistryData> data);

// These write below the write root.
bool reg_set_string(std::string_view key, std::string_view subkey, std::string_view name,
                    std::optional<std::string_view> text, int flags = kRegView64);
bool reg_set_number(std::string_view key, std::string_view subkey, std::string_view name, uint32_t value,
                    int flags = kRegView64);
bool reg_set_number(std::string_view key, std::string_view subkey, std::string_view name, uint64_t value,
                    int flags = kRegView64);
/// The texts with their NULs, and one NUL more, must be fewer than 2048 bytes.
bool reg_set_multi_string(std::string_view key, std::string_view subkey, std::string_view name,
                          const std::vector<std::string>& texts);

bool reg_delete_value(std::string_view key, std::string_view subkey, std::string_view name, int flags = kRegUserFirst);

// The same below the current environment's key.
std::optional<std::string> reg_get_env_string(std::string_view subkey, std::string_view name);
std::optional<uint32_t> reg_get_env_dword(std::string_view subkey, std::string_view name);
std::optional<uint64_t> reg_get_env_qword(std::string_view subkey, std::string_view name);
/// Only the machine's copy.
std::optional<uint64_t> reg_get_env_value(std::string_view subkey, std::string_view name);
bool reg_set_env_string(std::string_view subkey, std::string_view name, std::optional<std::string_view> text);
bool reg_set_env_dword(std::string_view subkey, std::string_view name, uint32_t value);
bool reg_set_env_qword(std::string_view subkey, std::string_view name, uint64_t value);

struct RegKey {
    RegRoot root;
    std::string path;
    int flags = kRegView64;
};

bool reg_key_exists(const RegKey& key);
bool reg_copy_tree(const RegKey& source, const RegKey& target, bool overwrite = true);
bool reg_delete_tree(const RegKey& key);
/// Refuses a key that has subkeys.
bool reg_delete_subkey(const RegKey& key);
/// Deletes the user's and the machine's copy; true when there was either.
bool reg_delete_env_tree(std::string_view key, std::string_view subkey);

struct InstallInfo {
    std::string name;
    std::string qrv_dir;
    int install_type = 0;
    int view = kRegView64;
};

/// The environments installed on this machine.
std::vector<InstallInfo> reg_get_install_info();

/// The processors that the current environment allows a program, or all programs.
std::optional<uint64_t> reg_get_process_affinity(std::string_view program_path);
/// A mask of 0 removes the program's own setting, which succeeds when it has none.
bool reg_set_process_affinity(std::string_view program_path, uint64_t mask);
/// False when a mask is set but cannot be applied.
bool al_apply_process_affinity(std::string_view program_path);

}  // namespace tarv
