#pragma once

// The operating system's accounts and local groups, as the user maintenance programs manage them. No program links
// these functions: each looks them up by name in the library "accounts". Every name and password is a text ended by
// a zero byte; a domain is null for the computer itself. The functions return 0 or an error number of the account
// service, whose texts `nt_error_text` gives.

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace tarv::accounts {

// The error numbers that the functions return.
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidGroupName = 1209;
constexpr uint32_t kInvalidComputerName = 1210;
constexpr uint32_t kInvalidDomainName = 1212;
constexpr uint32_t kInvalidPassword = 1216;
constexpr uint32_t kInvalidAccountName = 1315;
constexpr uint32_t kMemberNotInGroup = 1377;
constexpr uint32_t kMemberInGroup = 1378;
constexpr uint32_t kGroupExists = 1379;
constexpr uint32_t kServerUnavailable = 1722;
constexpr uint32_t kGroupNotFound = 2220;
constexpr uint32_t kUserNotFound = 2221;
constexpr uint32_t kUserExists = 2224;
constexpr uint32_t kDomainControllerNotFound = 2453;

/// The longest name of a domain, an account or a group; a password is shorter than `kLongestPassword`.
constexpr size_t kLongestName = 128;
constexpr size_t kLongestPassword = 15;

}  // namespace tarv::accounts

extern "C" {

/// 1 when the account exists and may log on, else 0.
TARV_EXPORT int nt_user_exists(const char* domain, const char* account);

/// Adds an account that logs on with `password`. It becomes a member of `group`, which holds the right to log on and
/// is made with `comment` when it is missing.
TARV_EXPORT uint32_t nt_user_add(const char* domain, const char* account, const char* password, const char* group,
                                 const char* comment);

/// With an old password, which must be the account's, as the account itself does it; with null, as the administrator.
TARV_EXPORT uint32_t nt_user_change_password(const char* domain, const char* account, const char* old_password,
                                             const char* new_password);

TARV_EXPORT uint32_t nt_local_group_add(const char* domain, const char* group, const char* comment);

/// 1 when the group exists, else 0.
TARV_EXPORT int nt_local_group_exists(const char* domain, const char* group);

TARV_EXPORT uint32_t nt_local_group_delete(const char* domain, const char* group);
TARV_EXPORT uint32_t nt_local_group_add_member(const char* domain, const char* group, const char* account);
TARV_EXPORT uint32_t nt_local_group_del_member(const char* domain, const char* group, const char* account);
}
