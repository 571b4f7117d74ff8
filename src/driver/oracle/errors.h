#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Oracle's errors become the driver's numbers here.

namespace tarv::driver {

struct ora_session;

/// The operations that an error report names.
enum class OraOperation {
    kLogon,
    kOpenCursor,
    kParse,
    kBind,
    kDefine,
    kExecute,
    kFetch,
    kCommit,
    kRollback,
    kCloseCursor,
    kLogoff,
    kExecuteFetch,
    kMultiFetch,
    kMultiExecute,
    kCancel,
    kSetReadOnly,
    kBlob,
};

const char* ora_operation_name(OraOperation operation);

/// The driver's number for an Oracle error on `operation`, and whether it is reported in a message; 0 for a warning.
struct MappedError {
    int32_t error = 0;
    bool report = false;
};
MappedError ora_map_error(int32_t oracle_code, OraOperation operation);

/// Of ORA-00604, the code of the error that the next line names, as "ORA-" and its digits; nothing when there is
/// none.
std::optional<int32_t> ora_inner_code(std::string_view text);

/// The driver's number for the last failure on the process's error handle, with its report opened or flushed; 0 for
/// a warning. With a session, its action shows the Oracle code.
int32_t ora_error(OraOperation operation, ora_session* session = nullptr);

/// The driver's number that an interruption by the time-out thread gives.
inline constexpr int32_t kOraCancelled = 2013;

}  // namespace tarv::driver
