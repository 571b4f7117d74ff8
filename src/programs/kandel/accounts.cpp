#include <algorithm>

#include "env/files/directories.h"
#include "env/system/host_names.h"
#include "env/system/version.h"
#include "platform/account.h"
#include "platform/file.h"
#include "programs/kandel/arguments.h"
#include "programs/kandel/kandel.h"
#include "service/installation.h"
#include "util/strings.h"

using namespace tarv;

namespace {

enum UserCheck { kUserExists = 0, kNoComputerName = 1, kNoSuchUser = 3, kNoDomain = 4 };
enum AdministratorCheck { kNoAccount = 1, kAdministrator = 5, kNotAdministrator = 6 };

/// domain\user, split; an account without a backslash has no domain.
struct DomainAccount {
    std::string domain;
    std::string user;
    bool has_domain;
};

DomainAccount split_account(std::string_view account) {
    const std::string converted = UpnToDomainName(account);
    const size_t backslash = converted.find('\\');
    if (backslash == std::string::npos) return {{}, converted, false};
    return {converted.substr(0, backslash), converted.substr(backslash + 1), true};
}

/// The account as the account database knows it: a user of this machine by its name, one of a domain as domain\user.
std::optional<platform::Account> find_domain_account(std::string_view domain, std::string_view user) {
    const bool here = domain.empty() || domain == "." || equal_ignoring_case(domain, get_host_name());
    return platform::find_account(here ? std::string(user) : std::string(domain).append("\\").append(user));
}

/// Administrators are the superuser and the members of the environment's group.
bool is_administrator(const platform::Account& account, const std::vector<uint32_t>& groups) {
    if (account.user_id == 0) return true;
    const platform::Result<platform::FileStatus> root = platform::file_status(get_qrv_dir());
    return root && std::ranges::find(groups, root->group) != groups.end();
}

}  // namespace

int CheckUserEx(const char* domain, const char* user) {
    if (get_host_name().empty()) return kNoComputerName;
    return find_domain_account(text(domain), text(user)) ? kUserExists : kNoSuchUser;
}

int CheckUser(const char* account) {
    const DomainAccount split = split_account(text(account));
    return split.has_domain ? CheckUserEx(split.domain.c_str(), split.user.c_str())
                            : CheckUserEx(nullptr, text(account));
}

int CheckDomainUser(const char* account) {
    if (*text(account) == '\0') return kNoComputerName;
    const DomainAccount split = split_account(account);
    if (!split.has_domain || split.domain.empty()) return kNoDomain;
    return CheckUserEx(split.domain.c_str(), split.user.c_str());
}

int CheckAdministrator(const char* account) {
    if (*text(account) == '\0') return kNoAccount;
    const DomainAccount split = split_account(account);
    if (!split.has_domain || split.domain.empty()) return kNoDomain;
    const std::optional<platform::Account> found = find_domain_account(split.domain, split.user);
    const std::optional<std::vector<uint32_t>> groups = found ? platform::account_groups(*found) : std::nullopt;
    if (!groups) return kNoAccount;
    return is_administrator(*found, *groups) ? kAdministrator : kNotAdministrator;
}

int GetBinaryVersion(const char* file, char* version) {
    if (!version) return 0;
    *version = '\0';
    const std::optional<std::string> found = read_file_version(text(file));
    if (!found) return 0;
    deliver_whole(*found, version);
    return 1;
}
