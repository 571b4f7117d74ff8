#pragma once

// The user maintenance command: one operation on the database's users and groups from the command line, or many from
// a batch file. A database part fills the table of operations; the command reads the options, checks that each
// operation has what it needs, runs it, keeps the users and groups files where a batch line asks for that, and writes
// each result as one line. Passwords never reach the trace log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "env/streams/stream.h"

namespace tarv::dba {

enum class Operation : uint32_t {
    kNone = 0,
    kAddUser = 1,
    kDropUser = 2,
    kChangeUserPassword = 3,
    kAddGroup = 4,
    kDropGroup = 5,
    kChangeGroupPassword = 6,
    kCheckPassword = 7,
    kSetEnvironment = 8,
    kUsage = 9,
};

// Bits of `DbaContext::flags`.
constexpr uint32_t kAdministratorMode = 1;  // -F
constexpr uint32_t kNoUsersFile = 2;        // -n
constexpr uint32_t kBatchMode = 4;          // -b
constexpr uint32_t kPlainCipher = 16;       // -e

// Results of a database operation.
constexpr int kDone = 0, kWarning = 3, kFailed = 1;

struct DbaContext;
using DatabaseOperation = int (*)(DbaContext&);

/// The slots that a database part fills; an empty one is skipped.
struct DatabaseOperations {
    DatabaseOperation login = nullptr;
    DatabaseOperation logout = nullptr;
    DatabaseOperation add_user = nullptr;
    DatabaseOperation drop_user = nullptr;
    DatabaseOperation change_user_password = nullptr;
    DatabaseOperation add_group = nullptr;
    DatabaseOperation drop_group = nullptr;
    DatabaseOperation change_group_password = nullptr;
    DatabaseOperation check_password = nullptr;
    DatabaseOperation usage_extension = nullptr;
    /// Whether a name is one of the database's own: a DBMS user, a group or an administrator. Null takes any.
    bool (*valid_name)(std::string_view name) = nullptr;
};

/// The files of the database system that the command keeps, relative to the environment's root.
struct DriverFiles {
    std::string users_file;
    std::string groups_file;
    char quoting = 0;
};

class TraceLog;

/// The state of one run. The values are those of the command line, or of the batch line that runs.
struct DbaContext {
    bool logged_in = false;
    uint32_t flags = 0;
    int32_t error = 0;
    int32_t native_error = 0;
    Operation operation = Operation::kNone;

    std::string tarv_user;  // -a, -d or -r
    std::string dbms_user;  // -m
    std::string group;      // -A, -D, -R or -G
    std::string admin_user;
    std::string current_password;
    std::string user_password;
    std::string group_password;
    std::string admin_password;
    std::optional<std::string> env_list;

    std::string message;
    std::string native_text;  // the database part's reason, printed in brackets

    TraceLog* log = nullptr;
    StreamPtr out;
    StreamPtr batch;
    DriverFiles driver_info;
    DatabaseOperations operations;

    bool administrator() const { return flags & kAdministratorMode; }
    bool keeps_files() const { return !(flags & kNoUsersFile); }
};

/// The database part's initialisation: fills the operations and the files.
using DatabasePart = void (*)(DbaContext&);

/// The whole program; returns its exit status.
int dba_main(int argc, char** argv, DatabasePart part);

/// Writes `text` to the trace log, when there is one.
void dba_trace(DbaContext& context, std::string_view text);
[[gnu::format(printf, 2, 3)]] void dba_tracef(DbaContext& context, const char* format, ...);

/// The domain of the account that runs the command; none, as every account here is the computer's own.
const char* dba_current_domain();

/// That domain, else the computer's name.
const std::string& dba_current_domain_or_computer();

}  // namespace tarv::dba
