#include "ipc/sspi_context.h"

#include <algorithm>
#include <array>
#include <utility>

#include "env/log/log.h"
#include "ipc/gssapi_library.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "ProcessSecurityContext";

// The system's security statuses, which the exchange reports in its messages.
enum SecurityStatus : uint32_t {
    kSecOk = 0x00000000,
    kSecContinueNeeded = 0x00090312,
    kSecCompleteNeeded = 0x00090313,
    kSecCompleteAndContinue = 0x00090314,
    kSecLocalLogon = 0x00090315,
    kSecIncompleteCredentialsInfo = 0x00090320,
    kSecRenegotiate = 0x00090321,
    kSecNoLsaContext = 0x00090323,
    kSecInsufficientMemory = 0x80090300,
    kSecInvalidHandle = 0x80090301,
    kSecUnsupportedFunction = 0x80090302,
    kSecTargetUnknown = 0x80090303,
    kSecInternalError = 0x80090304,
    kSecPackageNotFound = 0x80090305,
    kSecNotOwner = 0x80090306,
    kSecCannotInstall = 0x80090307,
    kSecInvalidToken = 0x80090308,
    kSecCannotPack = 0x80090309,
    kSecQopNotSupported = 0x8009030A,
    kSecNoImpersonation = 0x8009030B,
    kSecLogonDenied = 0x8009030C,
    kSecUnknownCredentials = 0x8009030D,
    kSecNoCredentials = 0x8009030E,
    kSecMessageAltered = 0x8009030F,
    kSecOutOfSequence = 0x80090310,
    kSecNoAuthenticatingAuthority = 0x80090311,
    kSecBadPackageId = 0x80090316,
    kSecContextExpired = 0x80090317,
    kSecIncompleteMessage = 0x80090318,
    kSecIncompleteCredentials = 0x80090320,
    kSecBufferTooSmall = 0x80090321,
    kSecWrongPrincipal = 0x80090322,
    kSecTimeSkew = 0x80090324,
    kSecUntrustedRoot = 0x80090325,
    kSecIllegalMessage = 0x80090326,
    kSecCertUnknown = 0x80090327,
    kSecCertExpired = 0x80090328,
    kSecEncryptFailure = 0x80090329,
    kSecDecryptFailure = 0x80090330,
    kSecAlgorithmMismatch = 0x80090331,
    kSecSecurityQosFailed = 0x80090332,
};

constexpr std::pair<uint32_t, std::string_view> kStatusTexts[] = {
    {kSecOk,
     "The security context was successfully initialized. There is no need for another InitializeSecurityContext call. "
     "If the function returns an output token, that is, if the SECBUFFER_TOKEN in pOutput is of non-zero length, that "
     "token must be sent to the server."},
    {kSecContinueNeeded,
     "The client must send the output token to the server, and wait for a return token. The returned token is then "
     "passed in another call to InitializeSecurityContext."},
    {kSecCompleteNeeded, "The client must finish building the message, then call the CompleteAuthToken function."},
    {kSecCompleteAndContinue,
     "The client must call CompleteAuthToken, then pass the output to the server. The client then waits for a returned "
     "token and passes it in another call to InitializeSecurityContext."},
    {kSecLocalLogon,
     "The logon was completed, but no network authority was available. The logon was made using locally known "
     "information"},
    {kSecIncompleteCredentialsInfo,
     "The credentials supplied were not complete, and could not be verified. Additional information can be returned "
     "from the context."},
    {kSecRenegotiate, "The context data must be renegotiated with the peer."},
    {kSecNoLsaContext, "There is no LSA mode context associated with this context."},
    {kSecInsufficientMemory,
     "One or more of the SecBufferDesc structures passed as an OUT parameter has a buffer that is too small."},
    {kSecInvalidHandle, "The handle passed to the function is invalid."},
    {kSecUnsupportedFunction, "The function requested is not supported"},
    {kSecTargetUnknown, "The target was not recognized."},
    {kSecInternalError, "The Local Security Authority cannot be contacted."},
    {kSecPackageNotFound, "The requested security package does not exist"},
    {kSecNotOwner, "The caller is not the owner of the desired credentials"},
    {kSecCannotInstall, "The security package failed to initialize, and cannot be installed"},
    {kSecInvalidToken, "The token supplied to the function is invalid"},
    {kSecCannotPack, "The security package is not able to marshall the logon buffer, so the logon attempt has failed"},
    {kSecQopNotSupported, "The per-message Quality of Protection is not supported by the security package"},
    {kSecNoImpersonation, "The security context does not allow impersonation of the client"},
    {kSecLogonDenied, "The logon failed."},
    {kSecUnknownCredentials, "The credentials supplied to the package were not recognized"},
    {kSecNoCredentials, "No credentials are available in the security package."},
    {kSecMessageAltered, "The message or signature supplied for verification has been altered"},
    {kSecOutOfSequence, "The message supplied for verification is out of sequence"},
    {kSecNoAuthenticatingAuthority,
     "No authority could be contacted for authentication. The domain name of the authenticating party could be wrong, "
     "the domain could be unreachable, or there might have been a trust relationship failure."},
    {kSecBadPackageId, "The requested security package does not exist"},
    {kSecContextExpired, "The context has expired and can no longer be used."},
    {kSecIncompleteMessage, "The supplied message is incomplete. The signature was not verified."},
    {kSecIncompleteCredentials,
     "The credentials supplied were not complete, and could not be verified. The context could not be initialized."},
    {kSecBufferTooSmall, "Buffer too small"},
    {kSecWrongPrincipal, "The target principal name is incorrect."},
    {kSecTimeSkew, "The clocks on the client and server machines are skewed."},
    {kSecUntrustedRoot, "The certificate chain was issued by an untrusted authority."},
    {kSecIllegalMessage, "The message received was unexpected or badly formatted."},
    {kSecCertUnknown, "An unknown error occurred while processing the certificate."},
    {kSecCertExpired, "The received certificate has expired."},
    {kSecEncryptFailure, "The specified data could not be encrypted."},
    {kSecDecryptFailure, "The specified data could not be decrypted."},
    {kSecAlgorithmMismatch,
     "The client and server cannot communicate, because they do not possess a common algorithm."},
    {kSecSecurityQosFailed,
     "The security context could not be established due to a failure in the requested quality of service (e.g. mutual "
     "authentication or delegation)."},
};

// The mechanisms of the packages, in the order of kSspiPackages.
gss_OID_desc kSpnego = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
gss_OID_desc kKerberos = {9, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x02")};
gss_OID_desc kNtlm = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};
const std::array<gss_OID, 3> kMechanisms = {&kSpnego, &kKerberos, &kNtlm};
// The name type of "service@host", which the library also exports; an OID is compared by its value.
gss_OID_desc kHostBasedService = {10, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x01\x04")};

/// The client asks what a Windows client asks: delegation, mutual authentication, a connection.
constexpr OM_uint32 kClientRequirements = GSS_C_DELEG_FLAG | GSS_C_MUTUAL_FLAG;

std::optional<size_t> package_index(std::string_view package) {
    for (size_t i = 0; i < std::size(kSspiPackages); ++i)
        if (equal_ignoring_case(kSspiPackages[i], package)) return i;
    return std::nullopt;
}

bool system_knows(gss_OID mechanism) {
    OM_uint32 minor = 0;
    gss_OID_set mechanisms = GSS_C_NO_OID_SET;
    if (GSS_ERROR(gssapi_library().indicate_mechs(&minor, &mechanisms))) return false;
    int present = 0;
    gssapi_library().test_oid_set_member(&minor, mechanism, mechanisms, &present);
    gssapi_library().release_oid_set(&minor, &mechanisms);
    return present != 0;
}

/// The system's status that stands for a GSSAPI result.
uint32_t security_status(OM_uint32 major) {
    if (major == GSS_S_COMPLETE) return kSecOk;
    if (major == GSS_S_CONTINUE_NEEDED) return kSecContinueNeeded;
    switch (GSS_ROUTINE_ERROR(major)) {
        case GSS_S_BAD_MECH: return kSecPackageNotFound;
        case GSS_S_BAD_NAME:
        case GSS_S_BAD_NAMETYPE: return kSecTargetUnknown;
        case GSS_S_BAD_BINDINGS: return kSecIllegalMessage;
        case GSS_S_BAD_STATUS: return kSecInternalError;
        case GSS_S_BAD_SIG: return kSecMessageAltered;
        case GSS_S_NO_CRED: return kSecNoCredentials;
        case GSS_S_NO_CONTEXT: return kSecInvalidHandle;
        case GSS_S_DEFECTIVE_TOKEN: return kSecInvalidToken;
        case GSS_S_DEFECTIVE_CREDENTIAL: return kSecUnknownCredentials;
        case GSS_S_CREDENTIALS_EXPIRED:
        case GSS_S_CONTEXT_EXPIRED: return kSecContextExpired;
        case GSS_S_BAD_QOP: return kSecQopNotSupported;
        case GSS_S_UNAUTHORIZED: return kSecNoImpersonation;
        case GSS_S_UNAVAILABLE: return kSecUnsupportedFunction;
        case GSS_S_DUPLICATE_ELEMENT: return kSecInternalError;
        case GSS_S_NAME_NOT_MN: return kSecTargetUnknown;
        default: break;
    }
    if (major & (GSS_S_DUPLICATE_TOKEN | GSS_S_OLD_TOKEN | GSS_S_UNSEQ_TOKEN | GSS_S_GAP_TOKEN))
        return kSecOutOfSequence;
    return kSecLogonDenied;
}

/// What the mechanism says of a minor status, such as "Server not found in Kerberos database".
std::string mechanism_text(OM_uint32 minor, gss_OID mechanism) {
    std::string text;
    OM_uint32 context = 0;
    do {
        OM_uint32 ignored = 0;
        gss_buffer_desc piece = GSS_C_EMPTY_BUFFER;
        if (GSS_ERROR(gssapi_library().display_status(&ignored, minor, GSS_C_MECH_CODE, mechanism, &context, &piece)))
            break;
        if (!text.empty()) text += "; ";
        text.append(static_cast<const char*>(piece.value), piece.length);
        gssapi_library().release_buffer(&ignored, &piece);
    } while (context != 0);
    return text;
}

/// "client: TEXT" or "server: TEXT", with the mechanism's own reason behind a failure.
std::string status_message(const sspi_context& context, uint32_t status, OM_uint32 minor) {
    std::string message = formatted("%s: %.*s", context.server ? "server" : "client",
                                    static_cast<int>(sspi_status_text(status).size()), sspi_status_text(status).data());
    if (status & 0x80000000u && minor != 0) {
        if (const std::string reason = mechanism_text(minor, context.mechanism); !reason.empty())
            message += " (" + reason + ")";
    }
    return message;
}

void release_credentials(sspi_context& context) {
    OM_uint32 minor = 0;
    if (context.credentials != GSS_C_NO_CREDENTIAL) gssapi_library().release_cred(&minor, &context.credentials);
    context.credentials = GSS_C_NO_CREDENTIAL;
    context.credentials_held = false;
}

bool acquire_credentials(sspi_context& context, std::string& message) {
    OM_uint32 minor = 0;
    gss_OID_set_desc mechanisms = {1, context.mechanism};
    const OM_uint32 major = gssapi_library().acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms,
                                                          context.server ? GSS_C_ACCEPT : GSS_C_INITIATE,
                                                          &context.credentials, nullptr, nullptr);
    if (GSS_ERROR(major)) {
        message = status_message(context, security_status(major), minor);
        log_mesg(kArea, 0, "%s", message.c_str());
        return false;
    }
    context.credentials_held = true;
    return true;
}

OM_uint32 client_step(sspi_context& context, gss_buffer_t input, gss_buffer_t output, OM_uint32& minor) {
    OM_uint32 ignored = 0;
    gss_name_t target = GSS_C_NO_NAME;
    gss_buffer_desc name = {context.target.size(), const_cast<char*>(context.target.data())};
    OM_uint32 major = gssapi_library().import_name(&minor, &name, &kHostBasedService, &target);
    if (GSS_ERROR(major)) return major;
    major = gssapi_library().init_sec_context(&minor, context.credentials, &context.context, target, context.mechanism,
                                              kClientRequirements, GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS, input,
                                              nullptr, output, &context.attributes, nullptr);
    gssapi_library().release_name(&ignored, &target);
    return major;
}

OM_uint32 server_step(sspi_context& context, gss_buffer_t input, gss_buffer_t output, OM_uint32& minor) {
    OM_uint32 ignored = 0;
    if (context.peer != GSS_C_NO_NAME) gssapi_library().release_name(&ignored, &context.peer);
    return gssapi_library().accept_sec_context(&minor, &context.context, context.credentials, input,
                                               GSS_C_NO_CHANNEL_BINDINGS, &context.peer, nullptr, output,
                                               &context.attributes, nullptr, nullptr);
}

bool fail_step(sspi_context& context, const std::string& message) {
    OM_uint32 minor = 0;
    release_credentials(context);
    if (context.context != GSS_C_NO_CONTEXT)
        gssapi_library().delete_sec_context(&minor, &context.context, GSS_C_NO_BUFFER);
    context.context_held = false;
    log_mesg(kArea, 0, "%s", message.c_str());
    return false;
}

}  // namespace

sspi_context::~sspi_context() {
    OM_uint32 minor = 0;
    if (context != GSS_C_NO_CONTEXT) gssapi_library().delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    if (credentials != GSS_C_NO_CREDENTIAL) gssapi_library().release_cred(&minor, &credentials);
    if (peer != GSS_C_NO_NAME) gssapi_library().release_name(&minor, &peer);
}

std::string_view sspi_status_text(uint32_t status) {
    for (const auto& [code, text] : kStatusTexts)
        if (code == status) return text;
    return {};
}

std::unique_ptr<sspi_context> sspi_context_create(bool server, std::string_view package, std::string_view target) {
    const std::optional<size_t> index = package_index(package);
    if (!index || !system_knows(kMechanisms[*index])) return nullptr;
    auto context = std::make_unique<sspi_context>();
    context->server = server;
    context->package = std::string(kSspiPackages[*index]);
    context->mechanism = kMechanisms[*index];
    if (!server) context->target = std::string(target);
    return context;
}

bool sspi_context_destroy(std::unique_ptr<sspi_context>& context) {
    const bool had = context != nullptr;
    context.reset();
    return had;
}

bool ProcessSecurityContext(sspi_context& context, std::span<const unsigned char> input, SspiToken& output, bool& done,
                            std::string& message) {
    output.clear();
    done = false;
    if (context.first_step && !context.credentials_held && !acquire_credentials(context, message)) return false;

    gss_buffer_desc in = {input.size(), const_cast<unsigned char*>(input.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0, ignored = 0;
    const OM_uint32 major = context.server ? server_step(context, &in, &out, minor)
                                           : client_step(context, input.empty() ? GSS_C_NO_BUFFER : &in, &out, minor);
    const uint32_t status = security_status(major);
    message = status_message(context, status, minor);
    if (out.length > context.largest_token) {
        gssapi_library().release_buffer(&ignored, &out);
        return fail_step(context, status_message(context, kSecInsufficientMemory, 0));
    }
    if (out.length > 0)
        output.assign(static_cast<unsigned char*>(out.value), static_cast<unsigned char*>(out.value) + out.length);
    gssapi_library().release_buffer(&ignored, &out);

    // A client that is done at once has not heard the daemon prove who it is.
    if (GSS_ERROR(major) || (!context.server && context.first_step && major == GSS_S_COMPLETE)) {
        release_credentials(context);
        log_mesg(kArea, 0, "%s", message.c_str());
        return false;
    }
    context.context_held = true;
    context.first_step = false;
    done = major != GSS_S_CONTINUE_NEEDED;
    if (done && !context.server && !(context.attributes & GSS_C_MUTUAL_FLAG)) {
        message = status_message(context, kSecSecurityQosFailed, 0);
        return fail_step(context, message);
    }
    if (done && context.server) context.established = true;
    return true;
}

std::optional<SspiFirstToken> sspi_client_first_token(std::string_view target, std::optional<std::string_view> package,
                                                      std::string& message) {
    std::vector<std::string_view> packages;
    if (package)
        packages.push_back(*package);
    else
        packages.assign(std::begin(kSspiPackages), std::end(kSspiPackages));
    for (std::string_view name : packages) {
        SspiFirstToken first;
        first.context = sspi_context_create(false, name, target);
        if (!first.context) continue;
        if (ProcessSecurityContext(*first.context, {}, first.token, first.done, message)) return first;
    }
    return std::nullopt;
}

SspiStart SspiStartAuthentication(std::string_view package, std::span<const unsigned char> client_token,
                                  std::string& message) {
    SspiStart start;
    const std::optional<size_t> asked = package_index(package);
    if (!asked || client_token.empty()) return start;
    for (size_t i = *asked; i < std::size(kSspiPackages); ++i) {
        std::unique_ptr<sspi_context> context = sspi_context_create(true, kSspiPackages[i]);
        if (!context) continue;
        if (i != *asked) {
            start.proposal = std::string(kSspiPackages[i]);
            return start;
        }
        start.tried = true;
        if (ProcessSecurityContext(*context, client_token, start.token, start.done, message)) {
            start.context = std::move(context);
            return start;
        }
    }
    return start;
}

bool sspi_impersonate(const sspi_context& context) {
    return context.server && context.established && context.peer != GSS_C_NO_NAME;
}

std::optional<std::string> sspi_client_name(const sspi_context& context) {
    if (!sspi_impersonate(context)) return std::nullopt;
    OM_uint32 minor = 0;
    gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
    if (GSS_ERROR(gssapi_library().display_name(&minor, context.peer, &text, nullptr))) return std::nullopt;
    std::string name(static_cast<const char*>(text.value), text.length);
    gssapi_library().release_buffer(&minor, &text);
    return name;
}

std::optional<std::string> sspi_local_account(const sspi_context& context) {
    if (!sspi_impersonate(context)) return std::nullopt;
    OM_uint32 minor = 0;
    gss_buffer_desc account = GSS_C_EMPTY_BUFFER;
    // Kerberos's rules of the realm (auth_to_local) decide; a principal of another realm maps to nobody by default.
    if (GSS_ERROR(gssapi_library().localname(&minor, context.peer, &kKerberos, &account))) return std::nullopt;
    std::string name(static_cast<const char*>(account.value), account.length);
    gssapi_library().release_buffer(&minor, &account);
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    return name;
}

SspiToken sspi_alloc_token(const sspi_context* context) {
    return context ? SspiToken(context->largest_token) : SspiToken();
}

const char* sspi_package_name(const sspi_context* context) {
    return context ? context->package.c_str() : nullptr;
}

}  // namespace tarv
