#pragma once

// Oracle's administration of accounts, roles and tablespaces. A user is a role of PostgreSQL with a schema of its
// name, which logs in once it has been granted connect, and whose password reaches the server only as a SCRAM
// verifier; an Oracle role is a role without login. Tablespaces and their files are rows of the schema oracle, which
// the views dba_tablespaces, dba_data_files and dba_temp_files read, as PostgreSQL places the data itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "standins/oci/errors.h"
#include "standins/postgres/connection.h"

namespace tarv::ocilib {

struct Administration {
    enum class Kind {
        kCreateUser,
        kAlterUser,
        kDropUser,
        kCreateRole,
        kDropRole,
        kGrant,
        kCreateTablespace,
        kAddFile,
    };
    Kind kind;
    std::vector<std::string> names;  // as the statement writes them
    std::string text;                // a password, a file, the contents of a tablespace, a setting
    int64_t size = 0;                // of a file, in megabytes
    bool cascade = false;
    std::vector<std::string> rights;  // of a grant, in upper case
};

/// Nothing when the statement is none of these; a refused one gives ORA-00900 through `refused`.
TARV_EXPORT std::optional<Administration> parse_administration(std::string_view statement, bool& refused);

/// Runs it as the session's `user`; nothing when it succeeded.
TARV_EXPORT std::optional<OracleError> administer(postgres::Connection& connection, const std::string& user,
                                                  const Administration& statement);

/// The tables and views of the catalog, made with the schema oracle.
std::string administration_schema();

}  // namespace tarv::ocilib
