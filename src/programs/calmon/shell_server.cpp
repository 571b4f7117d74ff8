#include "programs/calmon/shell_server.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "env/files/directories.h"
#include "env/files/file_names.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "platform/file.h"
#include "util/strings.h"
#include "util/words.h"

namespace tarv::calmon {
namespace {

constexpr size_t kMessageSize = 1024;
constexpr const char* kNullDevice = "/dev/null";
constexpr int32_t kUncollected = 255;

/// A text of at most `limit` characters; a longer one is read to its NUL, cut, and marked.
std::string bounded_text(al_stream& input, size_t limit, bool& too_long) {
    std::string text = sgetstring(input, limit + 1);
    if (text.size() > limit) {
        too_long = true;
        text.resize(limit);
    }
    return text;
}

std::string runtime_program(std::string_view name) {
    if (name == "vekta") return "ntvekta";
    if (name == "explode") return "zuv_explode";
    return std::string(name);
}

/// QRV_BIN when it holds the program, else the environment's own programs.
std::string program_file(const std::string& name) {
    const std::optional<std::string> bin = al_getenv_nonempty("QRV_BIN");
    if (bin && platform::file_exists(formatted("%s/%s", bin->c_str(), name.c_str()))) {
        return formatted("%s/%s", bin->c_str(), name.c_str());
    }
    return formatted("%s/bin/%s", get_qrv_dir().c_str(), name.c_str());
}

}  // namespace

Request read_request(al_stream& input) {
    Request request;
    request.command = bounded_text(input, kMaxCommand, request.too_long);
    request.arguments = bounded_text(input, kMaxArguments, request.too_long);
    request.client_id = sgetlong(input);
    request.blocking = sgetlong(input);
    request.input = bounded_text(input, kMaxFileName, request.too_long);
    request.output = bounded_text(input, kMaxFileName, request.too_long);
    request.errors = bounded_text(input, kMaxFileName, request.too_long);
    return request;
}

std::vector<std::string> argument_words(std::string_view line) {
    std::vector<std::string> words;
    for (std::string_view word : al_split_blanks(line)) {
        const bool quoted =
            word.size() >= 2 && (word.front() == '"' || word.front() == '\'') && word.back() == word.front();
        if (quoted) word = word.substr(1, word.size() - 2);
        words.emplace_back(word);
    }
    return words;
}

ShellServer::ShellServer(al_stream& input, al_stream& output, Verbose verbose, Watch watch)
    : input_(input), output_(output), verbose_sink_(std::move(verbose)), watch_(std::move(watch)) {}

void ShellServer::verbose(const char* format, ...) {
    if (!verbose_on_ || !verbose_sink_) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string line = vformatted(format, arguments);
    va_end(arguments);
    verbose_sink_(line);
}

void ShellServer::fail(int32_t code, const char* format, ...) {
    char text[kMessageSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    verbose("%s\n", text);
    log_mesg("calmon", 0, "%s", text);
    sputlong(output_, kFailed);
    sputlong(output_, code);
    sputstring(output_, text);
    sflush(output_);
}

void ShellServer::send_started() {
    sputlong(output_, kStarted);
    sflush(output_);
}

void ShellServer::send_exit_status(int32_t client_id, int32_t code) {
    sputlong(output_, kExitStatus);
    sputlong(output_, client_id);
    sputlong(output_, code);
    sflush(output_);
}

bool ShellServer::handle_request() {
    const Request request = read_request(input_);
    if (request.command.empty() || input_.at_end() || input_.failed()) {
        verbose("HandleRequest() failed, terminate\n");
        if (++failures_ > kMaxFailures) {
            fail(0, "Too many errors - bye");
            return false;
        }
        fail(0, "Bad command (empty)");
        return true;
    }
    if (request.command == "QUIT" || request.command == "DEBUG ON" || request.command == "DEBUG OFF") {
        return control(request);
    }

    Slot* slot = nullptr;
    for (Slot& candidate : slots_) {
        if (!candidate.process && !slot) slot = &candidate;
    }
    if (!slot) {
        fail(0, "Too many shell processes");
        return true;
    }
    verbose("got command: '%s', args '%s'\n", request.command.c_str(), request.arguments.c_str());
    verbose("blocking mode = %d, client id = %d\n", request.blocking, request.client_id);
    verbose("stdin = %s\nstdout = %s\nstderr = %s\n", request.input.c_str(), request.output.c_str(),
            request.errors.c_str());
    slot->client_id = request.client_id;
    slot->blocking = request.blocking;
    start(request, *slot);
    if (slot->process) dump_table();
    return true;
}

bool ShellServer::control(const Request& request) {
    const bool quit = request.command == "QUIT";
    if (quit) verbose("Exit on request\n");
    if (request.command == "DEBUG ON") {
        verbose_on_ = true;
        verbose("debug mode on\n");
    } else if (request.command == "DEBUG OFF") {
        verbose("debug mode off\n");
        verbose_on_ = false;
    }
    send_started();
    if (request.blocking) send_exit_status(request.client_id, 0);
    return !quit;
}

std::optional<Program> ShellServer::program_of(const Request& request) {
    Program program;
    if (request.command.starts_with(':')) {
        program.path = program_file(runtime_program(request.command.substr(1)));
        verbose("Expanded command: %s\n", program.path.c_str());
    } else {
        const std::optional<std::string> path = al_expand_path_vars(request.command);
        if (!path) {
            fail(0, "Error in environment expansion of '%s'", request.command.c_str());
            return std::nullopt;
        }
        program.path = *path;
        if (program.path.size() >= 2 && program.path.front() == '"' && program.path.back() == '"')
            program.path = program.path.substr(1, program.path.size() - 2);
        if (program.path.find('/') == std::string::npos) {
            program.path = platform::find_program(program.path).value_or(program.path);
        }
    }
    const std::optional<std::string> arguments = al_expand_path_vars(request.arguments, UnknownVariables::kEmpty);
    if (!arguments) {
        fail(0, "Error in environment expansion of '%s'", request.arguments.c_str());
        return std::nullopt;
    }
    const std::string quoted = "\"" + program.path + "\"";
    verbose(" Quoted command: %s :to: %s\n", program.path.c_str(), quoted.c_str());
    const std::string line = quoted + " " + *arguments;
    // A line that does not fit is refused whole: cut, it would run another command.
    if (line.size() > kMaxCommandLine || request.too_long) {
        fail(E2BIG, "CreateProcess of '%s' failed: error %u", program.path.c_str(), static_cast<unsigned>(E2BIG));
        return std::nullopt;
    }
    verbose("CreateProcess for command: \"%s\"\n", line.c_str());
    program.words = argument_words(*arguments);
    return program;
}

void ShellServer::start(const Request& request, Slot& slot) {
    std::vector<std::string> variables;
    if (al_getenv("PROCESS_SET_INFO")) variables.push_back("PROCESS_SET_INFO=");
    const std::optional<Program> program = program_of(request);
    if (!program) return;

    const auto open = [](const std::string& name, platform::OpenOptions options) {
        return platform::open_file(name.empty() ? kNullDevice : name, options);
    };
    platform::Result<platform::Descriptor> input = open(request.input, {});
    if (!input) return fail(input.error().number, "Open of stdin failed. Error: %d", input.error().number);
    const platform::OpenOptions writing{.access = platform::Access::kWrite, .create = true, .truncate = true};
    platform::Result<platform::Descriptor> output = open(request.output, writing);
    if (!output) return fail(output.error().number, "Open of stdout failed. Error: %d", output.error().number);
    const bool shared_errors = request.errors == request.output;
    platform::Result<platform::Descriptor> errors =
        shared_errors ? platform::Result<platform::Descriptor>(platform::Descriptor()) : open(request.errors, writing);
    if (!errors) return fail(errors.error().number, "Open of stderr failed. Error: %d", errors.error().number);

    platform::Command command;
    command.program = program->path;
    command.arguments = program->words;
    command.variables = std::move(variables);
    command.input = input->number();
    command.output = output->number();
    command.errors = shared_errors ? output->number() : errors->number();
    command.own_session = true;
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(command);
    if (!child) {
        const int error = child.error().number;
        return fail(error, "CreateProcess of '%s' failed: error %u", program->path.c_str(),
                    static_cast<unsigned>(error));
    }
    slot.process = std::move(*child);
    if (watch_) watch_(slot.process->exit_descriptor(), true);
    send_started();
    verbose("Successfully started\n");
    verbose("new proc handle %d, client id %d, blocking %d\n", slot.process->id(), slot.client_id, slot.blocking);
}

void ShellServer::process_ended(int descriptor) {
    Slot* slot = nullptr;
    for (Slot& candidate : slots_) {
        if (candidate.process && candidate.process->exit_descriptor() == descriptor) slot = &candidate;
    }
    if (watch_) watch_(descriptor, false);
    if (!slot) {
        verbose("pid %d NOT found in list!!!!\n", descriptor);
        return;
    }
    const int32_t pid = slot->process->id();
    int32_t code = slot->process->wait().code;
    if (code < 0) {
        // The end cannot be collected: reported as a failure of the command.
        verbose("GetExitCodeProcess( handle = 0X%x ) failed: error %d\n", static_cast<unsigned>(descriptor), errno);
        code = kUncollected;
    }
    verbose("pid %d returned with code %d\n", pid, code);
    verbose("-> found in list (pid %d = %d, clientId %d, blocking %d )\n", pid, pid, slot->client_id, slot->blocking);
    if (slot->blocking) {
        send_exit_status(slot->client_id, code);
        verbose("Send exitstatus for clientId %d (%d)\n", slot->client_id, code);
    }
    *slot = {};
    dump_table();
    verbose("Closing handle for this process\n");
}

void ShellServer::dump_table() {
    if (!verbose_on_) return;
    verbose("* process table:\n");
    for (size_t index = 0; index < slots_.size(); ++index) {
        const Slot& slot = slots_[index];
        if (slot.process) {
            verbose("   %2zu: %6d %6d %d\n", index, slot.client_id, slot.process->id(), slot.blocking);
        }
    }
}

}  // namespace tarv::calmon
