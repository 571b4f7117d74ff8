#include "ipc/remote_file_servers.h"

#include "env/remote/remote_file_client.h"
#include "ipc/connection.h"
#include "ipc/server_start.h"

namespace tarv {

void plug_in_remote_files() {
    static RemoteFileClient client([](const std::string& address, std::span<const std::string> arguments) {
        std::optional<StreamPair> pair = ipc_start_server(address, ServerPlacement::any, arguments);
        if (!pair) return std::optional<ServerStreams>();
        ipc_ignore_loss(*pair->input, true);
        return std::optional(ServerStreams{std::move(pair->input), std::move(pair->output)});
    });
    set_remote_file_system(&client);
}

}  // namespace tarv
