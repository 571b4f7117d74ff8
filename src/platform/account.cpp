#include "platform/account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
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
