#include "platform/account.h"

#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <vector>

namespace tarv::platform {
namespace {

template <class Lookup, class Key>
std::optional<Account> look_up(Lookup lookup, Key key) {
    passwd entry;
    passwd* found = nullptr;
    std::array<char, 8192> texts;
    if (lookup(key, &entry, texts.data(), texts.size(), &found) != 0 || !found) return std::nullopt;
    return Account{entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir};
}

}  // namespace

std::optional<Account> find_account(const std::string& name) {
    return look_up(::getpwnam_r, name.c_str());
}

Result<Account> look_up_account(const std::string& name) {
    passwd entry;
    passwd* found = nullptr;
    std::vector<char> texts(8192);
    int error = 0;
    while ((error = ::getpwnam_r(name.c_str(), &entry, texts.data(), texts.size(), &found)) == ERANGE) {
        texts.resize(2 * texts.size());
    }
    if (error != 0) return Error{error};
    if (!found) return Error{ENOENT};
    return Account{entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir};
}

std::optional<Account> find_account(uint32_t user_id) {
    return look_up(::getpwuid_r, user_id);
}

bool group_exists(const std::string& name) {
    group entry;
    group* found = nullptr;
    std::vector<char> texts(8192);
    while (::getgrnam_r(name.c_str(), &entry, texts.data(), texts.size(), &found) == ERANGE) {
        texts.resize(2 * texts.size());
    }
    return found != nullptr;
}

std::optional<std::vector<uint32_t>> account_groups(const Account& account) {
    std::vector<gid_t> groups(32);
    for (;;) {
        int count = static_cast<int>(groups.size());
        const int found = ::getgrouplist(account.name.c_str(), account.group_id, groups.data(), &count);
        if (found >= 0) {
            groups.resize(count);
            break;
        }
        if (count <= static_cast<int>(groups.size())) return std::nullopt;
        groups.resize(count);
    }
    return std::vector<uint32_t>(groups.begin(), groups.end());
}

bool in_group(uint32_t group_id) {
    if (::getegid() == group_id) return true;
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, group_id) != groups.begin() + count;
}

Result<PasswordAgeing> find_password_ageing(const std::string& name) {
    // Not the reentrant call: the wrappers that tests give the account database have only this one.
    static std::mutex shadow_database;
    const std::lock_guard lock(shadow_database);
    errno = 0;
    const spwd* entry = ::getspnam(name.c_str());
    if (!entry) return Error{errno == EACCES || errno == EPERM ? errno : ENOENT};
    const std::string_view password = entry->sp_pwdp ? entry->sp_pwdp : "";
    return PasswordAgeing{
        .required = !password.empty(),
        .locked = password.starts_with('!') || password.starts_with('*'),
        .last_change = entry->sp_lstchg,
        .min_days = entry->sp_min,
        .max_days = entry->sp_max,
        .warn_days = entry->sp_warn,
        .expires = entry->sp_expire,
    };
}

uint32_t current_user_id() {
    return ::geteuid();
}

std::optional<Account> current_account() {
    return find_account(current_user_id());
}

bool is_superuser() {
    return current_user_id() == 0;
}

}  // namespace tarv::platform
