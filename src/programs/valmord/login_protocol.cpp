#include <algorithm>
#include <cstring>

#include "env/log/log.h"
#include "ipc/login_request.h"
#include "programs/valmord/debug_log.h"
#include "programs/valmord/logon.h"
#include "programs/valmord/protocols.h"
#include "programs/valmord/reply.h"
#include "programs/valmord/sign_on.h"

namespace tarv {
namespace {

constexpr const char* kArea = "TarvLoginProtocol";

bool read_request(logind_request& request, TarvLoginRequest& read) {
    const LoginRequestRooms rooms{.user = kRequestUserRoom,
                                  .password = kRequestPasswordRoom,
                                  .command = kRequestCommandRoom,
                                  .look_up_peer = true};
    if (bl_recv_login_request(request.connection, read, rooms) != 0) return false;
    request.version = read.version;
    request.user = std::move(read.user);
    request.password = std::move(read.password);
    request.command = read.command;
    return true;
}

/// Actions 1 and 2: the boot program, held until the client has its reply. A sign-on has made its command, which
/// names the product user.
void start_boot_program(logind_request& request) {
    if (logind_client_logging()) TarvLoginDoLostrel(request);
    if (request.command.find("strovi") == std::string::npos) {
        logind_reply_status(request, kLoginIllegal, "Cannot start illegal command");
        return;
    }
    logind_debug_log("strovi command including arguments = '%s'\n", request.command.c_str());
    if (ExecuteCommand(request, true) != 0) return;
    if (logind_reply_status(request, kLoginSucceeded, "%s", "") != 0) {
        request.main_thread.reset();  // the held program ends without running
        return;
    }
    logind_resume(request);
}

}  // namespace

void TarvLoginProtocol(logind_request& request) {
    logind_debug_log("Child: handle TarvLogin request.\n");
    TarvLoginRequest read;
    if (!read_request(request, read)) {
        log_mesg(kArea, 0, "error receiving request block");
        logind_reply_status(request, kLoginFailed, "Communication failure");
        return;
    }
    logind_request_read(request);
    logind_debug_log("Child: received:  user %s, action %d\n", request.user.c_str(), read.action);

    if (read.action == kLoginSsoStart || read.action == kLoginSsoCheck) {
        std::string reason;
        if (!logind_sign_on(request, read, reason)) {
            logind_reply_status(request, kLoginRefused, "SSO Authorization failure. %s", reason.c_str());
            return;
        }
    } else if (!CheckUserInfo(request.user, "", request.password, request.user_token, request.peer_address)) {
        std::fill(request.password.begin(), request.password.end(), '\0');
        logind_reply_status(request, kLoginRefused, "Authorization failure");
        return;
    }
    std::fill(request.password.begin(), request.password.end(), '\0');

    switch (read.action) {
        case kLoginVerify: logind_reply_status(request, kLoginSucceeded, "%s", ""); break;
        case kLoginStart:
        case kLoginSsoStart: start_boot_program(request); break;
        case kLoginSsoCheck:
            logind_debug_log("Ticket OK, send back found AppUser %s\n", request.sign_on_user.c_str());
            logind_reply_status(request, kLoginSucceeded, "%s", request.sign_on_user.c_str());
            break;
        default:
            log_mesg(kArea, 0, "Illegal action code (%d)", read.action);
            logind_reply_status(request, kLoginIllegal, "Illegal action code");
            break;
    }
    request.user_token.reset();
}

}  // namespace tarv
