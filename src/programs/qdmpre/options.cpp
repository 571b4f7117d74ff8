/*
 * Turns the command line into a PreOptions and the data language settings into the slots that the
 * dump is written with. qdmpre_options walks the letters with al_getopt and stores their values,
 * then makes the checks that need the whole line: leftover arguments, options that exclude each
 * other and options that must be there. Faults end the program on the spot, so a returned
 * PreOptions has its companies set and a source of table names. What read_languages stores for -L
 * is used later by qdmpre_languages, which must therefore run on the finished options.
 */
#include "programs/qdmpre/options.h"

#include <cstdio>
#include <cstdlib>

#include "env/texts/data_languages.h"
#include "table_tools/tool_output.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv {
namespace {

// A colon after a letter means that the letter takes a value, as in getopt notation. The two sets
// differ in g and L, which only the current interface has, and d, which only the legacy one has.
// The usage texts branch on the same letters, so a change here needs one there.
constexpr const char* kCurrentLetters = "gKkSsxo:p:E:I:O:t:uUN:C:M:L:";
constexpr const char* kLegacyLetters = "KksSxd:o:p:E:I:O:t:uUN:C:M:";

void qdmpre_short_usage(std::FILE* stream, std::string_view program, bool current) {
    // The view need not end in a null character, which %s requires, hence the copy.
    const std::string name(program);
    if (current) {
        std::fprintf(stream,
                     "Usage: %s [-uUvVsSxkKg] [-E file] [-p pack_comb] [-t sep] [-o dir] [-L lang[,...]] [-N table "
                     "[table ..]] [-I file] [-O file] [-M size] [-C company number list/range]\n",
                     name.c_str());
    } else {
        std::fprintf(stream,
                     "Usage: %s [-uUvVsSxkK] [-E file] [-p pack_comb] [-t sep] [-o dir] [-d driver type] [-N table "
                     "[table ..]] [-I file] [-O file] [-M size] [-C company number list/range]\n",
                     name.c_str());
    }
}

// Starts with the short usage and adds one text per option, leaving out those that the chosen
// interface does not take.
void qdmpre_usage(std::FILE* stream, std::string_view program, bool current) {
    qdmpre_short_usage(stream, program, current);
    std::fputs(
        " -C <compnr> : Company numbers to dump: a list (112 113),\n"
        "               a range in one argument (112-114)\n"
        "               or in three (112 - 114)\n",
        stream);
    if (!current) {
        std::fputs(
            " -d : Database Driver type \n"
            "      O(racle) I(nformix)\n"
            "      D(B2) M(SQL-Server)\n"
            "      <host>  - remote system (name is <host>)\n"
            "      <driver>[<spec>]  - driver name [ specification ]\n",
            stream);
    }
    std::fputs(" -E <file> : Redirects error messages to <file>\n", stream);
    if (current) std::fputs(" -g : Skip logical tables\n", stream);
    std::fputs(
        " -I <file> : File with one table name per line\n"
        " -K/-k : Drop the table after it was dumped (-K: as a backup)\n",
        stream);
    if (current) {
        std::fputs(
            " -L <lang>[,...] : Export only this data language, or give languages\n"
            "                  aliases: <code>=<alias>,...\n",
            stream);
    }
    std::fputs(
        " -M <number> : <number> is the maximum size per sequence\n"
        "               <number>K, <number>M or <number>G in kilobytes,\n"
        "               megabytes or gigabytes (at most 2G)\n"
        " -N <table> [<table> ..] : Tables to dump\n"
        " -o <dir> : Directory of the files of -t (t<table><compnr>.S)\n"
        "            and -x (t<table><compnr>.F)\n"
        " -O <file> : Dump file (Default: standard output)\n"
        " -p <pack_comb> : Package combination\n"
        " -s : Suppress screen messages\n"
        " -S : Rows in the order of the first index\n"
        " -t : Separator (Default: '\\0')\n"
        " -u : Short usage\n"
        " -U : Usage\n"
        " -V/-v : Version information\n"
        " -x : Fixed length records, a file per table and company\n",
        stream);
}

// Codes are compared and stored at one fixed length, so shorter ones are filled with blanks.
// Longer text is cut silently, which is why read_languages tests the lengths of a lone language
// and of an alias itself.
std::string padded_code(std::string_view code) {
    std::string padded(code.substr(0, kLanguageCodeLength));
    padded.resize(kLanguageCodeLength, ' ');
    return padded;
}

// An equals sign anywhere in the text selects the alias form: "a" sets single_language, while
// "a=b,c=d" appends two pairs to aliases and leaves single_language unset.
void read_languages(std::string_view text, PreOptions& options) {
    if (!al_data_langs_used()) qdm_fatal("QRV is not multi data language enabled");
    const std::string shown(text);
    if (text.find('=') == std::string_view::npos) {
        // The undefined language is no language to export alone, in capitals either.
        const int32_t index = al_lang_index(padded_code(text));
        // The length is taken from the raw text, since padded_code would shorten an overlong one
        // to a code that might exist.
        if (text.size() > kLanguageCodeLength || index < 0 || index == kUndeterminedLanguage)
            qdm_fatal("Invalid language '%s' specified for -L option", shown.c_str());
        options.single_language = index;
        return;
    }
    for (std::string_view pair : split(text, ',')) {
        const size_t equals = pair.find('=');
        const std::string code = padded_code(pair.substr(0, equals));
        const std::string alias =
            equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1));
        // The undetermined language is matched by its code before the lookup, so it can have an
        // alias although it cannot be exported alone.
        const int32_t index = code == kUndeterminedLanguageCode ? kUndeterminedLanguage : al_lang_index(code);
        // Once one pair has an equals sign, each element needs one: "a=b,c" is refused at "c".
        if (equals == std::string_view::npos || index < 0 || alias.size() > kLanguageCodeLength) {
            const std::string named(pair);
            qdm_fatal("Unknown language '%s' specified for -L option", named.c_str());
        }
        options.aliases.emplace_back(index, padded_code(alias));
    }
}

/// The arguments of `-N`: its value and those after it up to the next option.
void read_tables(ShortOptions& line, PreOptions& options) {
    // The value that came with the option is the first name; the loop then takes the arguments
    // after it.
    options.tables.emplace_back(line.value);
    // Moving line.index past the names makes the option reader go on behind them, and keeps them
    // out of the check for leftover arguments.
    for (; line.index < line.arguments.size() && line.arguments[line.index][0] != '-'; ++line.index)
        options.tables.emplace_back(line.arguments[line.index]);
}

}  // namespace

// The arguments must hold at least the program name, which is read with front() for the usage
// texts.
PreOptions qdmpre_options(std::span<char* const> arguments, bool current) {
    PreOptions options;
    options.current = current;
    const std::string_view program = arguments.front();
    ShortOptions line{arguments, current ? kCurrentLetters : kLegacyLetters};
    line.usage = [&](std::FILE* stream) { qdmpre_usage(stream, program, current); };
    bool tables_given = false;
    for (int letter; (letter = al_getopt(line)) != kEndOfOptions;) {
        const std::string value(line.value);
        switch (letter) {
            // The whole line is passed and not just the value, because a list or a range such as
            // 112 - 114 can spread over several arguments.
            case 'C': qdm_take_company_option(line, options.companies); break;
            case 'd': options.server = value; break;
            case 'E':
                // A failed redirection only gives a warning, and the run goes on.
                if (qdm_redirect_errors(value) != 0) qdm_warning("Can't open '%s'", value.c_str());
                break;
            case 'g': options.skip_logical = true; break;
            case 'I':
                // Both options set tables_given, so this refuses a second -I as well as an -I
                // after -N.
                if (tables_given) qdm_fatal("-N & -I are mutually exclusive option");
                options.list_file = value;
                tables_given = true;
                break;
            case 'K': options.drop_backup = true; break;
            case 'k': options.drop = true; break;
            case 'L': read_languages(value, options); break;
            case 'M': options.part_limit = DumpFile::dump_parse_size(value); break;
            case 'N':
                // Only an earlier -I is refused. A repeated -N is accepted and its names are
                // added: "-N a -N b" dumps a and b.
                if (options.list_file) qdm_fatal("-N & -I are mutually exclusive option");
                read_tables(line, options);
                tables_given = true;
                break;
            case 'O': options.dump_name = value; break;
            case 'o': options.directory = value; break;
            case 'p': break;  // read before the options
            case 's': qdm_suppress_output(true); break;
            case 'S': options.sorted = true; break;
            case 't':
                options.separator = qdm_separator_option(value);
                // Besides choosing the separator, -t switches from one shared dump to a file per
                // table and company.
                options.per_table_variable = true;
                break;
            case 'x': options.per_table_fixed = true; break;
            // Usage that was asked for exits with 0; the default case prints the same text for an
            // unknown letter but exits with 1.
            case 'u': qdmpre_short_usage(stderr, program, current); std::exit(0);
            case 'U': qdmpre_usage(stderr, program, current); std::exit(0);
            default: qdmpre_short_usage(stderr, program, current); std::exit(1);
        }
    }
    // Options and their values have all been consumed by now, so whatever is left is an error; the
    // branches differ only in the message.
    if (line.index < arguments.size()) {
        const std::string argument(arguments[line.index]);
        if (argument.starts_with("-"))
            qdm_fatal(
                "Invalid argument (%s) specified. A pattern needs to be specified as last argument: check "
                "usage...",
                argument.c_str());
        if (options.companies)
            qdm_fatal(
                "Invalid arguments specified. Cannot specify -C with multiple arguments and a pattern: check "
                "usage...");
        qdm_fatal("Invalid argument (%s) specified", argument.c_str());
    }
    // Tested after the loop, as the two options may come in either order.
    if (options.per_table_variable && options.per_table_fixed) qdm_fatal("-t & -x are mutually exclusive option");
    if (!tables_given) {
        qdm_warning("either the -N or the -I option should be specified");
        qdmpre_short_usage(stderr, program, current);
        std::exit(1);
    }
    // per_table() is final only after all letters are read, so -o may stand before -t or -x.
    if (!options.directory.empty() && !options.per_table()) qdm_fatal("-o option allowed only with -x or -t option");
    if (!options.companies) qdm_fatal("company number not specified");
    return options;
}

// The list is empty when data languages are not in use or when -L named a single one, which then
// travels in single_language instead.
std::vector<LanguageSlot> qdmpre_languages(const PreOptions& options) {
    std::vector<LanguageSlot> languages;
    if (!al_data_langs_used() || options.single_language) return languages;
    const int32_t count = al_lang_count();
    for (int32_t index = 0; index < count; ++index) {
        LanguageSlot slot;
        slot.index = index;
        slot.first = index == 0;
        slot.code = padded_code(al_lang_code(index));
        // The scan does not stop at a match, so the last alias given for a language wins:
        // "a=b,a=c" yields c.
        for (const auto& [language, alias] : options.aliases) {
            if (language == index) slot.code = alias;
        }
        languages.push_back(std::move(slot));
    }
    return languages;
}

}  // namespace tarv
