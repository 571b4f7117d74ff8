#pragma once

// What the Oracle administration does in the database, through the Oracle layer of the driver in this process: the
// administration session of the DBA account, queries, tablespaces and their files, accounts and roles.
//
// Names reach the statements only as Oracle identifiers, file names only as literals with their quotes doubled, and a
// password only when it holds no double quote; anything else fails as a failed statement does. No statement that holds
// a password is traced or logged.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/oracle/records.h"

namespace tarv::venmor {

/// An account, its name in lower case and its clear password.
struct OracleAccount {
    std::string name, password;
};

/// What Initialize reads, and what the slots of one run share.
struct OracleState {
    std::string home, sid, service;
    OracleAccount dba, group, user;
    bool layer_started = false;
    bool layer_failed = false;  // Initialize tried, and the layer did not start
    std::unique_ptr<driver::ora_session> admin;
};

OracleState& oracle_state();

/// Starts the Oracle layer in this process: 0 or 1.
int ORA_init_oracle();
/// Opens the administration session if none is open: 0, or the logon's failure.
int ORA_connect();
/// 1 when a logon with the account succeeds (its session is ended at once), else 0; the logon's result is in dbs_errno.
int ORA_check_login(const std::string& user, const std::string& password);
void ORA_logoff(driver::ora_session& session);

/// A query's output columns: text of at most `length` bytes, or a 32-bit integer.
struct OraColumn {
    enum class Type : uint16_t { kText = 5, kInteger = 3 } type;
    int32_t length = 0;
};

/// A cursor of a query on a session, closed when it goes.
class OraQuery {
public:
    OraQuery() = default;
    OraQuery(const OraQuery&) = delete;
    ~OraQuery();

    /// Opens, defines and executes: 0, or -1 with the layer's error in dbs_errno.
    int open(driver::ora_session& session, std::string_view sql, std::initializer_list<OraColumn> columns);
    /// The next row: 0, 110 at the end of the rows, else the failure.
    int32_t fetch();
    void close();

    std::string text(size_t column) const;
    int32_t integer(size_t column) const;

private:
    driver::ora_session* session_ = nullptr;
    driver::ora_statement statement_;
    bool open_ = false;
    std::vector<OraColumn> columns_;
    std::vector<std::vector<char>> buffers_;
};

/// The tablespaces of the contents, or of all, as far as the query reads them; nothing when no session can be opened.
std::optional<std::vector<std::string>> ORA_get_tablespaces(const char* contents);
/// The tablespace's files become the storage parameter's protected entries.
void ORA_get_tablespace_data(int option_set, const std::string& tablespace, std::string_view key);
/// Creates what the storage parameters list and the database lacks: 0 or the failure, after its message.
int ORA_make_tablespaces();
/// Whether a user of the name exists; nothing when that cannot be told.
std::optional<bool> ORA_user_exists(const std::string& name);
/// Whether the group account owns a table; nothing when that cannot be told.
std::optional<bool> ORA_user_owns_tables();
/// "language_territory.charset"; empty without a session, and until a character set was read.
std::string ORA_get_nls_lang();
/// 0 or the failure, which dbs_errno holds.
int ORA_add_group(const std::string& group, const std::string& password);
int ORA_add_user(const std::string& user, const std::string& password, const std::string& group);
int ORA_drop_group(const std::string& group);

/// An Oracle identifier: a letter, then letters, digits, _, $ or #, of at most 30 bytes.
bool is_oracle_identifier(std::string_view name);

}  // namespace tarv::venmor
