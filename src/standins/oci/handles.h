#pragma once

// The handles and descriptors of the call interface, which the header leaves opaque. Each begins with its
// OCI_HTYPE_ or OCI_DTYPE_ number, so that a handle given without its type is known by it.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "driver/oracle/oci/oci.h"
#include "standins/oci/dialect.h"
#include "standins/oci/errors.h"
#include "standins/postgres/connection.h"

namespace tarv::ocilib {

struct Handle {
    uint32_t type;
    std::vector<char> user_memory;  // what OCIHandleAlloc was asked for beside the handle
};

}  // namespace tarv::ocilib

namespace tarv::oci {

struct OCIEnv : ocilib::Handle {
    uint32_t mode = OCI_DEFAULT;
};

/// Holds the last failure of a call that was given it, until a later call fails.
struct OCIError : ocilib::Handle {
    int32_t fail(ocilib::OracleError failure, int32_t result = OCI_ERROR) {
        error = std::move(failure);
        return result;
    }
    int32_t fail(int32_t code) { return fail(ocilib::oracle_error(code)); }

    std::optional<ocilib::OracleError> error;
};

struct OCIServer : ocilib::Handle {
    std::string database;  // empty until it is attached
    bool attached = false;
};

/// A user's session, with a connection of its own. OCIBreak, from another thread, stops only the call that runs.
struct OCISession : ocilib::Handle {
    std::string user, password;
    std::string module, action, client_identifier, client_info;
    std::optional<postgres::Connection> connection;  // while the session is begun

    std::mutex calling;  // guards the two below
    bool running = false;
    bool cancelled = false;  // by OCIBreak, while the call ran
};

struct OCISvcCtx : ocilib::Handle {
    OCIServer* server = nullptr;
    OCISession* session = nullptr;
};

/// Where the rows of a parameter or a column lie: values `size` bytes apart, and the indicators (int16_t), lengths
/// and column codes two bytes apart.
struct OCIBind : ocilib::Handle {
    char* value = nullptr;
    int32_t size = 0;
    uint16_t external_type = 0;
    int16_t* indicators = nullptr;
    uint16_t* lengths = nullptr;
    uint16_t* codes = nullptr;
    uint8_t charset_form = SQLCS_IMPLICIT;
    uint16_t charset = 0;

    /// Text in UTF-16 rather than UTF-8.
    bool is_national() const { return charset_form == SQLCS_NCHAR || charset == OCI_UTF16ID; }
};

struct OCIDefine : OCIBind {};

/// A BLOB of one row, which the locator reads as it was fetched and writes back to the row.
struct OCILobLocator : ocilib::Handle {
    OCISession* session = nullptr;  // none until a fetch fills it
    std::string table, column;
    std::string row_id;  // the row's ctid, in PostgreSQL's binary form
    std::string value;
};

struct OCIInterval : ocilib::Handle {
    int64_t microseconds = 0;
};

struct OCIStmt : ocilib::Handle {
    std::optional<ocilib::Translation> translation;
    std::vector<std::shared_ptr<OCIBind>> binds;      // by the markers' numbers; null where none is bound
    std::vector<std::unique_ptr<OCIDefine>> defines;  // by position
    uint32_t prefetch_rows = 1;
    uint32_t row_count = 0;  // of the last execution: the rows changed, or fetched so far

    // The result of a query: the rows read whole, or the cursor of a read in pages.
    OCISession* session = nullptr;
    postgres::Rows rows;
    std::vector<postgres::Parameter> parameters;  // of the read in pages, which its cursor refers to
    postgres::FirstRead first_read;
    std::optional<postgres::Cursor> reader;
    int next_row = 0;
    int first_column = 0;  // 1 when the rows begin with their ctids
    bool has_result = false;
    /// A read that goes on behind a row of its last rows, or of its page, is held after its result is closed: it is
    /// good while no change has been made in the process since they were read.
    uint64_t read_after = 0;
};

}  // namespace tarv::oci
