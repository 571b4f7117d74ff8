/*
 * Translates the arguments of the compiler into a CompileRequest and its options. CommandLine
 * takes one argument at a time: a source name, a whole-word option, or a bundle of letters that
 * read_option handles one by one. Options with a value go on to set_value or read_redirection. An
 * exit status passed back through these steps ends the run, while an empty result means that
 * compilation may start. What depends on several arguments is settled after the last one.
 */
#include "compiler/driver/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "compiler/tool_startup.h"
#include "env/files/paths.h"
#include "env/settings/variables.h"
#include "env/system/version.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv::compiler {
namespace {

using Output = CompileOptions::Output;

constexpr size_t kMaxPackageCombination = 8;

/// The number that a text begins with, or 0.
int32_t leading_number(std::string_view text) {
    // The copy gives strtol the terminating zero that a view may lack. "12abc" gives 12, and "abc"
    // gives 0.
    return static_cast<int32_t>(std::strtol(std::string(text).c_str(), nullptr, 10));
}

/// Each step returns an exit status when the run ends with it.
class CommandLine {
public:
    CommandLine(std::span<char* const> arguments, CompileRequest& request)
        : program_(al_base_name(arguments.front())), cursor_(arguments), request_(request), options_(request.options) {}

    std::optional<int> read() {
        while (const auto argument = cursor_.next_argument()) {
            if (const auto status = read_argument(*argument)) return status;
        }
        // Waits for the end of the loop because the source may be named after -i. For prog.x the
        // listing is prog.x.i, whatever name an earlier -o gave.
        if (options_.output == Output::kListing) options_.output_name = options_.source_name + ".i";
        if (!asks_for_output()) request_.missing_object_note = no_object_note();
        return std::nullopt;
    }

private:
    /// The rest of the argument, or else the next one.
    std::optional<std::string> take_value() {
        const auto value = cursor_.value();
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }

    /// The level that comes next, or else all.
    LevelMask take_levels() {
        // "-w12" selects level 12 alone. In "-wl" no digit follows, so all levels are meant and l
        // is left to be read as the next option.
        if (!cursor_.has_letters() || !is_digit(cursor_.peek())) return kAllLevels;
        int level = 0;
        cursor_.take_number(level);
        return level_bit(level);
    }

    // The whole words must be tested before the bundles. Otherwise "-pacc" would be read as -p,
    // which turns on profiling, followed by an illegal letter a.
    std::optional<int> read_argument(std::string_view argument) {
        if (!argument.starts_with('-')) {
            // Of several source names the last one counts.
            options_.source_name = argument;
        } else if (argument == "-pacc") {
            const std::string_view name = cursor_.next_argument().value_or("");
            // Longer names are cut to eight characters, and an empty one leaves the request as it
            // was.
            if (!name.empty()) request_.package_combination = name.substr(0, kMaxPackageCombination);
        } else if (argument == "-set") {
            // Takes effect at once, so later options that read the environment, such as -z and -o,
            // see the new value.
            al_setenv_assignment(cursor_.next_argument().value_or(""));
        } else if (argument == "-E1" && options_.can_trace) {
            options_.writes_user_text = true;
        } else if (argument.starts_with("--")) {
            return refuse(std::string(argument));
        } else {
            // An option that takes a value uses up the rest of the argument, which ends the loop:
            // "-lofoo" is -l, then -o with the value foo.
            for (cursor_.enter(argument.substr(1)); cursor_.has_letters();) {
                if (const auto status = read_option(cursor_.next_letter())) return status;
            }
        }
        return std::nullopt;
    }

    std::optional<int> read_option(char letter) {
        switch (letter) {
            case '6':
                request_.format = object::Release::k61;
                std::fputs("Generating 6.1 object format\n", stderr);
                break;
            case '7': request_.format = object::Release::k72; break;
            case 'E': return trace(options_.writes_all_text);
            case 't': return trace(options_.writes_tokens);
            case 'V':
            case 'v': print_version(); return EXIT_SUCCESS;
            case 'W':
                // "-WA" keeps warnings coming after an error, while "-W" with or without a number
                // chooses levels.
                if (cursor_.skip("A")) {
                    options_.warns_after_errors = true;
                } else {
                    options_.give_mask |= take_levels();
                }
                break;
            case 'w': options_.suppress_mask |= take_levels(); break;
            case 'u': options_.where_used_levels |= take_levels(); break;
            case 'f': request_.where_used_file = take_value().value_or(""); break;
            case 'i': options_.output = Output::kListing; break;
            case 'l': options_.debug = true; break;
            case 'p': options_.profile = true; break;
            case 'm': request_.uses_shared_memory = false; break;
            case 's': request_.dumps_symbols = true; break;
            case 'z':
                // Replaces the group only where one is set, and does not create the variable
                // otherwise.
                if (al_getenv("TARV_SCM_GRP")) al_setenv("TARV_SCM_GRP", "__SKIPDIR__");
                break;
            case 'q': return read_redirection();
            case 'D':
            case 'I':
            case 'P':
            case 'T':
            case 'd':
            case 'o':
                // With nothing left to take as a value, the option changes nothing.
                if (const auto value = take_value()) set_value(letter, *value);
                break;
            default: return refuse({letter});
        }
        return std::nullopt;
    }

    void set_value(char letter, const std::string& value) {
        using Directive = CompileRequest::Directive;
        switch (letter) {
            case 'T': options_.tiv = leading_number(value); break;
            case 'o': return set_object(value);
            case 'I':
                for (const std::string_view directory : split(value, ':')) {
                    // Empty parts are skipped, so "a::b" adds a and b.
                    if (!directory.empty()) options_.include_directories.emplace_back(directory);
                }
                break;
            case Directive::kDll:
                for (const std::string_view dll : split(value, ':')) {
                    if (!dll.empty()) request_.directives.push_back({Directive::kDll, std::string(dll)});
                }
                break;
            // The letter itself becomes the Kind, so the enumerators must keep their option
            // letters as values. All directives share one list, which preserves their order on the
            // command line.
            default: request_.directives.push_back({static_cast<Directive::Kind>(letter), value});
        }
    }

    // Decides whether the note about a missing object is left out. An -o counts even when
    // ZUV_NO_OUTPUT cancelled the object, and so does a missing source name, for which the note
    // would have nothing to say.
    bool asks_for_output() const {
        return object_named_ || options_.output != Output::kNone || options_.where_used_levels != 0 ||
               options_.writes_all_text || options_.writes_user_text || options_.writes_tokens ||
               request_.dumps_symbols || options_.source_name.empty();
    }

    /// Without -o the source is only checked, where a newcomer may expect an object beside it.
    std::string no_object_note() const {
        const std::string& source = options_.source_name;
        const size_t dot = source.rfind('.');
        // A dot followed by a slash belongs to a directory. "src/prog.x" suggests src/prog.o,
        // while "../prog" has no extension and suggests ../prog.o.
        const bool has_extension = dot != std::string::npos && source.find('/', dot) == std::string::npos;
        return formatted("%s: no object is written without -o (as in -o %s.o); %s was only checked\n", program_.c_str(),
                         source.substr(0, has_extension ? dot : source.size()).c_str(), source.c_str());
    }

    void set_object(const std::string& name) {
        object_named_ = true;
        // ZUV_NO_OUTPUT=1 turns the object off. If the variable is unset, 0 or not a number, the
        // object is written.
        const bool is_wanted = leading_number(al_getenv("ZUV_NO_OUTPUT").value_or("")) == 0;
        options_.output = is_wanted ? Output::kObject : Output::kNone;
        options_.output_name = is_wanted ? name : "";
    }

    // Turns on a trace option, or ends the run if this compiler cannot trace. The run's own
    // diagnostics are not at hand here, so a local one with default options reports to stderr.
    // compile_fatal counts an error before it throws, which makes the exit status 1.
    std::optional<int> trace(bool& option) const {
        option = true;
        if (options_.can_trace) return std::nullopt;
        Diagnostics diagnostics;
        try {
            diagnostics.compile_fatal("Zuv not compiled with -DLEXDEBUG. Use zuv_pre instead");
        } catch (const CompilationEnded&) {
            diagnostics.compile_summary();
        }
        return diagnostics.exit_status();
    }

    std::optional<int> read_redirection() {
        // The flag serves as a length: one letter if there is one, else an empty string. A bare
        // "-q" is therefore refused as option q, and "-qz" as qz.
        const std::string which(cursor_.has_letters(), cursor_.peek());
        if (!cursor_.skip("o") && !cursor_.skip("e") && !cursor_.skip("x")) return refuse('q' + which);
        const std::optional<std::string> path = take_value();
        if (!path) return std::nullopt;
        if (which == "x") {
            // The XML file is only remembered, whereas the two streams are redirected at once, so
            // that later output already goes to the file.
            request_.xml_file = path;
        } else if (!redirect_output(which.front(), *path)) {
            return EXIT_FAILURE;
        }
        return std::nullopt;
    }

    int refuse(const std::string& option) const {
        std::fprintf(stderr, "%s: illegal option %s\n", program_.c_str(), option.c_str());
        return zuv_usage(program_);
    }

    const std::string program_;
    OptionCursor cursor_;
    CompileRequest& request_;
    CompileOptions& options_;
    // Kept apart from options_.output, which ZUV_NO_OUTPUT or a later -i may set to something
    // other than an object.
    bool object_named_ = false;
};

}  // namespace

std::optional<int> read_command_line(std::span<char* const> arguments, CompileRequest& request) {
    // The temporary holds references to the request, so what it read stays there after it is gone.
    return CommandLine(arguments, request).read();
}

void print_zuv_usage(std::FILE* stream, std::string_view program) {
    std::fprintf(stream,
                 "Tarv 4GL compiler\n"
                 "\nUsage: %s [-ilpstzEV] [-u[level] -f fn] [-w[level]] [-Idir[:dir ...] [-Dmacro[=value]] "
                 "[-d dll[:dll ...] [ -pacc pack_comb ] [-T TIVNumber] source [-o object] [ -qo outfile ] "
                 "[ -qe errfile ] [ -qx xmlfile ]\n\n"
                 "   -i: Assembler output in <source>.i\n"
                 "   -l: Object runs in debug mode\n"
                 "   -p: Object runs in profiling mode(time analyse)\n"
                 "   -pacc pack_comb: Use specified package combination\n"
                 "   -s: Generate symbol table to stdout\n"
                 "   -t: Print tokens after preprocessor pass\n"
                 "-u[l]: Create 'where used' list [for level l] \n"
                 "-f fn: File name for 'where used' output file.\n"
                 "   -z: Ignore the TARV_SCM_GRP\n"
                 "   -E: Only preprocessor pass output to stdout\n"
                 "-w[l]: Suppress warnings of level <l>\n"
                 "-W[l]: Give warnings of level <l>\n"
                 "-d dll:Load dll[:dll ...] for search lib.functions\n"
                 "-Idir: Add dir[:dir ...] to searchpath #include <>\n"
                 "-Ddef: define a macro. Or with value -Ddef[=value]\n"
                 "-qo fn: Redirect standard output to file fn\n"
                 "-qe fn: Redirect error output to file fn\n"
                 "-qx fn: Generate XML document with compile errors in file fn\n"
                 "    -6: Generate 6.1 object format\n"
                 "    -7: Generate 7.2 object format\n"
                 "    -V: Print release number\n"
                 "-T num: Add 'num' as Tools Interface Version number to the object\n",
                 std::string(al_base_name(program)).c_str());
}

// Returns the failure status, so that a caller can report a wrong call and end the run in one
// statement.
int zuv_usage(std::string_view program) {
    print_zuv_usage(stderr, program);
    return EXIT_FAILURE;
}

}  // namespace tarv::compiler
