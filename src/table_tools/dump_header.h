// The lines of a text dump around its rows: the header line and the languages line at the start, and per table and
// company the section lines "#$d<table>" (the dictionary definition that follows), "#$t<table><company>" and the CDF
// line of version 6.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/dictionary/table.h"
#include "table_tools/dump_file.h"

namespace tarv {

inline constexpr int kOldestDumpVersion = 3;
inline constexpr int kNewestDumpVersion = 6;
inline constexpr std::string_view kDumpHeaderMark = "#$!pre-dump!$#";
inline constexpr std::string_view kLanguagesMark = "#$!languages!$#";
inline constexpr std::string_view kCdfMark = "##$!cdf!$#";
inline constexpr std::string_view kDictionaryMark = "#$d";
inline constexpr std::string_view kTableMark = "#$t";
inline constexpr std::string_view kSectionMark = "#$";
/// The most languages that a dump's languages line may list.
inline constexpr size_t kMostDumpLanguages = 64;

/// A language of the languages line.
struct DumpLanguage {
    std::string code;    // as written: the installation's code, "und  ", or an alias
    bool first = false;  // '*': the installation's first data language
};

struct DumpHeader {
    int version = kNewestDumpVersion;
    char separator = '\0';
    bool fixed = false;
    /// Bit 0 of the flags: the tables have CDF columns, or BLOB columns, whose blocks follow their rows.
    bool cdf = false;
    bool high_ascii_tolerance = false;  // from version 4
    std::string character_set = "ISO-8859-1";
    /// From version 4; empty for a dump of one language.
    std::vector<DumpLanguage> languages;
};

/// The header line, and from version 4 the languages line.
int dump_write_header(DumpFile& dump, const DumpHeader& header);
/// The header and languages lines of a dump; a refusal (kDumpFailed) says why in `fault`.
int dump_read_header(DumpFile& dump, DumpHeader& header, std::string& fault);

/// The text of the languages line, without its line end.
std::string dump_languages_line(std::span<const DumpLanguage> languages);
/// The languages of that text; none for a line that is not one, or one of more than 64 languages.
std::optional<std::vector<DumpLanguage>> dump_parse_languages(std::string_view line);

/// "#$d<table>" and the lines of the table's definition file; below version 4 without its ":MULA" lines. 0, or the
/// error of the file (`dump.error()` after a failed write).
struct DictionaryWrite {
    bool written = false;
    int file_error = 0;  // the definition file could not be opened
};
DictionaryWrite dump_write_dictionary(DumpFile& dump, std::string_view table, int version);
/// The text of the definition file of a table, from its "#$d" section.
int dump_read_dictionary(DumpFile& dump, std::string& definition, std::string& next_line);

/// "#$t%s%03d".
int dump_write_table_line(DumpFile& dump, std::string_view table, int32_t compnr);
/// The table and company of a "#$t" line; none for another line.
struct TableLine {
    std::string table;
    int32_t compnr = 0;
};
std::optional<TableLine> dump_parse_table_line(std::string_view line);

/// A CDF column of the CDF line: its full name, its domain's full name and its place among the dumped columns.
struct CdfEntry {
    std::string column;
    std::string domain;
    int32_t index = 0;
};
/// Of the dumped columns, those with the CDF flag.
std::vector<CdfEntry> dump_cdf_entries(ColumnList columns);
int dump_write_cdf_line(DumpFile& dump, std::span<const CdfEntry> entries);
/// None for a line that is no CDF line or whose entries are corrupt; `most_columns` bounds the indexes.
std::optional<std::vector<CdfEntry>> dump_parse_cdf_line(std::string_view line, size_t most_columns);

}  // namespace tarv
