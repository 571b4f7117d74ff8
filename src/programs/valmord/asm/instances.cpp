#include "programs/valmord/asm/instances.h"

#include <cstring>

#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/system/startup.h"
#include "ipc/sock_client.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"
#include "programs/valmord/asm/debug_log.h"
#include "util/strings.h"

namespace tarv::asm_manager {
namespace {

constexpr const char* kStatusNames[] = {"unknown", "stopped", "running", "defined"};

std::string joined(const CommandWords& words) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

void append(CommandWords& words, const std::optional<std::string>& text) {
    if (!text) return;
    for (std::string& word : asm_split_words(*text)) words.push_back(std::move(word));
}

std::string system_failure(std::string& reply, const std::string& line, const std::string& user, int error) {
    const std::string text = std::strerror(error);
    asm_debug("CreateProcessAsUser() '%s' for user '%s' failed, system error %d (%s)\n", line.c_str(), user.c_str(),
              error, text.c_str());
    reply = formatted("Failed to start instance, system error %d (%s)", error, text.c_str());
    return reply;
}

}  // namespace

const char* asm_status_name(int32_t status) {
    return status >= 0 && status <= ASM_ISTAT_Defined ? kStatusNames[status] : "unkown";
}

CommandWords asm_split_words(std::string_view text) {
    CommandWords words = al_split_command_line(text);
    words.erase(words.begin());
    return words;
}

void asm_replace_in_words(CommandWords& words, std::string_view pattern, std::string_view value) {
    for (std::string& word : words) word = replace_all(word, pattern, value);
}

int32_t ServiceManager::status_of(const ASMInstance& instance) {
    const std::lock_guard<std::mutex> hold(guard_);
    return instance.slot < slots_.size() ? slots_[instance.slot].status : ASM_ISTAT_Unknown;
}

int32_t ServiceManager::process_of(const ASMInstance& instance) {
    const std::lock_guard<std::mutex> hold(guard_);
    return instance.slot < slots_.size() ? slots_[instance.slot].process_id : 0;
}

bool ServiceManager::InitializeASM(const std::string& home, const std::string& merge_types,
                                   const std::string& merge_instances, HostCheck is_this_host) {
    home_ = home;
    const int read = asm_read_definitions(home, merge_types, merge_instances, definitions_, is_this_host);
    if (read != kDefinitionsRead) {
        if (read == kDefinitionsUnparsable) {
            log_mesg("InitializeASM", kLogWarning,
                     "ASM daemon failed to read configuration data. No instance will be started. Please check "
                     "configuration of ASM daemon.");
        } else if (read == kDefinitionsMissing) {
            log_mesg("InitializeASM", kLogWarning, "ASM daemon failed to read/open/parse configuration file(s)\n");
        } else {
            log_mesg("InitializeASM", kLogWarning, "ASM daemon failed to map configuration file(s) to memory\n");
        }
        asm_debug("%s: ASM daemon failed to initialize, check %s for more detailed information.\n", "Warning",
                  "Event Viewer");
    }
    const size_t count = definitions_.instance_count();
    if (count == 0) return true;
    {
        const std::lock_guard<std::mutex> hold(guard_);
        if (slots_.empty()) {
            slots_.resize(count);
            for (size_t i = 0; i < count; ++i) slots_[i].next_free = i + 1 < count ? i + 1 : kNoSlot;
            free_head_ = 0;
        }
    }
    return StartAutomaticInstances();
}

bool ServiceManager::StartAutomaticInstances() {
    for (AsmEnvironment& environment : definitions_.environments) {
        for (ASMInstance& instance : environment.instances) {
            {
                const std::lock_guard<std::mutex> hold(guard_);
                if (free_head_ == kNoSlot) {
                    log_mesg("StartAutomaticInstances", 0,
                             "Out of slots within the shared memory free entry list, stopping processing!");
                    asm_debug("Free list exhausted, disabling new ASM connections!\n");
                    return false;
                }
                instance.slot = free_head_;
                Slot& slot = slots_[free_head_];
                free_head_ = slot.next_free;
                slot.status = instance.occurrence == Occurrence::kUnique ? ASM_ISTAT_Stopped : ASM_ISTAT_Defined;
            }
            if (instance.occurrence == Occurrence::kUnique && instance.startup == Startup::kAutomatic) {
                std::string reply;
                StartInstance(instance, environment, instance.user.value_or(""), instance.password.value_or(""), reply,
                              nullptr);
            }
        }
    }
    return true;
}

std::optional<CommandWords> ServiceManager::command_line(const ServiceCommand& type, const CommandOverrides& instance,
                                                         const CommandWords* session_words, std::string& reply) {
    if (!type.executable || type.executable->empty()) {
        reply.clear();
        return std::nullopt;
    }
    CommandWords words;
    // A program's path is one word, blanks and all, unless it is quoted itself.
    if (type.executable->front() == '"') {
        append(words, type.executable);
    } else {
        words.push_back(*type.executable);
    }
    append(words, instance.exeparameters ? instance.exeparameters : type.exeparameters);
    append(words, instance.extra_exeparameters);
    append(words, type.sessioncode);
    if (session_words) {
        words.insert(words.end(), session_words->begin(), session_words->end());
    } else {
        append(words, instance.sessionparameters ? instance.sessionparameters : type.sessionparameters);
    }
    append(words, instance.extra_sessionparameters);
    return words;
}

bool ServiceManager::StartInstance(ASMInstance& instance, const AsmEnvironment& environment, const std::string& user,
                                   const std::string& password, std::string& reply, const CommandWords* session_words,
                                   platform::Account* account) {
    std::optional<CommandWords> line = command_line(instance.type->start, instance.start, session_words, reply);
    if (!line) return false;
    const bool unique = instance.occurrence == Occurrence::kUnique;
    const bool started = asm_execute_command(std::move(*line), instance, environment, user, password,
                                             unique ? ASM_ISTAT_Running : ASM_ISTAT_Defined, reply, account);
    asm_debug("StartInstance: ExecuteCommand of '%s' return = %s\n", instance.name.c_str(), started ? "ok" : "not ok");
    if (started && unique) {
        asm_debug("Sleep a while to check whether process %d is still alive\n", process_of(instance));
        platform::pause(std::chrono::seconds(1));
        asm_poll_instance(instance);
    }
    return started;
}

bool ServiceManager::asm_stop_instance(ASMInstance& instance, const AsmEnvironment& environment,
                                       const std::string& user, const std::string& password, std::string& reply,
                                       const CommandWords* session_words) {
    std::optional<CommandWords> line = command_line(instance.type->stop, instance.stop, session_words, reply);
    if (!line) return false;
    return asm_execute_command(std::move(*line), instance, environment, user, password, ASM_ISTAT_Stopped, reply,
                               nullptr);
}

bool ServiceManager::asm_execute_command(CommandWords command, ASMInstance& instance, const AsmEnvironment& environment,
                                         const std::string& user, const std::string& password, ASMInstanceStatus target,
                                         std::string& reply, platform::Account* account) {
    if (command.empty()) {
        asm_debug("No or empty command provided. Check the ASM configuration\n");
        reply = "No or empty command provided. Check the ASM configuration";
        return false;
    }
    for (const char* name : {"$QRV", "${QRV}", "%QRV%"}) asm_replace_in_words(command, name, environment.directory);
    const std::string line = joined(command);
    asm_debug("Transition to status %s (%d), service %s in env. '%s'\n", asm_status_name(target), target,
              instance.name.c_str(), environment.directory.c_str());
    asm_debug("Command = '%s'\n", line.c_str());
    if (line.size() >= kCommandRoom) {
        reply =
            formatted("Command line of instance %s is longer than %zu bytes", instance.name.c_str(), kCommandRoom - 1);
        asm_debug("%s\n", reply.c_str());
        return false;
    }

    if (user.empty()) {
        asm_debug("No user name specified, logon failed\n");
        reply = "Failed to login (invalid user/password)";
        return false;
    }
    std::optional<InstanceLogon> token = host_.logon ? host_.logon(user, password) : std::nullopt;
    if (!token) {
        asm_debug("Logon as user %s failed\n", user.c_str());
        reply = "Failed to login (invalid user/password)";
        return false;
    }
    asm_debug("Logon succeeded for user %s\n", user.c_str());

    int view = kRegView64;
    std::optional<std::string> name = reg_find_env_name(environment.directory, kRegView64);
    if (name) {
        asm_debug("Qrv directory %s found in 64-bit part of the registry\n", environment.directory.c_str());
    } else if ((name = reg_find_env_name(environment.directory, kRegView32))) {
        view = kRegView32;
        asm_debug("Qrv directory %s found in 32-bit part of the registry\n", environment.directory.c_str());
    } else {
        asm_debug("Qrv directory %s not found in the registry\n", environment.directory.c_str());
        system_failure(reply, line, user, ENOENT);
        return false;
    }
    std::optional<EnvironmentBlock> copied = al_env_block_copy(*name, environment.directory, view);
    if (!copied) {
        asm_debug("Failed to create environment block for environment %s (%s)\n", name->c_str(),
                  environment.directory.c_str());
        system_failure(reply, line, user, ENOMEM);
        return false;
    }
    EnvironmentBlock& block = *copied;
    for (const std::string& variable : token->variables) {
        const size_t equals = variable.find('=');
        if (equals != std::string::npos)
            al_env_block_set(block, variable.substr(0, equals), variable.substr(equals + 1));
    }
    const std::string directory = host_.working_directory
                                      ? host_.working_directory(block, token->account, environment.directory)
                                      : environment.directory;
    asm_debug("Using working directory '%s'\n", directory.c_str());
    al_env_block_set(block, "HOME", directory);
    platform::Command start;
    start.program = command.front();
    start.arguments.assign(command.begin() + 1, command.end());
    start.variables = block;
    start.directory = directory;
    start.input = platform::Command::kNowhere;
    start.output = platform::Command::kNowhere;
    start.account = token->account;
    start.groups = token->groups;
    start.own_session = true;
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(start);
    if (!child) {
        system_failure(reply, line, user, child.error().number);
        return false;
    }
    asm_debug("CreateProcessAsUser() '%s' for user '%s' succeeded.\n", line.c_str(), user.c_str());
    if (account) *account = token->account;

    Started process{std::move(*child), std::move(token->session)};
    const std::lock_guard<std::mutex> hold(guard_);
    if (instance.slot >= slots_.size()) {
        unwatched_.push_back(std::move(process));
        return true;
    }
    Slot& slot = slots_[instance.slot];
    slot.status = target;
    if (target == ASM_ISTAT_Running) {
        if (slot.started) unwatched_.push_back(std::move(*slot.started));
        slot.process_id = process.process.id();
        slot.started = std::move(process);
    } else {
        if (target != ASM_ISTAT_Stopped) slot.process_id = process.process.id();
        unwatched_.push_back(std::move(process));
    }
    return true;
}

void ServiceManager::asm_poll_instance(ASMInstance& instance) {
    const std::lock_guard<std::mutex> hold(guard_);
    if (instance.slot >= slots_.size()) return;
    Slot& slot = slots_[instance.slot];
    asm_debug("Checking instance %s, process %d\n", instance.name.c_str(), slot.process_id);
    if (slot.process_id == 0) return;
    // The process's own descriptor tells its end, whatever process later takes its number.
    const bool ended = slot.started
                           ? platform::wait_readable(slot.started->process.exit_descriptor(), std::chrono::seconds(0))
                           : !platform::process_exists(slot.process_id);
    if (!ended) return;
    if (slot.started) slot.started->process.wait();
    asm_debug(
        "Process %d disappeared and may be stopped or running as background process with another pid.\n"
        "Changing status to 'ASM_ISTAT_Unknown'.\n",
        slot.process_id);
    slot.started.reset();
    slot.process_id = 0;
    slot.status = ASM_ISTAT_Unknown;
}

void ServiceManager::asm_poll_running_instances() {
    for (AsmEnvironment& environment : definitions_.environments) {
        for (ASMInstance& instance : environment.instances) {
            if (status_of(instance) == ASM_ISTAT_Running) asm_poll_instance(instance);
        }
    }
    const std::lock_guard<std::mutex> hold(guard_);
    std::erase_if(unwatched_,
                  [](Started& started) { return started.process.wait_for(std::chrono::milliseconds(0)).has_value(); });
}

int ServiceManager::GetIDFromInstance(int listener, std::string& id, int timeout_seconds, uint32_t owner,
                                      std::string& reply) {
    asm_debug("Instance started, waiting for reply\n");
    const int seconds = timeout_seconds < 1 ? kDefaultFeedbackSeconds : timeout_seconds;
    const auto deadline = platform::monotonic_time() + std::chrono::seconds(seconds);
    platform::Descriptor connection;
    for (;;) {
        const auto left = deadline - platform::monotonic_time();
        if (left <= std::chrono::nanoseconds(0) ||
            !platform::wait_readable(listener, std::chrono::duration_cast<std::chrono::microseconds>(left))) {
            log_mesg("GetIDFromInstance", 0,
                     "No callback to GetIDFromInstance on socket %d; timed out after %llu seconds", listener,
                     static_cast<unsigned long long>(seconds));
            return kAsmServerTimeout;
        }
        connection = sock_accept(listener);
        if (!connection) {
            log_mesg("GetIDFromInstance", 0, "SockAccept on socket %d in GetIDFromInstance failed!", listener);
            return kAsmInvalidSocket;
        }
        // The port is open to every local process: only the instance's own account may report its id.
        const std::optional<uint32_t> peer = platform::tcp_peer_owner(connection.number());
        if (peer && *peer == owner) break;
        log_mesg("GetIDFromInstance", 0, "Refused a callback on socket %d from user %d, not the instance's user %u",
                 connection.number(), peer ? static_cast<int>(*peer) : -1, owner);
        sock_close(connection);
    }
    asm_debug("Callback from server on socketID: %d\n", connection.number());

    bl_connection link;
    link.socket = connection.number();
    link.timeout = seconds;
    AsmBlock response;
    int result = 0;
    std::string tag;
    if (bl_recv_string(link, tag, kAsmMaxTag) != 0 || tag != kAsmTag) {
        asm_debug("Invalid request tag, got %s\n", tag.c_str());
        result = kAsmInvalidData;
        response.add(kAsmInvalidData, "Protocol error");
    } else {
        AsmBlock request;
        const int received = RecvASMRequestBlock(link, request);
        if (received == kAsmVersionMismatch) {
            asm_debug("Version mismatch between client (ASM_PutInstanceID) and server\n");
            response.add(kAsmInvalidData, "Version mismatch between client (ASM_PutInstanceID) and server");
            // The instance hears -1; the requester of the start learns that the versions differ.
            result = kAsmVersionMismatch;
        } else if (received == kAsmCommunicationFailed) {
            asm_debug("Communication timeout\n");
            response.add(kAsmCommunicationFailed, "Data transfer failed");
            result = kAsmCommunicationFailed;
        } else if (received != 0) {
            response.add(static_cast<int16_t>(received),
                         formatted("Recv of InstanceID Request Block failed. Result = %d\n", received));
            result = received;
        } else if (request.code == kAsmPutInstanceId && request.strings.size() == 1 &&
                   request.strings.front().size() < kInstanceIdRoom) {
            id = request.strings.front();
            asm_debug("Got reply for instance, id '%s'\n", id.c_str());
        } else {
            response.add(kAsmInvalidData, "Protocol error");
            asm_debug("Failed to retrieve correct information!\n");
            result = kAsmInvalidData;
        }
    }
    SendASMResponseBlock(link, response);
    sock_close(connection);
    if (result != 0 && !response.strings.empty()) reply = response.strings.front();
    return result;
}

}  // namespace tarv::asm_manager
