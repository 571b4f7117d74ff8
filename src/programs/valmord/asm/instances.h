// The service instances of the application service manager: for each instance of the definition files a status
// slot with the process of its last start; starts and stops on request or at the daemon's start and end, and the
// check whether a started process still lives, by the descriptor of the process itself.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "env/settings/environment_block.h"
#include "ipc/asm_block.h"
#include "platform/account.h"
#include "platform/process.h"
#include "programs/valmord/asm/definitions.h"

namespace tarv::asm_manager {

enum ASMInstanceStatus : int32_t {
    ASM_ISTAT_Unknown = 0,
    ASM_ISTAT_Stopped = 1,
    ASM_ISTAT_Running = 2,
    ASM_ISTAT_Defined = 3,
};

/// "unkown" outside the table.
const char* asm_status_name(int32_t status);

/// The longest command line of a start or a stop, with its NUL.
inline constexpr size_t kCommandRoom = 2048;
/// The longest instance id that a started instance may report.
inline constexpr size_t kInstanceIdRoom = 2048;
/// How long a start waits for the instance's id when the request names no time.
inline constexpr int kDefaultFeedbackSeconds = 120;

/// A user logged on for a start: the account, its groups and the variables of the session that was opened for it.
struct InstanceLogon {
    platform::Account account;
    std::vector<uint32_t> groups;
    std::vector<std::string> variables;  // NAME=VALUE
    std::shared_ptr<void> session;       // held as long as the started program runs
};

/// What the daemon lends the manager: its logon and its choice of a started program's directory.
struct InstanceHost {
    /// CheckUserInfo and the session: `user` logged on with the enciphered `password`; nothing, after logging, when
    /// that failed.
    std::function<std::optional<InstanceLogon>(const std::string& user, const std::string& password)> logon;
    /// logind_working_directory: the directory that a program of `account` starts in.
    std::function<std::string(const EnvironmentBlock& block, const platform::Account& account, const std::string& qrv)>
        working_directory;
};

/// A started command: the words of its line, the program first, after the replacements.
using CommandWords = std::vector<std::string>;

class ServiceManager {
public:
    explicit ServiceManager(InstanceHost host) : host_(std::move(host)) {}
    ServiceManager(const ServiceManager&) = delete;

    /// Reads the definitions of `home`, makes the slots and starts the automatic instances. False when the manager
    /// cannot be served.
    bool InitializeASM(const std::string& home, const std::string& merge_types, const std::string& merge_instances,
                       HostCheck is_this_host);
    bool StartAutomaticInstances();

    /// Turns a running instance whose process has gone to unknown.
    void asm_poll_instance(ASMInstance& instance);
    /// The periodic check of every running instance; also collects the ended processes of multiple instances.
    void asm_poll_running_instances();

    /// The start command with `session_words` (null: the instance's or the type's session parameters) as the
    /// account. `reply` holds the reason of a failure; `account` the account that runs the instance.
    bool StartInstance(ASMInstance& instance, const AsmEnvironment& environment, const std::string& user,
                       const std::string& password, std::string& reply, const CommandWords* session_words,
                       platform::Account* account = nullptr);
    bool asm_stop_instance(ASMInstance& instance, const AsmEnvironment& environment, const std::string& user,
                           const std::string& password, std::string& reply, const CommandWords* session_words);
    bool asm_execute_command(CommandWords command, ASMInstance& instance, const AsmEnvironment& environment,
                             const std::string& user, const std::string& password, ASMInstanceStatus target,
                             std::string& reply, platform::Account* account);

    /// Waits for the started instance on `listener` to send its id, from `owner` only; 0 or a negative code, with the
    /// answer text in `reply` on failure.
    int GetIDFromInstance(int listener, std::string& id, int timeout_seconds, uint32_t owner, std::string& reply);

    // The commands of a connection; each fills the response.
    void HandleASMGetInstances(const AsmBlock& request, AsmBlock& response);
    void HandleASMStartServiceInstance(const AsmBlock& request, AsmBlock& response);
    void HandleASMStopServiceInstance(const AsmBlock& request, AsmBlock& response);
    void HandleASMStartAllInstances(const AsmBlock& request, AsmBlock& response);
    void HandleASMStopAllInstances(const AsmBlock& request, AsmBlock& response);
    void HandleASMGetFiles(const AsmBlock& request, AsmBlock& response);
    void HandleASMPutFiles(const AsmBlock& request, AsmBlock& response);

    /// The stop of every unique instance, when the daemon's service stops.
    void asm_stop_all_environments();

    AsmDefinitions& definitions() { return definitions_; }
    int32_t status_of(const ASMInstance& instance);
    int32_t process_of(const ASMInstance& instance);

private:
    /// A started program, and the session that it runs in, which ends when it has been seen to end.
    struct Started {
        platform::ChildProcess process;
        std::shared_ptr<void> session;
    };

    struct Slot {
        int32_t status = ASM_ISTAT_Unknown;
        int32_t process_id = 0;
        std::optional<Started> started;
        size_t next_free = kNoSlot;
    };

    void asm_check_instances(AsmEnvironment& environment, AsmBlock& response, bool all);
    void stop_unique_instances(AsmEnvironment& environment);
    std::optional<CommandWords> command_line(const ServiceCommand& type, const CommandOverrides& instance,
                                             const CommandWords* session_words, std::string& reply);

    InstanceHost host_;
    AsmDefinitions definitions_;
    std::string home_;
    std::mutex guard_;  // over the slots
    std::vector<Slot> slots_;
    size_t free_head_ = kNoSlot;
    std::vector<Started> unwatched_;  // multiple instances and stop commands, collected when they end
};

/// The words of a text as a command line splits them: at blanks, with quotes grouping.
CommandWords asm_split_words(std::string_view text);
/// asm_replace_all over each word: a value never becomes more words.
void asm_replace_in_words(CommandWords& words, std::string_view pattern, std::string_view value);

}  // namespace tarv::asm_manager
