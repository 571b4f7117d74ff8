#include "env/users/roles.h"

#include <algorithm>
#include <cstdio>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

struct Roles {
    std::list<al_role> session, table;
    std::function<void(const std::string&)> printer = [](const std::string& line) { std::fputs(line.c_str(), stderr); };
};

Roles& roles() {
    static Roles& instance = forgettable(*new Roles);
    return instance;
}

std::list<al_role>& roles_of(RoleType type) {
    return type == RoleType::kTable ? roles().table : roles().session;
}

void trace(const al_role& role, const char* action, std::optional<std::string_view> permission = {}) {
    if (roles_are_traced()) role_trace_role(role, action, permission);
}

}  // namespace

al_role* role_new(RoleType type, std::string_view name) {
    std::list<al_role>& list = roles_of(type);
    if (std::ranges::find(list, name, &al_role::name) != list.end()) return nullptr;
    trace(list.emplace_back(al_role{std::string(name), type}), "New Role");
    return &list.back();
}

void role_free(al_role& role) {
    trace(role, "Free Role", "");
    roles_of(role.type).remove_if([&](const al_role& listed) { return &listed == &role; });
}

RoleWalk role_get(RoleType type) {
    return RoleWalk(roles_of(type), [](al_role& role) -> al_role& {
        trace(role, "Get Role");
        return role;
    });
}

bool role_add_perm(al_role& role, std::string_view permission, std::any data) {
    trace(role, "Add Perm for Role", permission);
    return role.permissions.try_emplace(std::string(permission), std::move(data)).second;
}

std::any* role_find_perm(al_role& role, std::string_view permission) {
    trace(role, "Look for Perm", permission);
    const auto found = role.permissions.find(permission);
    return found == role.permissions.end() ? nullptr : &found->second;
}

bool roles_are_traced() {
    return (user_record().debug_level & kTraceRoles) != 0;
}

void role_trace_role(const al_role& role, const char* action, std::optional<std::string_view> permission) {
    const char quote = permission ? '\'' : ' ';
    roles().printer(formatted("ROLE: role name %-10.10s type %-7.7s: %-17.17s : %c%s%c\n", role.name.c_str(),
                              role.type == RoleType::kTable ? "Table" : "Session", action, quote,
                              std::string(permission.value_or("")).c_str(), quote));
}

void role_print_perm(std::string_view permission, const al_role* role) {
    if (!roles_are_traced()) return;
    const char quote = role ? '\'' : ' ';
    roles().printer(formatted("PERM: %-45.45s %s %c%s%c\n", std::string(permission).c_str(), role ? "for    :" : "",
                              quote, role ? role->name.c_str() : "", quote));
}

void role_print_question(std::string_view asker, std::string_view name) {
    if (!roles_are_traced()) return;
    const char quote = name.empty() ? ' ' : '\'';
    roles().printer(formatted("PERM: %-45.45s %s %c%s%c\n", std::string(asker).c_str(), "for    :", quote,
                              std::string(name).c_str(), quote));
}

void role_print_all() {
    roles().printer(formatted("---------- Printing Roles type %d ---------\n", static_cast<int>(RoleType::kSession)));
    for (const al_role& role : roles().session) roles().printer('\t' + role.name + '\n');
    roles().printer("---------- Printing Roles done -----------\n");
}

void role_set_printer(std::function<void(const std::string&)> printer) {
    roles().printer = std::move(printer);
}

std::string role_file_name(RoleType type, std::string_view role) {
    const std::string name(role);
    return formatted("%s/%.1s/%s", type == RoleType::kTable ? "lib/roles/db" : "lib/roles/session", name.c_str(),
                     name.c_str());
}

std::optional<RoleFile> RoleFile::role_file_open(RoleType type, std::string_view role) {
    StreamPtr stream = is_plain_file_name(role) ? al_qrv_path_list(role_file_name(type, role)) : nullptr;
    if (!stream) return std::nullopt;
    return RoleFile(std::move(stream));
}

RoleFile::NameLine RoleFile::roles_read_line(std::string_view role) {
    std::string line;
    if (!sgets_crlf(line, *stream_)) return {false};
    const size_t colon = line.find(':');
    if (colon == line.npos) return {line == role};
    return {line.substr(0, colon) == role, line.substr(colon + 1)};
}

std::optional<RoleFile::Entry> RoleFile::roles_read_entry() {
    std::string line;
    if (entries_read_++ == 0) failed_ = sseek(*stream_, 0, SEEK_SET) != 0 || !sgets_crlf(line, *stream_);
    do {
        if (failed_ || !sgets_crlf(line, *stream_)) {
            failed_ |= stream_->failed();
            return std::nullopt;
        }
        if (roles_are_traced()) {
            roles().printer(formatted("LINE: read role entry line no          : % 5d             : '%s'\n",
                                      entries_read_, line.c_str()));
        }
    } while (line.starts_with('#'));

    if (std::ranges::count(line, ':') < 2) {
        log_mesg("Corrupt role", 0, "Error while reading role at line %d\n%s", entries_read_, line.c_str());
        failed_ = true;
        return std::nullopt;
    }
    const size_t key_end = line.find(':', line.find(':') + 1);
    const size_t second_end = line.find(':', key_end + 1);
    Entry entry{line.substr(0, key_end), line.substr(key_end + 1, second_end - key_end - 1)};
    if (second_end != line.npos) entry.third = line.substr(second_end + 1);
    return entry;
}

}  // namespace tarv
