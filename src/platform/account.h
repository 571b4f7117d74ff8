#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarv::platform {

/// An account of the operating system. Names are compared as they are: case matters.
struct Account {
    std::string name;
    uint32_t user_id;
    uint32_t group_id;
    std::string home;
};

std::optional<Account> find_account(const std::string& name);
std::optional<Account> find_account(uint32_t user_id);
bool group_exists(const std::string& name);
/// The account's groups, its primary one first; nothing when the group database cannot be read.
std::optional<std::vector<uint32_t>> account_groups(const Account& account);

/// The user whose rights this process has.
uint32_t current_user_id();
std::optional<Account> current_account();
bool is_superuser();

}  // namespace tarv::platform
