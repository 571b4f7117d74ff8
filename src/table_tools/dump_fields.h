// The text of a row in a text dump, and back: the fields of each dumped column in the variable layout (escaped, each
// followed by the separator) or in the fixed layout (fixed widths, no separator), the multi-language values and the
// BLOB columns, whose values follow the row line as BLOB blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/dictionary/table.h"
#include "table_tools/dump_file.h"
#include "table_tools/dump_header.h"

namespace tarv {

/// The row line is built in a buffer of this size.
inline constexpr size_t kRowLineBuffer = 131072;

/// The table's columns sorted by name, without the two reference counters.
ColumnVector qdm_dump_columns(const qpd_table& table);
/// The width of a version-3 fixed row.
size_t qdm_fixed_row_width(ColumnList columns);

/// A language of the dump, as the writer and the reader place it.
struct LanguageSlot {
    std::string code;    // as the languages line has it, 5 characters (or as wide as a version-4 line shows)
    int32_t index = -1;  // the installation's index; kUndeterminedLanguage for "und  ", -1 when unknown
    bool first = false;  // the '*' language
};

/// How rows are written into a dump or read from it.
struct RowLayout {
    int version = kNewestDumpVersion;
    char separator = '\0';
    bool fixed = false;
    /// The dump's languages in the order of its languages line; empty for a dump of one language.
    std::vector<LanguageSlot> languages;
    /// The reader's: the language that the load tool was given alone, or -1.
    int32_t single_language = -1;
    /// The reader's: the load tool's fixed time for the columns "rcd_utc", or none.
    std::optional<int64_t> fixed_row_time;
};

/// The languages of the dump that the installation knows, for a writer: every data language, or the one of `-L`.
std::vector<LanguageSlot> qdm_dump_languages(std::span<const DumpLanguage> line);

enum class RowWrite { kWritten, kFailed };
/// Builds the row's line and writes it, then one BLOB block for each BLOB column. A failure has been reported at its
/// column of the screen.
RowWrite qdm_format_row(DumpFile& dump, ColumnList columns, ConstRow row, const RowLayout& layout, int32_t trans_id);
/// The row's line without its BLOB blocks; none after the message of the failure.
std::optional<std::string> qdm_row_line(ColumnList columns, ConstRow row, const RowLayout& layout);

/// The shortest decimal text of a float or double, or its exponent form (14 or 23 characters).
std::string qdm_format_number(double value, bool is_double, bool shortest);
/// Appends the field, escaped for the variable layout.
void qdm_escape_field(std::string& line, std::string_view field, char separator);

/// The fields of a line as the reader cuts them: each unescaped, in place.
class FieldCursor {
public:
    FieldCursor(std::string& line, const RowLayout& layout);

    /// The next field of the variable layout; none for a format error.
    std::optional<std::string_view> next_field();
    /// The next `width` characters of the fixed layout; none when the line ends before them.
    std::optional<std::string_view> next_fixed(size_t width);
    bool at_end() const { return position_ >= line_.size(); }
    size_t position() const { return position_; }
    void rewind_to(size_t position) { position_ = position; }

private:
    std::string& line_;
    const RowLayout& layout_;
    size_t position_ = 0;
};

/// Reads the fields of one column into the row; false for a format error, whose reason is in `fault`.
bool qdm_parse_column(const qpd_column& column, FieldCursor& fields, Row row, const RowLayout& layout,
                      std::string& fault);
/// Reads a whole row line; false for a format error.
bool qdm_parse_row(ColumnList columns, std::string& line, Row row, const RowLayout& layout, std::string& fault);

}  // namespace tarv
