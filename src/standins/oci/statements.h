#pragma once

#include "standins/oci/handles.h"

// What the calls on statements, transactions and LOBs do. Each returns an OCI result, after noting a failure in the
// error handle.

namespace tarv::ocilib {

using postgres::Effect;

/// Runs the requests as the session's one call, which OCIBreak may cancel.
postgres::Reply run_call(oci::OCISession& session, Effect effect, std::span<const postgres::Request> requests);
/// Asks the server to stop the session's call, if one runs.
void break_call(oci::OCISession& session);

int32_t prepare(oci::OCIStmt& statement, oci::OCIError& error, std::string_view sql);
int32_t execute(oci::OCISvcCtx& service, oci::OCIStmt& statement, oci::OCIError& error, uint32_t iterations,
                uint32_t offset);
/// 0 rows close the result.
int32_t fetch(oci::OCIStmt& statement, oci::OCIError& error, uint32_t rows);

int32_t commit(oci::OCISession& session, oci::OCIError& error);
int32_t rollback(oci::OCISession& session, oci::OCIError& error);
int32_t begin_read_only(oci::OCISession& session, oci::OCIError& error);
/// A round trip to the server, which fails as a statement would when the connection is lost.
int32_t ping(oci::OCISession& session, oci::OCIError& error);

int32_t append_to_lob(oci::OCILobLocator& locator, oci::OCIError& error, std::string_view bytes);
int32_t trim_lob(oci::OCILobLocator& locator, oci::OCIError& error, uint32_t length);

}  // namespace tarv::ocilib
