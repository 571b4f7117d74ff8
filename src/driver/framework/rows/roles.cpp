/*
 * Files the roles of a permission request in the process's role list and looks their entries up
 * again by key. Each group of variants becomes one vector, stored under its full key and also
 * under the part before the colon. Lookups return spans over the stored vectors, so a span ends
 * with its role. A process-wide flag lets one request through until the roles are forgotten.
 */
#include "driver/framework/rows/roles.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "driver/common/errors.h"
#include "env/log/log.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// What a role holds under each key, and under each name.
using Entries = std::vector<al_role_perm>;

// "tccom001.pos:100" gives 100 and a "*" after the colon gives `kNoCompnr`. Where no number can be
// parsed, the company is 0.
Compnr company_of_key(std::string_view key) {
    constexpr size_t kDigits = 3;
    take_field(key, ':');
    if (key.starts_with('*')) return kNoCompnr;
    // The digits that lead the three characters, as a condition key's "12c" gives 12.
    const std::string_view characters = key.substr(0, kDigits);
    return parse_integer<Compnr>(characters.substr(0, characters.find_first_not_of("0123456789"))).value_or(0);
}

bool add_entry(Entries& entries, const PermissionRequest::Variant& variant) {
    // The level is narrowed to a signed byte first, so 255 becomes -1.
    al_role_perm& entry = entries.emplace_back(static_cast<PermissionLevel>(static_cast<int8_t>(variant.level)),
                                               company_of_key(variant.key), nullptr, variant.key);
    if (variant.condition.empty()) return true;
    entry.condition = std::make_shared<RoleCondition>(variant.condition);
    if (entry.condition->compiled()) return true;
    log_mesg("Permission syntax", 0, "Syntax error Role : %s : [%s]", variant.key.c_str(), variant.condition.c_str());
    dbs_errno = E_QDM_SQL_SYNTAX;
    // The entry stays in the vector with its uncompiled condition; the false result is what makes
    // `dbs_read_roles` drop the whole role.
    return false;
}

/// The text of a key before its colon: "tccom001.pos:100" is filed under "tccom001.pos" too. A key without a colon
/// has no such name.
std::optional<std::string_view> dbs_perm_key_table(std::string_view key) {
    const size_t colon = key.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return key.substr(0, colon);
}

bool file_group(al_role& role, const Entries& group) {
    const std::string& key = group.front().key;
    if (!role_add_perm(role, key, group)) return false;
    const std::optional<std::string_view> name = dbs_perm_key_table(key);
    if (!name) return true;
    auto* earlier = std::any_cast<Entries>(role_find_perm(role, *name));
    if (!earlier) return role_add_perm(role, *name, group);
    // A later group goes before the earlier ones: after "tccom001:100" and then "tccom001:200",
    // the name "tccom001" lists the entries of 200 first.
    earlier->insert(earlier->begin(), group.begin(), group.end());
    return true;
}

bool dbs_read_role_perms(al_role& role, const std::vector<PermissionRequest::Group>& groups) {
    bool sound = true;
    for (const PermissionRequest::Group& variants : groups) {
        Entries group;
        // `&=` does not stop at a failure, so every faulty condition of the role is logged and not
        // just the first.
        for (const PermissionRequest::Variant& variant : variants) sound &= add_entry(group, variant);
        sound &= file_group(role, group);
    }
    return sound;
}

/// Whether this process has taken the client's roles.
bool& roles_received() {
    static bool received = false;
    return received;
}

// An unknown key gives an empty span.
PermissionEntries entries_under(al_role& role, std::string_view key) {
    const auto* entries = std::any_cast<Entries>(role_find_perm(role, key));
    return entries ? *entries : PermissionEntries();
}

}  // namespace

bool is_super_user() {
    return user_record().usertype == 'S';
}

int dbs_read_roles(const PermissionRequest& request) {
    // The flag is set before anything is read, so a request that fails halfway counts as taken
    // too.
    if (std::exchange(roles_received(), true)) return -1;
    std::set<std::string_view> names;
    for (const auto& [name, groups] : request.roles) {
        // The name of a role that was dropped stays in the set, so its repetition still fails.
        al_role* role = names.insert(name).second ? role_new(RoleType::kTable, name) : nullptr;
        if (!role) return -1;
        if (!dbs_read_role_perms(*role, groups)) role_free(*role);
    }
    return 0;
}

void dbs_forget_roles() {
    for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
    // Without this the next `dbs_read_roles` would return -1.
    roles_received() = false;
}

std::string get_perm_level_name(std::string_view table, int compnr, int level) {
    if (level < kFirstTableKey || level > kLastTableKey) {
        log_mesg("get_perm_level_name", 0, "Wrong level ('%d') specified", level);
        // This is also a key that `file_group` fills, so a lookup with a wrong level finds the
        // entries of all the table's keys with a colon.
        return std::string(table);
    }
    return convert_name_for_level(table, compnr, level);
}

PermissionEntries get_perm_entry(al_role& role, std::string_view table, int compnr, int level) {
    return entries_under(role, get_perm_level_name(table, compnr, level));
}

PermissionEntries dbs_perm_entries_of_name(al_role& role, std::string_view name) {
    return entries_under(role, name);
}

}  // namespace tarv::driver
