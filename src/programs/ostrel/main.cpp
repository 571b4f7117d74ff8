// ostrel calls a function of a remote function call server and writes what it returned.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/settings/resources.h"
#include "env/streams/standard_streams.h"
#include "env/streams/stream.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "ipc/remote_call.h"
#include "ipc/sock_client.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "util/short_options.h"
#include "util/strings.h"

using namespace tarv;

namespace {

constexpr const char* kKeyword = "ostrel";
constexpr int kDefaultPort = 7688;
constexpr int kDefaultRetries = 5;
constexpr int kDefaultTimeout = 20;
constexpr uint32_t kConnectFlags = kSockRetryRefused | kSockLinger;
constexpr auto kRetryPause = std::chrono::milliseconds(3000);
constexpr int kLockAttempts = 5;
constexpr auto kLockPause = std::chrono::seconds(1);

// Exit statuses besides those of the exchange.
constexpr int kOptionError = 1;
constexpr int kNoConnection = 3;
constexpr int kOutputFailed = 32;
constexpr int kFileToSendFailed = 34;
constexpr int kOutputLockFailed = 38;

struct Settings {
    std::string server = "localhost";
    int32_t port = kDefaultPort;
    std::string output;
    bool append = false;
    std::string error_file;
    std::string file_to_send;
    std::string file_to_receive;
    int32_t retries = kDefaultRetries;
    int32_t timeout = kDefaultTimeout;
    bool debug = false;
    std::string debug_log;
    std::string protocol = "Murvane1.0";
    std::string mail;
};

void print_usage(std::FILE* to = stderr) {
    std::fprintf(to,
                 "Usage: %s [-vV] [-h?] -s <server> [-p <portnumber>]\n\t\t[-o <file out>] [-a] [-f <file to send>] "
                 "[-r <file to receive>]\n\t\t[-R <retry>] [-T <TimeOut>] [-d] [-logfile <logfile>]\n\t\t"
                 "<class>::<function> [arguments ...]\n",
                 al_get_program_name().c_str());
    std::fprintf(to,
                 "\t-v or -V\tDisplay version information\n\t-h or -?\tDisplay this message\n\t-s <server>\tConnect "
                 "to server <server>\n\t-p <portnumber>\tConnect to port <portnumber> (default: %u)\n\t-o <file "
                 "out>\tRedirect stdout to file <file out>\n\t-a\t\tUse append mode for file <file out>\n\t-e <error "
                 "file>\tNot implemented. Do not use.\n\t-f <file to send>\n\t\t\tTransfer file <file to send> to "
                 "server\n\t-r <file to receive>\n\t\t\tStore file received from server in file <file to "
                 "receive>\n\t-R <retry>\tConnect retry (default: 5)\n\t-T <TimeOut>\tConnect timeout (default: "
                 "10)\n\t-d\t\tEnable debugging\n\t-logfile <file>\tOutput file for debugging\n\t<class>::<function> "
                 "[arguments ...]\n\t\t\tCall function <function> in dll <class>.dll with the supplied arguments\n",
                 static_cast<unsigned>(kDefaultPort));
}

[[noreturn]] void fail(int status, const std::string& message) {
    log_mesg(kKeyword, 0, "%s", message.c_str());
    std::exit(status);
}

std::string error_text(int error) {
    return std::strerror(error);
}

/// The debug lines, which go to standard error reopened on the debug log.
class DebugLog {
public:
    explicit DebugLog(const Settings& settings) : on_(settings.debug), path_(settings.debug_log) {}

    void line(const std::string& text) {
        if (!on_) return;
        if (!opened_) {
            opened_ = true;
            if (redirect_std_stream('e', path_) != 0) std::abort();
        }
        if (std::fprintf(stderr, "mvdebug:%05d:%s\n", platform::process_id(), text.c_str()) < 0) std::abort();
        std::fflush(stderr);
    }

private:
    bool on_;
    std::string path_;
    bool opened_ = false;
};

/// The output, with a whole-file lock around each block when it is a file.
class Output {
public:
    Output(const Settings& settings, DebugLog& debug) : debug_(debug), locked_(!settings.output.empty()) {
        if (locked_) {
            stream_ = sopen_path(settings.output, settings.append ? "a" : "w");
            if (!stream_) {
                fail(kOutputFailed, formatted("%d Error in opening '%s' %d (%s)\n", platform::process_id(),
                                              settings.output.c_str(), errno, error_text(errno).c_str()));
            }
        } else if (!(stream_ = sdopen(platform::kStandardOutput, "w"))) {
            fail(kOutputFailed, formatted("%d Error in opening stdout to stream\n", platform::process_id()));
        }
    }

    void block(const std::vector<std::string>& lines) {
        if (locked_) lock();
        for (const std::string& line : lines) {
            sputs(line, *stream_);
            debug_.line(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line);
        }
        sflush(*stream_);
        if (locked_ && stream_unlock(*stream_, StreamLock::kExclusiveFile) != 0) {
            fail(kOutputLockFailed, "lock_handling: cannot release lock on stream\n");
        }
    }

    int close() { return sclose(stream_); }

private:
    void lock() {
        for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
            if (stream_lock(*stream_, StreamLock::kExclusiveFile) == 0) return;
            if (errno != EACCES && errno != EAGAIN) break;
            if (attempt < kLockAttempts) platform::pause(kLockPause);
        }
        fail(kOutputLockFailed, "lock_handling: cannot obtain lock on stream\n");
    }

    DebugLog& debug_;
    bool locked_;
    StreamPtr stream_;
};

std::string read_file_to_send(const std::string& path) {
    if (path.empty()) return {};
    StreamPtr file = sopen_path(path, "r");
    if (!file) {
        fail(kFileToSendFailed,
             formatted("%d Error in open  %d (%s)\n", platform::process_id(), errno, error_text(errno).c_str()));
    }
    const std::optional<FileStatus> status = sfstat(*file);
    if (!status) {
        const int error = errno;
        fail(error, formatted("%d Error in fstat %d (%s)\n", platform::process_id(), error, error_text(error).c_str()));
    }
    std::string bytes;
    if (status->size > 0 && !sread_append(*file, bytes, static_cast<size_t>(status->size))) {
        fail(kFileToSendFailed,
             formatted("%d Error in open  %d (%s)\n", platform::process_id(), errno, error_text(errno).c_str()));
    }
    sclose(file);
    return bytes;
}

platform::Descriptor connect(const Settings& settings, DebugLog& debug) {
    int error = 0;
    for (int attempt = 0; attempt < std::max(settings.retries, 1); ++attempt) {
        std::string host = settings.server;
        platform::Descriptor socket = ConnectSocket(host, nullptr, settings.port, kConnectFlags, settings.timeout);
        if (socket) return socket;
        error = errno == EINVAL ? ECONNREFUSED : errno;
        debug.line(formatted("connect retry %d: errno %d (%s)", attempt, error, error_text(error).c_str()));
        platform::pause(kRetryPause);
    }
    fail(kNoConnection,
         formatted("%d Error in SockTcpConnect %d %d (%s) (after %d retries)\n(Is the Server running?!)\n",
                   platform::process_id(), -1, error, error_text(error).c_str(), settings.retries));
}

/// The function named by `<class>::<function>`.
RemoteCall parse_call(const Settings& settings, std::span<char* const> words, DebugLog& debug) {
    if (words.empty()) {
        debug.line("NO CLASS::FUNCTION");
        fail(kFunctionRefused, "No class::function not present\n");
    }
    const std::string_view name = words[0];
    const size_t separator = name.find("::");
    if (separator == std::string_view::npos) {
        fail(kFunctionRefused, formatted("Syntax error class::function not present in: '%s'\n", words[0]));
    }
    RemoteCall call{.protocol = settings.protocol,
                    .class_name = std::string(name.substr(0, separator)),
                    .function_name = std::string(name.substr(separator + 2))};
    debug.line(formatted("Class::Function '%s'", words[0]));
    call.parameters.assign(words.begin() + 1, words.end());
    debug.line(formatted("\tnumber of parameters: %zu", call.parameters.size()));
    for (size_t index = 0; index < call.parameters.size(); ++index) {
        debug.line(formatted("\tparam %zu: %s", index, call.parameters[index].c_str()));
    }
    return call;
}

/// Writes the returned file as it comes, once there is one.
class ReturnedFile {
public:
    explicit ReturnedFile(std::string path) : path_(std::move(path)) {}

    BlockSink sink() {
        if (path_.empty()) return nullptr;
        return [this](std::string_view piece) {
            if (!stream_ && !(stream_ = sopen_path(path_, "w"))) return false;
            return swrite(piece.data(), piece.size(), *stream_) == static_cast<int64_t>(piece.size());
        };
    }

    bool close() { return !stream_ || sclose(stream_) == 0; }

private:
    std::string path_;
    StreamPtr stream_;
};

std::vector<std::string> result_block(const RemoteCall& call, const RemoteCallResult& result,
                                      const Settings& settings) {
    const char* const names[] = {call.class_name.c_str(), call.function_name.c_str()};
    std::vector<std::string> lines{"\n", formatted("Begin: %s::%s\n", names[0], names[1])};
    if (result.returned_file_size == 0) {
        lines.push_back("\tfile returned: <no file>\n");
    } else if (settings.file_to_receive.empty()) {
        lines.push_back("\tfile returned: <ignored>\n");
    } else {
        lines.push_back(formatted("\tfile returned: %s\n", settings.file_to_receive.c_str()));
    }
    lines.push_back(formatted("\treturns: %lld\n", static_cast<long long>(result.value)));
    lines.push_back(formatted("\tnumber of parameters: %zu\n", result.variables.size()));
    for (size_t index = 0; index < result.variables.size(); ++index) {
        lines.push_back(formatted("\tvariable %zu: ", index + 1) + result.variables[index] + "\n");
    }
    lines.push_back(formatted("End: %s::%s\n", names[0], names[1]));
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    answer_help({argv, static_cast<size_t>(argc)}, print_usage);
    al_display_alloc_symbols();
    ldres_load_defaults();
    al_init_user(kUserAnyAccount | kUserReadDataLanguages);

    Settings settings;
    const Action version{[] { print_version(); }, true};
    const Action help{[] { print_usage(); }, true};
    const Option options[] = {
        {"v", version},
        {"V", version},
        {"h", help},
        {"?", help},
        {"s", &settings.server},
        {"p", &settings.port},
        {"o", &settings.output},
        {"a", Action{[&] { settings.append = true; }}},
        {"e", &settings.error_file},
        {"f", &settings.file_to_send},
        {"r", &settings.file_to_receive},
        {"R", &settings.retries},
        {"T", &settings.timeout},
        {"d", Action{[&] { settings.debug = true; }}},
        {"logfile", &settings.debug_log},
        {"P", &settings.protocol},
        {"mail", &settings.mail},
    };
    const std::span<char* const> arguments{argv, static_cast<size_t>(argc)};
    const int first = al_parse_args(arguments, options);
    if (first < 0) {
        print_usage();
        return kOptionError;
    }
    if (settings.debug_log.empty()) {
        settings.debug_log = formatted("%s/ostrel.%d", al_get_qrv_tmp().value_or(".").c_str(), platform::process_id());
    }
    DebugLog debug(settings);
    debug.line("Start of session");
    debug.line(formatted("AppendMode: %s %s", settings.append ? "Appending to " : "Creating new ",
                         settings.output.empty() ? "stdout" : settings.output.c_str()));

    Output output(settings, debug);
    const std::string file = read_file_to_send(settings.file_to_send);
    std::string header = "\n\n";
    for (char* word : arguments) header.append(word).append(" ");
    output.block({header + "\n"});

    debug.line(formatted("Function call: %s", first < argc ? argv[first] : ""));
    RemoteCall call = parse_call(settings, arguments.subspan(first), debug);
    call.file = file;

    platform::Descriptor socket = connect(settings, debug);
    const int number = socket.number();
    OstrelConnection connection(
        [number](std::span<char> buffer) {
            bool timed_out = false;
            return SockRecv(number, buffer, kNoTimeout, timed_out, false);
        },
        [number](std::string_view bytes) {
            bool timed_out = false;
            return SockSend(number, bytes, kNoTimeout, timed_out) >= 0;
        });
    const RemoteCallLog log{
        .debug = [&](const std::string& line) { debug.line(line); },
        .error = [](const char* keyword, const std::string& message) { log_mesg(keyword, 0, "%s", message.c_str()); },
    };
    ReturnedFile returned(settings.file_to_receive);
    RemoteCallResult result;
    const int status = ostrel_exchange(connection, call, returned.sink(), result, log);
    if (!returned.close() && status == kCallCompleted) {
        fail(kReturnedFileLost, formatted("%d Error in ReadBlockToFile() %d (%s)\n", platform::process_id(), errno,
                                          error_text(errno).c_str()));
    }
    if (status != kCallCompleted) return status;
    output.block(result_block(call, result, settings));
    ostrel_final_reply(connection, log);
    sock_close(socket);
    return output.close() == 0 ? EXIT_SUCCESS : kOutputFailed;
}
