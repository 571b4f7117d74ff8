#include "builtins/permissions/session_roles.h"

#include <algorithm>
#include <cerrno>

#include "env/log/log.h"
#include "env/users/roles.h"
#include "env/users/user_record.h"
#include "util/strings.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

constexpr const char* kArea = "Load Session Role";

/// Everybody needs it. Any other role that is missing or corrupt is skipped.
constexpr std::string_view kStandardRole = "STPROLE";

int minutes_of(std::string_view hhmm) {
    return leading_long(hhmm.substr(0, 2)) * 60 + leading_long(hhmm.substr(2, 2));
}

/// The windows are "hhmmHHMM"; any other text makes the role file corrupt.
bool is_window(std::string_view window) {
    return window.size() == 8 && std::ranges::all_of(window, is_digit);
}

bool add_entry(al_role& role, const RoleFile::Entry& entry) {
    const bool has_window = entry.third && !entry.third->empty();
    role_permission added{leading_long(entry.second)};
    if (has_window && is_window(*entry.third)) role_time_mask_set(added.time_mask.emplace(), *entry.third);
    if (has_window && !added.time_mask) {
        log_mesg(kArea, 0, "Corrupt rolefile '%s'\n%s:%s:%s", role.name.c_str(), entry.key.c_str(),
                 entry.second.c_str(), entry.third->c_str());
        return false;
    }
    auto* const existing = std::any_cast<role_permission>(role_find_perm(role, entry.key));
    if (!existing) return role_add_perm(role, entry.key, added);
    existing->value |= added.value;
    if (has_window) existing->time_mask = added.time_mask;
    return true;
}

bool read_session_role_entries(al_role& role, RoleFile& file) {
    while (const std::optional<RoleFile::Entry> entry = file.roles_read_entry()) {
        if (!add_entry(role, *entry)) return false;
    }
    if (file.failed()) log_mesg(kArea, 0, "Corrupt rolefile '%s'", role.name.c_str());
    return !file.failed();
}

bool load_session_role_list(std::string_view names);

bool load_session_role(const std::string& name) {
    std::optional<RoleFile> file = RoleFile::role_file_open(RoleType::kSession, name);
    if (!file) {
        log_mesg(kArea, 0, "Error in opening rolefile '%s'; error %d", name.c_str(), errno);
        return name != kStandardRole;
    }
    al_role* const role = role_new(RoleType::kSession, name);
    if (!role) return true;

    const RoleFile::NameLine heading = file->roles_read_line(name);
    if (!heading.names_role) {
        // The empty role stays, unlike below, on purpose: a later load of the name takes it as loaded.
        log_mesg(kArea, 0, "Corrupt rolefile '%s' (Heading)", name.c_str());
        return false;
    }
    if (!read_session_role_entries(*role, *file)) {
        role_free(*role);
        return name != kStandardRole;
    }
    if (!file->close()) log_mesg(kArea, 0, "Error in closing rolefile '%s'; error %d", name.c_str(), errno);
    return load_session_role_list(heading.value.value_or(""));
}

bool load_session_role_list(std::string_view names) {
    return std::ranges::all_of(split(names, ':'), [](std::string_view name) {
        return trim(name).empty() || load_session_role(std::string(trim(name)));
    });
}

}  // namespace

void role_time_mask_set(QuarterHours& mask, std::string_view window) {
    mask.reset();
    const int end = std::min<int>(minutes_of(window.substr(4)), mask.size() * kMinutesPerQuarter);
    for (int minute = minutes_of(window); minute < end; minute += kMinutesPerQuarter) {
        mask.set(minute / kMinutesPerQuarter);
    }
}

bool is_super_user() {
    return user_record().usertype == 'S';
}

bool load_session_roles() {
    if (is_super_user()) return true;
    if (!user_record().roles.empty()) return load_session_role_list(user_record().roles);
    log_mesg("Load Session roles", 0, "Error: There are no roles specified in your userfile\n");
    return false;
}

}  // namespace tarv::builtins
