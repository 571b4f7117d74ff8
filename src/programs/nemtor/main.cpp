// nemtor: performs actions on SQL queries from a script or from the command line.

#include <cerrno>
#include <cstdlib>

#include "db/client/client.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "env/system/version.h"
#include "env/texts/error_texts.h"
#include "env/users/user_record.h"
#include "programs/nemtor/console.h"
#include "programs/nemtor/script_reader.h"
#include "sql/base/library_check.h"
#include "table_tools/tool_startup.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv {
namespace {

// The base of the -p value: "-p 17" gives parse mode 15.
constexpr int kOctal = 8;
// Differs from EXIT_FAILURE, so a caller can tell a script that did not open from a failed action.
// A shell sees it as 255.
constexpr int kNoScriptStatus = -1;

// When both a query and a script are given, the query is performed and the script is not opened.
struct Options {
    ConsoleSettings console;
    std::optional<std::string> query;
    std::optional<std::string> script;
    std::string script_name;  // for the owner of delayed locks
    std::string actions = "pef*bc";
};

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
// returned. "bin/tools/nemtor" gives "nemtor".
std::string_view base_name(std::string_view path) {
    return path.substr(path.find_last_of("!/\\") + 1);
}

// The text is a printf format: a literal percent sign in it must be doubled, and its conversions
// must stay in step with the arguments after it, which are the name twice and then the highest
// session number.
void qpc_usage(std::FILE* stream, std::string_view program) {
    const std::string name(base_name(program));
    std::fprintf(stream, R"(Usage : %s script_with_query
   or : %s [options]
   options: -c compnr
            -q query
            -a actions
                  S<nr>: use session <nr> [0..%d] for following actions
                  p[<nr>]: parse query [cache as <nr>]
                  q<nr>: Select query <nr> from cache, following actions will
                         be performed on this query
                  e: execute query
                  f<nr>: fetch <nr> rows from query, '*' is all rows
                  b: break query
                  c: close query
                  n<nr>: set default company number to <nr>
                  t: commit
                  a: abort
                  d<nr>: set rds_full to <nr>
                  s: save retry point
                  r: retry query
                  m: get sql error message
                  o<nr>: set query timeout to <nr>
                  Default actions 'pef*bc'
            -p parse mode
            -D <blob dir>
                  store BLOB columns in sequentially numbered files (e.g. 00000001.data)
                  and display the sequence numbers in the result set
            -f script_with_queries
               Format: [ '@'<actions> ] <query> [ ';' [ '@'<actions> ] <query> ... ]
            -r load references
            -o output file for query result
            -b size of rds full
            -t set global query timeout
)",
                 name.c_str(), name.c_str(), Console::kLastSession);
}

void report_open_failure(const std::string& path, int error) {
    std::fprintf(stderr, "Open of %s failed (errno %d).\n", path.c_str(), error);
}

/// The file stays open to the end of the program.
void open_into(std::FILE*& file, const std::string& path, const char* mode) {
    // Opened into a local first, so a failure leaves the earlier stream in place. The program then
    // goes on with that one, for instance standard input after a failed -i.
    if (std::FILE* opened = std::fopen(path.c_str(), mode)) {
        file = opened;
    } else {
        report_open_failure(path, errno);
    }
}

/// False for a letter that is no option.
bool apply_option(int letter, const std::string& value, Options& options) {
    ConsoleSettings& console = options.console;
    switch (letter) {
        case 'c': console.compnr = static_cast<Compnr>(std::atoi(value.c_str())); break;
        case 'q': options.query = value; break;
        case 'a': options.actions = value; break;
        case 'p': console.parse_mode = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, kOctal)); break;
        case 'D': console.blob_directory = value; break;
        // The name is kept apart from the path because a query from the command line replaces it
        // later, in read_options.
        case 'f': options.script = options.script_name = value; break;
        case 'r': break;  // references are always loaded
        case 'i': open_into(console.input, value, "re"); break;
        case 'o': open_into(console.output, value, "we"); break;
        case 'b': console.buffer_size = std::atoi(value.c_str()); break;
        case 't': console.timeout = std::atoi(value.c_str()); break;
        case 'E':
            if (const int error = log_redirect_stderr(value)) report_open_failure(value, error);
            break;
        default: return false;
    }
    return true;
}

/// The exit status when there is nothing to run.
std::optional<int> read_options(std::span<char* const> arguments, Options& options) {
    // A first argument without a dash is the script, and the arguments after it are not looked at.
    // Default actions and settings then apply.
    if (arguments.size() > 1 && arguments[1][0] != '-') {
        options.script = arguments[1];
        return std::nullopt;
    }
    // A colon marks a letter that takes a value. A new option needs its letter here as well as a
    // case in apply_option; with only one of the two it ends in the usage text.
    ShortOptions line{arguments, "uUvVc:q:a:p:f:ri:o:b:t:E:D:"};
    line.usage = [&](std::FILE* stream) { qpc_usage(stream, arguments.front()); };
    for (int letter; (letter = al_getopt(line)) != kEndOfOptions;) {
        if (letter == 'v' || letter == 'V') {
            print_version();
            quimb_smoke_test_if_asked();
            return EXIT_SUCCESS;
        }
        if (letter == 'u' || letter == 'U') {
            qpc_usage(stdout, arguments.front());
            return EXIT_SUCCESS;
        }
        // A wrong option is a failure, so that a script sees it.
        if (!apply_option(letter, std::string(line.value), options)) {
            qpc_usage(stdout, arguments.front());
            return EXIT_FAILURE;
        }
    }
    // Done after the loop, so the query gives the name even when -f comes after -q.
    if (options.query) options.script_name = "option";
    if (options.query || options.script) return std::nullopt;
    std::printf("Wrong usage of %s:\n", arguments.front());
    qpc_usage(stdout, arguments.front());
    return EXIT_FAILURE;
}

/// Names the query that takes a delayed lock.
class ScriptPosition final : public ClientHost {
public:
    // Registers itself with the client for as long as it lives. The client holds a plain pointer,
    // so the destructor has to take it back.
    explicit ScriptPosition(std::string_view script) : script_(base_name(script)) { c_set_host(this); }
    ~ScriptPosition() override { c_set_host(nullptr); }

    void move_to(int line) { line_ = line; }
    std::string position_text() const override { return formatted("nemtor / %s / <%d>", script_.c_str(), line_); }

private:
    std::string script_;
    int line_ = 1;
};

/// A message of the text support goes to standard error; a fatal one ends the program.
void qpc_tss_callback(TssErrorKind kind, std::string_view message) {
    // The length is passed along because a string_view need not end in a NUL.
    std::fprintf(stderr, "%.*s", static_cast<int>(message.size()), message.data());
    if (kind == TssErrorKind::kFatal) std::exit(EXIT_FAILURE);
}

int run_queries(const Options& options) {
    // Declared before the console and therefore destroyed after it, so the position is still
    // registered while the console closes its statements and sessions.
    ScriptPosition position(options.script_name);
    Console console(options.console);
    // A failed action is reported on standard error, and makes the exit status a failure.
    if (options.query)
        return console.qpc_perform_actions(*options.query, options.actions) ? EXIT_SUCCESS : EXIT_FAILURE;
    const StreamPtr file = sopen(*options.script, "r");
    if (!file) {
        std::printf("Can't open '%s' (error %d)\n", options.script->c_str(), errno);
        return kNoScriptStatus;
    }
    ScriptReader reader(*file);
    bool all_went_well = true;
    // A query whose action fails does not end the script; the next one is still read and
    // performed.
    while (const std::optional<ScriptQuery> query = reader.qpc_read_query()) {
        position.move_to(query->line);
        const std::string_view actions = query->actions.empty() ? options.actions : query->actions;
        // The call stands left of &&, so it is made even after an earlier failure. With the
        // operands swapped, the first failure would skip all later queries.
        all_went_well = console.qpc_perform_actions(query->text, actions) && all_went_well;
        std::puts("Ok");
        std::fflush(stdout);
    }
    // A refusal makes the exit status a failure, but the queries before it have already been
    // performed.
    if (reader.refusal().empty()) return all_went_well ? EXIT_SUCCESS : EXIT_FAILURE;
    std::fputs(reader.refusal().c_str(), stdout);
    return EXIT_FAILURE;
}

// Options come first, so the version and the usage can be printed without a database.
// Initialization, logon and sql_init then have to succeed in this order before a console is made.
int run(std::span<char* const> arguments) {
    Options options;
    if (const std::optional<int> status = read_options(arguments, options)) return *status;
    const int refusal =
        qdm_tool_init(arguments.front(), kLogFile, SharedMemoryUse::kIfThere, kDdModeReferencing, qpc_tss_callback);
    if (refusal != 0) {
        std::puts("Failed to initialize QDM api");
        return EXIT_FAILURE;
    }
    if (qdm_logon("sql") != 0) {
        std::printf("qdm_logon failed (errno %d)\n", qdm_errno);
        return EXIT_FAILURE;
    }
    sql_init();
    // Filled in only when -c gave no company, and before run_queries, because the console takes
    // its settings when it is constructed.
    if (options.console.compnr == kNoCompnr) options.console.compnr = user_record().compnr;
    // The console lives inside this call, so it is gone before the logoff that follows.
    const int status = run_queries(options);
    qdm_logoff();
    // Buffered output may reach the disk only at this point, so a full disk can show up here. It
    // turns a successful run into a failure.
    if (options.console.output && std::fclose(options.console.output) != 0) {
        std::fprintf(stderr, "Write of the query result failed (errno %d).\n", errno);
        return EXIT_FAILURE;
    }
    return status;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::run({argv, static_cast<size_t>(argc)});
}
