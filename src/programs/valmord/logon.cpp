#include "programs/valmord/logon.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "env/log/log.h"
#include "env/settings/environment_block.h"
#include "env/settings/registry.h"
#include "env/users/password.h"
#include "ipc/login_request.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/host_address.h"
#include "platform/process.h"
#include "platform/system.h"
#include "programs/valmord/connections.h"
#include "programs/valmord/debug_log.h"
#include "programs/valmord/reply.h"
#include "service/installation.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kBootProgram = "strovi";
constexpr size_t kSeparatorLength = 5;  // "/bin/"
constexpr size_t kMaxStoredPassword = 64;
constexpr int kStandardError = 2;
// As long as PAM's own delay after a failure, pam_faildelay, lasts by default.
constexpr auto kFailureDelay = std::chrono::seconds(2);

std::atomic<uint64_t> machine_processors = 0;

GuessThrottle& guesses() {
    static GuessThrottle throttle(kFailureDelay);
    return throttle;
}

RefusalLog& held_back_log() {
    static RefusalLog log;
    return log;
}

bool is_directory(const std::string& path) {
    const platform::Result<platform::FileStatus> status = platform::file_status(path);
    return status && status->is_directory();
}

struct FoundEnvironment {
    std::string name;
    std::string directory;
    int view;
};

std::optional<FoundEnvironment> environment_of_directory(const std::string& directory) {
    for (const auto& [view, bits] : {std::pair{"64", kRegView64}, std::pair{"32", kRegView32}}) {
        if (std::optional<std::string> name = reg_find_env_name(directory, bits)) {
            logind_debug_log("Connect to %s-bit env '%s', name '%s'\n", view, directory.c_str(), name->c_str());
            return FoundEnvironment{std::move(*name), directory, bits};
        }
    }
    log_mesg("ExecuteCommand()", 0, "Specified environment '%s' is invalid or not correctly published in the registry",
             directory.c_str());
    return std::nullopt;
}

std::optional<FoundEnvironment> environment_of_name(const std::string& name) {
    for (const auto& [view, bits] : {std::pair{"64", kRegView64}, std::pair{"32", kRegView32}}) {
        std::optional<std::string> directory = reg_query_value(name, "", "QRV", bits);
        if (directory && !directory->empty()) {
            logind_debug_log("Connect to envname '%s', %s-bit environment '%s'\n", name.c_str(), view,
                             directory->c_str());
            return FoundEnvironment{name, std::move(*directory), bits};
        }
    }
    log_mesg("ExecuteCommand()", 0, "Specified environment name '%s' is invalid", name.c_str());
    return std::nullopt;
}

/// Words, split at blanks.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    while (!text.empty()) {
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const size_t end = std::min(text.find(' '), text.size());
        words.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

int refuse(logind_request& request, bool replying, int error, const char* text) {
    if (replying) logind_reply(request, "%s", text);
    request.user_token.reset();
    return error;
}

}  // namespace

void logind_drop_own_home(EnvironmentBlock& block) {
    const char* own = platform::get_variable("HOME");
    if (!own || al_env_block_get(block, "HOME") != own) return;
    block.erase(
        std::ranges::find_if(block, [](std::string_view entry) { return al_env_block_cmp_name(entry, "HOME") == 0; }));
}

std::string logind_working_directory(const EnvironmentBlock& block, const platform::Account& account,
                                     const std::string& root) {
    std::vector<std::string> candidates;
    if (std::optional<std::string> homes = al_env_block_get(block, "HOMEDIR")) {
        candidates.push_back(*homes + "/" + account.name);
    }
    if (std::optional<std::string> home = al_env_block_get(block, "HOME")) candidates.push_back(*home);
    if (!account.home.starts_with("//")) candidates.push_back(account.home);
    if (std::optional<std::string> temporary = al_env_block_get(block, "QRV_TMP")) candidates.push_back(*temporary);
    candidates.push_back(root + "/tmp");
    candidates.push_back(platform::temporary_directory());
    for (const std::string& candidate : candidates) {
        if (!candidate.empty() && is_directory(candidate)) return candidate;
    }
    return root;
}

bool CheckUserInfo(const std::string& user, const std::string& stored, const std::string& plain,
                   std::unique_ptr<platform::PamLogon>& token, std::optional<uint32_t> peer) {
    if (user.empty()) return false;
    LogonTurn turn(peer, user);
    if (turn.held_back()) {
        token.reset();
        return false;
    }
    std::string password = plain;
    if (!stored.empty()) {
        CipherResult deciphered = user_pwd_decrypt(stored, kCryptS1, kMaxStoredPassword + 1);
        if (deciphered) password = std::move(deciphered.text);
        logind_debug_log("Decrypted password...\n");
    }
    const std::string account = UpnToDomainName(user);
    const size_t separator = account.find('\\');
    const std::string domain = separator == std::string::npos ? "" : account.substr(0, separator);
    const std::string name = separator == std::string::npos ? account : account.substr(separator + 1);

    int code = 0;
    token = platform::PamLogon::authenticate(kLogonService, account, password, code);
    std::fill(password.begin(), password.end(), '\0');
    char text[600];
    std::snprintf(text, sizeof text, "Logon for %s%s%s %s.\n", domain.c_str(), domain.empty() ? "" : "\\", name.c_str(),
                  token ? "succeeded" : "failed");
    if (!token) log_mesg("CheckUserInfo", kLogWarning, "%s", text);
    logind_debug_log(" CheckUserInfo: %s, error code %lu\n", text, static_cast<unsigned long>(token ? 0 : code));
    if (!token) turn.failed();
    return token != nullptr;
}

LogonTurn::LogonTurn(std::optional<uint32_t> peer, const std::string& user) {
    if (!peer) return;
    if (guesses().begin(*peer)) {
        peer_ = peer;
        return;
    }
    held_back_ = true;
    size_t left_out = 0;
    if (!held_back_log().admit(left_out)) return;
    if (left_out > 0)
        log_mesg("CheckUserInfo", kLogWarning, "%zu messages of held back logons were left out", left_out);
    log_mesg("CheckUserInfo", kLogWarning, "Logon for %s from %s held back: %zu of that address are under way",
             user.c_str(), platform::dotted_address(*peer).c_str(), GuessThrottle::kMostAtOnce);
}

LogonTurn::~LogonTurn() {
    if (peer_) guesses().end(*peer_);
}

void LogonTurn::failed() {
    platform::pause(peer_ ? guesses().hold(*peer_) : kFailureDelay);
}

size_t logind_paced_addresses() {
    return guesses().addresses();
}

int DoUnifiedLogon(logind_request& request, const std::string& account) {
    int code = 0;
    request.user_token = platform::PamLogon::admit(kLogonService, account, code);
    if (!request.user_token) {
        log_mesg("DoUnifiedLogon()", 0, "Logon of '%s' refused: error %d", account.c_str(), code);
        return code;
    }
    request.user = request.user_token->account().name;
    if (logind_client_logging()) TarvLoginDoLostrel(request);
    return 0;
}

void logind_set_machine_processors(uint64_t mask) {
    machine_processors = mask;
}

bool CreateTarvWinStation(int) {
    return true;
}

std::optional<CommandParts> split_command(const std::string& command) {
    const size_t helper = command.find(kBootProgram);
    if (helper == std::string::npos) return std::nullopt;
    CommandParts parts;
    if (helper >= kSeparatorLength) {
        const std::string_view separator =
            std::string_view(command).substr(helper - kSeparatorLength, kSeparatorLength);
        if (separator == "/bin/" || separator == "\\bin\\")
            parts.environment = command.substr(0, helper - kSeparatorLength);
    }
    const size_t blank = command.find(' ', helper);
    if (blank != std::string::npos) parts.arguments = command.substr(blank);
    return parts;
}

bool arguments_allowed(const std::string& arguments, const std::string& sign_on_user) {
    std::vector<std::string> words = words_of(arguments);
    if (!sign_on_user.empty()) {
        const size_t count = words.size();
        if (count < 3 || words[count - 3] != "-s" || words[count - 2] != "-a" || words[count - 1] != sign_on_user)
            return false;
        words.resize(count - 3);
    }
    return std::ranges::all_of(words, [](const std::string& word) { return word == "-d"; });
}

int ExecuteCommand(logind_request& request, bool suspended) {
    const std::optional<CommandParts> parts = split_command(request.command);
    if (!parts || !arguments_allowed(parts->arguments, request.sign_on_user)) {
        if (suspended)
            logind_reply_status(request, kLoginIllegal, "Cannot start illegal command '%s'", request.command.c_str());
        request.user_token.reset();
        return EPERM;
    }
    if (parts->environment.empty()) {
        log_mesg("ExecuteCommand()", 0, "Command '%s' names no environment", request.command.c_str());
        return refuse(request, suspended, EINVAL, "Invalid environment in command");
    }
    const bool is_directory_text = parts->environment.find_first_of("/\\") != std::string::npos;
    const std::optional<FoundEnvironment> found =
        is_directory_text ? environment_of_directory(parts->environment) : environment_of_name(parts->environment);
    if (!found) {
        if (suspended) {
            if (is_directory_text) {
                logind_reply(request,
                             "Specified environment '%s' is invalid or not correctly published in the registry",
                             parts->environment.c_str());
            } else {
                logind_reply(request, "Specified environment name '%s' is invalid", parts->environment.c_str());
            }
        }
        request.user_token.reset();
        return ENOENT;
    }
    if (!request.user_token) return refuse(request, suspended, EPERM, "No logon");

    std::string root = replace_all(found->directory, "\\", "/");
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const platform::Account account = request.user_token->account();
    int code = 0;
    std::optional<std::vector<std::string>> session = request.user_token->open_session(code);
    if (!session) {
        log_mesg("ExecuteCommand()", 0, "Session for OS user '%s' refused: %s", account.name.c_str(),
                 request.user_token->error_text(code).c_str());
        return refuse(request, suspended, EPERM, "Session refused");
    }
    // The session's variables stand in the daemon's own environment, and the environment's replace them.
    EnvironmentBlock block = al_env_block_own();
    logind_drop_own_home(block);
    for (const std::string& variable : *session) {
        const size_t equals = variable.find('=');
        if (equals != std::string::npos)
            al_env_block_set(block, variable.substr(0, equals), variable.substr(equals + 1));
    }
    if (!al_env_block_extend(block, found->name, root, found->view)) {
        const std::string text =
            formatted("Failed to create QRV environment block for qrv %s (%s)", root.c_str(), found->name.c_str());
        logind_debug_log("%s\n", text.c_str());
        return refuse(request, suspended, ENOMEM, text.c_str());
    }
    const std::string directory = logind_working_directory(block, account, root);
    logind_debug_log("Using working directory '%s'\n", directory.c_str());
    al_env_block_set(block, "HOME", directory);

    const std::string program = root + "/bin/strovi";
    if (const uint64_t all = machine_processors; all != 0 && all != 1) {
        if (const platform::Status widened = platform::allow_processors_everywhere(all); !widened) {
            log_mesg("ExecuteCommand()", 0, "SetProcessAffinityMask: error %d, ", widened.error().number);
            return refuse(request, suspended, widened.error().number, "Cannot use the processors of the machine");
        }
    }
    std::optional<platform::Pipe> hold;
    if (suspended) {
        platform::Result<platform::Pipe> made = platform::make_pipe();
        if (!made) return refuse(request, suspended, made.error().number, "No pipe");
        hold = std::move(*made);
    }
    platform::Command command{.program = program, .arguments = words_of(parts->arguments), .variables = block};
    command.directory = directory;
    command.input = request.socket();
    command.output = request.socket();
    command.errors = kStandardError;
    command.account = account;
    command.groups = request.user_token->groups();
    command.own_session = true;
    if (hold) command.hold = hold->read_end.number();
    platform::Result<platform::ChildProcess> started = platform::ChildProcess::start(command);
    if (!started) {
        const int error = started.error().number;
        log_mesg("ExecuteCommand()", 0, "CreateProcess '%s' for OS user '%s' failed, error %d", program.c_str(),
                 account.name.c_str(), error);
        if (suspended) {
            logind_reply(request, "CreateProcess '%s' for user '%s' failed, error %d (%s)", program.c_str(),
                         account.name.c_str(), error, std::strerror(error));
        }
        request.user_token.reset();
        return error;
    }
    logind_debug_log("CreateProcess '%s' for OS user '%s' succeeded.\n", program.c_str(), account.name.c_str());
    if (hold) request.main_thread = std::move(hold->write_end);
    // The session lasts as long as the program; whoever waits for it closes the session.
    std::thread([child = std::move(*started), logon = std::move(request.user_token)]() mutable {
        child.wait();
        logon.reset();
    }).detach();
    return 0;
}

bool logind_resume(logind_request& request) {
    if (!request.main_thread) return false;
    const bool resumed =
        static_cast<bool>(platform::write_all(request.main_thread->number(), std::string_view("\1", 1)));
    request.main_thread.reset();
    return resumed;
}

}  // namespace tarv
