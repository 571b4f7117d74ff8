/*
 * Turns the command line into a PostOptions and refuses combinations that contradict each other.
 * qdmpost_options picks a letter list by the current flag, takes the options one at a time,
 * collects what remains as patterns and then tests the combinations, which can be judged only when
 * all options are known. Many letters just set a field, but a few act during the scan by
 * redirecting a stream, setting a resource or ending the process. post_match_pattern stands apart:
 * it compares a text with one wildcard pattern by calling itself on what is left of both.
 */
#include "programs/qdmpost/options.h"

#include <cstdio>
#include <cstdlib>

#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/texts/data_languages.h"
#include "table_tools/tool_output.h"
#include "util/short_options.h"

namespace tarv {
namespace {

// A colon marks a letter that takes a value. The current list has g, G, L and T, which the legacy
// list lacks, and the legacy list has d and M instead. A new letter needs a place here as well as
// a case in the switch.
constexpr const char* kCurrentLetters = "ufUxgGnmsKkAaRE:O:HI:lD:Tt:p:C:c:e:r:iL:S";
constexpr const char* kLegacyLetters = "ufUxnmsKkAaRlE:O:HI:D:t:p:d:C:c:e:p:r:iMS";

void post_usage(std::FILE* stream, std::string_view program, bool current) {
    // The copy supplies the terminating null that %s needs and a string_view does not promise.
    const std::string name(program);
    if (current) {
        std::fprintf(stream, "Usage: %s [-e file] [-D seq_dir] [-I input-file] [-O output-file] ", name.c_str());
        std::fputs(
            "[-p pack_comb] [-r row/trans] [-t sep] [-E output-file] [-uUvVARfgGHilxnmsTkK] [-c compnr] [-C "
            "compnr range] [pattern]\n",
            stream);
    } else {
        std::fprintf(stream, "Usage: %s [-I input-file][-O output-file][-E output-file] [-uUvVARfHilxnmkK]",
                     name.c_str());
        std::fputs("[-p pack_comb][-e file][-d driver type][-D seq_dir][-t sep][-r row/trans]", stream);
        std::fputs("[-c compnr][-C compnr range][pattern]\n", stream);
    }
}

void post_help(std::FILE* stream, bool current) {
    std::fputs(
        "\n -A : Append rows (skip duplicates) or Create new table\n"
        " -a : Show total of duplicates. This option is only effective in combination with the -A option.\n"
        "      Note that when using this option performance will be decreased.\n"
        " -D : Directory name for ASCII files to be uploaded\n",
        stream);
    // Only the legacy letters include -d, so the driver text is left out for the current
    // interface.
    if (!current) qdm_print_driver_usage(stream);
    std::fputs(
        " -e : File to store unsuccessfully 'posted' tables\n"
        "      Options -x, -t and -D described below are required while\n"
        "      uploading ASCII files from other database to vekta format\n"
        " -E <file>: Redirects information to <file>\n"
        " -f : Fast mode (first rows, then indexes)\n"
        " -g : Skip logical tables\n"
        " -G : Skip logical tables quietly\n"
        " -H : Do not allow high ASCII bytes in single byte fields\n"
        " -i : Ignore domain range error and skip record\n"
        " -I <file>: Redirects input from input-file <file>\n"
        " -k : Drop existing table\n"
        " -l : Display contents of input\n",
        stream);
    if (current) std::fputs(" -L <lan>,...: list of data languages to be imported\n", stream);
    if (!current) {
        std::fputs(
            " -M : The input consist off multiple files\n"
            " \t( Use this option if qdmpre dump is created with -M option)\n",
            stream);
    }
    std::fputs(
        " -m : Disable domain constraints\n"
        " -n : Ignore referential integrity constraints\n"
        " -O <file>: Redirects standard output device data to <file>. This device\n"
        "            is not used by qdmpost anymore. The option will be removed in\n"
        "            the future\n"
        " -p <pack_comb>: define package combination\n"
        " -r <rows/transaction>: The number of inserted rows per transaction\n"
        " -R : Append rows (replace and show total duplicates) or Create new table\n"
        " -s : suppress informational logs\n"
        " -T : Update timestamps of rcd_utc column (default is to preserve the timestamps)\n"
        " -t : Separator\n",
        stream);
    std::fprintf(stream, "      Needed while loading an ASCII file (%s) from other database\n", ".S");
    std::fputs(
        " -u : Short usage\n"
        " -U : Usage\n"
        " -V/-v : Version information\n",
        stream);
    std::fprintf(stream, " -x : To load fix length ASCII file (%s) from other database\n", ".F");
    std::fputs(
        " -c : Tables will be created with specified company number \n"
        " -C : Range of company numbers for which qdmpost will be done (ex:000-100)\n"
        " <pattern> pattern to specify tables for which qdmpost will be done\n"
        "           (wildcards allowed)\n",
        stream);
}

std::string language_of(std::string_view text) {
    if (!al_data_langs_used()) qdm_fatal("QRV is not multi data language enabled");
    std::string code(text.substr(0, kLanguageCodeLength));
    // A shorter code is filled up with spaces, so the lookup and the caller get a code of full
    // length.
    code.resize(kLanguageCodeLength, ' ');
    // Codes compare without regard to case, but the undefined language never matches.
    const int32_t index = al_lang_index(code);
    // The lookup sees only the first kLanguageCodeLength characters, so the original length is
    // tested as well; otherwise a longer text would pass on its beginning alone.
    if (text.size() > kLanguageCodeLength || index < 0 || index == kUndeterminedLanguage) {
        const std::string shown(text);
        qdm_fatal("Invalid language '%s' specified for -L option", shown.c_str());
    }
    return code;
}

}  // namespace

// The arguments must hold at least the program name. No check returns after qdm_fatal, so the code
// relies on that call ending the run.
PostOptions qdmpost_options(std::span<char* const> arguments, bool current, int32_t rows_per_transaction) {
    PostOptions options;
    options.current = current;
    options.rows_per_transaction = rows_per_transaction;
    const std::string_view program = arguments.front();
    ShortOptions line{arguments, current ? kCurrentLetters : kLegacyLetters};
    // The lambda holds references to locals of this function, so it must not be called after the
    // function returns.
    line.usage = [&](std::FILE* stream) {
        post_usage(stream, program, current);
        post_help(stream, current);
    };
    for (int letter; (letter = al_getopt(line)) != kEndOfOptions;) {
        const std::string value(line.value);
        switch (letter) {
            // Both -A and -R append; they differ in what happens to a row that already exists.
            // Each sets its own second flag, which lets the check after the scan find the two
            // together.
            case 'A': options.append = options.skip_duplicates = true; break;
            case 'a': options.show_duplicates = true; break;
            case 'C': qdm_take_company_option(line, options.companies); break;
            case 'c': {
                const int32_t compnr = qdm_digits_value(value);
                // The range is tested on the full integer, before the cast to Compnr could change
                // the value.
                if (compnr < 0 || compnr > kLastToolCompnr)
                    qdm_fatal("Company number %d outside the permissible numeric range (0 -999)!", compnr);
                options.create_company = static_cast<Compnr>(compnr);
                break;
            }
            case 'D': options.directory = value; break;
            case 'd': options.server = value; break;
            case 'E':
                // A failed redirection gives a warning and the run goes on.
                if (qdm_redirect_errors(value) != 0) qdm_warning("Can't open '%s'", value.c_str());
                break;
            case 'e': options.error_list = value; break;
            case 'f': options.fast = true; break;
            case 'G': options.skip_logical = options.skip_logical_quietly = true; break;
            case 'g': options.skip_logical = true; break;
            // This option leaves no mark in PostOptions; it works through the resource alone.
            case 'H': ldres_insert_undefined("high_ascii_tolerance", "0"); break;
            case 'I': options.input = value; break;
            case 'i': options.ignore_domain_errors = true; break;
            // -K implies -k, so the check of drop against append after the scan covers both
            // letters.
            case 'K': options.drop = options.drop_backup = true; break;
            case 'k': options.drop = true; break;
            case 'L': options.language = language_of(value); break;
            case 'l': options.list_only = true; break;
            // These letters are accepted without effect. Without the cases they would reach the
            // default and end the program with the usage text.
            case 'M':
            case 'S':
            case 'p': break;
            case 'm': options.no_domain_checks = true; break;
            case 'n': options.no_references = true; break;
            case 'O':
                if (std::freopen(value.c_str(), "w", stdout) == nullptr) qdm_warning("Can't open '%s'", value.c_str());
                qdm_warning("option -O will be removed in the future");
                break;
            case 'R': options.append = options.replace_duplicates = true; break;
            case 'r': {
                const int32_t rows = qdm_digits_value(value);
                // A value of 100 or less is passed over and the caller's rate stays: -r 50 changes
                // nothing, -r 500 sets 500.
                if (rows > 100) options.rows_per_transaction = rows;
                break;
            }
            case 's': options.quiet = true; break;
            case 'T': options.stamp_rows = true; break;
            case 't':
                options.separator = qdm_separator_option(value);
                // Records that -t was given; the checks below test this flag and not the separator
                // itself.
                options.separated = true;
                break;
            case 'U': post_help(stdout, current); std::exit(0);
            // Usage that was asked for goes to stdout with status 0, while the default case writes
            // it to stderr with status 1.
            case 'u': post_usage(stdout, program, current); std::exit(0);
            case 'x': options.fixed = true; break;
            default: post_usage(stderr, program, current); std::exit(1);
        }
    }
    for (size_t index = line.index; index < arguments.size(); ++index) {
        const std::string argument(arguments[index]);
        // One entry in the company list may be combined with patterns; from two entries on, any
        // remaining argument is refused.
        if (options.companies && options.companies->list.size() >= 2)
            qdm_fatal(
                "Invalid arguments specified. Cannot specify -C with multiple arguments and a pattern: check "
                "usage...");
        // Options are no longer read at this point, so one left among the patterns is refused and
        // not taken for a table pattern.
        if (argument.starts_with("-"))
            qdm_fatal(
                "Invalid argument (%s) specified. A pattern needs to be specified as last argument: check "
                "usage...",
                argument.c_str());
        options.patterns.push_back(argument);
    }
    if (options.fixed && options.separated) qdm_fatal("-t & -x are mutually exclusive options");
    if (options.append && options.drop) qdm_fatal("-A or -R cannot be combined with -k");
    if (options.skip_duplicates && options.replace_duplicates) qdm_fatal("-A & -R are mutually exclusive options");
    // This check and the next two fix the source of the data: -x or -t goes together with a
    // directory, and without either of them an input file is required.
    if (options.directory && !options.fixed && !options.separated) qdm_fatal("-x or -t should be specified");
    if ((options.fixed || options.separated) && !options.directory)
        qdm_fatal("seqdir must be specified with -x or -t option");
    if (!options.fixed && !options.separated && !options.input) qdm_fatal("Please specify an input file with -I");
    // One twentieth of the transaction size, but at least 100: 5000 rows give 250, while 1000
    // would give 50 and are raised to 100.
    options.progress_interval = std::max(100, options.rows_per_transaction / 20);
    return options;
}

// The pattern must cover the whole text, not a part of it: once the pattern is used up, any text
// left over means no match.
bool post_match_pattern(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return text.empty();
    const char first = pattern.front();
    if (first == '*') {
        if (pattern.size() == 1) return true;
        // Tries every length for the star, from nothing to the whole text. For "abbc" and "a*c",
        // the star takes "bb" before the rest, "c", fits.
        for (size_t skip = 0; skip <= text.size(); ++skip) {
            if (post_match_pattern(text.substr(skip), pattern.substr(1))) return true;
        }
        return false;
    }
    // This test must follow the star, which may match an empty text; everything below needs one
    // character and reads text.front().
    if (text.empty()) return false;
    if (first == '?') return post_match_pattern(text.substr(1), pattern.substr(1));
    // The character after a backslash is compared as it stands, so \* matches a real star. A
    // backslash at the very end falls through to the last line and matches itself.
    if (first == '\\' && pattern.size() > 1)
        return text.front() == pattern[1] && post_match_pattern(text.substr(1), pattern.substr(2));
    if (first == '[') {
        size_t end = 1;
        const bool negated = end < pattern.size() && pattern[end] == '^';
        if (negated) ++end;
        bool found = false;
        for (; end < pattern.size() && pattern[end] != ']'; ++end) {
            // In "[a-c]" the a is followed by - and c, so the range a to c is tested and both are
            // skipped. In "[a-]" the bracket follows the dash, so a and - count as single
            // characters.
            if (end + 2 < pattern.size() && pattern[end + 1] == '-' && pattern[end + 2] != ']') {
                found = found || (text.front() >= pattern[end] && text.front() <= pattern[end + 2]);
                end += 2;
            } else {
                found = found || text.front() == pattern[end];
            }
        }
        // A set without its closing bracket matches nothing.
        if (end >= pattern.size()) return false;
        // The set uses up one character of the text, and ^ turns the result round: "[^ab]" accepts
        // c and refuses a.
        return found != negated && post_match_pattern(text.substr(1), pattern.substr(end + 1));
    }
    return text.front() == first && post_match_pattern(text.substr(1), pattern.substr(1));
}

}  // namespace tarv
