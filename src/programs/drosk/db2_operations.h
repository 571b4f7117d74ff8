#pragma once

// What the DB2 administration does on the instance and its databases, through the administrative interface and the
// call-level interface. Each operation answers 0 for success, or nonzero after its message is in the file.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/db2/cli/admin.h"

namespace tarv::drosk {

/// The settings of the database of one run, with the flags that the configuration returned for each.
struct Db2Settings {
    int32_t bufferpool_size = 10000;
    uint32_t sheapthres = 1000;
    uint32_t sheapthres_flags = 0;
    int16_t intra_parallel = 0;
    uint32_t intra_parallel_flags = 0;
    uint32_t codeset_flags = 0;
    uint32_t territory_flags = 0;
    uint32_t extent_size = 4;
    uint32_t extent_size_flags = 0;
    uint16_t application_heap = 8192;
    uint32_t application_heap_flags = 0;
    int16_t lock_timeout = 15;
    uint32_t lock_timeout_flags = 0;
    uint32_t deadlock_check = 60000;
    uint32_t deadlock_check_flags = 0;
    std::string codeset;    // at most 9 characters
    std::string territory;  // at most 5
    std::string database_path;
};

/// Neither offered to the user nor set: DB2 chooses the value itself.
inline bool is_settable(uint32_t flags) {
    return (flags & (cli::db2CfgParamAutomatic | cli::db2CfgParamComputed)) == 0;
}

struct Db2Container {
    int32_t size = 0;  // megabytes; the log directory's is multiplied into 4 KB pages when it is configured
    char kind = 'F';   // 'F' file, 'D' raw device
    std::string path;  // at most kLongestPath
};

/// The containers of one storage parameter. A first size of 0 asks for a space that the system manages.
struct Db2StorageList {
    std::vector<Db2Container> containers;
    bool system_managed() const { return containers.empty() || containers.front().size == 0; }
};

/// data, index, temporary, catalog, log directory.
struct Db2StorageLists {
    Db2StorageList data, index, temporary, catalog, log;
};

constexpr size_t kMaxContainers = 256, kLongestPath = 259;
constexpr int kVersionWithDataAccess = 9070, kVersionWithNamedCollation = 9051;

/// Puts the message into the file: the code in decimal, the formatted text, and the DB2 text of the outcome when one
/// is given. 0, or 1 when the file has no DB_ERROR.
[[gnu::format(printf, 4, 5)]] int db2_message(int severity, int code, const cli::sqlca* outcome, const char* format,
                                              ...);
/// The diagnostic records of the most specific handle given, as message 5403.
void db2_cli_diag(cli::SQLHANDLE environment, cli::SQLHANDLE connection, cli::SQLHANDLE statement);

/// One statement in its own connection, committed when it succeeds. The password is never shown.
int db2_admin_exec(const std::string& database, const std::string& user, const std::string& password,
                   const std::string& statement);

void db2_settings_init(Db2Settings& settings, bool unicode);
/// 0 not catalogued, 2 catalogued (with its path in the settings), 1 error.
int db2_database_lookup(const std::string& name, Db2Settings& settings);
/// 0, 1 on error, 9 when the collation differs from what this installation needs.
int db2_check_collation(const std::string& name, bool unicode, int version);
int db2_read_db_cfg(const std::string& database, const std::string& user, const std::string& password,
                    Db2Settings& settings, int option_set);
int db2_create_database(const std::string& name, const Db2Settings& settings, const Db2StorageLists& lists,
                        bool unicode, int version);
int db2_update_db_cfg(const std::string& database, const std::string& user, const std::string& password,
                      Db2Settings& settings, const std::string& instance, const std::string& node, int option_set,
                      Db2StorageList& log);
int db2_create_index_tablespace(const std::string& database, const std::string& user, const std::string& password,
                                const Db2StorageList& index);
int db2_drop_database(const std::string& name, bool report);

/// What the attach and the detach answer when the library could not be loaded, whose message is then in the file.
constexpr int kNoDb2Library = -1;

/// Attaches to the node as the user; 0, or the sqlcode (kNoDb2Library when the library is missing).
int db2_attach(const std::string& instance, const std::string& node, const std::string& user,
               const std::string& password, cli::sqlca& outcome);
int db2_detach(cli::sqlca& outcome);

/// A DB2 authorization name that a statement may hold as it stands: a letter, @, # or $ first, then those, digits or
/// _, of at most 128 bytes.
bool is_db2_identifier(std::string_view name);
/// A text between single quotes, its quotes doubled.
std::string db2_literal(std::string_view text);

}  // namespace tarv::drosk
