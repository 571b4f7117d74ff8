/*
 * Converts the text lines that frame a dump's rows to and from structures. The header line goes
 * first, and its version decides whether a languages line follows; the definition text, table line
 * and CDF line of a table have calls of their own, and the caller keeps their order. The DumpFile
 * carries the position, so a reader has to ask for the lines in the order in which they were
 * written. The parse functions work on a line that has already been read and return nothing for
 * malformed input.
 */
#include "table_tools/dump_header.h"

#include <cerrno>
#include <charconv>

#include "env/streams/stream.h"
#include "table_tools/tool_options.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kCharacterSetWidth = 14;
// The header mark takes 14 bytes and the fields after it 2 + 2 + 2 + 1 = 7, which puts the
// tolerance letter at 21 and the character set at 22. Both count from the start of the line, so a
// change to the mark or to the format in dump_write_header has to move them.
constexpr size_t kToleranceOffset = 21;
constexpr size_t kCharacterSetOffset = 22;
// Measured without the trailing '*', which dump_parse_languages removes first.
constexpr size_t kLongestLanguageCode = 5;
constexpr size_t kLongestCdfColumn = 17;
constexpr size_t kLongestCdfDomain = 14;
/// The CDF index addresses a table of this many entries.
constexpr int32_t kMostCdfEntries = 1024;

// The whole text has to be one number: in base 16 "1f" gives 31, while "1g", an empty text or a
// value too large for T gives nothing. A signed T also accepts a minus sign, so the result can be
// negative.
template <class T>
std::optional<T> number_of(std::string_view text, int base) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int dump_write_header(DumpFile& dump, const DumpHeader& header) {
    const bool cdf = header.cdf && header.version >= 3 && header.version <= kNewestDumpVersion;
    std::string line(kDumpHeaderMark);
    // The reader finds these fields by offset, so their widths must not vary. Where char is
    // signed, a separator of 0xFE would print as fffffffe without the cast, eight digits instead
    // of two.
    line += formatted("%02x%02d%02x%c", cdf ? 1 : 0, header.version, static_cast<uint8_t>(header.separator),
                      header.fixed ? 'f' : 'v');
    if (header.version >= 4) {
        // Width and precision together pad or cut the name to exactly 14 bytes.
        line += formatted("%c%-14.14s", header.high_ascii_tolerance ? 'y' : 'n', header.character_set.c_str());
    }
    line += '\n';
    if (dump.dump_write(line) != kDumpOk) return kDumpFailed;
    if (header.version < 4) return kDumpOk;
    // Written even for an empty list, as the bare mark, because the reader expects a second line
    // from version 4 on.
    return dump.dump_write(dump_languages_line(header.languages) + '\n');
}

// Every entry ends with a comma, including the last: "de" as first language and "en" become
// "de*,en," after the mark.
std::string dump_languages_line(std::span<const DumpLanguage> languages) {
    std::string line(kLanguagesMark);
    for (const DumpLanguage& language : languages) {
        line += language.code;
        if (language.first) line += '*';
        line += ',';
    }
    return line;
}

std::optional<std::vector<DumpLanguage>> dump_parse_languages(std::string_view line) {
    if (!line.starts_with(kLanguagesMark)) return std::nullopt;
    std::string_view rest = line.substr(kLanguagesMark.size());
    std::vector<DumpLanguage> languages;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // A missing closing comma refuses the whole line instead of returning the entries found so
        // far.
        if (comma == std::string_view::npos) return std::nullopt;
        std::string_view entry = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
        DumpLanguage language;
        if (entry.ends_with('*')) {
            language.first = true;
            entry.remove_suffix(1);
        }
        // The count is tested before the push, so a 64th language is accepted and a 65th refuses
        // the line. An entry of just "*" is empty by now and is refused too.
        if (entry.empty() || entry.size() > kLongestLanguageCode || languages.size() == kMostDumpLanguages)
            return std::nullopt;
        language.code = std::string(entry);
        languages.push_back(std::move(language));
    }
    return languages;
}

int dump_read_header(DumpFile& dump, DumpHeader& header, std::string& fault) {
    std::string line;
    // Set up front so that the early returns carry a message; the successful paths clear it.
    fault = "Reading dump header failed";
    if (dump.dump_read_line(line, kLongestDumpName) != kDumpOk || !line.starts_with(kDumpHeaderMark))
        return kDumpFailed;
    const std::string_view fields = std::string_view(line).substr(kDumpHeaderMark.size());
    // This test has to precede the substr calls and the access to fields[6].
    if (fields.size() < 7) return kDumpFailed;
    const auto flags = number_of<uint32_t>(fields.substr(0, 2), 16);
    const auto version = number_of<int>(fields.substr(2, 2), 10);
    const auto separator = number_of<uint32_t>(fields.substr(4, 2), 16);
    if (!flags || !version || !separator || (fields[6] != 'f' && fields[6] != 'v')) return kDumpFailed;
    header.cdf = (*flags & 0x1) != 0;
    header.version = *version;
    header.separator = static_cast<char>(*separator);
    header.fixed = fields[6] == 'f';
    // These values are reset because a header below version 4 does not carry them, and a reused
    // `header` would keep those of an earlier dump.
    header.languages.clear();
    header.character_set = "ISO-8859-1";
    header.high_ascii_tolerance = false;
    if (header.version < 4) {
        fault.clear();
        return kDumpOk;
    }
    // Requires at least one byte of character set, which also guarantees that the tolerance letter
    // exists.
    if (line.size() <= kCharacterSetOffset) return kDumpFailed;
    header.high_ascii_tolerance = line[kToleranceOffset] == 'y';
    header.character_set = std::string(without_trailing_blanks(std::string_view(line).substr(kCharacterSetOffset)));
    if (dump.dump_read_line(line) != kDumpOk) return kDumpFailed;
    std::optional<std::vector<DumpLanguage>> languages = dump_parse_languages(line);
    if (!languages) {
        fault = line.starts_with(kLanguagesMark) ? "Invalid languages line in dump header" : fault;
        return kDumpFailed;
    }
    header.languages = std::move(*languages);
    fault.clear();
    return kDumpOk;
}

// A failure to open or read the definition file sets `file_error`; a failed dump write leaves both
// members unset. Lines written before a failure stay in the dump.
DictionaryWrite dump_write_dictionary(DumpFile& dump, std::string_view table, int version) {
    DictionaryWrite result;
    const std::string name(table);
    StreamPtr file = sopen("F_BRDD:d" + name, "rt");
    if (!file) {
        result.file_error = errno;
        return result;
    }
    if (dump.dump_write(std::string(kDictionaryMark) + name + '\n') != kDumpOk) return result;
    std::string line;
    while (sgets_crlf(line, *file, kLongestDumpLine)) {
        if (version == 3 && line.starts_with(":MULA")) continue;
        line += '\n';
        if (dump.dump_write(line) != kDumpOk) return result;
    }
    // The read loop also ends on an error, so without this test a half-read definition would count
    // as written.
    if (file->failed()) {
        result.file_error = errno;
        return result;
    }
    result.written = true;
    return result;
}

// The section line that ends the definition stays in `next_line` for the caller to parse. If
// reading stops earlier, the read's own result is returned and `definition` holds the text
// gathered so far.
int dump_read_dictionary(DumpFile& dump, std::string& definition, std::string& next_line) {
    definition.clear();
    for (;;) {
        const int read = dump.dump_read_line(next_line);
        if (read != kDumpOk) return read;
        if (next_line.starts_with(kSectionMark)) return kDumpOk;
        definition += next_line;
        definition += '\n';
    }
}

int dump_write_table_line(DumpFile& dump, std::string_view table, int32_t compnr) {
    return dump.dump_write(formatted("%s%.*s%03d\n", std::string(kTableMark).c_str(), static_cast<int>(table.size()),
                                     table.data(), compnr));
}

std::optional<TableLine> dump_parse_table_line(std::string_view line) {
    if (!line.starts_with(kTableMark)) return std::nullopt;
    const std::string_view rest = line.substr(kTableMark.size());
    // The check comes first because the split below goes purely by the fixed name length.
    if (!qdm_valid_table_name(rest, TableNameForm::kTableCompany)) return std::nullopt;
    return TableLine{std::string(rest.substr(0, kTableNameLength)), qdm_digits_value(rest.substr(kTableNameLength))};
}

std::vector<CdfEntry> dump_cdf_entries(ColumnList columns) {
    std::vector<CdfEntry> entries;
    for (size_t index = 0; index < columns.size(); ++index) {
        const qpd_column& column = *columns[index];
        if (!column.has(kColumnCdf) || column.domain == nullptr) continue;
        // The index counts skipped columns too: if only the third dumped column qualifies, its
        // entry says 2.
        entries.push_back(
            {std::string(column.name.view()), column.domain->qualified_name(), static_cast<int32_t>(index)});
    }
    return entries;
}

int dump_write_cdf_line(DumpFile& dump, std::span<const CdfEntry> entries) {
    std::string line(kCdfMark);
    for (const CdfEntry& entry : entries)
        line += formatted("%s:%s:%d,", entry.column.c_str(), entry.domain.c_str(), entry.index);
    line += '\n';
    return dump.dump_write(line);
}

std::optional<std::vector<CdfEntry>> dump_parse_cdf_line(std::string_view line, size_t most_columns) {
    if (!line.starts_with(kCdfMark)) return std::nullopt;
    std::string_view rest = line.substr(kCdfMark.size());
    std::vector<CdfEntry> entries;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        const std::string_view entry = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
        // In "a:dom:2" the colons stand at 1 and 5, giving a domain of 5 - 1 - 1 = 3 bytes. With a
        // single colon both searches meet and the line is refused.
        const size_t first = entry.find(':'), last = entry.rfind(':');
        if (first == std::string_view::npos || first == last) return std::nullopt;
        const std::string_view column = entry.substr(0, first), domain = entry.substr(first + 1, last - first - 1);
        const std::optional<int32_t> index = number_of<int32_t>(entry.substr(last + 1), 10);
        // The sign is tested before the cast to size_t, which would turn a negative index into a
        // huge one. With `most_columns` at 10, the highest accepted index is 9.
        if (column.empty() || column.size() > kLongestCdfColumn || domain.empty() ||
            domain.size() > kLongestCdfDomain || !index || *index < 0 || *index >= kMostCdfEntries ||
            static_cast<size_t>(*index) >= most_columns)
            return std::nullopt;
        entries.push_back({std::string(column), std::string(domain), *index});
    }
    return entries;
}

}  // namespace tarv
