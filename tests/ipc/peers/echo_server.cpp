// Answers each text with itself, except that "arguments" brings its command line, "user" the id of its user and
// "die" half an answer; a text that begins with "late" is answered after a sleep. With "greet" after the file that its
// loss creates, it says "hello" before it reads anything, and with "leave" "bye" once its client has spoken, before
// it ends as a server ends; a request "shutdown" brings "bye" and that end.

#include <csignal>
#include <cstdio>
#include <thread>

#include "env/log/log.h"
#include "ipc/server_start.h"
#include "ipc/wait.h"
#include "platform/account.h"
#include "platform/wait.h"
#include "util/strings.h"

int main(int argc, char** argv) {
    using namespace tarv;
    const std::span<char* const> args(argv, argc);
    log_start_tool(args[0], kLogFile);
    const std::optional<StreamPair> client = ipc_server_init(args);
    if (!client) return 1;

    if (const std::span<char* const> own = ipc_skip_args(args); own.size() > 1) {
        ipc_set_loss_handler(*client->input,
                             [farewell = own[1]](al_stream*) { std::fclose(std::fopen(farewell, "w")); });
    }
    if (const std::span<char* const> own = ipc_skip_args(args); own.size() > 2 && own[2] == std::string_view("greet")) {
        sputstring(*client->output, "hello");
        sflush(*client->output);
    } else if (own.size() > 2 && own[2] == std::string_view("leave")) {
        // It ends once its client has spoken, leaving unread what it said.
        (void)platform::wait_readable(ipc_get_handle(*ipc_connection_of(*client->input)), std::chrono::seconds(60));
        sputstring(*client->output, "bye");
        ipc_shutdown_server();
    }
    IpcAddInputStream(*client->input, [&] {
        const std::string request = sgetstring(*client->input, kNoLengthLimit);
        if (request == "die") {
            sputs("hal", *client->output);
            sflush(*client->output);
            std::raise(SIGKILL);
        }
        if (request == "shutdown") {
            sputstring(*client->output, "bye");
            ipc_shutdown_server();
        }
        if (request.starts_with("late")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::string answer = request == "arguments" ? join(args, " ")
                                   : request == "user"    ? std::to_string(platform::current_user_id())
                                                          : request;
        sputstring(*client->output, answer);
        sflush(*client->output);
    });
    while (IpcWaitForInput(kWaitForever) >= 0) {
    }
    return 1;
}
