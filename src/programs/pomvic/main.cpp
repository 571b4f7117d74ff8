// pomvic turns a standard program script into the 4GL source of the standard program, for the compiler.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compiler/error_document.h"
#include "env/files/file_operations.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/generator_options.h"
#include "env/settings/variables.h"
#include "env/streams/standard_streams.h"
#include "env/streams/stream.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "ipc/remote_file_servers.h"
#include "programs/pomvic/output.h"
#include "programs/pomvic/script.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv::pomvic {
namespace {

constexpr int kMaxErrors = 60;

struct CommandLine {
    std::string script, output, standard_source, xml_file, package_combination;
    bool has_output = false;
    OutputSettings settings;
    bool warnings = true;
};

void print_usage(const std::string& program, std::FILE* to) {
    std::fprintf(to,
                 "\nUsage: %s [-c] [-l] [-m] [-w] [-z] -s script [ -o output ] [ -p std_src ] [ -pacc pack_comb ] [ "
                 "-qo stdout ] [ -qe stderr ] [ -qx xmlerr ]\n",
                 program.c_str());
    std::fputs("       -z : Ignore the TARV_SCM_GRP\n", to);
}

/// The run's state, from the command line to its end.
class Run {
public:
    int main(const std::vector<std::string>& arguments);

private:
    [[noreturn]] void finish(int status);
    [[noreturn]] void exit_error();
    [[noreturn]] void usage();
    std::optional<int> read_options(const std::vector<std::string>& arguments);
    void message(MessageLevel level, int32_t line, const std::string& text);
    std::string read_script();
    void open_output();

    std::string program_;
    CommandLine line_;
    std::optional<compiler::ErrorDocument> document_;
    bool xml_open_ = false;
    compiler::MessageTotals totals_;
    std::string script_path_, output_path_;
    StreamPtr output_;
};

void Run::finish(int status) {
    if (document_) {
        totals_.suppressed_warnings = 0;
        document_->xmlErrorSummary(totals_);
        if (xml_open_) document_->xmlErrorClose();
    }
    std::fflush(stdout);
    std::exit(status);
}

void Run::exit_error() {
    if (output_) {
        output_.reset();
        stream_remove(output_path_);
    }
    finish(EXIT_FAILURE);
}

void Run::usage() {
    print_usage(program_, stderr);
    finish(EXIT_FAILURE);
}

std::optional<int> Run::read_options(const std::vector<std::string>& arguments) {
    GeneratorOptionHandlers handlers;
    handlers.plain = [&](const std::string& argument) {
        std::fprintf(stderr, "%s: illegal argument '%s'\n", program_.c_str(), argument.c_str());
        return false;
    };
    handlers.package_combination = [&](const std::string& value) { line_.package_combination = value; };
    handlers.letter = [&](char letter, GeneratorOptionWord& word) -> std::optional<int> {
        switch (letter) {
            case 'c': line_.settings.line_directives = false; break;
            case 'l': line_.settings.plain_directives = true; break;
            case 'm': line_.settings.has_maintable = true; break;
            case 'w': line_.warnings = false; break;
            case 'z':
                if (al_getenv("TARV_SCM_GRP")) al_setenv("TARV_SCM_GRP", ".");
                break;
            case 's':
                if (auto text = word.value()) line_.script = *text;
                break;
            case 'p':
                if (auto text = word.value()) line_.standard_source = *text;
                break;
            case 'o':
                if (auto text = word.value()) {
                    if (line_.has_output) {
                        std::fputs("o option already defined\n", stderr);
                        finish(EXIT_SUCCESS);
                    }
                    line_.has_output = true;
                    line_.output = *text;
                }
                break;
            case 'q': {
                const std::string& argument = word.text();
                const size_t at = word.position();
                const char which = at + 1 < argument.size() ? argument[at + 1] : 0;
                if (which != 'o' && which != 'e' && which != 'x') {
                    std::fprintf(stderr, "%s: illegal option '-q%s'\n", program_.c_str(),
                                 argument.substr(at + 1).c_str());
                    usage();
                }
                word.skip(1);
                const std::optional<std::string> path = word.value();
                if (!path) break;
                if (which == 'x') {
                    line_.xml_file = *path;
                } else if (redirect_std_stream(which, *path) != 0) {
                    std::fprintf(stderr, "Cannot redirect output: '%s' open failed errno %d\n", path->c_str(), errno);
                    return EXIT_FAILURE;
                }
                break;
            }
            case 'V':
            case 'v': print_version(); finish(EXIT_SUCCESS);
            default:
                std::fprintf(stderr, "%s: illegal option %s\n", program_.c_str(), word.named(letter).c_str());
                usage();
        }
        return std::nullopt;
    };
    return walk_generator_options(arguments, handlers);
}

/// The text after the first "!", and of that what follows the last slash or backslash.
std::string base_name(std::string_view name) {
    if (const size_t bang = name.find('!'); bang != name.npos) name.remove_prefix(bang + 1);
    if (const size_t slash = name.find_last_of("/\\"); slash != name.npos) name.remove_prefix(slash + 1);
    return std::string(name);
}

void Run::message(MessageLevel level, int32_t line, const std::string& text) {
    const bool error = level == MessageLevel::kError;
    if (!error && !line_.warnings) return;
    const std::string name = base_name(line_.script);
    std::fprintf(stderr, "%s(%4d): %s: %s\n", name.c_str(), line, error ? "ERROR" : "Warning", text.c_str());
    if (document_) document_->xmlErrorAdd({error ? 0 : 1, name, static_cast<uint32_t>(line), text});
    if (!error) {
        ++totals_.warnings;
        return;
    }
    if (++totals_.errors > kMaxErrors) {
        totals_.too_many_errors = true;
        std::fputs("Too many errors ", stderr);
        exit_error();
    }
}

std::string Run::read_script() {
    const StreamPtr stream = sopen("{nofdlog}F_SRC:" + line_.script, "r");
    script_path_ = sopen_last_name();
    if (!stream) {
        std::fprintf(stderr, "%s: %s\n", line_.script.c_str(), std::strerror(errno));
        std::fprintf(stderr, "Can't open script '%s'\n", line_.script.c_str());
        exit_error();
    }
    std::optional<std::string> text = sread_all(*stream);
    if (!text) {
        std::fprintf(stderr, "Can't read script '%s'\n", line_.script.c_str());
        exit_error();
    }
    return std::move(*text);
}

void Run::open_output() {
    std::string& directive = line_.settings.directive_name;
    if (line_.has_output) {
        output_path_ = directive = line_.output;
    } else {
        output_path_ = script_path_;
        directive = line_.script;
        if (!output_path_.empty()) output_path_.back() = 'g';
        if (!directive.empty()) directive.back() = 'g';
    }
    const std::optional<platform::FileStatus> script_status = stream_stat(script_path_);
    const std::optional<platform::FileStatus> output_status = stream_stat(output_path_);
    const bool same =
        script_status && output_status ? script_status->is_same_file(*output_status) : script_path_ == output_path_;
    if (same) {
        std::fprintf(stderr, "Output file '%s' would overwrite script '%s'\n", output_path_.c_str(),
                     script_path_.c_str());
        exit_error();
    }
    output_ = sopen(output_path_, "w+");
    if (!output_) {
        std::fprintf(stderr, "%s: %s\n", output_path_.c_str(), std::strerror(errno));
        std::fprintf(stderr, "Can't open file '%s'\n", output_path_.c_str());
        finish(EXIT_FAILURE);
    }
}

int Run::main(const std::vector<std::string>& arguments) {
    program_ = al_get_program_name();
    if (const std::optional<int> status = read_options(arguments)) return *status;
    if (line_.script.empty()) usage();
    if (!line_.package_combination.empty()) user_record().pacc = line_.package_combination;
    if (!line_.xml_file.empty()) {
        document_.emplace(line_.script);
        if (!document_->xmlErrorOpen(line_.xml_file)) return EXIT_FAILURE;
        xml_open_ = true;
    }
    std::signal(SIGINT, SIG_IGN);

    const std::string text = read_script();
    const Script script = pomvic_parse(text, [&](MessageLevel level, int32_t line, const std::string& message_text) {
        message(level, line, message_text);
    });
    if (totals_.errors != 0) exit_error();

    line_.settings.script_name = line_.script;
    open_output();
    const std::string source = pomvic_generate(script, line_.settings);
    if (sputs(source, *output_) < 0 || sflush(*output_) != 0) {
        std::fprintf(stderr, "sputs: %s\n", std::strerror(errno));
        exit_error();
    }
    output_.reset();
    finish(EXIT_SUCCESS);
}

}  // namespace
}  // namespace tarv::pomvic

int main(int argc, char** argv) {
    using namespace tarv;
    log_set_progname(argv[0], kLogFile | kLogStderr);
    answer_help({argv, static_cast<size_t>(argc)},
                [](std::FILE* to) { pomvic::print_usage(al_get_program_name(), to); });
    al_display_alloc_symbols();
    al_init_user(kUserAnyAccount | kUserReadDataLanguages);
    // A script or an output named with a host is read or written there.
    plug_in_remote_files();
    return pomvic::Run().main(std::vector<std::string>(argv, argv + argc));
}
