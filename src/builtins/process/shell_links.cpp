#include "builtins/process/shell_links.h"

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "ipc/connection.h"
#include "ipc/server_start.h"
#include "ipc/wait.h"
#include "util/strings.h"
#include "vm/events/event.h"
#include "vm/events/event_queues.h"
#include "vm/process/process.h"
#include "vm/process/scheduler.h"
#include "vm/process/scheduler_state.h"

namespace tarv::builtins {
namespace {

constexpr const char* kArea = "calmon";
constexpr const char* kReady = "calmon ready";
constexpr size_t kMaxMessage = 1023;
constexpr int32_t kAccepted = 0;
constexpr int32_t kRefused = 1;
constexpr int32_t kExitStatus = 2;
constexpr int32_t kMinusOne = 255;

bool intact(const ShellLink& link) {
    return link.input && !link.input->failed() && !link.input->at_end();
}

}  // namespace

ShellLinks& ShellLinks::instance() {
    static ShellLinks& links = *new ShellLinks;
    return links;
}

ShellLink& ShellLinks::link(const std::string& host) {
    if (host.empty()) return local_;
    std::unique_ptr<ShellLink>& entry = hosts_[host];
    if (!entry) entry = std::make_unique<ShellLink>(ShellLink{host});
    return *entry;
}

int ShellLinks::connect(ShellLink& link) {
    if (!server_name_) {
        server_name_ = al_getenv_nonempty("CALMON").value_or("calmon");
        debug_ = al_getenv("SH_DEBUG").has_value();
    }
    const std::string name =
        link.host.empty() ? *server_name_ : formatted("%s%c%s", link.host.c_str(), '!', server_name_->c_str());
    std::vector<std::string> arguments;
    if (debug_) arguments.emplace_back("-debug");
    if (const std::optional<std::string> group = al_getenv("TARV_SCM_GRP")) {
        arguments.emplace_back("-set");
        arguments.push_back("TARV_SCM_GRP=" + *group);
    }
    std::optional<StreamPair> streams = ipc_start_server(name, ServerPlacement::any, arguments);
    if (!streams) {
        log_mesg(kArea, 0, "Failed to connect to '%s'", name.c_str());
        return -1;
    }
    // A server that goes fails the requests on its link, and the next request starts another.
    ipc_ignore_loss(*streams->input, true);
    std::string first;
    if (!streams->input->read_until('\0', first, std::string_view(kReady).size() + 1) || first != kReady) return -1;
    link.input = std::move(streams->input);
    link.output = std::move(streams->output);
    IpcAddInputStream(*link.input, [this, &link] { serve_input(link); });
    link.connected = true;
    return 0;
}

void ShellWait::wait_on(const ShellLink* next) {
    scheduler_state().shell_waits += (next ? 1 : 0) - (link ? 1 : 0);
    link = next;
}

void ShellLinks::disconnect(ShellLink& link) {
    if (link.input) IpcRemoveInputStream(*link.input);
    link.output.reset();
    link.input.reset();
    link.connected = false;
    // Whoever waits on this link hears no more from it: an asynchronous request is forgotten, and a process that
    // sleeps until its command ends wakes with -1.
    for (EventEntry& entry : events_) {
        if (entry.link == &link) entry = {};
    }
    for (mir_process* process : processes_in(ProcessState::kSleep)) {
        ShellWait* const wait = process->extensions.find<ShellWait>();
        if (!wait || wait->link != &link) continue;
        wait->wait_on(nullptr);
        wait->exit_status = -1;
        make_running(*process);
    }
}

int ShellLinks::request(ShellLink& link, const ShellRequest& request) {
    al_stream& out = *link.output;
    sputstring(out, request.program);
    sputstring(out, request.arguments);
    sputlong(out, request.process);
    sputlong(out, request.mode);
    for (const std::string& extra : request.extras) sputstring(out, extra);
    if (ipc_flush_request(out) < 0) {
        disconnect(link);
        return -1;
    }
    for (;;) {
        const int32_t code = sgetlong(*link.input);
        if (!intact(link)) {
            disconnect(link);
            return -1;
        }
        if (code == kAccepted) return 0;
        if (code == kExitStatus) {
            read_exit_status(link);
            if (!link.connected) return -1;
        } else if (code == kRefused) {
            const int32_t error = sgetlong(*link.input);
            const std::string message = sgetstring(*link.input, kMaxMessage);
            log_mesg(kArea, 0, "Shell server on '%s': %s (error %d)", link.host.c_str(), message.c_str(), error);
            if (!intact(link)) disconnect(link);
            return -1;
        }
    }
}

void ShellLinks::read_exit_status(ShellLink& link) {
    const int32_t process = sgetlong(*link.input);
    int32_t status = sgetlong(*link.input);
    if (!intact(link)) return disconnect(link);
    if (status == kMinusOne) status = -1;

    if (process < 0 && process > -kEventEntries) {
        EventEntry& entry = events_[-process];
        if (entry.process != 0 && entry.link == &link) {
            ds_post_event({.kind = DsNprocess, .receiver = entry.process, .data = {entry.sequence, status}});
            entry = {};
            return;
        }
    } else if (process > 0) {
        mir_process* const waiting = find_process(process);
        ShellWait* const wait = waiting ? waiting->extensions.find<ShellWait>() : nullptr;
        if (wait && wait->link == &link) {
            wait->wait_on(nullptr);
            wait->exit_status = status;
            make_running(*waiting);
            return;
        }
    }
    log_mesg(kArea, 0, "Shell server '%s': Can't find associated vekta process - pid = %d", link.host.c_str(), process);
}

void ShellLinks::serve_input(ShellLink& link) {
    do {
        const int32_t code = sgetlong(*link.input);
        if (!intact(link)) return disconnect(link);
        if (code != kExitStatus) {
            log_mesg(kArea, 0, "Shell server on '%s': Protocol violation - SH_EXITSTATUS (%d) expected, %d received",
                     link.host.c_str(), kExitStatus, code);
            continue;
        }
        read_exit_status(link);
    } while (link.connected && link.input->unread() > 0);
}

std::optional<int32_t> ShellLinks::take_event_entry(int32_t process, const ShellLink& link) {
    for (int32_t entry = 1; entry < kEventEntries; ++entry) {
        if (events_[entry].process == 0) {
            sequence_ = static_cast<int32_t>(static_cast<uint32_t>(sequence_) + 1u);
            events_[entry] = {process, sequence_, &link};
            return entry;
        }
    }
    log_mesg("sh_fun", 0, "Event-pid table overflow (%d).", kEventEntries);
    return std::nullopt;
}

void ShellLinks::free_event_entry(int32_t entry) {
    events_[entry] = {};
}

void ShellLinks::quit() {
    const auto end = [this](ShellLink& link) {
        if (!link.connected) return;
        request(link, {.program = "QUIT"});
        disconnect(link);
    };
    end(local_);
    for (auto& [host, link] : hosts_) end(*link);
    hosts_.clear();
}

void sh_quit() {
    ShellLinks::instance().quit();
}

}  // namespace tarv::builtins
