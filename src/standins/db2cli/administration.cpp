// DB2's administrative interface over the instance's catalog in the db2 schema. The instance is this server's one;
// a database is a schema, and what DB2 would keep in its files are rows that psql can read.
#include <cstring>
#include <optional>
#include <vector>

#include "driver/db2/cli/admin.h"
#include "platform/process.h"
#include "standins/db2cli/diagnostics.h"
#include "standins/db2cli/dialect.h"
#include "standins/postgres/connection.h"
#include "standins/postgres/quoting.h"
#include "util/strings.h"

namespace tarv::cli {
namespace {

using postgres::Effect;
using postgres::Parameter;
using postgres::quoted_identifier;

// The limit applies to a database's name as well as to the instance and node names that
// sqleatin_api() checks.
constexpr size_t kLongestName = 8;
constexpr int32_t kNotAttached = -1427, kBadName = -1001, kNotStarted = -1032, kConfigurationRefused = -5130;
// Both are only defaults: sqleatin_api() lets the variables TARV_DB2_SIGNATURE and
// TARV_DB2_PLATFORM override them.
constexpr std::string_view kSignature = "SQL09070", kPlatform = "QDB2/LINUXX8664";

/// The attachment of this process to the instance, and the scan of the directory that it has open.
struct Instance {
    // Empty while not attached. run() tests it before each statement, and sqledtin_api() empties
    // it.
    std::optional<postgres::Connection> connection;
    std::string user;
    // Callers of db2DbDirGetNextEntry() receive pointers into this vector, so it must not grow or
    // be cleared between one open of the scan and the next.
    std::vector<db2DbDirInfo> entries;
    size_t next_entry = 0;
};

// One object for the whole process, built at the first call. The API functions hand no handle to
// each other, so the attachment and the scan pass from call to call through here.
Instance& instance() {
    static Instance attached;
    return attached;
}

// A variable that is set but empty counts as not set, so the default also replaces "".
std::string setting(const char* name, std::string_view otherwise) {
    const char* value = platform::get_variable(name);
    return value && *value ? value : std::string(otherwise);
}

// Clears the whole sqlca first, so nothing of an earlier call's answer survives, and anything
// added to it must be written after this call. It returns the code it stored, which lets the API
// functions end with "return fill(...)" and give the same number as sqlcode. A message longer than
// sqlerrmc is cut, and sqlerrml holds the count of characters really copied.
int fill(sqlca* outcome, int32_t code, std::string_view message = {}, std::string_view state = "00000") {
    *outcome = {};
    // The three blanks fill the field's eight characters; there is no room for a terminator.
    std::memcpy(outcome->sqlcaid, "SQLCA   ", sizeof outcome->sqlcaid);
    outcome->sqlcabc = sizeof *outcome;
    outcome->sqlcode = code;
    outcome->sqlerrml = static_cast<int16_t>(message.copy(outcome->sqlerrmc, sizeof outcome->sqlerrmc));
    state.copy(outcome->sqlstate, sizeof outcome->sqlstate);
    return code;
}

// Puts DB2's message identifier before the text, made from the code with its sign turned: -1427
// gives "SQL1427N no attachment to an instance exists". The length is passed to the format because
// a string_view need not end in a zero.
int refuse(sqlca* outcome, int32_t code, std::string_view message, std::string_view state) {
    return fill(outcome, code, formatted("SQL%04dN %.*s", -code, static_cast<int>(message.size()), message.data()),
                state);
}

// The counterpart of refuse() for what PostgreSQL itself rejected: code, message and state all
// come from the translated diagnostic.
int failed(sqlca* outcome, const postgres::Failure& failure) {
    const db2cli::Diagnostic diagnostic = db2cli::diagnostic_for(failure);
    return fill(outcome, diagnostic.sqlcode, diagnostic.message, diagnostic.sqlstate);
}

// Values of all kinds are bound as text, so a statement that writes a number has to cast it, as
// "$2::integer" does in db2CfgSet().
Parameter text(std::string_view value) {
    return {postgres::Type::kText, std::string(value), true};
}

/// The statements' answer, or the failure in the sqlca; only while attached.
std::optional<postgres::Rows> run(sqlca* outcome, std::string_view sql, std::vector<Parameter> parameters = {},
                                  Effect effect = Effect::kChanges) {
    Instance& attached = instance();
    if (!attached.connection) {
        refuse(outcome, kNotAttached, "no attachment to an instance exists", "08003");
        return std::nullopt;
    }
    postgres::Reply reply = attached.connection->run(effect, {sql, parameters, false});
    if (reply.failure) {
        // After an error PostgreSQL rejects further statements in the transaction until it is
        // rolled back. This also undoes the uncommitted statements of the same request, which is
        // why the callers can return at once without cleaning up.
        attached.connection->rollback();
        failed(outcome, *reply.failure);
        return std::nullopt;
    }
    return std::move(reply.rows);
}

// Ends what the run() calls of one request changed. It uses the connection without the test that
// run() makes, so an attachment must exist. On failure the sqlca is already filled, and the
// callers return its sqlcode.
bool commit(sqlca* outcome) {
    const postgres::Outcome refused = instance().connection->commit();
    if (refused) failed(outcome, *refused);
    return !refused;
}

/// A database's name as DB2 takes it: a word of up to 8 characters, in lower case as its schema.
std::optional<std::string> database_name(const char* name) {
    if (!name) return std::nullopt;
    const auto schema = db2cli::schema_of(name);
    // The size is taken from the schema's name: SAMPLEDB with its eight characters passes, a name
    // of nine is refused.
    if (!schema || schema->size() > kLongestName) return std::nullopt;
    return schema;
}

// Writes a fixed field as DB2 lays it out: blanks up to the end, no terminator, and a longer text
// cut. "TEST" in a field of eight becomes "TEST" and four blanks.
void padded(char* field, size_t size, std::string_view text) {
    std::memset(field, ' ', size);
    text.substr(0, size).copy(field, size);
}

// Reads a fixed field that may or may not hold a terminator: strnlen() stops at the first zero or
// at the field's end, then the trailing blanks go, so "UTF-8   " gives "UTF-8".
std::string trimmed(const char* field, size_t size) {
    return std::string(trim_right(std::string_view(field, strnlen(field, size))));
}

/// Of a table space's description: whether the database manages it, and its containers as "kind size path" lines.
std::pair<char, std::string> containers_of(const SQLETSDESC& space) {
    std::string lines;
    // A null container array gives no lines, whatever count stands beside it.
    for (int16_t i = 0; i < space.sqlccnt && space.containr; ++i) {
        const SQLETSCDESC& container = space.containr[i];
        // The length is the caller's, so it is held between 0 and the field's size before it
        // limits the read. A container of type F, size 1000 and path /data/c1 becomes the line "F
        // 1000 /data/c1".
        const size_t length = std::clamp<int>(container.sqlclen, 0, sizeof container.sqlcontr);
        lines += formatted("%c %d %.*s\n", container.sqlctype, container.sqlcsize, static_cast<int>(length),
                           container.sqlcontr);
    }
    return {space.sqltstyp == 'D' ? 'D' : 'S', lines};
}

bool is_database_request(const db2Cfg& request) {
    return (request.flags & db2CfgDatabase) != 0;
}

/// The database's part of a request, or "" for the instance's; nothing after a refusal of an unknown database.
std::optional<std::string> configured(const db2Cfg& request, sqlca* outcome) {
    // The empty name is also the key under which the instance's own rows stand in
    // db2.configuration, so callers bind the result as it is. An empty optional, by contrast,
    // means that the sqlca already holds the refusal.
    if (!is_database_request(request)) return std::string();
    const auto name = database_name(request.dbname);
    if (!name) {
        refuse(outcome, kBadName, "the database's name is not valid", "2E000");
        return std::nullopt;
    }
    // count(*) answers with exactly one row, so value(0, 0) can be read without looking at the
    // number of rows; the cast makes it comparable with "0".
    const auto rows =
        run(outcome, "SELECT count(*)::text FROM db2.databases WHERE name = $1", {text(*name)}, Effect::kReads);
    if (!rows) return std::nullopt;
    if (rows->value(0, 0) == "0") {
        refuse(outcome, SQL_RC_NO_DATABASE, "the database " + *name + " is not found", "42705");
        return std::nullopt;
    }
    return name;
}

/// The value of a token that nothing set.
std::string default_value(uint32_t token) {
    // Defaults are text like the recorded values, so both go through store_value(). A token
    // without a default gives "", which leaves a text parameter such as the log path empty.
    switch (token) {
        case SQLF_DBTN_DLCHKTIME: return "10000";
        case SQLF_KTN_SHEAPTHRES: return "0";
        case SQLF_DBTN_LOCKTIMEOUT: return "-1";
        case SQLF_DBTN_APPLHEAPSZ: return "256";
        case SQLF_DBTN_DFT_EXTENT_SZ: return "32";
        case SQLF_DBTN_LOGFIL_SIZ: return "1000";
        case SQLF_KTN_INTRA_PARALLEL: return "0";
        default: return "";
    }
}

/// Stores a value in the form that its token's address holds; false for a token that this instance does not know.
bool store_value(uint32_t token, std::string_view value, char* address) {
    // Text that is not a number counts as 0. The text tokens below ignore this result.
    const auto number = parse_integer<int64_t>(value).value_or(0);
    // The width has to match what the caller reserved for the token: four bytes written for a
    // two-byte parameter would overwrite what follows it. value_at() must read a numeric token in
    // the same width and sign. memcpy is used because a char pointer promises no alignment.
    switch (token) {
        case SQLF_DBTN_DLCHKTIME:
        case SQLF_KTN_SHEAPTHRES:
        case SQLF_DBTN_DFT_EXTENT_SZ:
        case SQLF_DBTN_LOGFIL_SIZ: {
            const auto stored = static_cast<uint32_t>(number);
            std::memcpy(address, &stored, sizeof stored);
            return true;
        }
        case SQLF_DBTN_APPLHEAPSZ: {
            const auto stored = static_cast<uint16_t>(number);
            std::memcpy(address, &stored, sizeof stored);
            return true;
        }
        case SQLF_DBTN_LOCKTIMEOUT:
        case SQLF_KTN_INTRA_PARALLEL: {
            const auto stored = static_cast<int16_t>(number);
            std::memcpy(address, &stored, sizeof stored);
            return true;
        }
        // Each of the three texts is cut one character short of its buffer, which leaves the last
        // byte for the terminator: nine characters in ten bytes here.
        case SQLF_DBTN_CODESET: copy_terminated({address, 10}, value.substr(0, 9)); return true;
        case SQLF_DBTN_TERRITORY: copy_terminated({address, 6}, value.substr(0, 5)); return true;
        case SQLF_DBTN_NEWLOGPATH: copy_terminated({address, 243}, value.substr(0, 242)); return true;
        default: return false;
    }
}

/// The text of the value at a token's address.
std::optional<std::string> value_at(uint32_t token, const char* address) {
    // The reverse of store_value(), giving the decimal text that db2.configuration keeps: a lock
    // timeout whose two bytes are all ones is read as signed and becomes "-1". The code set, the
    // territory and the collation have no case here; they are recorded when a database is created,
    // so db2CfgGet() can report them but db2CfgSet() refuses them.
    switch (token) {
        case SQLF_DBTN_DLCHKTIME:
        case SQLF_KTN_SHEAPTHRES:
        case SQLF_DBTN_DFT_EXTENT_SZ:
        case SQLF_DBTN_LOGFIL_SIZ: {
            uint32_t value;
            std::memcpy(&value, address, sizeof value);
            return std::to_string(value);
        }
        case SQLF_DBTN_APPLHEAPSZ: {
            uint16_t value;
            std::memcpy(&value, address, sizeof value);
            return std::to_string(value);
        }
        case SQLF_DBTN_LOCKTIMEOUT:
        case SQLF_KTN_INTRA_PARALLEL: {
            int16_t value;
            std::memcpy(&value, address, sizeof value);
            return std::to_string(value);
        }
        case SQLF_DBTN_NEWLOGPATH: return std::string(address, strnlen(address, 242));
        default: return std::nullopt;
    }
}

}  // namespace

// Attaches the process by opening a connection under the given user. The node's name is only
// checked, it does not choose a server. A null user or password is passed on as an empty one.
int sqleatin_api(const char* node, const char* user, const char* password, sqlca* outcome) {
    const std::string named = setting("DB2INSTANCE", "db2inst1");
    if (!node || std::strlen(node) == 0 || std::strlen(node) > kLongestName || named.size() > kLongestName) {
        return refuse(outcome, SQL_RC_BAD_INSTANCE, "the instance or node name is not valid", "08001");
    }
    Instance& attached = instance();
    // The earlier attachment ends before the new one is tried, so a refused login leaves the
    // process unattached. A bad node or instance name is refused above this line and leaves the
    // earlier attachment as it was.
    attached.connection.reset();
    postgres::Connection connection;
    if (const postgres::Outcome refused =
            connection.open(db2cli::instance_login(user ? user : "", password ? password : ""))) {
        // A wrong password has its own code, so that a caller can tell it from a server that
        // cannot be reached.
        if (refused->sqlstate == postgres::kInvalidPassword) {
            return refuse(outcome, SQL_RC_BAD_PASSWORD, "the user name or password is not valid", "08004");
        }
        return refuse(outcome, kNotStarted, "the instance cannot be reached: " + refused->message, "57019");
    }
    attached.connection.emplace(std::move(connection));
    attached.user = postgres::account_name(user ? user : "").value_or("");
    // The message of a successful attach is a list of tokens, not a sentence. The empty last
    // element makes the list end with a separator.
    fill(outcome, 0,
         join(std::initializer_list<std::string>{"1208", "1208", to_upper(attached.user), to_upper(named),
                                                 setting("TARV_DB2_PLATFORM", kPlatform), ""},
              std::string(1, kTokenSeparator)));
    // This must follow fill(), which clears the whole sqlca and would wipe the signature.
    setting("TARV_DB2_SIGNATURE", kSignature).copy(outcome->sqlerrp, sizeof outcome->sqlerrp);
    return 0;
}

int sqledtin_api(sqlca* outcome) {
    Instance& attached = instance();
    // Detaching twice is refused rather than ignored. The entries of a scan are not touched.
    if (!attached.connection) return refuse(outcome, kNotAttached, "no attachment to an instance exists", "08003");
    attached.connection.reset();
    return fill(outcome, 0);
}

// Reads the whole directory into the instance at once; the calls for the next entry then need no
// query. The join leaves out a recorded database whose schema is gone. If the query fails, the
// previous scan's entries stay as they were.
int db2DbDirOpenScan(uint32_t, db2DbDirOpenScanStruct* scan, sqlca* outcome) {
    Instance& attached = instance();
    const auto rows = run(outcome,
                          "SELECT d.name, d.path FROM db2.databases d JOIN pg_namespace n ON n.nspname = d.name "
                          "ORDER BY 1",
                          {}, Effect::kReads);
    if (!rows) return outcome->sqlcode;
    attached.entries.clear();
    attached.next_entry = 0;
    for (int row = 0; row < rows->size(); ++row) {
        db2DbDirInfo& entry = attached.entries.emplace_back();
        const std::string name = to_upper(rows->value(row, 0).value_or(""));
        padded(entry.alias, sizeof entry.alias, name);
        padded(entry.dbname, sizeof entry.dbname, name);
        padded(entry.drive, sizeof entry.drive, rows->value(row, 1).value_or(""));
    }
    // There is one scan per process, so its handle is always 1, and opening again starts over and
    // makes the entry pointers handed out before invalid.
    scan->oHandle = 1;
    scan->oNumEntries = static_cast<uint16_t>(attached.entries.size());
    // An empty directory is reported by its code, with the handle and a count of 0 already set. It
    // goes through fill() and so has no SQL number before its text and keeps the state 00000.
    if (attached.entries.empty()) return fill(outcome, SQL_RC_EMPTY_DIRECTORY, "the directory is empty");
    return fill(outcome, 0);
}

int db2DbDirGetNextEntry(uint32_t, db2DbDirNextEntryStruct* entry, sqlca* outcome) {
    Instance& attached = instance();
    if (entry->iHandle != 1 || attached.next_entry >= attached.entries.size()) {
        return refuse(outcome, -1029, "no more entries in the directory scan", "58031");
    }
    // The entry is lent, not copied: the caller may read it until the next successful open and
    // must not free it.
    entry->poDbDirEntry = &attached.entries[attached.next_entry++];
    return fill(outcome, 0);
}

int db2DbDirCloseScan(uint32_t, db2DbDirCloseScanStruct* scan, sqlca* outcome) {
    // Closing checks only the handle. The entries stay in memory, so those already handed out
    // remain readable.
    if (scan->iHandle != 1) return refuse(outcome, -1029, "no directory scan is open", "58031");
    return fill(outcome, 0);
}

// Fetches the recorded values in one query and then serves each requested token from those rows.
// The database's code set, territory and collation are kept in db2.databases, so the query adds
// them as if they were configuration rows with tokens of their own.
int db2CfgGet(uint32_t, db2Cfg* request, sqlca* outcome) {
    const auto database = configured(*request, outcome);
    if (!database) return outcome->sqlcode;
    const auto rows = run(outcome,
                          "SELECT token::text, value FROM db2.configuration WHERE database = $1 UNION ALL "
                          "SELECT '120', codeset FROM db2.databases WHERE name = $1 UNION ALL "
                          "SELECT '121', territory FROM db2.databases WHERE name = $1 UNION ALL "
                          "SELECT '44', collating || ' ' || collating_type FROM db2.databases WHERE name = $1",
                          {text(*database)}, Effect::kReads);
    if (!rows) return outcome->sqlcode;
    // Tokens come back as text and are compared as text. A row whose value is NULL still counts as
    // recorded and gives "", so the default does not replace it.
    const auto recorded = [&](uint32_t token) -> std::optional<std::string> {
        for (int row = 0; row < rows->size(); ++row) {
            if (rows->value(row, 0) == std::to_string(token)) return std::string(rows->value(row, 1).value_or(""));
        }
        return std::nullopt;
    };
    for (uint32_t i = 0; i < request->numItems; ++i) {
        db2CfgParam& parameter = request->paramArray[i];
        parameter.flags = 0;
        // With no row for the lock timeout, for example, the default "-1" is taken and stored as a
        // two-byte -1.
        const std::string value = recorded(parameter.token).value_or(default_value(parameter.token));
        // The collation is the one value in two parts. "UCA400_NO 32769" is split at its last
        // blank, since a name might hold blanks but the number cannot: the name goes to the start
        // of the 260 bytes and 32769 to the four bytes at offset 256. At most 255 characters of
        // name are copied, so a zero follows it. For the instance the token is refused below as
        // unknown.
        if (parameter.token == SQLF_DBTN_COLLATE_INFO && !database->empty()) {
            const size_t blank = value.rfind(' ');
            std::memset(parameter.ptrvalue, 0, 260);
            value.substr(0, std::min<size_t>(blank, 255)).copy(parameter.ptrvalue, 255);
            const int32_t type = parse_integer<int32_t>(value.substr(blank + 1)).value_or(0);
            std::memcpy(parameter.ptrvalue + 256, &type, sizeof type);
        } else if (!store_value(parameter.token, value, parameter.ptrvalue)) {
            return refuse(outcome, kConfigurationRefused, formatted("the parameter %u is not known", parameter.token),
                          "42601");
        }
    }
    return fill(outcome, 0);
}

int db2CfgSet(uint32_t, db2Cfg* request, sqlca* outcome) {
    const auto database = configured(*request, outcome);
    if (!database) return outcome->sqlcode;
    for (uint32_t i = 0; i < request->numItems; ++i) {
        const db2CfgParam& parameter = request->paramArray[i];
        // The value travels as text: an application heap of 512 is recorded as "512", which
        // db2CfgGet() turns back into two bytes.
        const auto value = value_at(parameter.token, parameter.ptrvalue);
        if (!value) {
            return refuse(outcome, kConfigurationRefused, formatted("the parameter %u is not known", parameter.token),
                          "42601");
        }
        // The conflict clause makes a second setting of the same token replace the first, so a
        // database and token never have two rows.
        if (!run(outcome,
                 "INSERT INTO db2.configuration VALUES ($1, $2::integer, $3) ON CONFLICT (database, token) "
                 "DO UPDATE SET value = excluded.value",
                 {text(*database), text(std::to_string(parameter.token)), text(*value)})) {
            return outcome->sqlcode;
        }
    }
    return commit(outcome) ? fill(outcome, 0) : outcome->sqlcode;
}

// Creates a database as a schema plus its rows in the catalog, all committed together at the end.
// CREATE SCHEMA is transactional in PostgreSQL, so a failure in a later statement takes the schema
// back too.
int sqlecrea_api(const char* name, const char*, const char* path, sqledbdesc* description,
                 SQLEDBTERRITORYINFO* territory, char, sqledbdescext* extension, sqlca* outcome) {
    const auto database = database_name(name);
    if (!database) return refuse(outcome, kBadName, "the database's name is not valid", "2E000");
    // The first eight bytes identify the structure's layout. They are compared by length because
    // the field has no terminator.
    if (!description || std::string_view(description->sqldbdid, 8) != "SQLDBD02") {
        return refuse(outcome, -1052, "the database description is not valid", "42601");
    }
    const int32_t sequence = description->sqldbcss;
    // The name is stored beside a number that db2CfgGet() returns with it: UCA400_NO with 32769, a
    // named collation with 0, and otherwise IDENTITY with 2.
    const std::string collation = sequence == SQL_CS_UCA400_NO ? "UCA400_NO"
                                  : sequence == SQL_CS_NAMED && extension
                                      ? trimmed(extension->sqlCollationName, sizeof extension->sqlCollationName)
                                      : "IDENTITY";
    const int32_t collation_type = sequence == SQL_CS_UCA400_NO ? 32769 : sequence == SQL_CS_NAMED ? 0 : 2;
    const std::string codeset =
        territory ? trimmed(territory->sqldbcodeset, sizeof territory->sqldbcodeset) : std::string("UTF-8");
    const std::string locale =
        territory ? trimmed(territory->sqldblocale, sizeof territory->sqldblocale) : std::string("en_US");
    // Both an absent extension and a page size of 0 mean 4096.
    const std::string page_size = std::to_string(extension && extension->sqlPageSize ? extension->sqlPageSize : 4096);

    // The check looks at PostgreSQL's schemas, not at db2.databases, so a schema that was not made
    // here also blocks the name.
    const auto exists =
        run(outcome, "SELECT count(*)::text FROM pg_namespace WHERE nspname = $1", {text(*database)}, Effect::kReads);
    if (!exists) return outcome->sqlcode;
    if (exists->value(0, 0) != "0")
        return refuse(outcome, SQL_RC_DATABASE_EXISTS, "the database " + *database + " exists already", "42710");

    // DB2 gives PUBLIC the use of a new database and the making of tables in it; this server's PUBLIC is every
    // account of every database kind, so it is given nothing, and the accounts that may use the database are granted
    // its authorities.
    const std::string schema = quoted_identifier(*database);
    // An identifier cannot be bound as a parameter, so it is quoted into the text. The && keeps
    // the INSERT from running after a failed CREATE SCHEMA, which would replace the failure in the
    // sqlca.
    const bool made = run(outcome, "CREATE SCHEMA " + schema) &&
                      run(outcome, "INSERT INTO db2.databases VALUES ($1, $2, $3, $4, $5, $6::integer, $7::integer)",
                          {text(*database), text(path ? path : ""), text(codeset), text(locale), text(collation),
                           text(std::to_string(collation_type)), text(page_size)});
    if (!made) return outcome->sqlcode;
    const std::pair<const char*, const SQLETSDESC*> spaces[] = {{"SYSCATSPACE", description->sqlcatts},
                                                                {"USERSPACE1", description->sqlusrts},
                                                                {"TEMPSPACE1", description->sqltmpts}};
    for (const auto& [space, given] : spaces) {
        // A table space without a description is recorded as kind S with no containers.
        const auto [managed, containers] = given ? containers_of(*given) : std::pair<char, std::string>('S', "");
        if (!run(outcome, "INSERT INTO db2.tablespaces VALUES ($1, $2, $3, $4)",
                 {text(*database), text(space), text(std::string(1, managed)), text(containers)})) {
            return outcome->sqlcode;
        }
    }
    if (!run(outcome, "INSERT INTO db2.bufferpools VALUES ($1, 'IBMDEFAULTBP', 1000)", {text(*database)}))
        return outcome->sqlcode;
    return commit(outcome) ? fill(outcome, 0) : outcome->sqlcode;
}

int sqledrpd_api(const char* name, const char*, sqlca* outcome) {
    const auto database = database_name(name);
    if (!database) return refuse(outcome, kBadName, "the database's name is not valid", "2E000");
    const auto exists =
        run(outcome, "SELECT count(*)::text FROM pg_namespace WHERE nspname = $1", {text(*database)}, Effect::kReads);
    if (!exists) return outcome->sqlcode;
    if (exists->value(0, 0) == "0")
        return refuse(outcome, SQL_RC_NO_DATABASE, "the database " + *database + " is not found", "42705");
    // CASCADE takes the tables and everything else in the schema. Like the deletes after it, this
    // becomes final only with the commit.
    const bool dropped = run(outcome, "DROP SCHEMA " + quoted_identifier(*database) + " CASCADE").has_value();
    for (const char* catalog : {"databases", "tablespaces", "configuration", "bufferpools"}) {
        // After a failed drop nothing more is run, so the sqlca keeps the drop's own failure.
        if (!dropped) break;
        // The list of databases is keyed by its name column; the other three tables refer to it in
        // a column called database.
        const std::string column = std::string_view(catalog) == "databases" ? "name" : "database";
        if (!run(outcome, "DELETE FROM db2." + std::string(catalog) + " WHERE " + column + " = $1", {text(*database)}))
            return outcome->sqlcode;
    }
    if (!dropped) return outcome->sqlcode;
    return commit(outcome) ? fill(outcome, 0) : outcome->sqlcode;
}

/// This instance is the server, which its databases' users share: it neither stops nor starts.
int db2InstanceStop(uint32_t, void*, sqlca* outcome) {
    // Reports success without using the connection, so it succeeds even when not attached.
    return fill(outcome, 0);
}

int db2InstanceStart(uint32_t, void*, sqlca* outcome) {
    return fill(outcome, 0);
}

}  // namespace tarv::cli
