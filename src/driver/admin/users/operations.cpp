#include "driver/admin/users/operations.h"

#include <algorithm>

#include "driver/admin/users/batch_words.h"
#include "driver/admin/users/results.h"
#include "driver/common/info_files.h"
#include "driver/common/user_files.h"
#include "env/settings/variables.h"
#include "env/users/password.h"
#include "util/strings.h"

namespace tarv::dba {
namespace {

using driver::DatabaseAccount;
using driver::InfoEdit;
using driver::InfoLookup;
using driver::UserInfo;

constexpr size_t kLongestTarvUser = 8;

// The values that an operation may need, in the order in which they are checked.
enum Value : uint32_t {
    kTarvUser = 1 << 0,
    kDbmsUser = 1 << 1,
    kUserPassword = 1 << 2,
    kGroup = 1 << 3,
    kGroupPassword = 1 << 4,
    kAdministrator = 1 << 5,
    kAdministratorPassword = 1 << 6,
    kCurrentPassword = 1 << 7,
};

struct Required {
    Value value;
    std::string DbaContext::*field;
    const char* message;
};

constexpr Required kRequired[] = {
    {kTarvUser, &DbaContext::tarv_user, "Tarv user not specified"},
    {kDbmsUser, &DbaContext::dbms_user, "DBMS user not specified"},
    {kUserPassword, &DbaContext::user_password, "User password not specified"},
    {kGroup, &DbaContext::group, "Group not specified"},
    {kGroupPassword, &DbaContext::group_password, "Group password not specified"},
    {kAdministrator, &DbaContext::admin_user, "Administrator user not specified"},
    {kAdministratorPassword, &DbaContext::admin_password, "Administrator password not specified"},
    {kCurrentPassword, &DbaContext::current_password, "Current password not specified"},
};

constexpr uint32_t kAsAdministrator = kAdministrator | kAdministratorPassword;

uint32_t required_values(const DbaContext& context) {
    const bool administrator = context.administrator();
    const bool with_c = !context.admin_user.empty();
    switch (context.operation) {
        case Operation::kAddUser:
            return kTarvUser | kDbmsUser | kUserPassword | kGroup | (administrator ? kAsAdministrator : kGroupPassword);
        case Operation::kDropUser: return kTarvUser | kGroup | (administrator ? kAsAdministrator : kGroupPassword);
        case Operation::kChangeUserPassword:
            if (!administrator) return kTarvUser | kDbmsUser | kUserPassword;
            return kTarvUser | kDbmsUser | kUserPassword | (with_c ? kAsAdministrator : kCurrentPassword);
        case Operation::kAddGroup: return kGroup | kGroupPassword | (administrator ? kAsAdministrator : 0);
        case Operation::kDropGroup: return kGroup | (administrator ? kAsAdministrator : kGroupPassword);
        case Operation::kChangeGroupPassword:
            if (!administrator) return kGroup | kGroupPassword;
            return kGroup | kGroupPassword | (with_c ? kAsAdministrator : kCurrentPassword);
        case Operation::kCheckPassword: return kDbmsUser | kUserPassword | kGroup;
        default: return 0;
    }
}

/// A Tarv user holds no ':', which ends a field of the users file, and no control character; the other names are
/// the database's own.
bool names_are_valid(DbaContext& context) {
    const auto tarv_user_valid = [](std::string_view name) {
        return std::ranges::none_of(
            name, [](char c) { return c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    };
    if (!tarv_user_valid(context.tarv_user)) {
        dba_rule_result(context, "Invalid name '" + printable(context.tarv_user) + "'");
        return false;
    }
    const auto valid = context.operations.valid_name;
    for (const std::string* name : {&context.dbms_user, &context.group, &context.admin_user}) {
        if (name->empty() || (valid ? valid(*name) : tarv_user_valid(*name))) continue;
        dba_rule_result(context, "Invalid name '" + printable(*name) + "'");
        return false;
    }
    // A drop names its DBMS user with -d.
    if (context.operation == Operation::kDropUser && !context.keeps_files() && valid && !valid(context.tarv_user)) {
        dba_rule_result(context, "Invalid name '" + printable(context.tarv_user) + "'");
        return false;
    }
    return true;
}

/// Runs a database slot; an empty one succeeds.
int run_slot(DbaContext& context, DatabaseOperation slot) {
    return slot ? slot(context) : kDone;
}

std::string enciphered(DbaContext& context, const std::string& password, bool& failed) {
    const int method = context.flags & kPlainCipher ? kCryptPlain : kCryptS2;
    CipherResult result = user_pwd_encrypt(password, method);
    failed = !result;
    return std::move(result.text);
}

// The users-file and groups-file road: each step reports its own failure and rolls the update back.
class FileUpdate {
public:
    FileUpdate(DbaContext& context, const std::string& path) : context_(context), path_(path) {}
    FileUpdate(const FileUpdate&) = delete;
    ~FileUpdate() {
        if (begun_ && !committed_) driver::qdb_info_unlink(path_);
    }

    bool begin() {
        if (driver::qdb_info_check_write(path_) != 0) return false;
        begun_ = true;
        return true;
    }

    /// The trace log shows the line, or the key, with its password hidden.
    bool edit(InfoEdit kind, std::string_view key, std::string_view line, size_t password_field, const char* failure) {
        dba_trace(context_,
                  kind == InfoEdit::kRemove ? std::string(key) + "\n" : hidden_info_line(line, password_field));
        if (driver::qdb_info_open_read(path_, kind, key, line) >= 0) return true;
        dba_rule_result(context_, formatted(failure, errno));
        return false;
    }

    bool commit(const char* failure) {
        if (driver::qdb_info_chmod(path_) == 0) {
            committed_ = true;
            return true;
        }
        // A failed commit leaves the update as it stands.
        committed_ = true;
        dba_rule_result(context_, formatted(failure, errno));
        return false;
    }

private:
    DbaContext& context_;
    const std::string& path_;
    bool begun_ = false;
    bool committed_ = false;
};

/// The Tarv user whose entry names `dbms_user`, walking the users file from its first entry.
std::optional<std::string> user_of_dbms_user(const DbaContext& context, const std::string& dbms_user) {
    const auto names = driver::qdb_entry_names(context.driver_info.users_file);
    if (!names) return std::nullopt;
    for (const std::string& name : *names) {
        UserInfo entry;
        if (driver::qdb_find_user(context.driver_info.users_file, name, entry) == InfoLookup::kFound &&
            entry.user.name == dbms_user) {
            return name;
        }
    }
    return std::nullopt;
}

bool group_has_entries(const DbaContext& context, const std::string& group) {
    const auto names = driver::qdb_entry_names(context.driver_info.users_file);
    if (!names) return false;
    return std::ranges::any_of(*names, [&](const std::string& name) {
        UserInfo entry;
        return driver::qdb_find_user(context.driver_info.users_file, name, entry) == InfoLookup::kFound &&
               entry.group.name == group;
    });
}

bool database_step(DbaContext& context, DatabaseOperation slot) {
    const int result = run_slot(context, slot);
    if (result == kDone) return true;
    dba_database_result(context, result);
    return false;
}

bool rule(DbaContext& context, const std::string& text) {
    dba_rule_result(context, text);
    return false;
}

bool trailing_spaces(DbaContext& context, const std::string& name) {
    return rule(context, "Password specified for '" + name + "' contains trailing spaces");
}

/// One edit of the users file or the groups file, and what its failures and its commit's say.
struct FileChange {
    const std::string& path;
    InfoEdit kind;
    std::string key;   // of the line removed or replaced
    std::string line;  // added, or in the replaced one's place
    size_t password_field;
    const char* edit_failure;
    const char* commit_failure;
};

/// The edit, the database step and the commit, each failure rolling the update back; then the done result.
bool change_with_database_step(DbaContext& context, const FileChange& change, DatabaseOperation step,
                               const std::string& done) {
    FileUpdate update(context, change.path);
    // The file that cannot be written, or that another run holds, fails the edit: the log tells which.
    if (!update.begin()) {
        dba_rule_result(context, formatted(change.edit_failure, errno));
        return false;
    }
    if (!update.edit(change.kind, change.key, change.line, change.password_field, change.edit_failure)) return false;
    if (!database_step(context, step)) return false;
    if (!update.commit(change.commit_failure)) return false;
    dba_done_result(context, done);
    return true;
}

bool add_user_with_files(DbaContext& context) {
    const DriverFiles& files = context.driver_info;
    if (context.tarv_user.size() > kLongestTarvUser)
        return rule(context, formatted("Tarv user name length can not exceed %d characters", int(kLongestTarvUser)));
    UserInfo entry;
    switch (driver::qdb_find_user(files.users_file, context.tarv_user, entry)) {
        case InfoLookup::kFound: return rule(context, "Tarv user '" + context.tarv_user + "' already exists");
        case InfoLookup::kError:
            dba_system_result(context, formatted("Error %d while getting user information", errno), errno);
            return false;
        case InfoLookup::kNotFound: break;
    }
    DatabaseAccount group;
    switch (driver::qdb_find_group(files.groups_file, context.group, group)) {
        case InfoLookup::kNotFound: return rule(context, "Group '" + context.group + "' does not exist");
        case InfoLookup::kError:
            dba_system_result(context, formatted("Error %d while getting group information", errno), errno);
            return false;
        case InfoLookup::kFound: break;
    }
    if (driver::qdb_find_group(files.groups_file, context.dbms_user, group) == InfoLookup::kFound)
        return rule(context, "ERROR : DBMS user '" + context.dbms_user + "' exists as a group");
    if (const auto user = user_of_dbms_user(context, context.dbms_user)) {
        return rule(context,
                    "ERROR : DBMS user '" + context.dbms_user + "' is already being used by Tarv user '" + *user + "'");
    }
    bool failed = false;
    const std::string password = enciphered(context, context.user_password, failed);
    if (failed) return trailing_spaces(context, context.dbms_user);
    const std::string line = formatted("%s:%s:%s:%s\n", context.tarv_user.c_str(), context.dbms_user.c_str(),
                                       password.c_str(), context.group.c_str());
    return change_with_database_step(
        context,
        {files.users_file, InfoEdit::kAppend, "", line, 2, "ERROR : Could not add user to user file",
         "ERROR : Error %d during commit changes to user file"},
        context.operations.add_user, "User '" + context.tarv_user + "' is added to group '" + context.group + "'");
}

bool drop_user_with_files(DbaContext& context) {
    const DriverFiles& files = context.driver_info;
    UserInfo entry;
    if (driver::qdb_find_user(files.users_file, context.tarv_user, entry) != InfoLookup::kFound)
        return rule(context, "Tarv user '" + context.tarv_user + "' does not exist");
    if (entry.group.name != context.group) {
        return rule(context, "ERROR : User '" + context.tarv_user + "' is in group '" + entry.group.name +
                                 "', not in '" + context.group + "'");
    }
    // The step drops the entry's DBMS user; the result lines name the Tarv user all the same.
    context.dbms_user = entry.user.name;
    return change_with_database_step(
        context,
        {files.users_file, InfoEdit::kRemove, context.tarv_user + ":" + entry.user.name + ":", "", 2,
         "ERROR : Error %d during drop user from user file", "ERROR : Error %d while commiting changes to user file"},
        context.operations.drop_user, "User '" + context.tarv_user + "' is dropped from group '" + context.group + "'");
}

bool change_user_password_with_files(DbaContext& context) {
    const DriverFiles& files = context.driver_info;
    UserInfo entry;
    if (driver::qdb_find_user(files.users_file, context.tarv_user, entry) != InfoLookup::kFound)
        return rule(context, "Tarv user '" + context.tarv_user + "' does not exist");
    if (context.group.empty()) context.group = entry.group.name;
    if (entry.user.name != context.dbms_user) {
        return rule(context, "ERROR : Tarv user " + context.tarv_user + " uses DBMS user " + entry.user.name +
                                 ", not " + context.dbms_user);
    }
    bool failed = false;
    const std::string password = enciphered(context, context.user_password, failed);
    if (failed) return trailing_spaces(context, context.dbms_user);
    const std::string line = formatted("%s:%s:%s:%s\n", context.tarv_user.c_str(), context.dbms_user.c_str(),
                                       password.c_str(), entry.group.name.c_str());
    return change_with_database_step(
        context,
        {files.users_file, InfoEdit::kReplace, context.tarv_user + ":" + context.dbms_user + ":", line, 2,
         "ERROR : Error %d while updating user file", "ERROR : Error %d while commiting changes to user file"},
        context.operations.change_user_password, "Password changed for Tarv user '" + context.tarv_user + "'");
}

bool add_group_with_files(DbaContext& context) {
    const DriverFiles& files = context.driver_info;
    DatabaseAccount group;
    if (driver::qdb_find_group(files.groups_file, context.group, group) == InfoLookup::kFound)
        return rule(context, "Group '" + context.group + "' already exists");
    if (user_of_dbms_user(context, context.group))
        return rule(context, "ERROR : There is already an DBMS user with name '" + context.group + "'");
    bool failed = false;
    const std::string password = enciphered(context, context.group_password, failed);
    if (failed) return trailing_spaces(context, context.group);
    return change_with_database_step(
        context,
        {files.groups_file, InfoEdit::kAppend, "", formatted("%s:%s\n", context.group.c_str(), password.c_str()), 1,
         "ERROR : Error %d while adding group to group file", "ERROR : Error %d while commiting changes to group file"},
        context.operations.add_group, "Group '" + context.group + "' is added");
}

bool drop_group_with_files(DbaContext& context) {
    const DriverFiles& files = context.driver_info;
    DatabaseAccount group;
    if (driver::qdb_find_group(files.groups_file, context.group, group) != InfoLookup::kFound)
        return rule(context, "Group '" + context.group + "' does not exist");
    if (group_has_entries(context, context.group))
        return rule(context, "ERROR : Group '" + context.group + "' is not empty");
    return change_with_database_step(context,
                                     {files.groups_file, InfoEdit::kRemove, context.group + ":", "", 1,
                                      "ERROR : Error %d while dropping group from group file",
                                      "ERROR : Error %d while commiting changes to group file"},
                                     context.operations.drop_group, "Group '" + context.group + "' is dropped");
}

bool change_group_password_with_files(DbaContext& context) {
    const DriverFiles& files = context.driver_info;
    DatabaseAccount group;
    if (driver::qdb_find_group(files.groups_file, context.group, group) != InfoLookup::kFound)
        return rule(context, "Group '" + context.group + "' does not exist");
    bool failed = false;
    const std::string password = enciphered(context, context.group_password, failed);
    if (failed) return trailing_spaces(context, context.group);
    return change_with_database_step(
        context,
        {files.groups_file, InfoEdit::kReplace, context.group + ":",
         formatted("%s:%s\n", context.group.c_str(), password.c_str()), 1, "ERROR : Error %d while updating group file",
         "ERROR : Error %d while commiting changes to group file"},
        context.operations.change_group_password, "Password changed for group '" + context.group + "'");
}

struct Flow {
    Operation operation;
    DatabaseOperation DatabaseOperations::*slot;
    const char* done;
    const char* trace_done;
    bool (*with_files)(DbaContext&);
};

constexpr Flow kFlows[] = {
    {Operation::kAddUser, &DatabaseOperations::add_user, "User '%s' is added to group '%s'", "dba_add_user done.\n\n",
     add_user_with_files},
    {Operation::kDropUser, &DatabaseOperations::drop_user, "User '%s' is dropped from group '%s'",
     "dba_drop_user done.\n\n", drop_user_with_files},
    {Operation::kChangeUserPassword, &DatabaseOperations::change_user_password, "Password changed for Tarv user '%s'",
     "dba_change_user_password done.\n\n", change_user_password_with_files},
    {Operation::kAddGroup, &DatabaseOperations::add_group, "Group '%s' is added", "dba_add_group done.\n\n",
     add_group_with_files},
    {Operation::kDropGroup, &DatabaseOperations::drop_group, "Group '%s' is dropped", "dba_drop_group done.\n\n",
     drop_group_with_files},
    {Operation::kChangeGroupPassword, &DatabaseOperations::change_group_password, "Password changed for group '%s'",
     "dba_change_group_password done.\n\n", change_group_password_with_files},
};

void trace_operation(DbaContext& context) {
    switch (context.operation) {
        case Operation::kAddUser:
            dba_tracef(context, "ADD User Tarv '%s' DBMS '%s' Group '%s'\n", context.tarv_user.c_str(),
                       context.dbms_user.c_str(), context.group.c_str());
            break;
        case Operation::kDropUser:
            dba_tracef(context, "DROP User Tarv '%s' DBMS '%s' Group %s\n", context.tarv_user.c_str(),
                       context.dbms_user.empty() ? "null" : context.dbms_user.c_str(), context.group.c_str());
            break;
        case Operation::kChangeUserPassword:
            dba_tracef(context, "Change Password for User Tarv '%s' DBMS '%s'\n", context.tarv_user.c_str(),
                       context.dbms_user.c_str());
            break;
        case Operation::kAddGroup: dba_tracef(context, "ADD Group '%s'\n", context.group.c_str()); break;
        case Operation::kDropGroup: dba_tracef(context, "DROP Group '%s'\n", context.group.c_str()); break;
        case Operation::kChangeGroupPassword:
            dba_tracef(context, "Change Password for Group '%s'", context.group.c_str());
            break;
        default: break;
    }
}

/// The done text's names: the DBMS user and the group, the Tarv user, or the group.
std::string done_text(const DbaContext& context, const Flow& flow) {
    switch (flow.operation) {
        case Operation::kAddUser: return formatted(flow.done, context.dbms_user.c_str(), context.group.c_str());
        case Operation::kDropUser: return formatted(flow.done, context.tarv_user.c_str(), context.group.c_str());
        case Operation::kChangeUserPassword: return formatted(flow.done, context.tarv_user.c_str());
        default: return formatted(flow.done, context.group.c_str());
    }
}

bool run_flow(DbaContext& context, const Flow& flow) {
    trace_operation(context);
    bool succeeded;
    if (context.keeps_files()) {
        succeeded = flow.with_files(context);
    } else {
        if (flow.operation == Operation::kDropUser) context.dbms_user = context.tarv_user;
        const int result = run_slot(context, context.operations.*flow.slot);
        succeeded = result == kDone;
        if (succeeded) {
            dba_done_result(context, done_text(context, flow));
        } else {
            dba_database_result(context, result);
        }
    }
    if (succeeded) dba_trace(context, flow.trace_done);
    return succeeded;
}

/// Pieces of NAME=VALUE, up to the end or to an empty piece.
bool set_environment(DbaContext& context) {
    if (!context.env_list) return true;
    const std::string& list = *context.env_list;
    dba_tracef(context, "\nenv_list is %s\n", hidden_env_list(list).c_str());
    for (const std::string_view given : env_list_pieces(list)) {
        const std::string piece(given);
        const int returned = al_setenv_assignment(piece);
        if (returned != 0 || piece.find('=') == std::string::npos) {
            dba_tracef(context, "\nputenv failed for (%s) ret = %d\n", hidden_env_list(piece).c_str(),
                       returned ? returned : -1);
            return false;
        }
    }
    return true;
}

}  // namespace

bool check_arguments(DbaContext& context) {
    const uint32_t required = required_values(context);
    for (const Required& value : kRequired) {
        if (!(required & value.value) || !(context.*value.field).empty()) continue;
        dba_rule_result(context, value.message);
        return false;
    }
    return true;
}

bool run_operation(DbaContext& context) {
    const Operation operation = context.operation;
    if (operation != Operation::kSetEnvironment && operation != Operation::kNone && !names_are_valid(context))
        return false;
    if (!context.logged_in && operation != Operation::kSetEnvironment) {
        const int result = run_slot(context, context.operations.login);
        if (result != kDone) {
            dba_database_result(context, result);
            return false;
        }
        context.logged_in = true;
    }
    if (operation == Operation::kSetEnvironment) return set_environment(context);
    if (operation == Operation::kCheckPassword) {
        const int result = run_slot(context, context.operations.check_password);
        if (result != kDone) {
            dba_database_result(context, result);
            return false;
        }
        dba_done_result(context, "Database login successful");
        return true;
    }
    const auto flow = std::ranges::find(kFlows, operation, &Flow::operation);
    if (flow == std::end(kFlows)) {
        context.error = -1;
        dba_rule_result(context, "ERROR : No option a, A, d, D, r, R, h or U specified");
        return false;
    }
    return run_flow(context, *flow);
}

}  // namespace tarv::dba
