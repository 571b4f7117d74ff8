// ravlen: generates the 4GL program of a report from its definitions in the dictionary tables and its script.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/tool_startup.h"
#include "db/dictionary/dictionary.h"
#include "env/files/file_operations.h"
#include "env/files/local_files.h"
#include "env/log/log.h"
#include "env/settings/generator_options.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"
#include "env/system/version.h"
#include "env/users/user_record.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "programs/ravlen/generator.h"
#include "sql/base/library_check.h"
#include "table_tools/tool_startup.h"
#include "text/locale.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv::ravlen {
namespace {

// The positions in the usage text add up to this: 1 + 2 + 4 + 2 + 4 + 3 + 9.
constexpr size_t kCodeLength = 25;
// Package, version, release and customer: 2 + 4 + 2 + 4 positions, the slice that main() cuts from
// the report code when -c is not given.
constexpr size_t kVrcLength = 12;
constexpr size_t kMaxPackageCombination = 8;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

void print_usage(const std::string& program, std::FILE* to) {
    std::fprintf(to,
                 "\nUsage: %s 'lppvvvvrrccccmmmrrrrrrrrr' [-c 'ppvvvvrrcccc'] [ -pacc pack_comb ] -o output [ -qo "
                 "stdout ] [ -qe stderr ] [ -qx xmlfile ] [-z]\n",
                 program.c_str());
    std::fputs(
        "       -z : Ignore the TARV_SCM_GRP\n"
        "\tl = 1 pos. language\tstartpos  1\n"
        "       pp = 2 pos. package\tstartpos  2\n"
        "     vvvv = 4 pos. version\tstartpos  4\n"
        "       rr = 2 pos. release\tstartpos  8\n"
        "     cccc = 4 pos. customer\tstartpos 10\n"
        "      mmm = 3 pos. module\tstartpos 14\n"
        "rrrrrrrrr = 9 pos. report\tstartpos 17\n",
        to);
}

// Returns the failure status, so that a caller can write the complaint and leave with `return
// rep_usage(program)`.
int rep_usage(const std::string& program) {
    print_version();
    print_usage(program, stderr);
    return EXIT_FAILURE;
}

// Filled by read_options() and then moved into Run. The has_ flags record that an option was
// given, which its text cannot show when that text is empty.
struct CommandLine {
    Settings settings;
    std::string xml_file;
    std::string package_combination;
    bool has_vrc = false, has_output = false, has_xml = false;
};

/// Returns the exit status when the run ends here.
std::optional<int> read_options(const std::vector<std::string>& arguments, CommandLine& line) {
    const std::string& program = arguments.front();
    GeneratorOptionHandlers handlers;
    // A later plain argument replaces an earlier one. The length is checked once, after the walk.
    handlers.plain = [&](const std::string& argument) {
        line.settings.report_code = argument;
        return true;
    };
    // A longer value is cut to eight characters, not refused.
    handlers.package_combination = [&](const std::string& value) {
        line.package_combination = value.substr(0, kMaxPackageCombination);
    };
    handlers.letter = [&](char letter, GeneratorOptionWord& word) -> std::optional<int> {
        // Stores the value of an option that may be given once. Without a value nothing changes.
        // With `-o a -o b` the second one prints "-o option already defined" and yields the
        // failure status, leaving `a` in the target.
        const auto once = [&](bool& given, std::string& target, const char* name) -> std::optional<int> {
            const std::optional<std::string> text = word.value();
            if (!text) return std::nullopt;
            if (given) {
                std::fprintf(stderr, "-%s option already defined\n", name);
                return EXIT_FAILURE;
            }
            given = true;
            target = *text;
            return std::nullopt;
        };
        std::optional<int> status;
        switch (letter) {
            // main() has already set this flag from the environment, so the option can switch the
            // labels on but not off.
            case 'L': line.settings.runtime_labels = true; break;
            case 'T':
                if (const auto text = word.value()) {
                    // strtol() stops at the first character that is not a digit: "12x" gives 12,
                    // and text without leading digits gives 0.
                    line.settings.tiv = static_cast<int32_t>(std::strtol(text->c_str(), nullptr, 10));
                    std::fprintf(stderr, "tmpbuf = %s tiv = %d\n", text->c_str(), line.settings.tiv);
                }
                break;
            case 'V':
            case 'v':
                // Ends with success before the checks at the end of read_options(), so no report
                // code or output is needed to ask for the version.
                print_version_info(kPrintProduct, build_facts());
                print_config_spec(stderr);
                quimb_smoke_test_if_asked();
                return EXIT_SUCCESS;
            case 'c': status = once(line.has_vrc, line.settings.label_vrc, "c"); break;
            case 'o': status = once(line.has_output, line.settings.output_path, "o"); break;
            case 'x': status = once(line.has_xml, line.settings.xml_part, "x"); break;
            case 'p':
            case 's': break;  // "-p" and "-s" without "acc" or "et" hold further letters
            case 'q': {
                // The letter after the q chooses the target. When the argument ends at the q,
                // `which` is 0 and the option is refused like an unknown letter.
                const std::string& argument = word.text();
                const size_t at = word.position();
                const char which = at + 1 < argument.size() ? argument[at + 1] : 0;
                if (which != 'o' && which != 'e' && which != 'x') {
                    std::fprintf(stderr, "%s: illegal option '-q%s'\n", program.c_str(),
                                 argument.substr(at + 1).c_str());
                    return rep_usage(program);
                }
                // Steps over the second letter, so that value() yields the path and not that
                // letter.
                word.skip(1);
                const std::optional<std::string> path = word.value();
                if (!path) break;
                // The XML file is just remembered here, and Run::go() opens it. The other two
                // redirect at once, while the options are still being read.
                if (which == 'x') {
                    line.xml_file = *path;
                } else if (!compiler::redirect_output(which, *path)) {
                    return EXIT_FAILURE;
                }
                break;
            }
            case 'z':
                // A variable that is not set stays unset; one that is set gets "." in place of its
                // value.
                if (al_getenv("TARV_SCM_GRP")) al_setenv("TARV_SCM_GRP", ".");
                break;
            default:
                std::fprintf(stderr, "%s: illegal option %s\n", program.c_str(), word.named(letter).c_str());
                return rep_usage(program);
        }
        return status;
    };
    if (const std::optional<int> status = walk_generator_options(arguments, handlers)) return status;
    const Settings& settings = line.settings;
    // The label code may still be empty here, because main() derives it from the report code. That
    // derivation relies on the length checked here.
    if (settings.report_code.size() != kCodeLength || settings.output_path.empty() ||
        (!settings.label_vrc.empty() && settings.label_vrc.size() != kVrcLength)) {
        return rep_usage(program);
    }
    return std::nullopt;
}

void report_text_error(TssErrorKind kind, std::string_view message);

// One generation, from the parsed command line to the exit status. Once the XML document is open,
// go() leaves through finish(), either directly or by way of abnormal_end(), so that the document
// is completed and closed.
class Run {
public:
    Run(CommandLine line) : line_(std::move(line)) {}

    int go() {
        // Opened before anything else, so that finish() can write the totals of a run that fails
        // during initialisation.
        if (!line_.xml_file.empty()) {
            document_.emplace(line_.settings.report_code);
            if (!document_->xmlErrorOpen(line_.xml_file)) return EXIT_FAILURE;
        }
        // Must exist before qdm_tool_init(), which receives report_text_error(): that path ends in
        // text_error(), which dereferences generator_.
        generator_.emplace(line_.settings, definitions_, document_ ? &*document_ : nullptr);
        Generator& generator = *generator_;
        // From here on an interrupt from the keyboard does not stop the process halfway, which
        // would bypass the clean-up in abnormal_end() and finish().
        std::signal(SIGINT, SIG_IGN);
        if (qdm_tool_init("ravlen", kLogFile | kLogStderr, SharedMemoryUse::kExpected, kDdModeReferencing,
                          report_text_error) != 0) {
            std::fputs("Unable to initialise user data.\n", stderr);
            return abnormal_end();
        }
        // The program is generated against the environment's shared dictionary, as the compiler compiles it.
        if (shm_is_detached()) {
            std::fputs("Shared memory not available.\n", stderr);
            return abnormal_end();
        }
        // Replaces the combination in the user record after the initialisation and before the
        // definitions are opened.
        if (!line_.package_combination.empty()) user_record().pacc = line_.package_combination;
        try {
            // An empty text means success. error() may itself throw AbnormalEnd; the handler below
            // then ends the run in the same way.
            if (const std::string failure = definitions_.open(); !failure.empty()) {
                generator.error("%s", failure.c_str());
                return abnormal_end();
            }
            // A status means that the run is over without a program being generated. The output
            // has not been opened yet, so a file left by an earlier run stays as it was.
            if (const std::optional<int> status = generator.read_report()) {
                definitions_.close();
                return finish(*status);
            }
            generator.check_label_vrc();
            // Opened ahead of the generation, though the text is written after assemble(), so that
            // an output that cannot be opened is reported before that work is done.
            output_ = sopen_path(line_.settings.output_path, "w");
            if (!output_) {
                std::fprintf(stderr, "Can't open output-file '%s'.\n", line_.settings.output_path.c_str());
                std::fprintf(stderr, "%s: %s\n", line_.settings.output_path.c_str(), std::strerror(errno));
                return abnormal_end();
            }
            generator.generate();
        } catch (const AbnormalEnd&) {
            return abnormal_end();
        }
        definitions_.close();
        // Generation goes on after an ordinary error so that further ones can be reported; the
        // count decides here whether a program is written at all.
        if (generator.errors() > 0) return abnormal_end();
        const std::string program = generator.assemble(line_.settings.xml_part.empty() ? "" : xml_part());
        // The close is checked as well as the write, since buffered text may fail to reach the
        // file until then. Either failure goes to abnormal_end(), which removes the incomplete
        // file.
        if (sputs(program, *output_) < 0 || sclose(std::move(output_)) != 0) {
            std::fprintf(stderr, "write: %s\n", std::strerror(errno));
            return abnormal_end();
        }
        return finish(EXIT_SUCCESS);
    }

    /// A text-support error counts as an error of the generation, but as a warning while a label is cut; a fatal
    /// one, or the error one too many, ends the run.
    void text_error(TssErrorKind kind, std::string_view message) {
        // The text support calls this through a plain function, so AbnormalEnd is caught here and
        // does not unwind through its code. The run ends with std::exit(), which does not destroy
        // the locals of main(); abnormal_end() therefore does the clean-up first.
        bool too_many = false;
        try {
            if (generator_->text_errors_are_warnings() && kind != TssErrorKind::kFatal) {
                // The precision passes the length, because a string_view need not end in a null
                // character, and a percent sign in the message is not taken as a format.
                generator_->warning("%.*s", static_cast<int>(message.size()), message.data());
            } else {
                generator_->error("%.*s", static_cast<int>(message.size()), message.data());
            }
        } catch (const AbnormalEnd&) {
            too_many = true;
        }
        if (too_many || kind == TssErrorKind::kFatal) std::exit(abnormal_end());
    }

private:
    /// The XML report part with its heading; empty when it cannot be read, and the assembly then writes an
    /// `r.xml.header` that does nothing.
    std::string xml_part() const {
        if (StreamPtr part = sopen_path(line_.settings.xml_part, "r")) {
            if (std::optional<std::string> text = sread_all(*part)) return "\n| xml file \n" + *text;
        }
        return "";
    }

    /// No output outlives the run's abnormal end: neither what it began to write nor what an earlier run left there.
    int abnormal_end() {
        // The stream is closed before its file is removed. A removal that fails is ignored, and
        // the run still ends with the failure status.
        output_.reset();
        if (is_only_output(line_.settings.output_path)) static_cast<void>(stream_remove(line_.settings.output_path));
        definitions_.close();
        std::fputs("\nAbnormal end\n", stderr);
        return finish(EXIT_FAILURE);
    }

    /// Whether `path` is a regular file that the run neither reads as its XML report part nor reports into: only
    /// such a file can be an output, and the others stay when the run ends abnormally. A link is judged by its file.
    bool is_only_output(const std::string& path) const {
        // A path that does not exist, or that names a device such as /dev/null, is left alone.
        const std::optional<FileStatus> output = stream_stat(path);
        if (!output || !output->is_regular()) return false;
        const auto same = [&](const std::optional<FileStatus>& other) {
            // An inode of 0 is not accepted as proof of identity, so it matches nothing.
            return other && other->inode != 0 && other->is_same_file(*output);
        };
        const std::string& part = line_.settings.xml_part;
        if (!part.empty() && same(stream_stat(part))) return false;
        // With `-o out -qe out`, for instance, the file holds the messages of the run and has to
        // stay.
        return !same(al_fstat(kStandardOutput)) && !same(al_fstat(kStandardError));
    }

    // Takes the totals from the generator, if there is one, and writes them before the document is
    // closed. The status is handed back unchanged for the caller to return.
    int finish(int status) {
        unlink_shm();
        if (document_) {
            compiler::MessageTotals totals;
            if (generator_) {
                totals.errors = static_cast<uint32_t>(generator_->errors());
                totals.warnings = static_cast<uint32_t>(generator_->warnings());
                totals.too_many_errors = generator_->too_many_errors();
            }
            document_->xmlErrorSummary(totals);
            document_->xmlErrorClose();
        }
        return status;
    }

    // Members are destroyed in reverse order, so generator_ goes before the document, the
    // definitions and the settings it was constructed with.
    CommandLine line_;
    Definitions definitions_;
    std::optional<compiler::ErrorDocument> document_;
    std::optional<Generator> generator_;
    StreamPtr output_;
};

/// The run whose generation the text support's errors belong to: the text support calls a plain function.
Run* reporting_run = nullptr;

// Needs reporting_run to be set, which main() does before go() hands this function to the text
// support.
void report_text_error(TssErrorKind kind, std::string_view message) {
    reporting_run->text_error(kind, message);
}

}  // namespace
}  // namespace tarv::ravlen

int main(int argc, char** argv) {
    using namespace tarv::ravlen;
    tarv::answer_help({argv, static_cast<size_t>(argc)}, [&](std::FILE* to) { print_usage(argv[0], to); });
    std::vector<std::string> arguments(argv, argv + argc);
    CommandLine line;
    // The presence of the variable is enough; its value is not looked at.
    line.settings.runtime_labels = tarv::al_getenv("LTS").has_value();
    if (const std::optional<int> status = read_options(arguments, line)) return *status;
    // Skips the language position: 'lppvvvvrrccccmmmrrrrrrrrr' gives 'ppvvvvrrcccc'.
    // read_options() has made sure that the code is long enough.
    if (line.settings.label_vrc.empty()) line.settings.label_vrc = line.settings.report_code.substr(1, 12);
    Run run(std::move(line));
    reporting_run = &run;
    return run.go();
}
