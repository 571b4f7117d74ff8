// A logon without a password: client and login daemon trade security tokens until the daemon knows who the client is.
// The packages "negotiate", "kerberos" and "ntlm" are GSSAPI's SPNEGO, Kerberos 5 and NTLM mechanisms, each available
// when the system's GSSAPI knows it. The client names the service host@HOST of the daemon's host and insists on mutual
// authentication; the daemon accepts with the keys of its keytab, and maps the client's principal to an account by
// Kerberos's local-name rules.
#pragma once

#include <gssapi/gssapi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

/// The packages, in the order in which they are tried.
inline constexpr std::string_view kSspiPackages[] = {"negotiate", "kerberos", "ntlm"};

/// The largest token that the exchange carries: its lengths are 16-bit signed.
inline constexpr size_t kSspiLargestToken = 32767;

/// One side's state of one exchange. The destructor gives the context and the credentials back.
struct sspi_context {
    sspi_context() = default;
    sspi_context(const sspi_context&) = delete;
    sspi_context& operator=(const sspi_context&) = delete;
    ~sspi_context();

    bool first_step = true;
    bool server = false;
    std::string package;
    /// The client's service name, host@HOST; empty on the daemon's side.
    std::string target;
    gss_OID mechanism = GSS_C_NO_OID;
    gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    bool credentials_held = false;
    bool context_held = false;
    size_t largest_token = kSspiLargestToken;
    uint32_t attributes = 0;
    /// The daemon's side, once established: the client's principal.
    gss_name_t peer = GSS_C_NO_NAME;
    bool established = false;
};

using SspiToken = std::vector<unsigned char>;

/// A context for a package that the system knows; null for another. `target` is the client's service name.
std::unique_ptr<sspi_context> sspi_context_create(bool server, std::string_view package, std::string_view target = {});
/// Releases the context; false when there was none.
bool sspi_context_destroy(std::unique_ptr<sspi_context>& context);

/// One step: `input` is the peer's token (none on the client's first step); `output` gets the token for the peer.
/// False, with "client: ..." or "server: ..." in `message`, when the step fails; a client's step that is done at its
/// very first call is a failure too, and so is a client's finished exchange without mutual authentication.
bool ProcessSecurityContext(sspi_context& context, std::span<const unsigned char> input, SspiToken& output, bool& done,
                            std::string& message);

/// The client's first token: of `package`, or of the first package of the list whose first step succeeds.
struct SspiFirstToken {
    std::unique_ptr<sspi_context> context;
    SspiToken token;
    bool done = false;
};
std::optional<SspiFirstToken> sspi_client_first_token(std::string_view target, std::optional<std::string_view> package,
                                                      std::string& message);

/// The daemon's first step on the client's first token.
struct SspiStart {
    std::unique_ptr<sspi_context> context;  // null when none was made
    SspiToken token;
    bool done = false;
    /// When no context was made: the package to propose, or empty when nothing can be done.
    std::string proposal;
    /// Whether an acceptance was tried (and `message` tells why it failed).
    bool tried = false;
};
SspiStart SspiStartAuthentication(std::string_view package, std::span<const unsigned char> client_token,
                                  std::string& message);

/// Whether the daemon may take on the client's identity: a daemon's context whose exchange is established. The
/// daemon never runs as the client itself; the account that the identity maps to runs the command.
bool sspi_impersonate(const sspi_context& context);
/// The client's principal as text ("user@REALM"); nothing before the exchange is established or when the mechanism
/// cannot name it.
std::optional<std::string> sspi_client_name(const sspi_context& context);
/// The account that the client's principal maps to by the realm's local-name rules, or nothing.
std::optional<std::string> sspi_local_account(const sspi_context& context);

/// A token buffer of the context's largest size; empty for no context.
SspiToken sspi_alloc_token(const sspi_context* context);
/// Null for no context.
const char* sspi_package_name(const sspi_context* context);

/// "The security context ..." and the other texts of the system's security statuses; empty for another status.
std::string_view sspi_status_text(uint32_t status);

}  // namespace tarv
