// The requests of the shell server's one client: each names a command and the files of its standard streams, and is
// answered at once with whether it started. For a blocking request the exit status follows when the command ends.
// Commands run from an argument vector, never through a shell; a process ended by signal N reports 128 + N.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "env/streams/stream.h"
#include "platform/process.h"

namespace tarv::calmon {

// What the shell server sends.
enum MessageKind : int32_t { kStarted = 0, kFailed = 1, kExitStatus = 2 };

inline constexpr size_t kMaxCommand = 2047;
inline constexpr size_t kMaxArguments = 8191;
inline constexpr size_t kMaxFileName = 1023;
inline constexpr size_t kMaxCommandLine = 18691;
inline constexpr size_t kProcessSlots = 100;
inline constexpr int kMaxFailures = 100;

/// One request as it came.
struct Request {
    std::string command;
    std::string arguments;
    int32_t client_id = 0;
    int32_t blocking = 0;
    std::string input;
    std::string output;
    std::string errors;
    bool too_long = false;  // a field was longer than it may be
};

/// Reads a request; check the stream's flags afterwards.
Request read_request(al_stream& input);

/// The program that a command names, and the words of its argument line, ready to be started.
struct Program {
    std::string path;
    std::vector<std::string> words;
};

class ShellServer {
public:
    using Verbose = std::function<void(const std::string& line)>;
    /// Told of each process started, so that its end is watched; and of each watched end that is over.
    using Watch = std::function<void(int descriptor, bool watch)>;

    /// The streams must outlive the server.
    ShellServer(al_stream& input, al_stream& output, Verbose verbose, Watch watch);

    /// Serves one request; false when the loop is to end.
    bool handle_request();
    /// Reports the end of the process whose end descriptor this is.
    void process_ended(int descriptor);

    bool verbose_on() const { return verbose_on_; }
    void set_verbose(bool on) { verbose_on_ = on; }

private:
    struct Slot {
        std::optional<platform::ChildProcess> process;
        int32_t client_id = 0;
        int32_t blocking = 0;
    };

    [[gnu::format(printf, 2, 3)]] void verbose(const char* format, ...);
    [[gnu::format(printf, 3, 4)]] void fail(int32_t code, const char* format, ...);
    void send_started();
    void send_exit_status(int32_t client_id, int32_t code);
    bool control(const Request& request);
    void start(const Request& request, Slot& slot);
    std::optional<Program> program_of(const Request& request);
    void dump_table();

    al_stream& input_;
    al_stream& output_;
    Verbose verbose_sink_;
    Watch watch_;
    bool verbose_on_ = false;
    int failures_ = 0;
    std::array<Slot, kProcessSlots> slots_;
};

/// The argument line as words: blanks and tabs separate them, and a word in single or double quotes keeps its blanks.
std::vector<std::string> argument_words(std::string_view line);

}  // namespace tarv::calmon
