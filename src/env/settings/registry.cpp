#include "env/settings/registry.h"

#include "env/settings/environment_block.h"
#include "env/settings/variables.h"
#include "env/system/errno_results.h"
#include "platform/kept_registry.h"

namespace tarv {

using platform::Error;
using platform::RegistryData;
using platform::RegistryTree;
using platform::Status;

namespace {

constexpr size_t kMultiStringLimit = 2048;

/// Null, with errno set, when the hive cannot be read. Looking values up reads no copy of it.
std::shared_ptr<const RegistryTree> read_hive(RegRoot root, int flags) {
    return value_or_fail(platform::read_registry_kept(reg_hive(root, flags))).value_or(nullptr);
}

bool update_hive(RegRoot root, int flags, const std::function<Status(RegistryTree&)>& change) {
    return zero_or_fail(platform::update_registry(reg_hive(root, flags), change)) == 0;
}

Status found_if(bool found) {
    return found ? Status() : Error{ENOENT};
}

std::optional<RegistryData> read_value(RegRoot root, int flags, std::string_view path, std::string_view name) {
    const auto hive = read_hive(root, flags);
    const RegistryData* data = hive ? hive->find(path, name) : nullptr;
    if (!data) return std::nullopt;
    return *data;
}

void copy_keys(const RegistryTree& from, const std::string& source, RegistryTree& to, const std::string& target) {
    to.create_key(target);
    for (const std::string& name : from.subkeys(source))
        copy_keys(from, source + '\\' + name, to, target + '\\' + name);
    for (const auto& [name, data] : from.values(source)) to.set(target, name, data);
}

}  // namespace

platform::Hive reg_hive(RegRoot root, int flags) {
    if (root == RegRoot::kUser) return platform::Hive::kUser;
    return (flags & (kRegView32 | kRegView64)) == kRegView32 ? platform::Hive::kMachine32 : platform::Hive::kMachine;
}

std::string reg_path(std::string_view key, std::string_view subkey) {
    std::string path(kProductKey);
    for (const std::string_view part : {key, subkey}) {
        if (!part.empty()) path.append("\\").append(part);
    }
    return path;
}

bool reg_is_admin() {
    return platform::may_write_registry(platform::Hive::kMachine);
}

RegRoot reg_write_root() {
    return reg_is_admin() ? RegRoot::kMachine : RegRoot::kUser;
}

std::optional<RegistryData> reg_get_value(std::string_view key, std::string_view subkey, std::string_view name,
                                          int flags) {
    const std::string path = reg_path(key, subkey);
    if (flags & kRegUserFirst) {
        if (auto own = read_value(RegRoot::kUser, flags, path, name)) return own;
    }
    return read_value(RegRoot::kMachine, flags, path, name);
}

std::optional<std::string> reg_query_value(std::string_view key, std::string_view subkey, std::string_view name,
                                           int flags) {
    const auto data = reg_get_value(key, subkey, name, flags);
    if (!data) return std::nullopt;
    return reg_data_text(*data, process_variable);
}

std::optional<uint64_t> reg_get_number(std::string_view key, std::string_view subkey, std::string_view name,
                                       int flags) {
    const auto data = reg_get_value(key, subkey, name, flags);
    if (data && std::holds_alternative<uint32_t>(*data)) return std::get<uint32_t>(*data);
    if (data && std::holds_alternative<uint64_t>(*data)) return std::get<uint64_t>(*data);
    return std::nullopt;
}

std::optional<std::vector<std::string>> reg_get_multi_string(std::string_view key, std::string_view subkey,
                                                             std::string_view name) {
    const auto data = reg_get_value(key, subkey, name);
    if (!data) return std::nullopt;
    if (const auto* texts = std::get_if<std::vector<std::string>>(&*data)) return *texts;
    return std::vector{reg_data_text(*data, process_variable)};
}

bool reg_store(RegRoot root, std::string_view path, int flags, std::string_view name,
               std::optional<RegistryData> data) {
    if (name.empty()) return reg_delete_subkey({root, std::string(path), flags});
    return update_hive(root, flags, [&](RegistryTree& hive) {
        if (data) hive.set(path, name, std::move(*data));
        return found_if(data || hive.remove_value(path, name));
    });
}

bool reg_set_string(std::string_view key, std::string_view subkey, std::string_view name,
                    std::optional<std::string_view> text, int flags) {
    const auto data = text ? std::optional<RegistryData>(std::string(*text)) : std::nullopt;
    return reg_store(reg_write_root(), reg_path(key, subkey), flags, name, data);
}

bool reg_set_number(std::string_view key, std::string_view subkey, std::string_view name, uint32_t value, int flags) {
    return reg_store(reg_write_root(), reg_path(key, subkey), flags, name, value);
}

bool reg_set_number(std::string_view key, std::string_view subkey, std::string_view name, uint64_t value, int flags) {
    return reg_store(reg_write_root(), reg_path(key, subkey), flags, name, value);
}

bool reg_set_multi_string(std::string_view key, std::string_view subkey, std::string_view name,
                          const std::vector<std::string>& texts) {
    size_t size = 1;
    for (const std::string& text : texts) size += text.size() + 1;
    if (size < kMultiStringLimit) return reg_store(reg_write_root(), reg_path(key, subkey), kRegView64, name, texts);
    errno = E2BIG;
    return false;
}

bool reg_delete_value(std::string_view key, std::string_view subkey, std::string_view name, int flags) {
    const std::string path = reg_path(key, subkey);
    const bool own = flags & kRegUserFirst && read_value(RegRoot::kUser, flags, path, name);
    return reg_store(own ? RegRoot::kUser : RegRoot::kMachine, path, flags, name, std::nullopt);
}

std::optional<std::string> reg_get_env_string(std::string_view subkey, std::string_view name) {
    return reg_query_value(reg_current_env_name(), subkey, name, reg_current_env_view() | kRegUserFirst);
}

std::optional<uint32_t> reg_get_env_dword(std::string_view subkey, std::string_view name) {
    const auto number = reg_get_env_qword(subkey, name);
    if (!number || *number > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*number);
}

std::optional<uint64_t> reg_get_env_qword(std::string_view subkey, std::string_view name) {
    return reg_get_number(reg_current_env_name(), subkey, name, reg_current_env_view() | kRegUserFirst);
}

std::optional<uint64_t> reg_get_env_value(std::string_view subkey, std::string_view name) {
    return reg_get_number(reg_current_env_name(), subkey, name, reg_current_env_view());
}

bool reg_set_env_string(std::string_view subkey, std::string_view name, std::optional<std::string_view> text) {
    return reg_set_string(reg_current_env_name(), subkey, name, text, reg_current_env_view());
}

bool reg_set_env_dword(std::string_view subkey, std::string_view name, uint32_t value) {
    return reg_set_number(reg_current_env_name(), subkey, name, value, reg_current_env_view());
}

bool reg_set_env_qword(std::string_view subkey, std::string_view name, uint64_t value) {
    return reg_set_number(reg_current_env_name(), subkey, name, value, reg_current_env_view());
}

bool reg_key_exists(const RegKey& key) {
    const auto hive = read_hive(key.root, key.flags);
    return hive && hive->has_key(key.path);
}

bool reg_copy_tree(const RegKey& source, const RegKey& target, bool overwrite) {
    const auto from = read_hive(source.root, source.flags);
    return from && update_hive(target.root, target.flags, [&](RegistryTree& to) -> Status {
               if (!from->has_key(source.path)) return Error{ENOENT};
               if (!overwrite && to.has_key(target.path)) return Error{EEXIST};
               copy_keys(*from, source.path, to, target.path);
               return {};
           });
}

bool reg_delete_tree(const RegKey& key) {
    return update_hive(key.root, key.flags, [&](RegistryTree& hive) { return found_if(hive.remove_key(key.path)); });
}

bool reg_delete_subkey(const RegKey& key) {
    return update_hive(key.root, key.flags, [&](RegistryTree& hive) -> Status {
        if (!hive.subkeys(key.path).empty()) return Error{ENOTEMPTY};
        return found_if(hive.remove_key(key.path));
    });
}

bool reg_delete_env_tree(std::string_view key, std::string_view subkey) {
    const bool own = reg_delete_tree({RegRoot::kUser, reg_path(key, subkey)});
    return reg_delete_tree({RegRoot::kMachine, reg_path(key, subkey)}) || own;
}

}  // namespace tarv
