#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "standins/oci/handles.h"

namespace tarv::ocilib {

/// The database of a service name or of a connect descriptor's SID or SERVICE_NAME; "oracle" for an empty one, and
/// nothing for a text that names none. Offered beside the call interface, for the fuzzer of the driver's readers.
TARV_EXPORT std::optional<std::string> database_of(std::string_view connect);

/// Oracle's number of the character set that NLS_LANG names; US7ASCII without it, and nothing for an unknown one.
std::optional<uint16_t> client_charset();

/// The version that the server reports: 19.0.0.0.0, or what TARV_OCI_SERVER_VERSION says.
struct ServerVersion {
    int parts[5] = {19, 0, 0, 0, 0};

    /// One byte for the major number, then four bits for the minor, eight for the update, four for the patch and
    /// eight for the port's update.
    uint32_t number() const;
    std::string banner() const;
};
ServerVersion server_version();

/// Connects the session to the server's database, as its user and in its own schema, which is made at the first
/// logon. External credentials log on as the connection's own account.
int32_t begin_session(oci::OCISession& session, const oci::OCIServer& server, bool external, oci::OCIError& error);
/// Shows the session's module and action, as "module/action", as the connection's application name, which the
/// server's view of its sessions has. Nothing while the session has not begun.
int32_t show_session_name(oci::OCISession& session, oci::OCIError& error);

/// What the session has not committed is rolled back.
void end_session(oci::OCISession& session);

}  // namespace tarv::ocilib
