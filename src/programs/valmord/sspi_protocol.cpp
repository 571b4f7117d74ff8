// The logon without a password, on a connection whose first string was "TarVSSPI": tokens are traded until the
// client's Kerberos identity is proven, its principal is mapped to an account, and the boot program starts as that
// account.
#include <memory>

#include "env/log/log.h"
#include "ipc/sspi_context.h"
#include "ipc/sspi_login.h"
#include "platform/clock.h"
#include "programs/valmord/debug_log.h"
#include "programs/valmord/logon.h"
#include "programs/valmord/protocols.h"
#include "programs/valmord/reply.h"

namespace tarv {
namespace {

constexpr const char* kArea = "TarvSSPIProtocol()";
constexpr size_t kPackageRoom = 2048;

std::string_view bytes_of(const SspiToken& token) {
    return {reinterpret_cast<const char*>(token.data()), token.size()};
}

std::span<const unsigned char> token_of(const std::string& data) {
    return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

enum class Step { next, failed, complete };

void send_token(logind_request& request, const SspiToken& token) {
    if (bl_send_typed_block(request.connection, kSspiToken, bytes_of(token)) < 0)
        logind_debug_log("SSPI: failed to send token to client\n");
}

/// The daemon's first step, which may make a context or propose another package.
Step start(logind_request& request, const std::string& package, const std::string& token,
           std::unique_ptr<sspi_context>& context) {
    logind_debug_log("SSPI: initializing server\n");
    std::string message;
    SspiStart started = SspiStartAuthentication(package, token_of(token), message);
    if (started.context) {
        context = std::move(started.context);
        if (!started.done || !started.token.empty()) {
            logind_debug_log("SSPI: the server initialized: sending back client token\n");
            send_token(request, started.token);
        } else {
            logind_debug_log("SSPI: the server initialized: NOT sending back client token\n");
        }
        return started.done ? Step::complete : Step::next;
    }
    if (!started.proposal.empty()) {
        logind_debug_log("SSPI: server did not initialize: proposing another security package (%s)\n",
                         started.proposal.c_str());
        if (bl_send_typed_block(request.connection, kSspiProposal, started.proposal) < 0) return Step::failed;
        return Step::next;
    }
    logind_debug_log("SSPI: server did not initialize and not propose another security package\n");
    log_mesg(kArea, 0, "Failed to create security context");
    logind_reply(request, "%s", started.tried ? message.c_str() : "Failed to create security context");
    return Step::failed;
}

Step go_on(logind_request& request, const std::string& token, sspi_context& context) {
    logind_debug_log("SSPI: server was initialized: processing security context\n");
    SspiToken output;
    bool done = false;
    std::string message;
    if (!ProcessSecurityContext(context, token_of(token), output, done, message)) {
        logind_debug_log("SSPI: failed to process security context, error %s\n", message.c_str());
        log_mesg(kArea, 0, "Failed to process security context");
        logind_reply(request, "%s", message.c_str());
        return Step::failed;
    }
    if (!done || !output.empty()) {
        logind_debug_log("SSPI: security context processed,%s sending token to client\n", done ? " server ready," : "");
        send_token(request, output);
    } else {
        logind_debug_log("SSPI: security context processed, server ready, NOT sending token to client\n");
    }
    return done ? Step::complete : Step::next;
}

/// The command, the client's account and the start of the boot program.
void run_command(logind_request& request, const sspi_context& context) {
    logind_debug_log("SSPI: negotiation succeeded\n");
    if (bl_recv_string(request.connection, request.command, kRequestCommandRoom) < 0) {
        logind_debug_log("SSPI: failed to receive command\n");
        log_mesg(kArea, 0, "recv error");
        logind_reply(request, "Server: Communication failure");
        return;
    }
    logind_request_read(request);
    if (!sspi_impersonate(context)) {
        logind_debug_log("SSPI: impersonation failed\n");
        log_mesg(kArea, 0, "Failed to impersonate client");
        logind_reply(request, "Server: Failed to impersonate client");
        return;
    }
    if (const std::optional<std::string> identity = sspi_client_name(context))
        logind_debug_log("SSPI: impersonation to identity %s successful\n", identity->c_str());
    else
        logind_debug_log("SSPI: impersonation successful, but unable to retrieve user name.\n");
    // A principal that the realm's rules map to no account, or an account that PAM refuses, gets no answer.
    const std::optional<std::string> account = sspi_local_account(context);
    if (!account || DoUnifiedLogon(request, *account) != 0) {
        logind_debug_log("SSPI: logon failed!\n");
        return;
    }
    logind_debug_log("SSPI: logon OK!\n");
    if (ExecuteCommand(request, true) != 0) {
        logind_debug_log("SSPI: failed to execute command\n");
        return;
    }
    logind_debug_log("SSPI: executed command, send notification to client\n");
    logind_reply_status(request, 0, "%s", "");
    logind_resume(request);
}

}  // namespace

void TarvSSPIProtocol(logind_request& request) {
    logind_debug_log("SSPI: received SSPI request\n");
    std::unique_ptr<sspi_context> context;
    for (Step step = Step::next; step == Step::next;) {
        logind_debug_log("SSPI: about to receive the next SSPI token from client\n");
        std::string package, token;
        if (sspi_recv_client_token(request.connection, package, token, kPackageRoom) < 0) {
            logind_debug_log("SSPI: error receiving SSPI request block (wanted to retrieve %d bytes)\n",
                             static_cast<int>(kLoginReceiveRoom));
            log_mesg(kArea, 0, "Error receiving SSPI request block");
            logind_reply(request, "Server: Communication failure");
            step = Step::failed;
        } else {
            logind_debug_log("SSPI: got SSPI client token, size is: %u, package is: %s\n",
                             static_cast<unsigned>(token.size()), package.c_str());
            step = context ? go_on(request, token, *context) : start(request, package, token, context);
        }
        if (step == Step::failed) logind_debug_log("SSPI: failed to establish SSPI connection, aborting\n");
        if (step == Step::complete) run_command(request, *context);
    }
    request.user_token.reset();
    platform::pause(std::chrono::seconds(5));
    context.reset();
    logind_debug_log("SSPI: SSPI request handled completely\n");
}

}  // namespace tarv
