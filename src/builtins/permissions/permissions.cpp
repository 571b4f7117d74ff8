#include "builtins/permissions/permissions.h"

#include <cstdio>

#include "builtins/permissions/session_record.h"
#include "builtins/permissions/session_roles.h"
#include "env/time/clock.h"
#include "env/time/time_zone.h"
#include "env/users/roles.h"
#include "vm/process/scheduler.h"
#include "vm/settings.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kAllPermissions = 31;
constexpr int32_t kAlwaysCheck = 29000;  // a value of the resource dem_and_ams_combined
constexpr size_t kMaxSessionName = 13;
constexpr size_t kLeastObjectName = 6;
constexpr size_t kMaxNameArgument = 255;
constexpr size_t kPackageLength = 2;
constexpr size_t kModuleLength = 5;

void trace_question(const char* operation, std::string_view subject) {
    if (!roles_are_traced()) return;
    std::fprintf(stderr, "PERM: %-45.45s for    : '%s'\n", operation, std::string(subject).c_str());
}

bool is_unchecked() {
    return is_super_user() || current_process()->ams_disabled;
}

/// From the most specific to the most general.
std::vector<std::string> session_keys(std::string_view name, int32_t company) {
    std::vector<std::string> keys;
    for (const std::string_view scope :
         {name, name.substr(0, kModuleLength), name.substr(0, kPackageLength), std::string_view("*")}) {
        keys.push_back(std::string(scope) + formatted(":%03d", company));
        keys.push_back(std::string(scope) + ":*");
    }
    return keys;
}

/// The first letter of an object's name says that it is one, and becomes an 'l'.
std::vector<std::string> library_keys(std::string_view object) {
    const std::string_view name = object.substr(std::min<size_t>(object.size(), 1));
    std::vector<std::string> keys;
    for (const std::string_view scope :
         {name, name.substr(0, kModuleLength), name.substr(0, kPackageLength), std::string_view("*")}) {
        keys.push_back(std::string("l").append(scope).append(":"));
    }
    return keys;
}

/// In each role the first of the keys that applies decides. Returns all that the roles grant, or at least `enough`.
template <class Applies, class Enough>
int32_t granted(const std::vector<std::string>& keys, Applies applies, Enough enough) {
    int32_t total = 0;
    for (al_role& role : role_get(RoleType::kSession)) {
        for (const std::string& key : keys) {
            const auto* const permission = std::any_cast<role_permission>(role_find_perm(role, key));
            if (!permission || !applies(*permission)) continue;
            total |= permission->value;
            break;
        }
        if (enough(total)) break;
    }
    return total;
}

bool is_any(int32_t permissions) {
    return permissions != 0;
}

bool is_all(int32_t permissions) {
    return permissions == kAllPermissions;
}

/// Only a permission with a time window counts for a session.
int32_t role_permission_now(std::string_view session, int32_t company, bool (*enough)(int32_t)) {
    const std::tm now = tz_localtime(al_time());
    const size_t quarter = (now.tm_hour * 60 + now.tm_min) / kMinutesPerQuarter;
    const auto holds_now = [&](const role_permission& given) {
        return given.time_mask && given.time_mask->test(quarter);
    };
    return granted(session_keys(session, company), holds_now, enough);
}

bool permission_for_session(std::string_view session) {
    if (is_unchecked()) return true;
    trace_question(__func__, session);
    return role_permission_now(session, current_process()->company, is_any) != 0;
}

const char* ams_state_text(bool disabled) {
    return disabled ? "AMS has been disabled" : "AMS has been enabled";
}

BuiltinResult bi_get_session_permission(BuiltinCall& call) {
    if (is_unchecked()) return call.return_long(kAllPermissions);
    const std::string session = call.stripped_arg(0, kMaxNameArgument);
    trace_question("get.session.permission", session);
    return call.return_long(role_permission_now(session, call.process().company, is_all));
}

BuiltinResult bi_ams_control(BuiltinCall& call) {
    call.process().ams_disabled = call.bool_arg(0);
    trace_question("ams_control", formatted("%s\n", ams_state_text(call.process().ams_disabled)));
    return call.return_nothing();
}

constexpr builtin_entry kPermissionBuiltins[] = {
    {"get.session.permission", bi_get_session_permission, "long (const string session())",
     "The user's permission bits for the session, the OR of those of the user's roles; 31 for a super user or with the "
     "application management off."},
    {"ams.control", bi_ams_control, "void (long disable)",
     "Turns the application management's permission checks off for the process (not 0) or on again (0)."},
};

}  // namespace

bool RolePermissions::lib_permission(std::string_view library) {
    if (is_unchecked()) return true;
    trace_question(__func__, library);
    return granted(
               library_keys(library), [](const role_permission& given) { return !given.time_mask; }, is_any) != 0;
}

bool RolePermissions::allowed_to_start_session_in_company(std::string_view session, int32_t company) {
    const mir_process& process = *current_process();
    if (process.ams_disabled || session.starts_with('o')) return true;
    if (!(process.program_mode & kNamedAfterSession)) return true;
    if (process.session_name.ends_with(".o") || process.session_name.ends_with(".p")) return true;
    if (session.starts_with('r')) {
        const mir_process* const parent = find_process(process.parent);
        if (!parent) return false;
        session = parent->session_name;
    }
    trace_question(__func__, session);
    return role_permission_now(session, company, is_any) != 0;
}

bool RolePermissions::chk_perm_session_record(mir_process& process, std::string_view name) {
    if (name.empty()) return false;
    const bool is_session = name.size() < kLeastObjectName || (name.front() != 'o' && name.front() != 'r');
    if (is_session && !permission_for_session(name)) return false;
    process.session_name = without_trailing_blanks(name.substr(is_session ? 0 : 1, kMaxSessionName));
    if (is_session) return read_session_record(process, tools_table_);
    process.program_name = name;
    return true;
}

void RolePermissions::ams_init(bool disable, mir_process& process) {
    process.ams_disabled =
        disable && settings().dem_and_ams_combined != kAlwaysCheck && sopen("{nolog}F_OBJ:otgbrg9299", "r");
    trace_question("init_dms_overrules_ams", ams_state_text(process.ams_disabled));
}

BuiltinFamily permission_builtins() {
    return {"permissions", kPermissionBuiltins};
}

}  // namespace tarv::builtins
