// Answers each text with itself, except that "arguments" brings its command line, "user" the id of its user and
// "die" half an answer, "inherited" how many of its pipes a program that it started would keep; a text that begins with
// "late" is answered after a sleep.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "env/log/log.h"
#include "ipc/server_start.h"
#include "ipc/wait.h"
#include "platform/account.h"
#include "util/strings.h"

namespace {

/// The pipes among this process's descriptors, past the standard three, that stay open across an exec.
int inherited_pipes() {
    int count = 0;
    DIR* descriptors = ::opendir("/proc/self/fd");
    while (const dirent* entry = descriptors ? ::readdir(descriptors) : nullptr) {
        const int descriptor = std::atoi(entry->d_name);
        struct stat status {};
        if (descriptor <= 2 || ::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode)) continue;
        if (!(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC)) ++count;
    }
    if (descriptors) ::closedir(descriptors);
    return count;
}

}  // namespace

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
    IpcAddInputStream(*client->input, [&] {
        const std::string request = sgetstring(*client->input, kNoLengthLimit);
        if (request == "die") {
            sputs("hal", *client->output);
            sflush(*client->output);
            std::raise(SIGKILL);
        }
        if (request.starts_with("late")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::string answer = request == "arguments"   ? join(args, " ")
                                   : request == "user"      ? std::to_string(platform::current_user_id())
                                   : request == "inherited" ? std::to_string(inherited_pipes())
                                                            : request;
        sputstring(*client->output, answer);
        sflush(*client->output);
    });
    while (IpcWaitForInput(kWaitForever) >= 0) {
    }
    return 1;
}
