#include "ipc/asm_client.h"

#include <cstdlib>

#include "env/log/log.h"
#include "ipc/sock_client.h"

namespace tarv {
namespace {

constexpr int kFeedbackTimeout = 2;

int request(int socket, int timeout, const AsmBlock& block, AsmBlock& response) {
    bl_connection connection;
    connection.socket = socket;
    connection.timeout = timeout;
    return asm_request(connection, block, response);
}

int request(int socket, int timeout, const AsmBlock& block) {
    AsmBlock response;
    return request(socket, timeout, block, response);
}

/// A block of the command and its texts; false when a text cannot travel (it holds a NUL, or is too long).
bool build(int16_t command, std::initializer_list<std::string_view> texts, AsmBlock& block) {
    block = asm_block_new(command);
    for (std::string_view text : texts) {
        if (!block.add(0, text)) return false;
    }
    return true;
}

/// The optional texts of a start or stop: the second only after the first.
bool add_extras(AsmBlock& block, const char* extra1, const char* extra2) {
    if (!extra1 || !*extra1) return true;
    if (!block.add(0, extra1)) return false;
    return !extra2 || !*extra2 || block.add(0, extra2);
}

int list_request(int socket, int timeout, AsmBlock& block, std::vector<asm_instance>& list) {
    AsmBlock response;
    const int status = request(socket, timeout, block, response);
    if (status != 0) return status;
    return ConstructInstanceList(response, list);
}

}  // namespace

int asm_request(bl_connection& connection, const AsmBlock& request, AsmBlock& response) {
    if (asm_send_request_block(connection, request) != 0) return kAsmCommunicationFailed;
    const int received = RecvASMResponseBlock(connection, response);
    return received != 0 ? received : response.code;
}

int asm_request_connect(const std::string& host, int port, platform::Descriptor& socket) {
    std::string name = host;
    platform::Descriptor connected =
        port > 0 ? ConnectSocket(name, nullptr, -port, kSockRetryRefused, kNoTimeout)
                 : ConnectSocket(name, "TarvASM", kAsmDefaultPort, kSockRetryRefused, kNoTimeout);
    if (!connected) return kAsmInvalidSocket;
    const int status = request(connected.number(), 0, asm_block_new(kAsmOpenConnection));
    if (status == 0) socket = std::move(connected);
    return status;
}

int asm_request_close(platform::Descriptor& socket, int timeout) {
    const int status = request(socket.number(), timeout, asm_block_new(kAsmCloseConnection));
    sock_close(socket);
    return status;
}

int asm_get_instances(int socket, int timeout, std::vector<asm_instance>& list) {
    AsmBlock block = asm_block_new(kAsmGetInstances);
    return list_request(socket, timeout, block, list);
}

int asm_start_instance(int socket, int timeout, std::string_view directory, std::string_view instance,
                       const char* user_data, const char* extra1, const char* extra2, std::string* instance_id) {
    AsmBlock block;
    const std::string seconds = std::to_string(timeout);
    if (!build(kAsmStartInstance, {directory, instance, user_data ? user_data : "", seconds}, block) ||
        !add_extras(block, extra1, extra2)) {
        return kAsmInvalidData;
    }
    AsmBlock response;
    const int status = request(socket, timeout, block, response);
    if (status != 0 || !instance_id) return status;
    if (response.strings.size() > 1) return kAsmInvalidData;
    *instance_id = response.strings.empty() ? std::string() : response.strings.front();
    return status;
}

int asm_stop_instance(int socket, int timeout, std::string_view directory, std::string_view instance,
                      const char* user_data, const char* extra1, const char* extra2) {
    AsmBlock block;
    if (!build(kAsmStopInstance, {directory, instance, user_data ? user_data : ""}, block) ||
        !add_extras(block, extra1, extra2)) {
        return kAsmInvalidData;
    }
    return request(socket, timeout, block);
}

int asm_start_all(int socket, int timeout, std::string_view directory, std::vector<asm_instance>& list) {
    AsmBlock block;
    if (!build(kAsmStartAll, {directory}, block)) return kAsmInvalidData;
    return list_request(socket, timeout, block, list);
}

int asm_stop_all(int socket, int timeout, std::string_view directory, std::vector<asm_instance>& list) {
    AsmBlock block;
    if (!build(kAsmStopAll, {directory}, block)) return kAsmInvalidData;
    return list_request(socket, timeout, block, list);
}

int asm_get_files(int socket, int timeout, std::string& instance_text, std::string& type_text) {
    AsmBlock response;
    const int status = request(socket, timeout, asm_block_new(kAsmGetFiles), response);
    if (status != 0) return status;
    return ConstructFiles(response, instance_text, type_text);
}

int asm_put_files(int socket, int timeout, std::string_view instance_text, std::string_view type_text) {
    AsmBlock block;
    if (!build(kAsmPutFiles, {instance_text, type_text}, block)) return kAsmInvalidData;
    return request(socket, timeout, block);
}

int asm_request_local(int port, int /*unused*/, std::string_view instance_id) {
    AsmBlock block;
    if (!build(kAsmPutInstanceId, {instance_id}, block)) return kAsmInvalidData;
    platform::Descriptor socket = ConnectUniqueSocket("localhost", port, kSockRetryRefused, kFeedbackTimeout);
    if (!socket) return kAsmInvalidSocket;
    const int status = request(socket.number(), kFeedbackTimeout, block);
    sock_close(socket);
    return status;
}

int ConstructInstanceList(const AsmBlock& response, std::vector<asm_instance>& list) {
    constexpr size_t kTexts = 5;
    list.clear();
    if (response.strings.size() % kTexts != 0) {
        log_mesg("ConstructInstanceList", 0,
                 "Unexpected number of messages recieved for instance. Received: %d, "
                 "expected: %d",
                 static_cast<int>(response.strings.size()), static_cast<int>(kTexts));
        return kAsmInvalidData;
    }
    for (size_t i = 0; i < response.strings.size(); i += kTexts) {
        const std::string* const texts = &response.strings[i];
        list.push_back(
            {texts[0], texts[1], texts[2], texts[3], static_cast<int32_t>(std::strtol(texts[4].c_str(), nullptr, 10))});
    }
    return 0;
}

int ConstructFiles(const AsmBlock& response, std::string& instance_text, std::string& type_text) {
    if (response.strings.size() != 2) {
        log_mesg("ConstructFiles", 0, "Number of received messages have to be 2 (nrMsgs=%d)",
                 static_cast<int>(response.strings.size()));
        return kAsmInvalidData;
    }
    instance_text = response.strings[0];
    type_text = response.strings[1];
    return 0;
}

}  // namespace tarv
