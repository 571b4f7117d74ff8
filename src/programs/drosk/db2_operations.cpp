#include "programs/drosk/db2_operations.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "driver/admin/dbadm.h"
#include "env/settings/variables.h"
#include "programs/drosk/db2_library.h"
#include "util/strings.h"

namespace tarv::drosk {
namespace {

using namespace cli;
using dbadm::dbadmConnectParamGet;

constexpr size_t kMessageRoom = 2048, kMessageCut = 2040, kDb2TextRoom = 1025;
constexpr size_t kLongestIdentifier = 128;
constexpr int32_t kPageSize = 8192, kMegabyte = 1048576;
constexpr size_t kDirectoryNameLength = 8;
constexpr int kDb2MessageDiagnostics = 5403, kDb2MessageDrop = 5404, kDb2MessageCreate = 5405,
              kDb2MessageDirectory = 5406, kDb2MessageMemory = 5407, kDb2MessageInstance = 5408,
              kDb2MessageConfiguration = 5402, kDb2MessageAttach = 5400;

/// The text of an outcome, as DB2 words it.
std::string outcome_text(const sqlca& outcome) {
    const Db2Functions* db2 = db2_functions();
    if (!db2) return {};
    char text[kDb2TextRoom];
    sqlca copy = outcome;
    return db2->sqlaintp_api(text, sizeof text, 0, "db2sql.mo", &copy) > 0 ? std::string(text) : std::string();
}

/// A connection over the call-level interface, closed with what failed reported.
class CliConnection {
public:
    /// False after the diagnostics of the failure.
    bool open(const std::string& database, const std::string& user, const std::string& password) {
        db2_ = db2_functions();
        if (!db2_) return false;
        if (db2_->SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment_) != SQL_SUCCESS ||
            db2_->SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_) != SQL_SUCCESS) {
            db2_cli_diag(environment_, connection_, nullptr);
            release();
            return false;
        }
        if (db2_->SQLConnect(connection_, database.c_str(), SQL_NTS, user.c_str(), SQL_NTS, password.c_str(),
                             SQL_NTS) != SQL_SUCCESS) {
            db2_cli_diag(environment_, connection_, nullptr);
            release();
            return false;
        }
        connected_ = true;
        return true;
    }
    CliConnection() = default;
    CliConnection(const CliConnection&) = delete;
    ~CliConnection() { release(); }

    SQLHANDLE environment() const { return environment_; }
    SQLHANDLE connection() const { return connection_; }
    const Db2Functions& db2() const { return *db2_; }

    /// False after the diagnostics of what failed.
    bool close() {
        bool closed = true;
        if (connected_ && db2_->SQLDisconnect(connection_) != SQL_SUCCESS) {
            db2_cli_diag(environment_, connection_, nullptr);
            closed = false;
        }
        connected_ = false;
        if (connection_ && db2_->SQLFreeHandle(SQL_HANDLE_DBC, connection_) != SQL_SUCCESS) {
            db2_cli_diag(environment_, connection_, nullptr);
            closed = false;
        }
        connection_ = nullptr;
        if (environment_ && db2_->SQLFreeHandle(SQL_HANDLE_ENV, environment_) != SQL_SUCCESS) {
            db2_cli_diag(environment_, nullptr, nullptr);
            closed = false;
        }
        environment_ = nullptr;
        return closed;
    }

private:
    void release() {
        if (!db2_) return;
        if (connected_) db2_->SQLDisconnect(connection_);
        if (connection_) db2_->SQLFreeHandle(SQL_HANDLE_DBC, connection_);
        if (environment_) db2_->SQLFreeHandle(SQL_HANDLE_ENV, environment_);
        connected_ = false;
        connection_ = environment_ = nullptr;
    }

    const Db2Functions* db2_ = nullptr;
    SQLHANDLE environment_ = nullptr, connection_ = nullptr;
    bool connected_ = false;
};

void set_instance_variable(const std::string& instance) {
    if (!std::getenv("DB2INSTANCE")) al_setenv("DB2INSTANCE", instance);
}

/// The settings' fields of the configuration that a request names, by token.
struct CfgItem {
    uint32_t token;
    char* value;
    uint32_t* flags;
};

std::vector<db2CfgParam> parameters_of(std::vector<CfgItem>& items) {
    std::vector<db2CfgParam> parameters;
    for (const CfgItem& item : items) parameters.push_back({item.token, item.value, 0});
    return parameters;
}

void keep_flags(const std::vector<CfgItem>& items, const std::vector<db2CfgParam>& parameters) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].flags) *items[i].flags = parameters[i].flags;
    }
}

int configure(bool set, std::vector<CfgItem>& items, uint32_t flags, const char* database, sqlca& outcome) {
    std::vector<db2CfgParam> parameters = parameters_of(items);
    db2Cfg request{static_cast<uint32_t>(parameters.size()), parameters.data(), flags, database};
    const Db2Functions& db2 = *db2_functions();
    const int code =
        set ? db2.db2CfgSet(kAdminVersion, &request, &outcome) : db2.db2CfgGet(kAdminVersion, &request, &outcome);
    if (code == 0) keep_flags(items, parameters);
    return outcome.sqlcode;
}

template <class T>
char* address_of(T& value) {
    return reinterpret_cast<char*>(&value);
}

/// A tablespace of the list's containers, which it points into: 0, or 1 after message 5407.
int db2_make_tablespace_desc(const Db2StorageList& list, SQLETSDESC& space, std::vector<SQLETSCDESC>& containers) {
    space = {};
    std::memcpy(space.sqltsdid, "SQLTS001", sizeof space.sqltsdid);
    space.sqlextnt = space.sqlprftc = -1;
    space.sqlpovhd = space.sqltrfrt = -1.0;
    const bool system_managed = list.system_managed();
    space.sqltstyp = system_managed ? 'S' : 'D';
    try {
        containers.assign(list.containers.size(), SQLETSCDESC{});
    } catch (const std::bad_alloc&) {
        db2_message(3, kDb2MessageMemory, nullptr, "Error allocating memory");
        return 1;
    }
    for (size_t i = 0; i < list.containers.size(); ++i) {
        const Db2Container& entry = list.containers[i];
        SQLETSCDESC& container = containers[i];
        container.sqlctype = system_managed ? 'P' : entry.kind == 'D' ? 'D' : 'F';
        container.sqlcsize = system_managed ? 0 : static_cast<int32_t>(int64_t{entry.size} * kMegabyte / kPageSize);
        container.sqlclen = static_cast<int16_t>(entry.path.copy(container.sqlcontr, sizeof container.sqlcontr - 1));
    }
    space.sqlccnt = static_cast<int16_t>(containers.size());
    space.containr = containers.data();
    return 0;
}

/// What the creation of one database is given; the descriptors point into it, so it stays where it was made.
struct DatabaseDescription {
    sqledbdesc description{};
    sqledbdescext extension{};
    SQLETSDESC user_space{}, catalog_space{}, temporary_space{};
    std::vector<SQLETSCDESC> user_containers, catalog_containers, temporary_containers;
    SQLEDBTERRITORYINFO territory{};
    bool has_territory = false;
};

/// The descriptors of the database and of its tablespaces: the description, or nothing after message 5407.
std::unique_ptr<DatabaseDescription> db2_make_db_desc(const Db2Settings& settings, const Db2StorageLists& lists,
                                                      bool unicode, int version) {
    std::unique_ptr<DatabaseDescription> made(new (std::nothrow) DatabaseDescription);
    if (!made) {
        db2_message(3, kDb2MessageMemory, nullptr, "Error allocating memory");
        return nullptr;
    }
    sqledbdesc& description = made->description;
    std::memcpy(description.sqldbdid, "SQLDBD02", sizeof description.sqldbdid);
    made->extension.sqlPageSize = kPageSize;
    if (!unicode) {
        description.sqldbcss = SQL_CS_NONE;
    } else if (version < kVersionWithNamedCollation) {
        description.sqldbcss = SQL_CS_UCA400_NO;
    } else {
        description.sqldbcss = SQL_CS_NAMED;
        std::string_view("UCA500R1_NX")
            .copy(made->extension.sqlCollationName, sizeof made->extension.sqlCollationName - 1);
    }
    description.sqldbnsg = -1;
    description.sqltsext = settings.extent_size > 0 ? static_cast<int32_t>(settings.extent_size) : -1;

    // An empty list leaves its tablespace to DB2's default.
    const struct {
        const Db2StorageList& list;
        SQLETSDESC& space;
        std::vector<SQLETSCDESC>& containers;
        SQLETSDESC*& slot;
    } spaces[] = {
        {lists.data, made->user_space, made->user_containers, description.sqlusrts},
        {lists.catalog, made->catalog_space, made->catalog_containers, description.sqlcatts},
        {lists.temporary, made->temporary_space, made->temporary_containers, description.sqltmpts},
    };
    for (const auto& [list, space, containers, slot] : spaces) {
        if (list.containers.empty()) continue;
        if (db2_make_tablespace_desc(list, space, containers) != 0) return nullptr;
        slot = &space;
    }
    made->has_territory = !settings.territory.empty();
    settings.codeset.copy(made->territory.sqldbcodeset, sizeof made->territory.sqldbcodeset - 1);
    settings.territory.copy(made->territory.sqldblocale, sizeof made->territory.sqldblocale - 1);
    return made;
}

}  // namespace

int db2_message(int severity, int code, const sqlca* outcome, const char* format, ...) {
    std::string message;
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        message = vformatted(format, arguments);
        va_end(arguments);
    }
    if (outcome) {
        const std::string db2_text = outcome_text(*outcome);
        message = message.empty() ? db2_text : message + "; DB2 SQLCA error message: " + db2_text;
    }
    if (message.size() > kMessageRoom) message.replace(kMessageCut, std::string::npos, "...");
    return dbadm::dbadmMessagePut(severity, std::to_string(code).c_str(), message.c_str());
}

void db2_cli_diag(SQLHANDLE environment, SQLHANDLE connection, SQLHANDLE statement) {
    const Db2Functions* db2 = db2_functions();
    if (!db2) return;
    const auto [type, handle] = statement    ? std::pair(SQL_HANDLE_STMT, statement)
                                : connection ? std::pair(SQL_HANDLE_DBC, connection)
                                             : std::pair(SQL_HANDLE_ENV, environment);
    if (!handle) return;
    std::string text;
    for (SQLSMALLINT record = 1;; ++record) {
        char state[6], message[kDb2TextRoom];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (db2->SQLGetDiagRec(type, handle, record, state, &native, message, sizeof message, &length) != SQL_SUCCESS)
            break;
        text += message;
        if (!text.ends_with('\n')) text += '\n';
    }
    if (!text.empty()) db2_message(3, kDb2MessageDiagnostics, nullptr, "%s", text.c_str());
}

int db2_admin_exec(const std::string& database, const std::string& user, const std::string& password,
                   const std::string& statement) {
    std::printf("db2_admin_exec: db=%s us=%s stmt=%s\n", database.c_str(), user.c_str(), statement.c_str());
    CliConnection connection;
    if (!connection.open(database, user, password)) return 1;
    const Db2Functions& db2 = connection.db2();
    SQLHANDLE handle = nullptr;
    if (db2.SQLAllocHandle(SQL_HANDLE_STMT, connection.connection(), &handle) != SQL_SUCCESS) {
        db2_cli_diag(connection.environment(), connection.connection(), nullptr);
        return 1;
    }
    const SQLRETURN executed = db2.SQLExecDirect(handle, statement.c_str(), SQL_NTS);
    const bool succeeded = executed == SQL_SUCCESS || executed == SQL_SUCCESS_WITH_INFO;
    if (!succeeded) db2_cli_diag(connection.environment(), connection.connection(), handle);
    bool ended =
        db2.SQLEndTran(SQL_HANDLE_DBC, connection.connection(), succeeded ? SQL_COMMIT : SQL_ROLLBACK) == SQL_SUCCESS;
    if (!ended) db2_cli_diag(connection.environment(), connection.connection(), nullptr);
    if (db2.SQLFreeHandle(SQL_HANDLE_STMT, handle) != SQL_SUCCESS) {
        db2_cli_diag(connection.environment(), connection.connection(), handle);
        return 1;
    }
    if (!succeeded || !ended) return 1;
    return connection.close() ? 0 : 1;
}

void db2_settings_init(Db2Settings& settings, bool unicode) {
    settings = {};
    settings.codeset = unicode ? "UTF-8" : "ISO8859-1";
    settings.territory = "en_US";
}

int db2_database_lookup(const std::string& name, Db2Settings& settings) {
    const Db2Functions* db2 = db2_functions();
    if (!db2) return 1;
    const std::string wanted = to_upper(std::string_view(name).substr(0, kDirectoryNameLength));
    sqlca outcome{};
    db2DbDirOpenScanStruct scan{nullptr, 0, 0};
    db2->db2DbDirOpenScan(kAdminVersion, &scan, &outcome);
    if (outcome.sqlcode == SQL_RC_NO_DIRECTORY || outcome.sqlcode == SQL_RC_EMPTY_DIRECTORY) return 0;
    if (outcome.sqlcode != 0) {
        db2_message(3, kDb2MessageDirectory, &outcome, nullptr);
        return 1;
    }
    int result = 0;
    for (uint16_t i = 0; i < scan.oNumEntries; ++i) {
        db2DbDirNextEntryStruct next{scan.oHandle, nullptr};
        db2->db2DbDirGetNextEntry(kAdminVersion, &next, &outcome);
        if (outcome.sqlcode != 0) {
            db2_message(3, kDb2MessageDirectory, &outcome, nullptr);
            result = 1;
            break;
        }
        const auto field = [](const char* text, size_t size) {
            return to_upper(trim_right(std::string_view(text, strnlen(text, size))));
        };
        const db2DbDirInfo& entry = *next.poDbDirEntry;
        if (wanted == field(entry.alias, sizeof entry.alias) || wanted == field(entry.dbname, sizeof entry.dbname)) {
            // The whole field: a drive's twelve characters would cut a path of this system to another.
            settings.database_path =
                trim_right(std::string_view(entry.drive, strnlen(entry.drive, sizeof entry.drive)));
            result = 2;
            break;
        }
    }
    db2DbDirCloseScanStruct close{scan.oHandle};
    db2->db2DbDirCloseScan(kAdminVersion, &close, &outcome);
    if (outcome.sqlcode != 0) {
        db2_message(3, kDb2MessageDirectory, &outcome, nullptr);
        return 1;
    }
    return result;
}

int db2_check_collation(const std::string& name, bool unicode, int version) {
    char area[260] = {};
    sqlca outcome{};
    std::vector<CfgItem> items{{SQLF_DBTN_COLLATE_INFO, area, nullptr}};
    if (configure(false, items, db2CfgDatabase | db2CfgDelayed, name.c_str(), outcome) != 0) {
        db2_message(3, kDb2MessageConfiguration, &outcome, nullptr);
        return 1;
    }
    const std::string collation(area, strnlen(area, 256));
    int32_t type = 0;
    std::memcpy(&type, area + 256, sizeof type);
    std::string required;
    bool matches = false;
    if (!unicode) {
        required = "IDENTITY";
        matches = type == 2;
    } else if (version >= kVersionWithNamedCollation) {
        required = "UCA500R1_NX";
        matches = collation.starts_with("UCA500R1_NX") || collation.starts_with("UCA500R1_LROOT_AN_CX_EX_FX_HX_NX_S3");
    } else {
        required = "UCA400_NO";
        matches = type == 32769;
    }
    if (matches) return 0;
    db2_message(3, 1300, nullptr,
                "Error: Collating sequence (%s) of existing database differs from required collation (%s).",
                collation.c_str(), required.c_str());
    dbadm::dbadmValidationFailed(dbadm::kAuthParameter, "ttmorv.db2.grp_user", 0);
    return 9;
}

int db2_read_db_cfg(const std::string& database, const std::string& user, const std::string& password,
                    Db2Settings& settings, int option_set) {
    if (!database.empty()) {
        char codeset[10] = {}, territory[6] = {};
        std::vector<CfgItem> items{{SQLF_DBTN_CODESET, codeset, &settings.codeset_flags},
                                   {SQLF_DBTN_TERRITORY, territory, &settings.territory_flags}};
        const std::pair<CfgItem, uint32_t> optional_items[] = {
            {{SQLF_DBTN_DFT_EXTENT_SZ, address_of(settings.extent_size), &settings.extent_size_flags},
             settings.extent_size_flags},
            {{SQLF_DBTN_APPLHEAPSZ, address_of(settings.application_heap), &settings.application_heap_flags},
             settings.application_heap_flags},
            {{SQLF_DBTN_LOCKTIMEOUT, address_of(settings.lock_timeout), &settings.lock_timeout_flags},
             settings.lock_timeout_flags},
            {{SQLF_DBTN_DLCHKTIME, address_of(settings.deadlock_check), &settings.deadlock_check_flags},
             settings.deadlock_check_flags},
        };
        for (const auto& [item, flags] : optional_items) {
            if (is_settable(flags)) items.push_back(item);
        }
        CliConnection connection;
        if (!connection.open(database, user, password)) return 1;
        sqlca outcome{};
        const bool read = configure(false, items, db2CfgDatabase | db2CfgDelayed, database.c_str(), outcome) == 0;
        if (!read) {
            db2_message(3, kDb2MessageConfiguration, &outcome, nullptr);
        } else {
            settings.codeset = codeset;
            settings.territory = territory;
        }
        if (!connection.close() || !read) return 1;
    }
    if (option_set != dbadm::kLocalOptionSet) return 0;
    std::vector<CfgItem> items;
    if (is_settable(settings.sheapthres_flags))
        items.push_back({SQLF_KTN_SHEAPTHRES, address_of(settings.sheapthres), &settings.sheapthres_flags});
    if (is_settable(settings.intra_parallel_flags))
        items.push_back({SQLF_KTN_INTRA_PARALLEL, address_of(settings.intra_parallel), &settings.intra_parallel_flags});
    if (items.empty()) return 0;
    sqlca outcome{};
    if (configure(false, items, db2CfgDatabaseManager | db2CfgDelayed, nullptr, outcome) != 0) {
        db2_message(3, kDb2MessageConfiguration, &outcome, nullptr);
        return 1;
    }
    return 0;
}

int db2_create_database(const std::string& name, const Db2Settings& settings, const Db2StorageLists& lists,
                        bool unicode, int version) {
    const Db2Functions* db2 = db2_functions();
    if (!db2) return 1;
    const std::unique_ptr<DatabaseDescription> made = db2_make_db_desc(settings, lists, unicode, version);
    if (!made) return 1;
    sqlca outcome{};
    db2->sqlecrea_api(name.c_str(), name.c_str(),
                      settings.database_path.empty() ? nullptr : settings.database_path.c_str(), &made->description,
                      made->has_territory ? &made->territory : nullptr, 0, &made->extension, &outcome);
    if (outcome.sqlcode != 0) {
        db2_message(3, kDb2MessageCreate, &outcome, nullptr);
        return 1;
    }
    return 0;
}

int db2_update_db_cfg(const std::string& database, const std::string& user, const std::string& password,
                      Db2Settings& settings, const std::string& instance, const std::string& node, int option_set,
                      Db2StorageList& log) {
    std::vector<CfgItem> items;
    const std::pair<CfgItem, uint32_t> optional_items[] = {
        {{SQLF_DBTN_DFT_EXTENT_SZ, address_of(settings.extent_size), nullptr}, settings.extent_size_flags},
        {{SQLF_DBTN_APPLHEAPSZ, address_of(settings.application_heap), nullptr}, settings.application_heap_flags},
        {{SQLF_DBTN_LOCKTIMEOUT, address_of(settings.lock_timeout), nullptr}, settings.lock_timeout_flags},
        {{SQLF_DBTN_DLCHKTIME, address_of(settings.deadlock_check), nullptr}, settings.deadlock_check_flags},
    };
    for (const auto& [item, flags] : optional_items) {
        if (is_settable(flags)) items.push_back(item);
    }
    std::string log_path;
    uint32_t log_pages = 0;
    if (!log.containers.empty()) {
        Db2Container& first = log.containers.front();
        log_path = first.path;
        if (!log_path.empty()) items.push_back({SQLF_DBTN_NEWLOGPATH, log_path.data(), nullptr});
        // 4 KB pages; a size beyond what the list counts stays at its largest rather than overflow.
        first.size = static_cast<int32_t>(std::clamp<int64_t>(int64_t{first.size} * 256, 0, INT32_MAX));
        log_pages = static_cast<uint32_t>(first.size);
        items.push_back({SQLF_DBTN_LOGFIL_SIZ, address_of(log_pages), nullptr});
    }
    if (items.empty()) return 0;

    CliConnection connection;
    if (connection.open(database, user, password)) {
        sqlca outcome{};
        const bool set = configure(true, items, db2CfgDatabase, database.c_str(), outcome) == 0;
        const bool closed = connection.close();
        if (!set) {
            db2_message(3, kDb2MessageConfiguration, &outcome, nullptr);
            return 1;
        }
        if (!closed) return 1;
    }
    if (option_set != dbadm::kLocalOptionSet) return 0;

    std::vector<CfgItem> instance_items;
    if (is_settable(settings.sheapthres_flags))
        instance_items.push_back({SQLF_KTN_SHEAPTHRES, address_of(settings.sheapthres), nullptr});
    if (is_settable(settings.intra_parallel_flags))
        instance_items.push_back({SQLF_KTN_INTRA_PARALLEL, address_of(settings.intra_parallel), nullptr});
    if (instance_items.empty()) return 0;
    sqlca outcome{};
    if (configure(true, instance_items, db2CfgDatabaseManager, nullptr, outcome) != 0) {
        db2_message(3, kDb2MessageConfiguration, &outcome, nullptr);
        return 1;
    }
    const Db2Functions& db2 = *db2_functions();
    std::printf("db2_update_db_cfg: Stopping the database\n");
    db2.db2InstanceStop(kAdminVersion, nullptr, &outcome);
    if (outcome.sqlcode == 0) {
        std::printf("db2_update_db_cfg: Starting the database\n");
        db2.db2InstanceStart(kAdminVersion, nullptr, &outcome);
    }
    if (outcome.sqlcode != 0) {
        db2_message(3, kDb2MessageInstance, &outcome, nullptr);
        return 1;
    }
    if (db2_attach(instance, node, user, password, outcome) != 0) {
        db2_message(3, kDb2MessageAttach, &outcome, nullptr);
        return 1;
    }
    return 0;
}

int db2_create_index_tablespace(const std::string& database, const std::string& user, const std::string& password,
                                const Db2StorageList& index) {
    std::string statement = "CREATE TABLESPACE IDXSPACE MANAGED BY DATABASE USING ( ";
    for (size_t i = 0; i < index.containers.size(); ++i) {
        const Db2Container& container = index.containers[i];
        if (i > 0) statement += ", ";
        statement += container.kind == 'D' ? "DEVICE " : "FILE ";
        statement += db2_literal(container.path) + formatted(" %dM", container.size);
    }
    statement += ") ";
    return db2_admin_exec(database, user, password, statement);
}

int db2_drop_database(const std::string& name, bool report) {
    std::string instance;
    if (dbadmConnectParamGet("ttmorv.db2.db2insta", instance) != 0) {
        db2_message(3, 5008, nullptr, "Error in getting db2instance connect attribute");
        return 1;
    }
    set_instance_variable(instance);
    const Db2Functions* db2 = db2_functions();
    if (!db2) return 1;
    sqlca outcome{};
    db2->sqledrpd_api(name.c_str(), "", &outcome);
    if (outcome.sqlcode == 0) return 0;
    if (report) db2_message(3, kDb2MessageDrop, &outcome, nullptr);
    return 1;
}

int db2_attach(const std::string& instance, const std::string& node, const std::string& user,
               const std::string& password, sqlca& outcome) {
    set_instance_variable(instance);
    outcome = {};
    const Db2Functions* db2 = db2_functions();
    if (!db2) return outcome.sqlcode = kNoDb2Library;
    db2->sqleatin_api(node.c_str(), user.c_str(), password.c_str(), &outcome);
    return outcome.sqlcode;
}

int db2_detach(sqlca& outcome) {
    outcome = {};
    const Db2Functions* db2 = db2_functions();
    if (!db2) return outcome.sqlcode = kNoDb2Library;
    db2->sqledtin_api(&outcome);
    return outcome.sqlcode;
}

bool is_db2_identifier(std::string_view name) {
    const auto is_first = [](char c) { return is_letter(c) || c == '@' || c == '#' || c == '$'; };
    if (name.empty() || name.size() > kLongestIdentifier || !is_first(name.front())) return false;
    return std::ranges::all_of(name, [&](char c) { return is_first(c) || is_digit(c) || c == '_'; });
}

std::string db2_literal(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += c;
    }
    return quoted += '\'';
}

}  // namespace tarv::drosk
