#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tarv::platform {

/// An account of the operating system. Names are compared as they are: case matters.
struct Account {
    std::string name;
    uint32_t user_id;
    uint32_t group_id;
    std::string home;
};

std::optional<Account> find_account(const std::string& name);
/// The same, telling apart an account that does not exist (ENOENT) from a database that could not be asked.
Result<Account> look_up_account(const std::string& name);
std::optional<Account> find_account(uint32_t user_id);
bool group_exists(const std::string& name);
/// The account's groups, its primary one first; nothing when the group database cannot be read.
std::optional<std::vector<uint32_t>> account_groups(const Account& account);
/// Whether this process has the rights of the group: as its own group or as one of its further groups.
bool in_group(uint32_t group_id);

/// How an account's password ages, from the account database. Days count from 1970; -1 stands where it has none.
struct PasswordAgeing {
    bool required = true;  // false when the account has an empty password
    bool locked = false;   // the password is switched off ('!' or '*')
    int64_t last_change = -1;
    int64_t min_days = -1;
    int64_t max_days = -1;
    int64_t warn_days = -1;
    int64_t expires = -1;  // the day on which the account ends
};

/// ENOENT for an account that has no entry; EACCES for a caller that may not read it.
Result<PasswordAgeing> find_password_ageing(const std::string& name);

/// The user whose rights this process has.
uint32_t current_user_id();
std::optional<Account> current_account();
bool is_superuser();

}  // namespace tarv::platform
