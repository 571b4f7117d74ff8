#pragma once

#include <cstdint>
#include <string>

#include "driver/accounts/accounts.h"

// The operating system's accounts, through the library "accounts", which is loaded at the first use.

namespace tarv::dba {

struct AccountFunctions {
    decltype(&nt_user_exists) user_exists;
    decltype(&nt_user_add) user_add;
    decltype(&nt_user_change_password) user_change_password;
    decltype(&nt_local_group_add) local_group_add;
    decltype(&nt_local_group_exists) local_group_exists;
    decltype(&nt_local_group_delete) local_group_delete;
    decltype(&nt_local_group_add_member) local_group_add_member;
    decltype(&nt_local_group_del_member) local_group_del_member;
};

/// Null when the library or one of its functions cannot be had, which is logged.
const AccountFunctions* account_functions();

/// The fixed text of an error of the account service; null for a number that has none.
const char* nt_error_text(uint32_t error);

/// That text, else the system's message for the number.
std::string account_error_text(uint32_t error);

}  // namespace tarv::dba
