#include "programs/drosk/db2_module.h"

#include <cstdlib>

#include "driver/admin/dbadm.h"
#include "driver/admin/environment_files.h"
#include "programs/drosk/db2_operations.h"
#include "programs/drosk/db2_parameters.h"
#include "util/strings.h"

namespace tarv::drosk {
namespace {

using namespace dbadm;

constexpr int kOldestVersion = 8027;
constexpr size_t kLongestDatabaseName = 8;
constexpr std::string_view kGroupKey = "ttmorv.db2.grp", kInstance = "ttmorv.db2.db2insta",
                           kNode = "ttmorv.db2.db2node", kCurrentUserKey = "ttmorv.db2.cur_user",
                           kGroupUser = "ttmorv.db2.grp_user";

/// What every DB2 call needs: the instance and its node, and the group user, whose clear password it gives.
struct Access {
    std::string instance, node, user, password, group;
};

int fail(int code, const char* text) {
    db2_message(3, code, nullptr, "%s", text);
    return 1;
}

/// The instance, the node, the group user and the group, each with the message that its absence gives.
std::optional<Access> read_access(int option_set, const char* instance_message, const char* user_message) {
    Access access;
    if (dbadmConnectParamGet(kInstance, access.instance) != 0) return fail(5008, instance_message), std::nullopt;
    if (option_set == kRemoteOptionSet) {
        if (dbadmConnectParamGet(kNode, access.node) != 0)
            return fail(5008, "Error in getting db2node connect attribute"), std::nullopt;
    } else {
        access.node = access.instance;
    }
    if (dbadmAuthParamGet(kGroupUser, &access.user, &access.password, nullptr) != 0)
        return fail(5007, user_message), std::nullopt;
    if (dbadmConnectParamGet(kGroupKey, access.group) != 0)
        return fail(5008, "Error in getting tarv_group connect attribute"), std::nullopt;
    // The group names the database, and stands in the grants as it is.
    if (!is_db2_identifier(access.group) || access.group.size() > kLongestDatabaseName) {
        dbadmSetConnectParamValid(kGroupKey);
        db2_message(3, 5008, nullptr, "Error: the database group '%s' is no DB2 name of at most 8 characters",
                    access.group.c_str());
        return std::nullopt;
    }
    return access;
}

/// The current user stands in a grant and in a line of db2_users as it is, so it must be a DB2 name; else it is marked.
bool is_current_user_name(const std::string& user) {
    if (is_db2_identifier(user)) return true;
    dbadmSetAuthParamValid(kCurrentUserKey);
    db2_message(3, 5007, nullptr, "Error: the current user '%s' is no DB2 name", user.c_str());
    return false;
}

bool unicode_enabled() {
    std::string enabled;
    return dbadmAttributeGet("UNICODE_ENABLED", enabled) == 0 && enabled == "TRUE";
}

std::optional<std::string> database_exists(int code, const char* text) {
    std::string exists;
    if (dbadmAttributeGet("DATABASE_EXISTS", exists) != 0) {
        db2_message(3, code, nullptr, text, "DATABASE_EXISTS");
        return std::nullopt;
    }
    return exists;
}

/// The version text's decimal value, as far as it is digits.
int version_number(const std::string& version) {
    return std::atoi(version.c_str());
}

std::optional<int> stored_version() {
    std::string version;
    if (dbadmPrivateAttributeGet("version", version) != 0) {
        fail(5016, "Error in getting db2_version private attribute");
        return std::nullopt;
    }
    return version_number(version);
}

/// 0, or 1 after the message of a failed attach, which marks a wrong instance or group password when `marks`.
int attach(const Access& access, bool marks, cli::sqlca& outcome) {
    const int code = db2_attach(access.instance, access.node, access.user, access.password, outcome);
    if (code == 0) return 0;
    if (code == kNoDb2Library) return 1;
    if (marks && code == cli::SQL_RC_BAD_INSTANCE) {
        dbadmSetConnectParamValid(kInstance);
        db2_message(3, 5400, nullptr, "Error: DB2 Instance name '%s' is invalid", access.instance.c_str());
        return 1;
    }
    if (marks && code == cli::SQL_RC_BAD_PASSWORD) dbadmSetAuthParamValid(kGroupUser);
    db2_message(3, 5400, &outcome, nullptr);
    return 1;
}

int attach(const Access& access) {
    cli::sqlca outcome{};
    return attach(access, false, outcome);
}

/// 0, or 1 after message 5401.
int detach() {
    cli::sqlca outcome{};
    if (db2_detach(outcome) == 0) return 0;
    db2_message(3, 5401, &outcome, nullptr);
    return 1;
}

/// The server's version from the product signature, "SQL" and five characters, and its platform from the fifth message
/// token; nothing for a server that is too old or not DB2.
std::optional<std::pair<std::string, std::string>> server_of(const cli::sqlca& outcome) {
    const std::string_view signature(outcome.sqlerrp, sizeof outcome.sqlerrp);
    if (!signature.starts_with("SQL") || signature.size() < 8 || !is_digit(signature[3])) return std::nullopt;
    const std::string version(signature.substr(3, 5));
    if (version_number(version) < kOldestVersion) return std::nullopt;
    std::string_view tokens(outcome.sqlerrmc, std::clamp<int>(outcome.sqlerrml, 0, sizeof outcome.sqlerrmc));
    for (int i = 0; i < 4; ++i) take_field(tokens, cli::kTokenSeparator);
    const std::string_view fifth = take_field(tokens, cli::kTokenSeparator);
    if (!fifth.starts_with("QDB2/")) return std::nullopt;
    return std::pair(version, std::string(fifth.substr(5, 2) == "NT" ? "1" : "2"));
}

int initialize() {
    return 0;
}

int discovery(const char*) {
    if (dbadmAttributeSet() != 0) return fail(5000, "Error in adding Unicode attribute");
    if (dbadmOptionSetCreate(kLocalOptionSet) != 0) return fail(5000, "Error in adding LOCAL option set");
    if (dbadmOptionSetCreate(kRemoteOptionSet) != 0) return fail(5000, "Error in adding REMOTE option set");
    if (dbadmConnectParamAdd(kAllOptionSets, kGroupKey, "") != 0)
        return fail(5002, "Error in adding tarv_group connect attribute");
    if (dbadmConnectParamAdd(kAllOptionSets, kInstance, "") != 0)
        return fail(5002, "Error in adding db2instance connect attribute");
    if (dbadmConnectParamAdd(kRemoteOptionSet, kNode, "") != 0)
        return fail(5002, "Error in adding db2node connect attribute");
    if (dbadmAuthParamAdd(kAllOptionSets, kCurrentUserKey, "", "", kCurrentUser, 0, 1) != 0)
        return fail(5001, "Error in adding auth_current_user Auth Param");
    if (dbadmAuthParamAdd(kAllOptionSets, kGroupUser, "tarv", "", dbadm::kGroup, 0, 1) != 0)
        return fail(5001, "Error in adding auth_group_user Auth Param");
    const std::pair<int, const char*> help[] = {
        {kOptionSetHelp, "Error in adding OPTIONSET help id"},
        {kAuthenticationHelp, "Error in adding AUTHPARAM help id"},
        {kConnectHelp, "Error in adding CONNECTPARAM help id"},
        {kConfigurationHelp, "Error in adding CONFIGPARAM help id"},
        {kStorageHelp, "Error in adding STORAGEPARAM help id"},
        {kStorageFileHelp, "Error in adding STORAGEFILE help id"},
        {kResourceHelp, "Error in adding RESOURCEFILE help id"},
        {kParamFileHelp, "Error in adding DRIVERPARAMFILE help id"},
    };
    for (int i = 0; i < std::ssize(help); ++i) {
        if (dbadmHelpIdPutValue(help[i].first, 5401 + i) != 0) return fail(5005, help[i].second);
    }
    return 0;
}

int validate_connect(int option_set) {
    const auto access = read_access(option_set, "Error in getting db2instance connect attribute",
                                    "Error in getting auth_group_user Auth Param");
    if (!access) return 1;
    cli::sqlca outcome{};
    if (attach(*access, true, outcome) != 0) return 1;
    const auto server = server_of(outcome);
    if (!server) {
        detach();
        return fail(5013, "Error: Incorrect version of DB2 backend. Check documentation for minimum requirements.");
    }
    if (dbadmPrivateAttributePut("platform", server->second) != 0)
        return fail(5015, "Error in putting platform private attribute");
    const bool unicode = unicode_enabled();
    if (dbadmPrivateAttributePut("version", server->first) != 0)
        return fail(5015, "Error in putting db2_version private attribute");

    Db2Settings settings;
    db2_settings_init(settings, unicode);
    const int found = db2_database_lookup(access->group, settings);
    if (found == 1) return 1;
    if (found == 2) {
        if (dbadmDatabaseExists(1) != 0) return fail(1300, "Error in setting attribute whether database exists");
        if (const int failed = db2_read_db_cfg(access->group, access->user, access->password, settings, option_set))
            return failed;
    } else if (dbadmDatabaseExists(0) != 0) {
        return fail(1300, "Error in setting DB_EXISTS generic attribute");
    }
    detach();
    if (db2_config_table_init(settings, unicode, found == 2) != 0)
        return fail(1300, "Error in initialization of database configuration parameters");
    if (db2_config_params_add(option_set) != 0) return fail(5003, "Error in adding config attributes");
    if (db2_storage_params_add(unicode) != 0) return fail(5004, "Error in adding storage attributes");
    return 0;
}

int validate_conf(int) {
    return 1;
}

int validate_input(int option_set) {
    const bool unicode = unicode_enabled();
    const auto version = stored_version();
    if (!version) return 1;
    std::string exists;
    if (dbadmAttributeGet("DATABASE_EXISTS", exists) != 0)
        return fail(5017, "Error in getting dbexists generic attribute");
    std::string instance;
    if (dbadmConnectParamGet(kInstance, instance) != 0)
        return fail(5008, "Error in getting db2_instance connect attribute");
    if (dbadmDriverStringPutValue(("DB2INSTANCE=" + instance).c_str()) != 0)
        return fail(5006, "Error in putting Driver string value");
    const auto access = read_access(option_set, "Error in getting db2_instance connect attribute",
                                    "Error in getting auth_group_user Auth Param");
    if (!access) return 1;
    std::string platform;
    if (dbadmPrivateAttributeGet("platform", platform) != 0)
        return fail(5016, "Error in getting platform private attribute");
    if (attach(*access) != 0) return 1;
    const bool existing = exists == "TRUE";
    if (existing && db2_check_collation(access->group, unicode, *version) != 0) return 1;
    if (const int failed = db2_validate_config(option_set, unicode, existing)) return failed;
    if (!existing) {
        if (const int failed = db2_validate_storage_params(option_set)) return failed;
    }
    return detach();
}

int generate_storage(int) {
    Db2StorageLists lists;
    if (const int failed = db2_storage_params_read(lists)) return failed;
    std::string line;
    if (lists.data.containers.empty()) {
        const auto exists = database_exists(5017, "Error in getting dbexists generic attribute");
        if (!exists) return 1;
        line = *exists == "TRUE" ? "T:T_SPACE USERSPACE1" : "T:";
    } else if (lists.data.containers.front().size == 0 || lists.index.containers.empty() ||
               lists.index.containers.front().size == 0) {
        line = "T:T_SPACE USERSPACE1";
    } else {
        line = "T:T_SPACE USERSPACE1 I_SPACE IDXSPACE";
    }
    line += " ARR_SIZE 5";
    if (dbadmListLineWrite(kReplace, "db2_storage_param", "*", line) != 0)
        return fail(5022, "Error in creating storage file");
    if (dbadmListLineWrite(kAppend, "db2_storage_param", "*", "I:") != 0)
        return fail(5022, "Error in sppending to storage file");
    if (dbadmStorageFilePutValue("db2", "db2_storage_param") != 0)
        return fail(5004, "Error in putting storage file attribute");
    if (dbadmListLineWrite(kReplace, "db2_driver_param", "*", "T:group:0401:05") != 0)
        return fail(5022, "Error in creating driver_param file");
    if (dbadmListLineWrite(kAppend, "db2_driver_param", "*", "I::0401:05") != 0)
        return fail(5022, "Error in appending driver_param file");

    std::string group_user, group_password, group;
    if (dbadmAuthParamGet(kGroupUser, &group_user, nullptr, &group_password) != 0)
        return fail(5007, "Error in getting group user from xml file");
    if (dbadmConnectParamGet(kGroupKey, group) != 0) return fail(5008, "Error in getting tarv group connect attribute");
    if (dbadmGroupLineWrite(kReplace, "db2", "db2_groups", group, group_password) != 0)
        return fail(5024, "Error in creating groups file ");
    std::string user, user_password;
    if (dbadmAuthParamGet(kCurrentUserKey, &user, nullptr, &user_password) != 0)
        return fail(5007, "Error in getting current user from xml file");
    if (!is_current_user_name(user)) return 1;
    // The user's group is the one that db2_groups names, the database's, which the driver looks up there. The group
    // user's name would be no key of db2_groups unless it happened to be the database's: the driver would then find
    // no group, and no runtime could log on through these files.
    if (dbadmUserLineWrite(kReplace, "db2", "db2_users", user, user, user_password, group) != 0)
        return fail(5024, "Error in creating users file ");
    return 0;
}

/// The grants of the group and the user; the names were checked as DB2 names, which the statements hold as they are.
int grant_rights(const Access& access, const std::string& user, int version) {
    if (version < kVersionWithDataAccess) {
        return db2_admin_exec(access.group, access.user, access.password,
                              "GRANT CONNECT,CREATETAB ON DATABASE TO GROUP " + access.group);
    }
    if (const int failed = db2_admin_exec(access.group, access.user, access.password,
                                          "GRANT CONNECT,CREATETAB,DATAACCESS ON DATABASE TO GROUP " + access.group))
        return failed;
    return db2_admin_exec(access.group, access.user, access.password, "GRANT DATAACCESS ON DATABASE TO USER " + user);
}

/// Drops the database that this ADD made, attached to the instance for it as the drop needs.
void undo_creation(const Access& access, bool attached) {
    if (!attached && attach(access) != 0) return;
    db2_drop_database(access.group, false);
    if (!attached) detach();
}

int database_add(int option_set) {
    const auto access = read_access(option_set, "Error in getting db2instance connect attribute",
                                    "Error in getting auth_group_user AUTH PARAM ");
    if (!access) return 1;
    std::string user;
    if (dbadmAuthParamGet(kCurrentUserKey, &user, nullptr, nullptr) != 0)
        return fail(5007, "Error in getting current user from xml file");
    if (!is_current_user_name(user)) return 1;
    const bool unicode = unicode_enabled();
    const auto version = stored_version();
    if (!version) return 1;
    const auto exists = database_exists(5018, "Error in getting generic '%s' attribute");
    if (!exists) return 1;
    if (attach(*access) != 0) return 1;

    Db2Settings settings;
    db2_settings_init(settings, unicode);
    if (const int failed = db2_read_db_cfg(*exists == "TRUE" ? access->group : "", access->user, access->password,
                                           settings, option_set))
        return failed;
    db2_config_params_get(settings, option_set, unicode, false);
    if (*exists == "DROP") {
        if (const int failed = db2_drop_database(access->group, true)) return failed;
    }
    const bool creates = *exists != "TRUE";
    bool attached = true;
    if (creates) {
        Db2StorageLists lists;
        if (const int failed = db2_storage_params_read(lists)) return failed;
        if (const int failed = db2_create_database(access->group, settings, lists, unicode, *version)) return failed;
        const auto undo = [&](int failed) {
            undo_creation(*access, attached);
            return failed;
        };
        if (const int failed = db2_update_db_cfg(access->group, access->user, access->password, settings,
                                                 access->instance, access->node, option_set, lists.log))
            return undo(failed);
        if (detach() != 0) return undo(1);
        attached = false;
        if (!lists.data.containers.empty() && lists.data.containers.front().size != 0 &&
            !lists.index.containers.empty() && lists.index.containers.front().size != 0) {
            if (const int failed =
                    db2_create_index_tablespace(access->group, access->user, access->password, lists.index))
                return undo(failed);
        }
        if (const int failed =
                db2_admin_exec(access->group, access->user, access->password,
                               formatted("ALTER BUFFERPOOL IBMDEFAULTBP SIZE %d", settings.bufferpool_size)))
            return undo(failed);
    }
    if (const int failed = grant_rights(*access, user, *version)) {
        if (creates) undo_creation(*access, attached);
        return failed;
    }
    return 0;
}

int database_remove(int option_set) {
    const auto access = read_access(option_set, "Error in getting db2instance connect attribute",
                                    "Error in getting auth_group_user Auth Param");
    if (!access) return 1;
    if (attach(*access) != 0) return 1;
    if (const int failed = db2_drop_database(access->group, true)) return failed;
    return detach();
}

}  // namespace

dbadm::DatabaseModule db2_module() {
    return {.word = "db2",
            .initialize = initialize,
            .discovery = discovery,
            .validate_connect = validate_connect,
            .validate_conf = validate_conf,
            .validate_input = validate_input,
            .generate_storage = generate_storage,
            .database_add = database_add,
            .database_remove = database_remove};
}

}  // namespace tarv::drosk
