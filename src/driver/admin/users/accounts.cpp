#include "driver/admin/users/accounts.h"

#include <cstring>
#include <optional>
#include <span>

#include "env/system/libraries.h"

namespace tarv::dba {
namespace {

using namespace accounts;

/// The library stays loaded to the end of the program.
std::optional<AccountFunctions> load() {
    static Library library = quimb_open("accounts");
    if (!library) return std::nullopt;
    AccountFunctions functions{};
    const bool complete = quimb_fun_sym(library, "nt_user_exists", functions.user_exists) &&
                          quimb_fun_sym(library, "nt_user_add", functions.user_add) &&
                          quimb_fun_sym(library, "nt_user_change_password", functions.user_change_password) &&
                          quimb_fun_sym(library, "nt_local_group_add", functions.local_group_add) &&
                          quimb_fun_sym(library, "nt_local_group_exists", functions.local_group_exists) &&
                          quimb_fun_sym(library, "nt_local_group_delete", functions.local_group_delete) &&
                          quimb_fun_sym(library, "nt_local_group_add_member", functions.local_group_add_member) &&
                          quimb_fun_sym(library, "nt_local_group_del_member", functions.local_group_del_member);
    if (!complete) return std::nullopt;
    return functions;
}

struct ErrorText {
    uint32_t error;
    const char* text;
};

/// The account service's fixed texts, and none for any other number.
constexpr ErrorText kFixedTexts[] = {
    {kAccessDenied, "No permission, Access denied."},
    {86, "ERROR_INVALID_PASSWORD: Invalid password."},
    {122, "Error Insufficient Buffer."},
    {127, "Proc not found."},
    {kInvalidPassword, "ERROR_INVALID_PASSWORDNAME: Invalid password."},
    {1337, "ERROR_INVALID_SID: Invalid SID."},
    {kServerUnavailable, "RPC S Server Unavailable. Often occurs on first attempt."},
    {kGroupNotFound, "NERR_GroupNotFound: NT Group not found."},
    {kUserNotFound, "NERR_UserNotFound: NT User not found."},
    {kUserExists, "NERR_UserExists:  NT User already exist."},
    {2351, "NERR_InvalidComputer: Invalid computer."},
    {kDomainControllerNotFound, "NERR_DCNotFound: Domain Controller not found."},
};

/// The system's messages for the service's other numbers, which the C library does not know.
constexpr ErrorText kSystemTexts[] = {
    {kInvalidGroupName, "ERROR_INVALID_GROUPNAME: Invalid group name."},
    {kInvalidComputerName, "ERROR_INVALID_COMPUTERNAME: Invalid computer name."},
    {kInvalidDomainName, "ERROR_INVALID_DOMAINNAME: Invalid domain name."},
    {kInvalidAccountName, "ERROR_INVALID_ACCOUNT_NAME: Invalid account name."},
    {kMemberNotInGroup, "ERROR_MEMBER_NOT_IN_ALIAS: User is not a member of the NT group."},
    {kMemberInGroup, "ERROR_MEMBER_IN_ALIAS: User is already a member of the NT group."},
    {kGroupExists, "ERROR_ALIAS_EXISTS: NT Group already exist."},
};

const char* text_of(std::span<const ErrorText> texts, uint32_t error) {
    for (const ErrorText& known : texts)
        if (known.error == error) return known.text;
    return nullptr;
}

}  // namespace

const AccountFunctions* account_functions() {
    static const std::optional<AccountFunctions> functions = load();
    return functions ? &*functions : nullptr;
}

const char* nt_error_text(uint32_t error) {
    return text_of(kFixedTexts, error);
}

std::string account_error_text(uint32_t error) {
    if (const char* text = nt_error_text(error)) return text;
    if (const char* text = text_of(kSystemTexts, error)) return text;
    return std::strerror(static_cast<int>(error));
}

}  // namespace tarv::dba
