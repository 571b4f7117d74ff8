// The client of the application service manager: connect, open the connection, send requests, read the answers
// and turn lists into instance records. Every request takes the socket of an opened connection and a time-out in
// seconds (0 or less: none) and returns the manager's status: 0, or a negative status of asm_block.h; -7 on a version
// mismatch, -8 when sending or receiving failed, -12 when no connection could be made. The socket stays open, except
// after asm_request_close.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/asm_block.h"
#include "platform/descriptor.h"

namespace tarv {

/// One instance of a list answer.
struct asm_instance {
    std::string environment_name;
    std::string environment_directory;
    std::string instance_name;
    std::string service_type;
    int32_t state = 0;  // asm_state_name
};

/// The port of the manager when none is given.
inline constexpr int kAsmDefaultPort = 7250;

/// Connects to the manager on `host` (port 0 or less: the service "TarvASM", else 7250), retrying while the
/// connection is refused, and opens the connection. On status 0 `socket` holds it; otherwise it is closed.
int asm_request_connect(const std::string& host, int port, platform::Descriptor& socket);
/// "close connection"; the socket is closed in every case.
int asm_request_close(platform::Descriptor& socket, int timeout);

int asm_get_instances(int socket, int timeout, std::vector<asm_instance>& list);
/// Null `user_data` is sent as the empty text; `extra1` only when given and not empty, `extra2` only after `extra1`.
/// With `instance_id`, the one answer text is copied there (none gives the empty text, more than one -1).
int asm_start_instance(int socket, int timeout, std::string_view directory, std::string_view instance,
                       const char* user_data, const char* extra1, const char* extra2, std::string* instance_id);
int asm_stop_instance(int socket, int timeout, std::string_view directory, std::string_view instance,
                      const char* user_data, const char* extra1, const char* extra2);
int asm_start_all(int socket, int timeout, std::string_view directory, std::vector<asm_instance>& list);
int asm_stop_all(int socket, int timeout, std::string_view directory, std::vector<asm_instance>& list);
int asm_get_files(int socket, int timeout, std::string& instance_text, std::string& type_text);
int asm_put_files(int socket, int timeout, std::string_view instance_text, std::string_view type_text);

/// What a started instance sends to the feedback port that the manager gave it: "put instance ID" to this host,
/// each step within 2 seconds. The second argument is not read. -12 when no connection could be made.
int asm_request_local(int port, int unused, std::string_view instance_id);

/// One request on a connection: the tag and block out, the response block in. Its status, or the failure.
int asm_request(bl_connection& connection, const AsmBlock& request, AsmBlock& response);

/// ConstructInstanceList: five texts for each instance. -1, logged, when the count is no multiple of 5.
int ConstructInstanceList(const AsmBlock& response, std::vector<asm_instance>& list);
/// ConstructFiles: exactly the two texts of the definition files. -1, logged, otherwise.
int ConstructFiles(const AsmBlock& response, std::string& instance_text, std::string& type_text);

}  // namespace tarv
