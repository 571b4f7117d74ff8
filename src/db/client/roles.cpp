/*
 * Loads the table roles of the current user from role files and packs their permissions into a
 * request. dbc_load_db_roles starts from the user record; each role file is read line by line
 * through PermissionLine, its permissions are merged into the role, and then the roles named on
 * its first line are loaded the same way. dbc_send_roles later walks the loaded roles, so loading
 * has to come first. A superuser has nothing loaded.
 */
#include "db/client/roles.h"

#include <algorithm>
#include <cerrno>

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/common/debug.h"
#include "db/dictionary/dictionary.h"
#include "env/users/user_record.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "Load DB Role";

// Set at the first attempt to load, whatever its outcome, and cleared only when the process state
// is forgotten.
bool roles_loaded = false;

// Accepts "*" or exactly three digits: "012" passes, "12" does not.
bool is_company_field(std::string_view text) {
    return text == "*" || (text.size() == 3 && std::ranges::all_of(text, is_digit));
}

/// One line of a role file: table[.column]:company:letter[:condition].
class PermissionLine {
public:
    // Keeps a reference to the entry, which must outlive this object. The key holds table,
    // optional column and company; the letter and the condition are the entry's second and third
    // parts.
    explicit PermissionLine(const RoleFile::Entry& entry)
        : entry_(entry), table_(perm_key_table(entry.key)), column_(perm_key_column(entry.key)) {}

    // Gives nothing when the line cannot be accepted. The checks run in a fixed order:
    // check_column dereferences the table found here, and the level is taken from the letter only
    // after check_fields has made sure that there is exactly one.
    std::optional<role_perm> dbc_parse_perm_line() {
        // A field of a table without a dictionary passes the line's check, and fails when its column is looked up.
        if (names_column() && !qpd_get_table(table_)) return std::nullopt;
        if (!check_column() || !check_fields() || !compile_condition()) {
            log_mesg(kArea, 0, "Error in permission line\n'%s:%s%s%s'", entry_.key.c_str(), entry_.second.c_str(),
                     entry_.third ? ":" : "", entry_.third.value_or("").c_str());
            return std::nullopt;
        }
        permission_.level = perm_level_of_letter(entry_.second.front());
        return check_condition_columns() ? std::optional(permission_) : std::nullopt;
    }

private:
    // The table name is the start of the key, so the character right after it tells the two forms
    // apart: '.' before a column, ':' before the company.
    bool names_column() const { return entry_.key[table_.size()] == '.'; }

    bool check_column() {
        if (!names_column()) return true;
        permission_.column = qpd_find_column(*qpd_get_table(table_), column_);
        if (!permission_.column) {
            log_mesg(kArea, 0, "Permission for unknown column %s in table %s", column_.c_str(), table_.c_str());
            return false;
        }
        // A known column is refused as well when it carries kColumnCdf, because permissions on
        // such fields are not supported.
        if (!permission_.column->has(kColumnCdf)) return true;
        log_mesg(kArea, 0, "field permission on column '%s.%s' (CDF) is not supported.", table_.c_str(),
                 column_.c_str());
        return false;
    }

    // The length test is needed beside the search: find would also accept "DM", which occurs
    // inside "-DMRW", and an empty string, which is found at position 0.
    bool check_fields() const {
        return is_company_field(std::string_view(entry_.key).substr(entry_.key.find(':') + 1)) &&
               entry_.second.size() == 1 && std::string_view("-DMRW").find(entry_.second) != std::string_view::npos;
    }

    // A missing and an empty condition are the same, and both make a plain permission. A condition
    // must give an expression and also leave expr_err at 0.
    bool compile_condition() {
        permission_.condition_text = entry_.third.value_or("");
        if (permission_.condition_text.empty()) return true;
        permission_.condition = std::make_shared<Expression>(permission_.condition_text);
        if (permission_.condition->get() && expr_err() == 0) return true;
        log_mesg(kArea, 0, "Syntax error in condition : %s:%s:%s", entry_.key.c_str(), entry_.second.c_str(),
                 permission_.condition_text.c_str());
        return false;
    }

    // Walks the compiled tokens up to kEnd and refuses a condition that names a kColumnCdf column.
    // Names that are not columns of the table are passed over, and without a dictionary table
    // nothing is checked.
    bool check_condition_columns() const {
        const ExprToken* token = permission_.condition ? permission_.condition->get().tokens() : nullptr;
        const qpd_table* const table = token ? qpd_get_table(table_) : nullptr;
        for (; table && token->kind != ExprTokenKind::kEnd; ++token) {
            const qpd_column* const column =
                token->kind == ExprTokenKind::kName ? qpd_find_column(*table, token->text()) : nullptr;
            if (!column || !column->has(kColumnCdf)) continue;
            log_mesg("permission condition", 0, "data permission on column '%s' (CDF) is not supported.",
                     column->name.c_str());
            return false;
        }
        return true;
    }

    const RoleFile::Entry& entry_;
    std::string table_;
    std::string column_;
    role_perm permission_;
};

/// Of two plain permissions a table keeps the higher, and a field the lower.
void role_perm_merge(PermissionVariants& variants, role_perm permission) {
    // The list must not be empty. Conditional permissions have a key of their own, so the first
    // element tells which kind the whole list holds.
    role_perm& stored = variants.front();
    if (stored.condition) {
        // Conditional permissions are all kept, the latest in front; nothing is compared or
        // dropped.
        variants.insert(variants.begin(), std::move(permission));
    } else if (permission.column ? permission.level < stored.level : permission.level > stored.level) {
        // With levels 1 and 3 a table ends up with 3 and a field with 1, in whichever order they
        // are read. Equal levels leave the stored one in place.
        stored = std::move(permission);
    }
}

// One unacceptable line ends the reading and fails the whole file. The permissions added before it
// are still in the role, which the caller then frees.
bool dbc_read_role_perms(al_role& role, RoleFile& file) {
    while (const std::optional<RoleFile::Entry> entry = file.roles_read_entry()) {
        std::optional<role_perm> permission = PermissionLine(*entry).dbc_parse_perm_line();
        if (!permission) return false;
        // The mark keeps a conditional permission apart from a plain one for the same table and
        // company, so role_perm_merge never mixes the two.
        const std::string key = permission->condition ? entry->key + kConditionKeyMark : entry->key;
        if (std::any* const stored = role_find_perm(role, key)) {
            role_perm_merge(std::any_cast<PermissionVariants&>(*stored), std::move(*permission));
        } else {
            role_add_perm(role, key, PermissionVariants{std::move(*permission)});
        }
    }
    // The loop ends in the same way at the end of the file and after a read error; only this test
    // tells them apart.
    return !file.failed();
}

// Declared ahead because a role loads its list of included roles, and a list loads its roles.
DbStatus dbc_load_role_list(std::string_view names);

// A role file that cannot be opened is logged and skipped with success, so the other roles still
// load. A file that opens but cannot be accepted is a failure.
DbStatus dbc_load_db_role(const std::string& name) {
    std::optional<RoleFile> file = RoleFile::role_file_open(RoleType::kTable, name);
    if (!file) {
        log_mesg(kArea, 0, "Error in opening rolefile '%s'; error %d", name.c_str(), errno);
        return {};
    }
    // The role is registered before its included roles are loaded. If A includes B and B includes
    // A, the second attempt to create A gives null and the recursion stops.
    al_role* const role = role_new(RoleType::kTable, name);
    if (!role) return {};  // which also ends a cycle of roles that include each other

    const RoleFile::NameLine first = file->roles_read_line(name);
    if (!first.names_role || !dbc_read_role_perms(*role, *file)) {
        role_free(*role);
        return c_failure(E_QDM_ROLE_CORRUPT, kArea, "Corrupt rolefile '%s'", name.c_str());
    }
    if (!file->close()) log_mesg(kArea, 0, "Error in closing rolefile '%s'; error %d", name.c_str(), errno);
    // Runs after this role's file has been closed, so a long chain of included roles does not add
    // up open files.
    return dbc_load_role_list(first.value.value_or(""));
}

// Names are separated by ':', and empty ones, as in "a::b", are skipped. The first failure stops
// the list, but the roles loaded before it stay.
DbStatus dbc_load_role_list(std::string_view names) {
    for (const std::string_view name : split(names, ':')) {
        if (name.empty()) continue;
        if (const DbStatus loaded = dbc_load_db_role(std::string(name)); !loaded) return loaded;
    }
    return {};
}

PermissionRequest::Role dbc_send_role_perms(const al_role& role) {
    qdm_trace(kQdmDebugPermissions, "Sending permissions of role '%s'\n", role.name.c_str());
    PermissionRequest::Role sent{role.name, {}};
    for (const auto& [key, stored] : role.permissions) {
        const auto& variants = std::any_cast<const PermissionVariants&>(stored);
        // Field permissions are left out of the request. Looking at the first variant is enough,
        // because the column is part of the key and so the same for the whole list.
        if (variants.front().column) continue;
        PermissionRequest::Group& group = sent.groups.emplace_back();
        for (const role_perm& variant : variants) {
            qdm_trace(kQdmDebugPermissions, "Sending entry '%s : %d : %s'\n", key.c_str(), variant.level,
                      variant.condition_text.c_str());
            group.push_back({key, variant.level, variant.condition_text});
        }
    }
    return sent;
}

}  // namespace

// Gives null when the role has no permission under this key. The pointer leads into the role
// itself, so it must not be used after the role is freed.
const PermissionVariants* find_permission(al_role& role, std::string_view key) {
    return std::any_cast<PermissionVariants>(role_find_perm(role, key));
}

bool is_superuser() {
    return user_record().usertype == 'S';
}

// May run once per process state; a second call fails with E_QDM_ILLEGAL_STATE, even if the first
// one failed. The superuser test comes before the one for an empty role list, so a superuser needs
// no roles in the user record.
DbStatus dbc_load_db_roles() {
    // A static initializer, so that the reset is registered once however often this function is
    // called.
    [[maybe_unused]] static const bool forgettable = (on_forget_process_state([] { roles_loaded = false; }), true);
    if (std::exchange(roles_loaded, true)) return DbFailure{E_QDM_ILLEGAL_STATE};
    if (is_superuser()) return {};
    if (user_record().roles.empty()) {
        return c_failure(E_QDM_PERMISSION, "Load DB roles", "Error: There are no roles specified in your userfile\n");
    }
    return dbc_load_role_list(user_record().roles);
}

PermissionRequest dbc_send_roles() {
    if (roles_are_traced()) role_print_perm("dbc_send_roles", nullptr);
    PermissionRequest request;
    // Covers all table roles now registered, including those that came in through another role's
    // first line.
    for (const al_role& role : role_get(RoleType::kTable)) request.roles.push_back(dbc_send_role_perms(role));
    return request;
}

}  // namespace tarv
