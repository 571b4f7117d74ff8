#include "programs/valmord/asm/connection.h"

#include "env/log/log.h"
#include "ipc/sock_client.h"
#include "programs/valmord/asm/debug_log.h"

namespace tarv::asm_manager {
namespace {

/// The first error that the receiver reports, as the response tells it.
void answer_receive_failure(int received, AsmBlock& response) {
    if (received == kAsmVersionMismatch) {
        response.add(kAsmInvalidData, "Version mismatch between client and server");
    } else {
        log_mesg("ASMCommand", 0, "error receiving request block");
        response.add(kAsmInvalidData, "Communication failure");
    }
}

/// The peer sees the end at once; the socket itself is its owner's to close.
void close_connection(bl_connection& connection) {
    sock_shutdown(connection.socket);
}

void dispatch(ServiceManager& manager, const AsmBlock& request, AsmBlock& response) {
    switch (request.code) {
        case kAsmCloseConnection: break;
        case kAsmGetInstances: manager.HandleASMGetInstances(request, response); break;
        case kAsmStartInstance: manager.HandleASMStartServiceInstance(request, response); break;
        case kAsmStopInstance: manager.HandleASMStopServiceInstance(request, response); break;
        case kAsmStartAll: manager.HandleASMStartAllInstances(request, response); break;
        case kAsmStopAll: manager.HandleASMStopAllInstances(request, response); break;
        case kAsmPutInstanceId:
            response.add(kAsmInvalidData, "Message PutInstanceID cannot be issued by a client!");
            break;
        case kAsmGetFiles: manager.HandleASMGetFiles(request, response); break;
        case kAsmPutFiles: manager.HandleASMPutFiles(request, response); break;
        default: response.add(kAsmInvalidData, "Unknown command!"); break;
    }
}

/// Parameters carry passwords, which the debug log never shows.
bool is_secret(const AsmBlock& request, size_t index) {
    return (request.code == kAsmStartInstance && index == 5) || (request.code == kAsmStopInstance && index == 4);
}

}  // namespace

void ASMRequest(ServiceManager& manager, bl_connection& connection) {
    asm_debug("Child: handle ASM request.\n");
    AsmBlock request;
    AsmBlock response;
    const int received = RecvASMRequestBlock(connection, request);
    if (received != 0) {
        answer_receive_failure(received, response);
        SendASMResponseBlock(connection, response);
        return;
    }
    asm_debug("Child: received: command '%s' (%d), nrParams: %d\n", asm_request_name(request.code), request.code,
              static_cast<int>(request.strings.size()));
    if (request.code != kAsmOpenConnection) {
        response.add(kAsmInvalidData, "ASM request must start with 1 OpenConnection command!");
        SendASMResponseBlock(connection, response);
        return;
    }
    response.add(0, "Connection made");
    // A client that is gone already is found by the first read of the conversation, which says so.
    SendASMResponseBlock(connection, response);
    set_handle_inherit(connection.socket, false);
    while (HandleASMConnection(manager, connection)) {
    }
}

bool HandleASMConnection(ServiceManager& manager, bl_connection& connection) {
    std::string tag;
    if (bl_recv_string(connection, tag, kAsmMaxTag) != 0) {
        log_mesg("HandleASMConnection()", 0, "recv error");
        log_mesg("HandleASMConnection", 0, "Connection with client lost, closing connection");
        asm_debug("Lost connection with client on socket %d, closing ASM connection\n", connection.socket);
        close_connection(connection);
        return false;
    }
    asm_debug("Received 'tag': %s\n", tag.c_str());
    AsmBlock response;
    if (tag != kAsmTag) {
        log_mesg("HandleASMConnection()", 0, "Invalid request on ASM connection (tag = %s)", tag.c_str());
        asm_debug("Invalid request on ASM socket connection %d (tag = %s)\n", connection.socket, tag.c_str());
        response.add(kAsmInvalidData, "Invalid request on ASM connection!");
        SendASMResponseBlock(connection, response);
        return true;
    }
    AsmBlock request;
    const int received = RecvASMRequestBlock(connection, request);
    if (received != 0) {
        answer_receive_failure(received, response);
    } else {
        asm_debug(" ASM connection: received: command '%s' (%d), nrParams: %d\n", asm_request_name(request.code),
                  request.code, static_cast<int>(request.strings.size()));
        for (size_t i = 0; i < request.strings.size(); ++i) {
            asm_debug(" ASM connection: received: parameter %d: %s\n", static_cast<int>(i + 1),
                      is_secret(request, i) ? "********" : request.strings[i].c_str());
        }
        if (request.code == kAsmOpenConnection) {
            response.add(kAsmInvalidData, "Unknown command!");
        } else {
            dispatch(manager, request, response);
        }
    }
    if (const int sent = SendASMResponseBlock(connection, response); sent != 0) {
        asm_debug("HandleASMConnection: SendASMResponseBlock to socket %d failed: %s (error = %d)\n", connection.socket,
                  asm_status_text(sent), sent);
    }
    if (received == 0 && request.code == kAsmCloseConnection) {
        asm_debug("Closing connection to ASM client on socket %d\n", connection.socket);
        close_connection(connection);
        return false;
    }
    return true;
}

}  // namespace tarv::asm_manager
