/*
 * Runs one load from log-on to log-off, taking its rows either from the table sections of a dump
 * or from the ASCII files of a directory. The dump path walks the sections in order: a dictionary
 * section is compared with the installed definition or written out, and the table line after it
 * leads to a TableLoad, which reads the rows through a DumpSource over the same open dump. One
 * line buffer ties these steps together: it holds the section line to handle next, or nothing once
 * the input has ended. The directory path opens each matching file as a dump of its own and needs
 * no section lines.
 */
#include "programs/qdmpost/post_run.h"

#include <cerrno>

#include "db/common/company_map.h"
#include "env/files/directories.h"
#include "env/files/file_names.h"
#include "env/files/local_files.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/texts/data_languages.h"
#include "platform/file.h"
#include "statement/statement.h"
#include "table_tools/dump_header.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_start.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv {
namespace {

// Counted from zero, this is where "Messages" starts in the heading that post_dump and
// post_ascii_files print, so the two have to change together.
constexpr int kMessageColumn = 31;
// The release texts that old_release_header accepts, compared whole: "5.2" or "6" is refused.
constexpr std::string_view kReleases[] = {"5.0", "5.1", "6.0", "6.1"};

/// The records of a dump's section.
class DumpSource final : public RecordSource {
public:
    // Borrows the dump, which must outlive the source. Reads go straight through, so a TableLoad
    // and the section walk in post_dump share one position in the input.
    explicit DumpSource(DumpFile& dump) : dump_(dump) {}
    int next_line(std::string& line, size_t longest) override { return dump_.dump_read_line(line, longest); }
    int next_block(std::string& bytes, size_t length) override { return dump_.dump_read_block(bytes, length); }

private:
    DumpFile& dump_;
};

/// The attribute lines of a definition that must agree between the dump and the installed file, in groups; groups of
/// customer-defined fields are left out on both sides.
std::vector<std::vector<std::string>> definition_groups(std::string_view text) {
    // Lines are matched by these prefixes and the other attributes are ignored, so two definitions
    // that differ only in those others still count as equal.
    static constexpr std::string_view kCompared[] = {":NAME", ":DEPT", ":DOMA", ":IDNO", ":KEYL", ":KEYF", ":CDF:1"};
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> group;
    bool cdf = false;
    // The customer-defined mark belongs to one group. It is reset on every close, also for an
    // empty or dropped group, or the group after it would be left out as well.
    const auto close_group = [&] {
        if (!group.empty() && !cdf) groups.push_back(group);
        group.clear();
        cdf = false;
    };
    for (std::string_view line : split_lines(text)) {
        // A definition with CR LF line ends compares equal to one with plain line ends.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Any line without a leading colon, a blank one too, ends a group. Several in a row close
        // an empty group, which adds nothing.
        if (!line.starts_with(':')) {
            close_group();
            continue;
        }
        for (const std::string_view attribute : kCompared) {
            if (!line.starts_with(attribute)) continue;
            // One such line anywhere in the group drops the whole group, including the attribute
            // lines collected before it.
            if (attribute == ":CDF:1") cdf = true;
            group.emplace_back(without_trailing_blanks(line));
        }
    }
    // The text may end without a closing line, and the last group would then be missing from the
    // comparison.
    close_group();
    return groups;
}

// "a/b/dname" gives "a/b", and a bare "dname" gives the current directory.
std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

/// Writes a whole file under a temporary name and renames it, so that no reader meets half of it.
int write_whole_file(const std::string& path, std::string_view contents) {
    // The temporary file lies beside the final one, so the rename stays within one directory and
    // file system.
    const std::string temporary = path + ".tmp";
    StreamPtr file = sopen_path(temporary, "wt");
    if (!file) return errno;
    // Each step runs only if the one before succeeded: all bytes accepted, then flushed, then
    // synced to disk. The contents are thus on disk before the rename gives them their final name.
    // A stream without a descriptor has nothing to sync and passes.
    const bool written = sputs(contents, *file) == static_cast<int64_t>(contents.size()) && sflush(*file) == 0 &&
                         (sfileno(*file) < 0 || platform::sync_file(sfileno(*file)));
    // Kept now, because closing and removing the file can change errno.
    const int error = errno;
    // The close comes first in the condition, so the stream is closed even after a failed write.
    // If errno was left at zero, EIO stands in for it, since a zero return means success to the
    // caller.
    if (sclose(file) != 0 || !written) {
        (void)al_remove(temporary);
        return error != 0 ? error : EIO;
    }
    if (rename_file(temporary, path) != 0) {
        // Read before the clean-up, whose own outcome must not replace the reason the rename
        // failed.
        const int renamed = errno;
        (void)al_remove(temporary);
        return renamed;
    }
    return 0;
}

}  // namespace

// Keeps a reference to the options, which must therefore outlive the run.
PostRun::PostRun(const PostOptions& options) : options_(options), errors_(options.error_list) {}

// Listing needs no server: log-on, session and SQL set-up are all left out, and so is their
// undoing at the end. A failed log-off is reported but does not change the status of the load.
int PostRun::post_main() {
    if (!options_.list_only) {
        if (qdm_logon("tarv") != 0) qdm_fatal("Logon: to server failed errno %d", qdm_errno);
        if (options_.no_references) c_set_no_references();
        // A session that does not start is not checked here: each table's load reports what then fails.
        trans_id_ = qdm_start_session("qdmpost");
        sql_init();
        if (!options_.separated) qdm_print_at(0, true, "Default separator ('\\0') taken");
        if (options_.server && qdm_set_server_spec(*options_.server) != 0) return kPostBadCompanies;
    }
    // Fixed and separated tables come from a directory. Since post_dump thus runs only without -x,
    // a dump whose header says fixed is refused there by the header check.
    const int status = options_.fixed || options_.separated ? post_ascii_files() : post_dump();
    if (!options_.list_only) {
        if (qdm_logoff() != 0) qdm_print_at(0, true, "Logoff failed errno %d", qdm_errno);
        sql_exit();
    }
    errors_.close();
    return status;
}

// A company selection decides alone, and the patterns are not looked at beside it. Without either,
// every table is taken.
bool PostRun::selected(std::string_view table, Compnr compnr) const {
    if (options_.companies) {
        const CompanySelection& companies = *options_.companies;
        if (companies.range) return compnr >= companies.first && compnr <= companies.last;
        return std::find(companies.list.begin(), companies.list.end(), compnr) != companies.list.end();
    }
    if (options_.patterns.empty()) return true;
    // The company is padded to three digits before matching: company 5 is matched as "005",
    // company 1234 as "1234". A pattern written for "5" at that place does not match.
    const std::string text = formatted("%.*s%03d", static_cast<int>(table.size()), table.data(), compnr);
    return std::any_of(options_.patterns.begin(), options_.patterns.end(),
                       [&](const std::string& pattern) { return post_match_pattern(text, pattern); });
}

// Returns true when the table is to be passed over, which happens only with the option set and a
// company that its map does not lead to itself. The loud form also lists the table and changes the
// status. The quiet form leaves the status as it was, so the skipped table does not show in the
// exit code.
bool PostRun::skip_logical(std::string_view table, Compnr compnr, int& status) {
    if (!options_.skip_logical || compnr_is_identity(compnr_find_map(table), compnr)) return false;
    if (!options_.skip_logical_quietly) {
        qdm_print_at(0, false, "%.*s%03d", static_cast<int>(table.size()), table.data(), compnr);
        qdm_print_at(kMessageColumn, true, "Skipping logical table");
        errors_.post_error_list_write(table, compnr);
        status = kPostSkipped;
    }
    return true;
}

// Prints the reason for a refusal itself and returns -1; what follows is the caller's choice.
// post_dump ends the program, while post_ascii_table lists that one table and lets the remaining
// files go on.
int PostRun::post_read_dump_header(DumpFile& dump, InputFormat& format) {
    DumpHeader header;
    std::string fault;
    if (dump_read_header(dump, header, fault) != kDumpOk) {
        qdm_print_at(kMessageColumn, true, "%s", fault.c_str());
        return -1;
    }
    if (header.version > kNewestDumpVersion) {
        qdm_print_at(kMessageColumn, true, "Version %d of dump file not supported", header.version);
        return -1;
    }
    // Only this direction is refused. A dump that is not fixed passes even under -x, because the
    // layout below follows the header and not the option.
    if (header.fixed && !options_.fixed) {
        qdm_print_at(kMessageColumn, true, "Dump is in fixed format, but option -x is not specified");
        return -1;
    }
    // Both sides default to a null character in the options' terms, so a dump written with another
    // separator needs the same one given by -t.
    if (header.separator != options_.separator) {
        qdm_print_at(kMessageColumn, true, "Separator of dump ('%c') does not match with -t option ('%c')",
                     header.separator, options_.separator);
        return -1;
    }
    // TableLoad refuses a table with blob columns while this is false, which it always is for
    // dumps before version 3.
    format.blob_option = header.version >= 3 && header.cdf;
    // Converters are compared, not locale names, so two differently named locales that share a
    // converter are accepted. To learn the dump's converter the locale is switched for a moment:
    // the own one has to be read before that, and the default locale is set again before either
    // outcome.
    if (header.version >= 4 && TSSmbstore_mode() != StoreMode::kUtfT) {
        const uint8_t own = current_locale().converter;
        TSSsetlocale(header.character_set, qdm_output_tss_message);
        const uint8_t theirs = current_locale().converter;
        TSSchange_locale(kDefaultLocaleName, qdm_output_tss_message);
        if (own != theirs) {
            // The converters are named as the conversion library knows them.
            const auto converter_name = [](uint8_t converter) {
                // A std::string must not be built from a null pointer, so a converter without a
                // name prints as empty text.
                const char* name = TssGetConverterName(converter);
                return std::string(name ? name : "");
            };
            qdm_print_at(
                kMessageColumn, true,
                "Dump locale '%s' (TSS Converter '%s') doesn't match with user locale '%s' (TSS Converter '%s'",
                header.character_set.c_str(), converter_name(theirs).c_str(), "ISO-8859-1",
                converter_name(own).c_str());
            return -1;
        }
    }
    format.layout.version = header.version;
    format.layout.separator = header.separator;
    format.layout.fixed = header.fixed;
    format.layout.languages = qdm_dump_languages(header.languages);
    if (options_.language) format.layout.single_language = al_lang_index(*options_.language);
    return 0;
}

// Takes the release from characters 5 to 7 of the first line: "xxxxx6.1" yields "6.1". A line
// shorter than eight characters, or a failed read, yields an empty text, which matches no release.
// The line is used up here, so the next read starts at the first section.
int PostRun::old_release_header(DumpFile& dump, InputFormat& format) {
    std::string line;
    const int read = dump.dump_read_line(line, kLongestDumpLine);
    const std::string_view release = read == kDumpOk && line.size() >= 8 ? std::string_view(line).substr(5, 3) : "";
    if (std::find(std::begin(kReleases), std::end(kReleases), release) == std::end(kReleases)) {
        qdm_print_at(0, true, "Corrupted dump, or: Incorrect version (should be 5.? or 6.?)");
        errors_.post_error_list_write(std::string_view("Corruption in dump"));
        return kPostUnknownRelease;
    }
    format.old_release = true;
    format.blob_option = false;
    // Such a dump has no header to describe its layout: version 0 marks that, and separator and
    // fixed form are taken from the command line.
    format.layout.version = 0;
    format.layout.separator = options_.separator;
    format.layout.fixed = options_.fixed;
    return kPostLoaded;
}

// Compares the dump's definition with the installed one, or installs it if there is none. On
// return the line holds the section line after the definition, whatever the result, and is empty
// if the dump ended or could not be read. The caller goes on from that line.
int PostRun::post_check_dd(DumpFile& dump, std::string_view table, std::string& line, bool& created,
                           std::string& created_path) {
    created = false;
    const std::string name(table);
    std::string definition;
    // An emptied line is the sign of the end for post_dump; an old text left in it would be
    // handled a second time.
    if (dump_read_dictionary(dump, definition, line) != kDumpOk) line.clear();
    const std::string logical = "F_BRDD:d" + name;
    if (StreamPtr file = sopen(logical, "rt")) {
        const std::optional<std::string> installed = sread_all(*file);
        // Asked for while the definition is the file opened last.
        const std::string path = sopen_last_name();
        sclose(file);
        // An installed file that cannot be read counts as a mismatch, so the table is refused and
        // the file is not replaced.
        if (installed && definition_groups(*installed) == definition_groups(definition)) return kPostLoaded;
        qdm_print_at(0, false, "%s", name.c_str());
        qdm_print_at(kMessageColumn, true, "%s not matching with the dump", path.c_str());
        errors_.post_error_list_write(std::string_view(name));
        return kPostExists;
    }
    // No installed definition was found, so the new one goes to the first place that the search
    // path gives for this name.
    PathContext context("chk_curr_dd", logical);
    const std::optional<std::string> path = context.next();
    if (!path) {
        qdm_print_at(kMessageColumn, true, "%s creat error %d", logical.c_str(), errno);
        errors_.post_error_list_write(std::string_view(name));
        return kPostNoInput;
    }
    const std::string directory = directory_of(*path);
    if (!is_directory(directory) && !create_path_directories(directory)) {
        qdm_print_at(kMessageColumn, true, "%s mkdir error %d", directory.c_str(), errno);
        errors_.post_error_list_write(std::string_view(name));
        return kPostNoInput;
    }
    if (const int error = write_whole_file(*path, definition); error != 0) {
        qdm_print_at(kMessageColumn, true, "%s creat error %d", path->c_str(), error);
        errors_.post_error_list_write(std::string_view(name));
        return kPostNoInput;
    }
    // Set only when the file was absent before and is now whole, so the caller cannot remove a
    // definition that was installed earlier.
    created = true;
    created_path = *path;
    return kPostLoaded;
}

int PostRun::skip_rows(DumpFile& dump, std::string& line) {
    // Stops at the next section line of either kind and leaves it in the line. On a failed read
    // the line is emptied, so that no old section line is taken for a new one.
    const int read = dump.dump_skip_to_section(line);
    if (read != kDumpOk) line.clear();
    return read;
}

int PostRun::post_dump() {
    // The file is opened only to prove that the package combination exists; without the variable
    // nothing is checked.
    const std::optional<std::string> package = al_getenv_nonempty("PACKAGE_COMB");
    if (package) {
        StreamPtr file = al_qrv_path_list("lib/fd" + al_version_text() + '.' + *package);
        if (!file) {
            qdm_print_at(0, true, "Package Combination \"%s\" does not exist.", package->c_str());
            return kPostNoPackage;
        }
        sclose(file);
    }
    const std::string input = options_.input.value_or(std::string(kStandardInputName));
    std::unique_ptr<DumpFile> dump = DumpFile::dump_open(
        input, DumpAccess::kRead, 0, options_.current ? UntimedDumps::kRefuse : UntimedDumps::kAccept);
    if (!dump) {
        qdm_print_at(kMessageColumn, true, "Can't open dump %s : error %d", input.c_str(), DumpFile::open_error());
        return kPostNoInput;
    }
    InputFormat format;
    // Header or old first line must be used up before the first section line is read below.
    if (dump->untimed()) {
        if (const int old = old_release_header(*dump, format); old != kPostLoaded) return old;
    } else if (post_read_dump_header(*dump, format) != 0) {
        qdm_fatal("Not a valid dump file");
    }
    if (!options_.list_only) {
        qdm_print_at(0, true, "Table        M  Idx  RowCount  Messages");
        qdm_print_at(0, true, "-----------  -  ---  --------  ----------------------");
    }
    std::string line;
    int read = dump->dump_read_line(line);
    // A dump that holds no section, or something else where the first one belongs, is no dump of tables.
    if (read != kDumpOk || !line.starts_with(kSectionMark)) {
        qdm_print_at(0, true, "     Corrupted dump ");
        return kPostNoInput;
    }
    DumpSource source(*dump);
    // One loader serves all sections; post_table sets its counters and format anew for each.
    TableLoad load(options_, errors_, trans_id_);
    int status = kPostLoaded;
    // At the top of each turn the line is a section line not yet handled. Every branch that
    // continues must first have moved on to the next one, or the loop would not end.
    while (read == kDumpOk && line.starts_with(kSectionMark)) {
        bool created = false;
        std::string created_path;
        std::string dictionary_table;
        if (line.starts_with(kDictionaryMark)) {
            dictionary_table = line.substr(kDictionaryMark.size());
            // The name is to become a file's: anything but a table's name passes over the whole section.
            if (!qdm_valid_table_name(dictionary_table)) {
                qdm_print_at(0, false, "%.*s", 11, dictionary_table.c_str());
                qdm_print_at(kMessageColumn, true, "Invalid table name in dump");
                errors_.post_error_list_write(std::string_view(dictionary_table));
                status = kPostNoInput;
                // Table sections that follow the unusable name belong to it, so they are passed
                // over too, up to the next dictionary section or the end.
                do {
                    read = skip_rows(*dump, line);
                } while (read == kDumpOk && !line.starts_with(kDictionaryMark));
                continue;
            }
            if (options_.list_only) {
                read = skip_rows(*dump, line);
            } else {
                const int checked = post_check_dd(*dump, dictionary_table, line, created, created_path);
                read = line.empty() ? kDumpEnd : kDumpOk;
                if (checked != kPostLoaded) {
                    status = checked;
                    // The refused definition's table must go as well. If the line is not yet at
                    // the table section, the first skip leads there; the second then passes over
                    // its rows. If it is already there, one skip is enough.
                    if (read == kDumpOk && !line.starts_with(kTableMark)) read = skip_rows(*dump, line);
                    if (read == kDumpOk) read = skip_rows(*dump, line);
                    continue;
                }
            }
        }
        // A dictionary section must be followed by a table line. Another dictionary section, or
        // the end of the dump, fails to parse here and ends the run.
        const std::optional<TableLine> table = read == kDumpOk ? dump_parse_table_line(line) : std::nullopt;
        if (!table) {
            qdm_print_at(0, true, "     Corrupted dump ");
            status = kPostNoInput;
            break;
        }
        if (!selected(table->table, static_cast<Compnr>(table->compnr))) {
            // A definition written just now is taken back when the patterns leave its table out.
            // Under a company selection it stays.
            if (created && !options_.companies) (void)al_remove(created_path);
            read = skip_rows(*dump, line);
            continue;
        }
        if (options_.list_only) {
            qdm_print_at(0, true, "%s%03d", table->table.c_str(), table->compnr);
            read = skip_rows(*dump, line);
            continue;
        }
        // Selection was made on the company in the dump, while everything from here uses the
        // target. With -c 200, a section of company 100 is selected as 100, but checked and loaded
        // as 200.
        const Compnr compnr = options_.create_company.value_or(static_cast<Compnr>(table->compnr));
        if (skip_logical(table->table, compnr, status)) {
            read = skip_rows(*dump, line);
            continue;
        }
        qdm_print_at(0, false, "%s%03d", table->table.c_str(), compnr);
        int input_end = kDumpOk;
        // post_table may overwrite the line. If the copy still equals the line after a failure, no
        // row was read and the section has yet to be passed over; a different section line is
        // already the next one.
        const std::string section_line = line;
        const int result = load.post_table(compnr, table->table, source, format, line, input_end);
        // Only failures are stored, so a table that loads later does not hide an earlier one that
        // did not.
        if (result != kPostLoaded) status = result;
        if (input_end != kDumpOk || line.empty()) break;
        // After a failure the rest of the table's rows are passed over.
        if (result != kPostLoaded && (!line.starts_with(kSectionMark) || line == section_line))
            read = skip_rows(*dump, line);
    }
    return status;
}

int PostRun::post_ascii_files() {
    // Relies on the options having a directory whenever -x or -t is given.
    const std::string directory = *options_.directory;
    if (!is_directory(directory)) qdm_fatal("Can't find %s", directory.c_str());
    const std::optional<std::vector<DirectoryEntry>> files = find_files(directory, kEntryFile);
    if (!files) {
        qdm_print_at(0, true, "error %d for open %s\n", errno, directory.c_str());
        errors_.post_error_list_write(directory);
        return kPostNoInput;
    }
    if (!options_.list_only) {
        qdm_print_at(0, true, "Table        M  Idx  RowCount  Messages");
        qdm_print_at(0, true, "-----------  -  ---  --------  ----------------------");
    }
    const std::string extension = options_.fixed ? ".F" : ".S";
    int status = kPostLoaded;
    for (const DirectoryEntry& entry : *files) {
        const std::string& name = entry.name;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || !std::string_view(name).substr(dot).starts_with(extension)) continue;
        const std::string stem = name.substr(0, dot);
        // The least a name can be is the letter t, a table name of full length and one digit of
        // the company.
        if (stem.size() < 1 + kTableNameLength + 1 || stem.front() != 't') continue;
        const std::string table = stem.substr(1, kTableNameLength);
        const int32_t compnr = qdm_digits_value(std::string_view(stem).substr(1 + kTableNameLength));
        if (!qdm_valid_table_name(table) || compnr < 0 || compnr > kLastToolCompnr) continue;
        if (options_.companies && options_.companies->range &&
            (compnr < options_.companies->first || compnr > options_.companies->last))
            continue;
        const std::string text = formatted("t%s%03d", table.c_str(), compnr);
        // Counts the matching patterns instead of stopping at the first: a file that both "t*" and
        // "*001" match is handled twice, whereas a dump section is taken once however many
        // patterns match.
        size_t times = options_.patterns.empty() ? 1 : 0;
        for (const std::string& pattern : options_.patterns) times += post_match_pattern(text, pattern) ? 1 : 0;
        for (size_t i = 0; i < times; ++i) {
            // Listing needs no log-on: the files are named for their tables.
            if (options_.list_only) {
                qdm_print_at(0, true, "%s%03d", table.c_str(), compnr);
                continue;
            }
            // The file is named again from its table and company, in the form that the dump tool writes.
            const int result =
                post_ascii_table(formatted("%s/%s%s", directory.c_str(), text.c_str(), extension.c_str()), table,
                                 static_cast<Compnr>(compnr));
            if (result != kPostLoaded) status = result;
        }
    }
    return status;
}

// A file holds the rows of a single table, whose name and company come from the file name, since
// there is no section line to read them from.
int PostRun::post_ascii_table(const std::string& file, std::string_view table, Compnr compnr) {
    const std::string name = file.substr(file.find_last_of('/') + 1);
    std::unique_ptr<DumpFile> dump = DumpFile::dump_open(
        file, DumpAccess::kRead, 0, options_.current ? UntimedDumps::kRefuse : UntimedDumps::kAccept);
    if (!dump) {
        qdm_print_at(kMessageColumn, true, "%s open error %d", name.c_str(), DumpFile::open_error());
        errors_.post_error_list_write(table, compnr);
        return kPostNoInput;
    }
    InputFormat format;
    // Unlike the old dump in post_dump, no release line is read here: the first line of the file
    // is already a row.
    if (dump->untimed()) {
        format.old_release = true;
        format.layout.version = 0;
        format.layout.separator = options_.separator;
        format.layout.fixed = options_.fixed;
    } else if (post_read_dump_header(*dump, format) != 0) {
        qdm_print_at(kMessageColumn, true, "Header not correct for dump '%s'", name.c_str());
        errors_.post_error_list_write(table, compnr);
        return kPostNoInput;
    }
    const Compnr target = options_.create_company.value_or(compnr);
    int status = kPostLoaded;
    // The status is still that of success if the table was skipped quietly.
    if (skip_logical(table, target, status)) return status;
    qdm_print_at(0, false, "%.*s%03d", static_cast<int>(table.size()), table.data(), target);
    DumpSource source(*dump);
    TableLoad load(options_, errors_, trans_id_);
    // post_table reports here where the input stopped. Nothing follows the one table in this file,
    // so both values are dropped.
    std::string line;
    int input_end = kDumpOk;
    return load.post_table(target, table, source, format, line, input_end);
}

}  // namespace tarv
