#include "programs/venmor/oracle_operations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/admin/dbadm.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/user_files.h"
#include "driver/framework/driver_ops.h"
#include "driver/oracle/layer.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "driver/oracle/timeout_thread.h"
#include "env/settings/resources.h"
#include "util/strings.h"

namespace tarv::venmor {
namespace {

using driver::dbs_errno;
using namespace dbadm;

constexpr size_t kLongestIdentifier = 30;
constexpr int32_t kNoMemory = 501, kConfigurationError = 402, kEndOfRows = 110;
/// The layer's numbers of Oracle's errors: 1000 and Oracle's.
constexpr int32_t kInvalidIdentifier = 1904, kInvalidPassword = 1988, kUserExists = 2920, kRoleExists = 2921;
constexpr int32_t kTextColumn = 1024, kFileColumn = 512, kNlsColumn = 64;

/// A query for one row: whether it found one, or nothing when the query or its fetch failed.
std::optional<bool> finds_row(std::string_view sql, std::string* first = nullptr) {
    OracleState& state = oracle_state();
    OraQuery query;
    if (query.open(*state.admin, sql, {{OraColumn::Type::kText, kTextColumn}}) != 0) return std::nullopt;
    const int32_t fetched = query.fetch();
    if (fetched == kEndOfRows) return false;
    // A failed fetch tells nothing: counted as a row, it would hide what is missing.
    if (fetched != 0) return std::nullopt;
    if (first) *first = query.text(0);
    return true;
}

/// A text between single quotes, its quotes doubled.
std::string literal(std::string_view text) {
    std::string quoted;
    for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

/// Fails the operation as a failed statement does when the name is no identifier.
bool refuses_name(std::string_view name) {
    if (is_oracle_identifier(name)) return false;
    std::printf("'%.*s' is no Oracle identifier of at most 30 bytes\n", static_cast<int>(name.size()), name.data());
    dbs_errno = kInvalidIdentifier;
    return true;
}

/// Traced and logged as the layer traces and logs its statements.
int32_t execute(std::string_view sql) {
    return driver::ora_exec_immediate(*oracle_state().admin, sql);
}

/// CREATE USER, which stands nowhere with its password. An error other than a name taken already is the failure.
int32_t create_user(const std::string& name, const std::string& password) {
    if (refuses_name(name)) return dbs_errno;
    if (password.find('"') != std::string::npos) {
        dbs_errno = kInvalidPassword;
        return dbs_errno;
    }
    const std::string shown = formatted("CREATE USER %s IDENTIFIED BY <<HIDDEN>>", name.c_str());
    const int32_t result = driver::ora_exec_secret(
        *oracle_state().admin, formatted("CREATE USER %s IDENTIFIED BY \"%s\"", name.c_str(), password.c_str()), shown);
    return result == kUserExists ? 0 : result;
}

/// The default tablespace of the resource, else of the configuration, and the temporary one; their errors count for
/// nothing.
void set_tablespaces(const std::string& account) {
    std::string tablespace = driver::ora_resources().ora_default_tablespace;
    if (tablespace.empty())
        (void)dbadmConfigParamGet("ttmorv.ora.tsp_tbl", tablespace, nullptr, nullptr, nullptr, nullptr);
    if (!tablespace.empty() && !refuses_name(tablespace)) {
        (void)execute(formatted("ALTER USER %s DEFAULT TABLESPACE %s", account.c_str(), tablespace.c_str()));
    }
    std::string temporary;
    (void)dbadmConfigParamGet("ttmorv.ora.tsp_temp", temporary, nullptr, nullptr, nullptr, nullptr);
    if (!temporary.empty() && !refuses_name(temporary)) {
        (void)execute(formatted("ALTER USER %s TEMPORARY TABLESPACE %s", account.c_str(), temporary.c_str()));
    }
}

struct OraTablespaceRule {
    std::string_view key;
    std::string_view name;  // the tablespace's, or the key of the configuration parameter that names it
    bool fixed;
    enum class Version { kNone, kSkipBelow, kSkipAbove } rule;
    int version;
};

constexpr OraTablespaceRule kTablespaceRules[] = {
    {"ttmorv.dba.system", "SYSTEM", true, OraTablespaceRule::Version::kNone, 0},
    {"ttmorv.dba.rollback", "ttmorv.ora.tsp_roll", false, OraTablespaceRule::Version::kSkipAbove, 8},
    {"ttmorv.dba.undo", "ttmorv.ora.tsp_undo", false, OraTablespaceRule::Version::kSkipBelow, 9},
    {"ttmorv.dba.temporary", "ttmorv.ora.tsp_temp", false, OraTablespaceRule::Version::kNone, 0},
    {"ttmorv.dba.data", "ttmorv.ora.tsp_tbl", false, OraTablespaceRule::Version::kNone, 0},
    {"ttmorv.dba.index", "ttmorv.ora.tsp_idx", false, OraTablespaceRule::Version::kNone, 0},
};

int tablespace_failed(const std::string& tablespace, const std::string& file, int size) {
    const int32_t error = dbs_errno;
    dbadmMessagePut(
        3, "1",
        formatted("dbs_errno = %d. Tablespace %s, datafile %s, size %dM", error, tablespace.c_str(), file.c_str(), size)
            .c_str());
    return error != 0 ? error : 1;
}

/// The files of one rule's storage parameter that the database lacks.
int make_files(const OraTablespaceRule& rule, const std::string& tablespace) {
    std::string contents;
    {
        OraQuery query;
        if (query.open(
                *oracle_state().admin,
                formatted("SELECT\t\ttablespace_name, contents FROM\t\tdba_tablespaces WHERE\t\ttablespace_name\t= "
                          "upper( '%s' ) ",
                          literal(tablespace).c_str()),
                {{OraColumn::Type::kText, kTextColumn}, {OraColumn::Type::kText, kTextColumn}}) != 0) {
            return tablespace_failed(tablespace, "", 0);
        }
        const int32_t fetched = query.fetch();
        if (fetched != 0 && fetched != kEndOfRows) return tablespace_failed(tablespace, "", 0);
        if (fetched == 0) contents = query.text(1);
    }
    bool created = !contents.empty();
    std::printf(created ? "tablespace exists\n" : "tablespace must be created\n");
    for (int index = 0;; ++index) {
        std::string file;
        int size = 0, protect = 0;
        if (dbadmStorageParamGet(rule.key, index, file, &size, nullptr, &protect) != 0) break;
        if (protect) {
            std::printf("Skipped fixed entry file %s size %d\n", file.c_str(), size);
            continue;
        }
        const std::string kind = !contents.empty()                    ? contents
                                 : rule.key == "ttmorv.dba.temporary" ? "TEMPORARY"
                                 : rule.key == "ttmorv.dba.undo"      ? "UNDO"
                                                                      : "PERMANENT";
        const bool temporary = kind == "TEMPORARY";
        const auto found =
            finds_row(formatted("SELECT\t\tfile_name FROM\t\t%s WHERE\t\tupper(file_name) = upper( '%s' ) ",
                                temporary ? "dba_temp_files" : "dba_data_files", literal(file).c_str()));
        if (!found) return tablespace_failed(tablespace, file, size);
        if (*found) {
            std::printf("Data file %s exists\n", file.c_str());
            continue;
        }
        if (refuses_name(tablespace)) return tablespace_failed(tablespace, file, size);
        std::string statement;
        if (created) {
            statement = formatted(temporary ? "ALTER TABLESPACE\t%s ADD TEMPFILE\t\t'%s' SIZE %dM "
                                            : "ALTER TABLESPACE\t%s ADD DATAFILE\t\t'%s' SIZE %dM ",
                                  tablespace.c_str(), literal(file).c_str(), size);
        } else if (rule.key == "ttmorv.dba.temporary") {
            statement = formatted("CREATE TEMPORARY TABLESPACE\t%s TEMPFILE\t\t'%s' SIZE %dM ", tablespace.c_str(),
                                  literal(file).c_str(), size);
        } else if (rule.key == "ttmorv.dba.undo") {
            statement = formatted("CREATE UNDO TABLESPACE\t%s DATAFILE\t\t'%s' SIZE %dM ", tablespace.c_str(),
                                  literal(file).c_str(), size);
        } else {
            statement = formatted(
                "CREATE TABLESPACE\t%s DATAFILE\t\t'%s' SIZE %dM DEFAULT STORAGE \t( maxextents "
                "unlimited ) ",
                tablespace.c_str(), literal(file).c_str(), size);
        }
        if (execute(statement) != 0) return tablespace_failed(tablespace, file, size);
        created = true;
    }
    return 0;
}

/// At the end of the process: the administration session logs off and the client's environment goes, as a driver's
/// does when its server is detached.
void end_oracle() {
    OracleState& state = oracle_state();
    if (state.admin) {
        if (state.admin->service) driver::ora_logoff(*state.admin);
        state.admin.reset();
    }
    if (std::unique_ptr<driver::ora_environment>& slot = driver::ora_env_slot(); slot) {
        driver::ora_terminate(*slot);
        slot.reset();
    }
    driver::ora_timeout_stop();
}

}  // namespace

OracleState& oracle_state() {
    static OracleState state;
    return state;
}

bool is_oracle_identifier(std::string_view name) {
    if (name.empty() || name.size() > kLongestIdentifier || !is_letter(name.front())) return false;
    return std::ranges::all_of(name,
                               [](char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '$' || c == '#'; });
}

int ORA_init_oracle() {
    dbs_errno = 0;
    OracleState& state = oracle_state();
    // The program's record of the layer: its properties and resources, with their defaults.
    static const std::unique_ptr<driver::dbs_driver_ops> layer = driver::ora_init_driver_ops();
    if (!driver::ora_env_slot()) std::atexit(end_oracle);
    driver::ora_env_slot() = std::make_unique<driver::ora_environment>();
    driver::dbs_res_load();
    driver::OraResources& resources = driver::ora_resources();
    resources.oracle_service_name = state.service;
    resources.oracle_home = state.home;
    resources.oracle_sid = state.sid;
    (void)driver::ora_set_environment();
    // The table is printed to the trace once, whatever the trace's setting.
    const int32_t logging = driver::dbs_settings().dbslog;
    driver::dbs_settings().dbslog = logging < 0 ? driver::kDbsLogDebug : logging | driver::kDbsLogDebug;
    driver::dbs_res_print();
    driver::dbs_settings().dbslog = logging;
    if (driver::ora_initialize(driver::ora_env()) != 0) return 1;
    state.layer_started = true;
    return 0;
}

int ORA_connect() {
    OracleState& state = oracle_state();
    if (state.admin && state.admin->service) return 0;
    if (!state.layer_started) {
        dbs_errno = kConfigurationError;
        return dbs_errno;
    }
    state.admin = std::make_unique<driver::ora_session>();
    const int32_t result = driver::ora_logon({state.dba.name, state.dba.password}, *state.admin);
    // A server that the layer does not support began no session: it is no success.
    if (result == 0) return 0;
    state.admin.reset();
    dbs_errno = result;
    return result;
}

int ORA_check_login(const std::string& user, const std::string& password) {
    if (!oracle_state().layer_started) {
        dbs_errno = kConfigurationError;
        return 0;
    }
    driver::ora_session session;
    const int32_t result = driver::ora_logon({user, password}, session);
    dbs_errno = result;
    if (result != 0) return 0;
    driver::ora_logoff(session);
    return 1;
}

void ORA_logoff(driver::ora_session& session) {
    driver::ora_logoff(session);
}

OraQuery::~OraQuery() {
    close();
}

int OraQuery::open(driver::ora_session& session, std::string_view sql, std::initializer_list<OraColumn> columns) {
    close();
    session_ = &session;
    columns_.assign(columns);
    buffers_.clear();
    if ((dbs_errno = driver::ora_open_cursor(statement_, session)) != 0) {
        if (dbs_errno == 2000) std::printf("\nCurrent open cursors for this session: %d", session.cursors);
        return -1;
    }
    open_ = true;
    if ((dbs_errno = driver::ora_parse(statement_, session, sql)) != 0) return -1;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const OraColumn& column = columns_[i];
        const int32_t size = column.type == OraColumn::Type::kText ? column.length + 1 : 4;
        std::vector<char>& buffer = buffers_.emplace_back(static_cast<size_t>(size));
        if ((dbs_errno = driver::ora_define(statement_, session, static_cast<int>(i + 1), buffer.data(), size,
                                            static_cast<uint16_t>(column.type), nullptr, nullptr)) != 0) {
            return -1;
        }
    }
    int32_t prefetch = driver::ora_resources().tarv_oracle_prefetch;
    if (prefetch != 1) {
        driver::oci_calls.OCIAttrSet(statement_.handle, oci::OCI_HTYPE_STMT, &prefetch, 0, oci::OCI_ATTR_PREFETCH_ROWS,
                                     driver::ora_env().error);
    }
    int32_t rows = 0;
    if ((dbs_errno = driver::ora_multi_execute(statement_, session, 0, E_QDM_LOCKED, 0, 0, rows)) != 0) return -1;
    return 0;
}

int32_t OraQuery::fetch() {
    if (!open_) return dbs_errno != 0 ? dbs_errno : -1;
    int32_t rows = 1;
    for (std::vector<char>& buffer : buffers_) std::fill(buffer.begin(), buffer.end(), '\0');
    const int32_t result = driver::ora_multi_fetch(statement_, *session_, 0, rows);
    if (result == 0 && rows == 0) return kEndOfRows;
    return result;
}

void OraQuery::close() {
    if (!open_) return;
    driver::ora_close_cursor(statement_, *session_);
    open_ = false;
}

std::string OraQuery::text(size_t column) const {
    const std::vector<char>& buffer = buffers_[column];
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

int32_t OraQuery::integer(size_t column) const {
    int32_t value = 0;
    std::memcpy(&value, buffers_[column].data(), sizeof value);
    return value;
}

std::optional<std::vector<std::string>> ORA_get_tablespaces(const char* contents) {
    std::printf("ORA_get_tablespaces( %s )\n", contents ? contents : "(null)");
    if (ORA_connect() != 0) return std::nullopt;
    const std::string sql =
        contents ? formatted(
                       "SELECT distinct tablespace_name FROM   dba_tablespaces WHERE  upper( contents ) = upper( "
                       "'%s' ) ORDER BY 1",
                       literal(contents).c_str())
                 : "SELECT distinct tablespace_name FROM   dba_tablespaces ORDER BY 1";
    // Only a session that cannot be had gives no list; a query that fails ends the list where it stands.
    std::vector<std::string> names;
    names.reserve(10);
    OraQuery query;
    if (query.open(*oracle_state().admin, sql, {{OraColumn::Type::kText, kTextColumn}}) != 0) return names;
    while (query.fetch() == 0) names.push_back(query.text(0));
    return names;
}

void ORA_get_tablespace_data(int option_set, const std::string& tablespace, std::string_view key) {
    std::printf("ORA_get_tablespace_data( %s, %.*s )\n", tablespace.c_str(), static_cast<int>(key.size()), key.data());
    dbadmStorageParamClear(option_set, key, 1);
    if (ORA_connect() != 0) return;
    const char* view = key == "ttmorv.dba.temporary" ? "dba_temp_files" : "dba_data_files";
    OraQuery query;
    if (query.open(
            *oracle_state().admin,
            formatted("SELECT\t\tfile_name, bytes/1024/1024 FROM\t\t%s WHERE\t\ttablespace_name\t= upper( '%s' ) ",
                      view, literal(tablespace).c_str()),
            {{OraColumn::Type::kText, kFileColumn}, {OraColumn::Type::kInteger, 4}}) != 0) {
        return;
    }
    while (query.fetch() == 0) dbadmStorageParamPut(option_set, key, query.text(0), query.integer(1), 1);
}

int ORA_make_tablespaces() {
    std::printf("ORA_make_tablespaces()\n");
    if (ORA_connect() != 0) return 1;
    const int major = driver::ora_server_version[0];
    for (const OraTablespaceRule& rule : kTablespaceRules) {
        using Version = OraTablespaceRule::Version;
        const std::string name(rule.name);
        if (rule.rule == Version::kSkipBelow && major < rule.version) {
            std::printf("skipped tablespace = %s; oracle version < %d\n", name.c_str(), rule.version);
            continue;
        }
        if (rule.rule == Version::kSkipAbove && major > rule.version) {
            std::printf("skipped tablespace = %s; oracle version > %d\n", name.c_str(), rule.version);
            continue;
        }
        std::string tablespace = name;
        if (!rule.fixed) {
            tablespace.clear();
            (void)dbadmConfigParamGet(rule.name, tablespace, nullptr, nullptr, nullptr, nullptr);
        }
        std::printf("tablespace = %s\n", tablespace.c_str());
        if (const int failed = make_files(rule, tablespace)) return failed;
    }
    return 0;
}

std::optional<bool> ORA_user_exists(const std::string& name) {
    std::printf("ORA_user_exists( %s )\n", name.c_str());
    if (ORA_connect() != 0) return std::nullopt;
    const auto found =
        finds_row(formatted("SELECT\t\tusername FROM\t\tall_users WHERE\t\tupper( username ) = upper( "
                            "'%s' ) ",
                            literal(name).c_str()));
    if (found) std::printf(*found ? "user exists\n" : "user does not exist\n");
    return found;
}

std::optional<bool> ORA_user_owns_tables() {
    const std::string& group = oracle_state().group.name;
    std::printf("ORA_user_owns_tables( %s )\n", group.c_str());
    if (ORA_connect() != 0) return std::nullopt;
    std::string table;
    const auto found =
        finds_row(formatted("SELECT\t\ttable_name FROM\t\tall_tables WHERE\t\tupper( owner ) = upper( '%s' ) ",
                            literal(group).c_str()),
                  &table);
    if (found && *found) std::printf("owner has at least one table: %s\n", table.c_str());
    if (found && !*found) std::printf("owner has no tables\n");
    return found;
}

std::string ORA_get_nls_lang() {
    static std::string nls_lang;
    std::printf("ORA_get_nls_lang()\n");
    if (ORA_connect() != 0) return {};
    std::string values[3];
    const char* parameters[] = {"NLS_CHARACTERSET", "NLS_LANGUAGE", "NLS_TERRITORY"};
    for (int i = 0; i < 3; ++i) {
        OraQuery query;
        if (query.open(*oracle_state().admin,
                       formatted("SELECT lower(value) FROM v$nls_parameters WHERE parameter = '%s' ", parameters[i]),
                       {{OraColumn::Type::kText, kNlsColumn}}) == 0 &&
            query.fetch() == 0) {
            values[i] = query.text(0);
        }
    }
    if (!values[0].empty()) nls_lang = values[1] + "_" + values[2] + "." + values[0];
    return nls_lang;
}

int ORA_add_group(const std::string& group, const std::string& password) {
    std::printf("ORA_add_group( %s, %p )\n", group.c_str(), static_cast<const void*>(&password));
    if (const int failed = ORA_connect()) return failed;
    if (refuses_name(group) || refuses_name("R_" + group)) return dbs_errno;
    if (ORA_check_login(group, password) == 0) {
        if (const int32_t failed = create_user(group, password)) return failed;
    }
    set_tablespaces(group);
    const int32_t role = execute(formatted("CREATE ROLE %s%s", "R_", group.c_str()));
    if (role != 0 && role != kRoleExists) return role;
    const int32_t granted =
        execute(formatted("GRANT connect, resource, %s%s TO %s", "R_", group.c_str(), group.c_str()));
    const int32_t rewrite = execute(formatted("GRANT query rewrite TO %s", group.c_str()));
    return granted != 0 || rewrite != 0 ? 1 : 0;
}

int ORA_add_user(const std::string& user, const std::string& password, const std::string& group) {
    std::printf("ORA_add_user( %s, %p, %s )\n", user.c_str(), static_cast<const void*>(&password), group.c_str());
    if (ORA_connect() != 0) return 1;
    if (refuses_name(user) || refuses_name("R_" + group)) return 1;
    if (create_user(user, password) != 0) return 1;
    const int32_t granted = execute(formatted("GRANT connect, R_%s TO %s", group.c_str(), user.c_str()));
    const int32_t rewrite = execute(formatted("GRANT query rewrite TO %s", user.c_str()));
    if (granted != 0 || rewrite != 0) return 1;
    set_tablespaces(user);
    return 0;
}

int ORA_drop_group(const std::string& group) {
    std::printf("ORA_drop_group( %s )\n", group.c_str());
    if (const int failed = ORA_connect()) return failed;
    if (refuses_name(group) || refuses_name("R_" + group)) return dbs_errno;
    constexpr int32_t kNoSuchUser = 2918, kNoSuchRole = 2919;
    const int32_t user = execute(formatted("DROP USER %s CASCADE", group.c_str()));
    if (user != 0 && user != kNoSuchUser) return user;
    const int32_t role = execute(formatted("DROP ROLE R_%s ", group.c_str()));
    if (role != 0 && role != kNoSuchRole) return role;
    return 0;
}

}  // namespace tarv::venmor
