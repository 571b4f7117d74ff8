#include "programs/venmor/oracle_module.h"

#include <cstdarg>
#include <cstdio>

#include "driver/admin/dbadm.h"
#include "driver/admin/environment_files.h"
#include "driver/common/errors.h"
#include "driver/oracle/settings.h"
#include "platform/file.h"
#include "platform/process.h"
#include "programs/venmor/oracle_operations.h"
#include "util/strings.h"

namespace tarv::venmor {
namespace {

using namespace dbadm;
using driver::dbs_errno;

constexpr std::string_view kHomeKey = "ttmorv.ora.ora_home", kSidKey = "ttmorv.ora.ora_sid",
                           kServiceKey = "ttmorv.ora.tnsname", kDbaKey = "ttmorv.ora.aut_dba",
                           kGroupKey = "ttmorv.ora.aut_group", kUserKey = "ttmorv.ora.aut_user";
constexpr int32_t kDefaultOraInit = 4608;  // the flags of the default choices

/// A message whose code is its number, with a formatted text.
[[gnu::format(printf, 2, 3)]] int message(int number, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    dbadmMessagePut(3, std::to_string(number).c_str(), text.c_str());
    return 1;
}

int keyed(int number, std::string_view key) {
    return message(number, "%.*s", static_cast<int>(key.size()), key.data());
}

/// Every letter A to Z in lower case. Only such names can be identifiers; the bytes of others stay as they are, as a
/// byte of a character of several is no capital of its own.
std::string lower_case(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

bool private_flag(std::string_view name) {
    std::string value;
    return dbadmPrivateAttributeGet(name, value) == 0;
}

bool root_flag(std::string_view name) {
    std::string value;
    return dbadmAttributeGet(name, value) == 0 && value == "TRUE";
}

/// The layer must have started; after an Initialize whose start failed, every slot that needs it fails.
bool layer_ready() {
    if (oracle_state().layer_started) return true;
    message(5012, "The Oracle layer could not be started");
    return false;
}

/// The layer and the administration session, or the message that says which is missing.
bool session_ready() {
    if (!layer_ready()) return false;
    if (ORA_connect() == 0) return true;
    message(5012, "Tarv Error = %d, the DBA account could not log on", dbs_errno);
    return false;
}

int read_account(std::string_view key, OracleAccount& account) {
    if (dbadmAuthParamGet(key, &account.name, &account.password, nullptr) != 0) return keyed(5007, key);
    account.name = lower_case(account.name);
    return 0;
}

int initialize() {
    if (!private_flag("DiscoveryDone")) {
        std::printf("Ora Discovery not yet finished, no Oracle initialization needed.\n");
        return 0;
    }
    OracleState& state = oracle_state();
    std::printf("Ora Initialize Oracle Settings\n");
    if (dbadmConnectParamGet(kServiceKey, state.service) != 0) {
        std::printf("Ora Connection based on local oracle_sid\n");
        if (dbadmConnectParamGet(kSidKey, state.sid) != 0) return keyed(5008, kSidKey);
    } else {
        std::printf("Ora Connection based on oracle_service_name\n");
    }
    if (dbadmConnectParamGet(kHomeKey, state.home) != 0) return keyed(5008, kHomeKey);
    if (!state.home.empty()) (void)platform::set_variable("ORACLE_HOME", state.home);
    for (const auto& [key, account] :
         {std::pair(kDbaKey, &state.dba), std::pair(kGroupKey, &state.group), std::pair(kUserKey, &state.user)}) {
        if (const int failed = read_account(key, *account)) return failed;
    }
    if (!private_flag("ConnectChkDone")) return 0;
    std::printf("Ora Initialize Oracle Settings\n");
    if (ORA_init_oracle() != 0) {
        // The run goes on; each slot that needs the layer says that it did not start.
        state.layer_failed = true;
        message(5012, "%s", "");
    }
    return 0;
}

int discovery(const char*) {
    if (dbadmAttributeSet() != 0 || dbadmDatabaseValidateConf(1) != 0) return message(5000, "%s", "");
    for (const auto& [kind, name] : {std::pair(kOracleLocalOptionSet, "ttmorv.ora.optsetloc"),
                                     std::pair(kOracleRemoteOptionSet, "ttmorv.ora.optsetrem")}) {
        std::printf("Ora Optionset: %s\n", name);
        if (dbadmOptionSetCreate(kind) != 0) return message(5000, "%s", name);
    }
    for (const auto& [scope, key] : {std::pair(kAllOptionSets, kHomeKey), std::pair(kOracleLocalOptionSet, kSidKey),
                                     std::pair(kOracleRemoteOptionSet, kServiceKey)}) {
        std::printf("Ora Connect Param: %s\n", std::string(key).c_str());
        if (dbadmConnectParamAdd(scope, key, "") != 0) return keyed(5002, key);
    }
    // No password is offered for the DBA: one that shipped with the program would be known to everybody.
    struct Account {
        std::string_view key;
        const char* user;
        int type, changeable, needed_for_uninstall;
    };
    constexpr Account kAccounts[] = {
        {kDbaKey, "system", kDba, 0, 1}, {kGroupKey, "tarv", dbadm::kGroup, 0, 0}, {kUserKey, "", kCurrentUser, 1, 0}};
    for (const Account& account : kAccounts) {
        std::printf("Ora Authentication Param: %s\n", std::string(account.key).c_str());
        if (dbadmAuthParamAdd(kAllOptionSets, account.key, account.user, "", account.type, account.changeable,
                              account.needed_for_uninstall) != 0) {
            return keyed(5001, account.key);
        }
    }
    constexpr std::tuple<int, int, const char*> kHelpIds[] = {
        {kOptionSetHelp, 5301, "Option Set"},     {kAuthenticationHelp, 5302, "Auth Param"},
        {kConnectHelp, 5303, "Connect Param"},    {kConfigurationHelp, 5304, "Config Param"},
        {kStorageHelp, 5305, "Storage Param"},    {kResourceHelp, 5307, "Resource file"},
        {kStorageFileHelp, 5306, "Storage File"}, {kParamFileHelp, 5308, "Driver param file"},
    };
    for (const auto& [kind, help, text] : kHelpIds) {
        std::printf("Ora Help ID: %s\n", text);
        if (dbadmHelpIdPutValue(kind, help) != 0) return message(5005, "%s", text);
    }
    if (dbadmPrivateAttributePut("DiscoveryDone", "TRUE") != 0) return message(5000, "%s", "DiscoveryDone");
    return 0;
}

/// Two accounts of one name must have one password.
bool shares_badly(const OracleAccount& one, std::string_view one_key, const OracleAccount& other,
                  std::string_view other_key, const char* trace) {
    if (one.name != other.name) return false;
    std::printf("%s", trace);
    if (one.password == other.password) {
        std::printf("Passwords are equal\n");
        return false;
    }
    std::printf("Passwords differ (error!)\n");
    dbadmSetAuthParamValid(one_key);
    dbadmSetAuthParamValid(other_key);
    return true;
}

struct ConfigRow {
    std::string_view name;
    const char *proposed, *minimum, *maximum;
    int type;
};

constexpr ConfigRow kOraConfigParams[] = {
    {"ttmorv.ora.cfg_optim", "TRUE", "", "", kYeno},  {"ttmorv.ora.cfg_lcki", "TRUE", "", "", kYeno},
    {"ttmorv.ora.cfg_lcku", "FALSE", "", "", kYeno},  {"ttmorv.ora.cfg_lckd", "FALSE", "", "", kYeno},
    {"ttmorv.ora.cfg_varch", "FALSE", "", "", kYeno}, {"ttmorv.ora.cfg_array", "FALSE", "", "", kYeno},
    {"ttmorv.ora.cfg_arr_f", "5", "1", "100", kUint}, {"ttmorv.ora.cfg_arr_i", "5", "1", "100", kUint},
};

int ORA_add_config_params(int option_set) {
    for (const ConfigRow& row : kOraConfigParams) {
        if (row.type < kYeno || row.type > kDropdownList) return 1;
        const ConfigOffer offer{
            .current = "", .proposed = row.proposed, .minimum = row.minimum, .maximum = row.maximum, .type = row.type};
        if (dbadmConfigParamAdd(option_set, row.name, offer) != 0) return 1;
    }
    return 0;
}

/// The connection's description for the message that the layer could not start.
std::string connection_text(int option_set) {
    const OracleState& state = oracle_state();
    std::string text = formatted("Oracle Home = '%s', ", state.home.c_str());
    if (option_set == kOracleLocalOptionSet) return text + formatted("Oracle Sid = '%s', ", state.sid.c_str());
    return text + formatted("Oracle Service Names = '%s', ", state.service.c_str());
}

int account_check_failed(std::string_view key) {
    dbadmSetAuthParamValid(key);
    return 1;
}

int validate_connect(int option_set) {
    OracleState& state = oracle_state();
    if (option_set == kOracleLocalOptionSet) {
        state.service.clear();
    } else if (option_set != kOracleRemoteOptionSet) {
        return message(1300, "Unknown OptionSet");
    }
    const auto home = platform::file_status(state.home);
    if (state.home.empty() || !home) {
        std::printf("Oracle home does not exist\n");
        message(5012, "Oracle Home '%s' does not exist", state.home.c_str());
        dbadmSetConnectParamValid(kHomeKey);
        return 1;
    }
    const bool dba_group = shares_badly(state.dba, kDbaKey, state.group, kGroupKey, "DBA and group account shared\n");
    const bool dba_user =
        shares_badly(state.dba, kDbaKey, state.user, kUserKey, "DBA and install-user account shared\n");
    const bool group_user =
        shares_badly(state.group, kGroupKey, state.user, kUserKey, "Group and install-user account shared\n");
    if (dba_group || dba_user || group_user) return message(5304, "Oracle accounts are shared, but passwords differ");

    if (!private_flag("ConnectChkDone") && !state.layer_started) {
        std::printf("Initialize Oracle\n");
        if (ORA_init_oracle() != 0) {
            message(5012, "Can not connect to Oracle.\n%s", connection_text(option_set).c_str());
            dbadmSetConnectParamValid(kHomeKey);
            dbadmSetConnectParamValid(option_set == kOracleLocalOptionSet ? kSidKey : kServiceKey);
            return 1;
        }
    }
    if (!layer_ready()) return 1;
    if (ORA_check_login(state.dba.name, state.dba.password) != 1) {
        std::printf("Ora Database DBA login Failed\n");
        if (!state.service.empty()) {
            message(5012, "Tarv Error = %d, Oracle Service Name = '%s'", dbs_errno, state.service.c_str());
        } else {
            message(5012, "Tarv Error = %d, Oracle Sid = '%s'", dbs_errno, state.sid.c_str());
        }
        return account_check_failed(kDbaKey);
    }
    std::printf("Ora Database DBA login succeeded\n");
    if (root_flag("DATABASE_UNINSTALL")) {
        std::printf("Uninstall active, so no user check\n");
        return 0;
    }
    if (ORA_connect() != 0) return 1;
    const auto unknown = [] {
        return message(5012, "Tarv Error = %d, the accounts could not be looked up", dbs_errno);
    };
    const auto group = ORA_user_exists(state.group.name);
    if (!group) return unknown();
    if (*group) {
        std::printf("Ora Database TARV GROUP already exists\n");
        const auto owns = ORA_user_owns_tables();
        if (!owns) return unknown();
        if (*owns) {
            message(5303, "Tarv table owner %s already exists and owns data", state.group.name.c_str());
            return account_check_failed(kGroupKey);
        }
        std::printf("TARV GROUP exists, but owns no tables\n");
        if (ORA_check_login(state.group.name, state.group.password) != 1) {
            message(5304, "The Oracle password of the existing Tarv table owner %s is not correct",
                    state.group.name.c_str());
            return account_check_failed(kGroupKey);
        }
    } else {
        std::printf("TARV GROUP does not exist\n");
    }
    const auto user = ORA_user_exists(state.user.name);
    if (!user) return unknown();
    if (*user) {
        std::printf("Ora Database INSTALL USER already exists\n");
        if (ORA_check_login(state.user.name, state.user.password) != 1) {
            message(5305, "The Oracle password of the existing installation user %s is not correct",
                    state.user.name.c_str());
            return account_check_failed(kUserKey);
        }
    } else {
        std::printf("INSTALL USER does not exist\n");
    }
    dbadmDatabaseExists(0);
    const auto list = [](const char* contents) {
        return ORA_get_tablespaces(contents).value_or(std::vector<std::string>{});
    };
    const std::vector<std::string> permanent = list("PERMANENT"), temporary = list("TEMPORARY"), undo = list("UNDO");
    const std::tuple<std::string_view, const char*, const std::vector<std::string>*> kTablespaces[] = {
        {"ttmorv.ora.tsp_tbl", "datspace", &permanent},
        {"ttmorv.ora.tsp_idx", "idxspace", &permanent},
        {"ttmorv.ora.tsp_temp", "TEMP", &temporary},
        {"ttmorv.ora.tsp_undo", "UNDOTBS1", &undo},
    };
    for (const auto& [key, proposed, names] : kTablespaces) {
        const std::vector<std::string_view> choices(names->begin(), names->end());
        if (const int failed = dbadmConfigParamAddDropdown(option_set, key, "", proposed, choices, 0)) {
            keyed(5003, key);
            return failed;
        }
    }
    const int added = ORA_add_config_params(option_set);
    if (dbadmPrivateAttributePut("ConnectChkDone", "TRUE") != 0) return message(5000, "%s", "ConnectChkDone");
    return added;
}

/// The storage parameters and the configuration parameters that name their tablespaces.
struct StorageRow {
    std::string_view key, tablespace_key;  // the system tablespace's name is fixed
    int minimum;
};

constexpr StorageRow kStorage[] = {
    {"ttmorv.dba.system", "", 100},
    {"ttmorv.dba.temporary", "ttmorv.ora.tsp_temp", 100},
    {"ttmorv.dba.undo", "ttmorv.ora.tsp_undo", 100},
    {"ttmorv.dba.data", "ttmorv.ora.tsp_tbl", 1024},
    {"ttmorv.dba.index", "ttmorv.ora.tsp_idx", 1024},
};

int validate_conf(int option_set) {
    if (!session_ready()) return 1;
    std::string tablespace;
    for (const StorageRow& row : kStorage) {
        if (row.tablespace_key.empty()) {
            tablespace = "SYSTEM";
        } else {
            (void)dbadmConfigParamGet(row.tablespace_key, tablespace, nullptr, nullptr, nullptr, nullptr);
        }
        if (const int failed =
                dbadmStorageParamAdd(option_set, row.key, 16, nullptr, 0, row.minimum, 2147483647, nullptr)) {
            keyed(5004, row.key);
            return failed;
        }
        ORA_get_tablespace_data(option_set, tablespace, row.key);
    }
    return 0;
}

std::optional<std::string> config_value(std::string_view key) {
    std::string value;
    if (dbadmConfigParamGet(key, value, nullptr, nullptr, nullptr, nullptr) != 0) return std::nullopt;
    return value;
}

/// The lock and array flags of ora_init.
int32_t ora_init_flags() {
    int32_t flags = driver::kOraCharColumns;
    constexpr std::pair<std::string_view, int32_t> kBits[] = {
        {"ttmorv.ora.cfg_lcki", driver::kOraLockBeforeInsert},
        {"ttmorv.ora.cfg_lcku", driver::kOraLockBeforeUpdate},
        {"ttmorv.ora.cfg_lckd", driver::kOraLockBeforeDelete},
        {"ttmorv.ora.cfg_array", driver::kOraArrays},
    };
    for (const auto& [key, bit] : kBits) {
        if (config_value(key) == "TRUE") flags |= bit;
    }
    return flags;
}

int validate_input(int option_set) {
    std::vector<std::pair<std::string, std::string>> resources;
    if (const auto optimise = config_value("ttmorv.ora.cfg_optim"); optimise && *optimise != "TRUE") {
        resources.emplace_back("dbsinit", "0");
    }
    if (const int32_t flags = ora_init_flags(); flags != kDefaultOraInit)
        resources.emplace_back("ora_init", formatted("0%o", flags));
    if (const auto varchar = config_value("ttmorv.ora.cfg_varch")) {
        resources.emplace_back("ora_use_varchar", *varchar == "TRUE" ? "1" : "0");
    }
    if (const auto fetch = config_value("ttmorv.ora.cfg_arr_f")) resources.emplace_back("ora_max_array_fetch", *fetch);
    if (const auto insert = config_value("ttmorv.ora.cfg_arr_i"))
        resources.emplace_back("ora_max_array_insert", *insert);
    if (dbadmMultibyteInstall()) resources.emplace_back("use_binary_columns", "1");
    if (driver::ora_resources().nls_lang.empty() && oracle_state().layer_started) {
        if (const std::string nls_lang = ORA_get_nls_lang(); !nls_lang.empty())
            resources.emplace_back("nls_lang", nls_lang);
    }
    resources.emplace_back("nls_sort", root_flag("UNICODE_ENABLED") ? "generic_m" : "binary");
    if (!oracle_state().home.empty()) resources.emplace_back("oracle_home", oracle_state().home);
    if (const auto temporary = config_value("ttmorv.ora.tsp_temp"); temporary && !temporary->empty()) {
        resources.emplace_back("ora_temporary_tablespace", *temporary);
    }
    if (const auto data = config_value("ttmorv.ora.tsp_tbl"); data && !data->empty()) {
        resources.emplace_back("ora_default_tablespace", *data);
    }
    for (const auto& [name, value] : resources) {
        // The driver reads its settings there: a file that could not be written would leave it with others.
        if (dbadmResourceSet(name, value) != 0) return message(1300, "Could not write $QRV/lib/defaults/db_resource");
    }
    const OracleState& state = oracle_state();
    if (option_set == kOracleLocalOptionSet) {
        dbadmDriverStringPutValue(("ORACLE_SID=" + state.sid).c_str());
    } else if (option_set == kOracleRemoteOptionSet) {
        dbadmDriverStringPutValue(("ORACLE_SERVICE_NAME=" + state.service).c_str());
    } else {
        return message(1300, "Unknown OptionSet");
    }
    return config_value("ttmorv.ora.cfg_arr_i") ? 0 : 1;
}

int generate_storage(int) {
    const auto data = config_value("ttmorv.ora.tsp_tbl");
    if (!data) return keyed(5009, "ttmorv.ora.tsp_tbl");
    const auto index = config_value("ttmorv.ora.tsp_idx");
    if (!index) return keyed(5009, "ttmorv.ora.tsp_idx");
    // The driver puts the tablespaces into its statements as they stand.
    for (const auto& [key, name] : {std::pair("ttmorv.ora.tsp_tbl", *data), std::pair("ttmorv.ora.tsp_idx", *index)}) {
        if (!is_oracle_identifier(name)) {
            dbadmSetConfigParamValid(key);
            return keyed(5009, key);
        }
    }
    if (dbadmListLineWrite(kReplace, "ora_storage_param", "*",
                           formatted("T:TABLESPACE %s PCTFREE 5 INITRANS 3", data->c_str())) != 0 ||
        dbadmListLineWrite(kAppend, "ora_storage_param", "*",
                           formatted("I:TABLESPACE %s PCTFREE 5 INITRANS 3", index->c_str())) != 0) {
        return keyed(5022, "ora_storage_param");
    }
    if (dbadmStorageFilePutValue("ora", "ora_storage_param") != 0) return keyed(5004, "ora_storage_param");
    if (dbadmListLineWrite(kReplace, "ora_driver_param", "*", "T:group:014:0:") != 0 ||
        dbadmListLineWrite(kAppend, "ora_driver_param", "*", "I:group:014:0:") != 0) {
        return keyed(5022, "ora_driver_param");
    }
    std::string group, group_password;
    if (dbadmAuthParamGet(kGroupKey, &group, nullptr, &group_password) != 0) return keyed(5008, kGroupKey);
    if (dbadmGroupLineWrite(kReplace, "ora", "ora_groups", group, group_password) != 0)
        return keyed(5024, "ora_groups");
    std::string user, user_password;
    if (dbadmAuthParamGet(kUserKey, &user, nullptr, &user_password) != 0) return keyed(5023, kUserKey);
    if (dbadmUserLineWrite(kReplace, "ora", "ora_users", user, user, user_password, group) != 0) {
        return keyed(5023, "ora_users");
    }
    return 0;
}

int database_add(int) {
    if (!session_ready()) return 1;
    if (const int failed = ORA_make_tablespaces()) return failed;
    OracleAccount group;
    if (dbadmAuthParamGet(kGroupKey, &group.name, &group.password, nullptr) != 0) return keyed(5008, kGroupKey);
    if (ORA_add_group(group.name, group.password) != 0) {
        return message(5302, "Oracle user '%s', dbs_errno = %d\n", group.name.c_str(), dbs_errno);
    }
    OracleAccount user;
    if (dbadmAuthParamGet(kUserKey, &user.name, &user.password, nullptr) != 0 ||
        ORA_add_user(user.name, user.password, group.name) != 0) {
        return message(5301, "Oracle user '%s', dbs_errno = %d\n", user.name.c_str(), dbs_errno);
    }
    return 0;
}

int database_remove(int) {
    if (!session_ready()) return 1;
    std::string group;
    if (dbadmAuthParamGet(kGroupKey, &group, nullptr, nullptr) != 0) return keyed(5008, kGroupKey);
    if (const int failed = ORA_drop_group(group)) {
        const int32_t error = dbs_errno;
        dbadmMessagePut(2, "1",
                        formatted("Drop Tarv group '%s' failed, dbs_errno = %d\n", group.c_str(), error).c_str());
        return failed;
    }
    return 0;
}

}  // namespace

dbadm::DatabaseModule oracle_module() {
    return {.word = "ora",
            .initialize = initialize,
            .discovery = discovery,
            .validate_connect = validate_connect,
            .validate_conf = validate_conf,
            .validate_input = validate_input,
            .generate_storage = generate_storage,
            .database_add = database_add,
            .database_remove = database_remove};
}

}  // namespace tarv::venmor
