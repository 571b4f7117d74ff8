/*
 * Turns a table row into one line of a dump and back. qdm_format_row() has LineWriter build the
 * line and then writes a block for each BLOB column; qdm_parse_row() goes through the columns with
 * a FieldCursor, which cuts the line into fields, and a LineReader, which converts them into the
 * row buffer. The fixed layout relies on widths and has no escapes; the separated one has a
 * separator after each field. Both directions share the width helpers and the same version
 * branches, so a change on one side needs its counterpart on the other, and both must be given the
 * columns in the same order.
 */
#include "table_tools/dump_fields.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "db/common/row.h"
#include "db/dictionary/domain.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "env/time/dates.h"
#include "table_tools/dump_blob.h"
#include "table_tools/tool_output.h"
#include "table_tools/utc_text.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/calendar.h"
#include "util/multi_language.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kMessageColumn = 25;
constexpr int kBlobFixedColumn = 32;
// Starts a sequence of four bytes that qdm_escape_field() copies whole and next_field() takes over
// whole, so a separator inside it does not end the field.
constexpr char kEscapeSequenceByte = static_cast<char>(0x9b);
constexpr std::string_view kDatePattern = "MMDDYYYY";
// Written for a date column that holds kNoDay, and turned back into kNoDay by read_scalar().
constexpr std::string_view kNoDate = "00000000";
constexpr std::string_view kNoTime = "00000000000000";
// Stands where a language code would be. read_languages() takes it as the field's own language,
// marked as not yet checked.
constexpr std::string_view kBlankCode = "     ";
// The first character of a string value from version 4 on says how the rest is coded.
// store_value() refuses anything but these two letters.
constexpr char kUtf8Value = 'U';
constexpr char kRawValue = 'R';
constexpr int32_t kUtf8ExportFlags = kConvertStopAtNul | kConvertDropExcessBlanks;
// The fixed layout and the stored column both need the full length, so this set pads with blanks.
constexpr int32_t kUtf8FixedFlags = kUtf8ExportFlags | kConvertPadWithBlanks;

/// Strings that hold binary layouts and records of other tables: dumped as hexadecimal digits.
constexpr std::array kRawExportedColumns = {
    "ttadv304.layo", "ttadv335.layo", "ttadv364.layo", "ttscm304.layo", "ttscm335.layo", "ttscm364.layo",
    "ttaad503.rcrd", "ttadv980.rcrd", "ttadv990.rcrd", "ttdsk400.rcrd", "ttadv992.qbfc", "tttxt010.text",
};

// The answer decides the field's coding and, in the fixed layout, its width for writer and reader
// alike. Adding or removing a column in the list therefore makes older fixed dumps of that table
// unreadable.
bool raw_exported(const qpd_column& column) {
    return std::find(kRawExportedColumns.begin(), kRawExportedColumns.end(), column.name.view()) !=
           kRawExportedColumns.end();
}

/// The width of a fixed field of a number, date or time.
size_t fixed_width(ColumnType type) {
    // Each width holds the longest value with its sign: -128 takes 4, -32768 takes 6 and
    // -2147483648 takes 11. A float is a sign, 9 digits, 'e', a sign and 2 digits, which makes 14;
    // a double has 17 digits and 3 for the exponent, which makes 23. 0 means that the type has no
    // width of its own.
    switch (type) {
        case QDM_CHAR:
        case QDM_ENUM: return 4;
        case QDM_SHORT: return 6;
        case QDM_LONG:
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_BSET: return 11;
        case QDM_FLOAT: return 14;
        case QDM_DOUBLE: return 23;
        case QDM_DATE: return 8;
        case QDM_TIME: return 14;
        default: return 0;
    }
}

// A slot of a multi-language column ends in a flag byte that is not text: an element of 31 bytes
// holds 30 bytes of text.
size_t text_length(const qpd_column& column) {
    return column.multi_language() ? column.element_size() - 1u : column.element_size();
}

/// The domain's length in characters: for a multibyte domain its own count, else the bytes of the text.
size_t domain_characters(const qpd_column& column) {
    const qpd_domain* domain = column.domain;
    if (domain != nullptr && column.type == QDM_MBSTRING && domain->p > 0) return static_cast<size_t>(domain->p);
    return text_length(column);
}

/// The characters that a value of the column can hold. A multibyte domain gives its length in characters, but its
/// bytes may hold more of them than that (a domain whose byte length is above its characters times the bytes of a
/// character): those are kept too, so that no dumped text loses its end.
size_t character_length(const qpd_column& column) {
    // With a domain of 10 characters, 60 bytes of text and 4 bytes a character, the larger of 10
    // and 15 counts, so 15 characters are allowed for.
    if (column.type != QDM_MBSTRING || column.domain == nullptr || column.domain->p <= 0) return text_length(column);
    const int32_t bytes = TSSis_utft() ? TSSutft_factor() : current_locale().internal_factor;
    // A factor below 1 would break the division that follows.
    const size_t factor = static_cast<size_t>(std::max(bytes, 1));
    return std::max(domain_characters(column), text_length(column) / factor);
}

/// The room that the UTF-8 text of a string takes: three bytes a character, or one where single-byte text may hold
/// no bytes above ASCII. The fixed layout gives each field the width of the domain's length in characters, as files
/// written before hold it: a longer text is refused there, never cut, and the separated layout carries it whole.
size_t utf8_limit(const qpd_column& column, bool fixed) {
    // For the column of 10 characters and 60 bytes this gives 30 bytes in the fixed layout and 45
    // in the separated one. A QDM_STRING of 30 bytes takes 90 with high ASCII tolerated and 30
    // without.
    const size_t characters = fixed ? domain_characters(column) : character_length(column);
    if (column.type == QDM_STRING && !TSShigh_ascii_tolerance()) return characters;
    return 3 * characters;
}

// The mask lets append_hex() pass a whole byte for its low digit.
char hex_digit(int value) {
    return "0123456789ABCDEF"[value & 0xf];
}

// Byte 0x9b becomes "9B". The digits are upper case, unlike those that next_field() accepts after
// a backslash and 'x'; decode_hex() reads these values and takes either case.
void append_hex(std::string& line, std::string_view bytes) {
    for (const char byte : bytes) {
        line += hex_digit(static_cast<uint8_t>(byte) >> 4);
        line += hex_digit(static_cast<uint8_t>(byte));
    }
}

// The zeros can be left out because decode_hex() clears the value before it fills it: 01 02 00 00
// is written as "0102" and comes back whole. A value of nothing but zeros becomes an empty text.
std::string_view without_trailing_zeros(std::string_view bytes) {
    const size_t end = bytes.find_last_not_of('\0');
    return end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 1);
}

/// Builds one row's line, field by field.
class LineWriter {
public:
    // The row and the layout are only referred to, so both must outlive the writer.
    LineWriter(ColumnList columns, ConstRow row, const RowLayout& layout)
        : columns_(columns), row_(row), layout_(layout) {}

    // Good for one call, since the finished line is moved out. When a column fails, the partial
    // line is dropped and no result is returned.
    std::optional<std::string> write() {
        for (size_t index = 0; index < columns_.size(); ++index) {
            const qpd_column& column = *columns_[index];
            // qdm_parse_row() skips the same columns below version 6; a difference between the two
            // would shift every later field.
            if (layout_.version < 6 && column.has(kColumnCdf)) continue;
            if (!write_column(column, index)) return std::nullopt;
        }
        line_ += '\n';
        return std::move(line_);
    }

private:
    // In the fixed layout the text goes in as it is, so the caller must have brought it to its
    // exact width. In the separated one the separator follows every field, the last one too, and
    // next_field() counts on that.
    void field(std::string_view text) {
        if (layout_.fixed) {
            line_ += text;
            return;
        }
        qdm_escape_field(line_, text, layout_.separator);
        line_ += layout_.separator;
    }

    bool write_column(const qpd_column& column, size_t index) {
        // A column's bytes are `dept` elements of equal size, one behind the other.
        const ConstRow value = row_.subspan(column.offset, column.size);
        const size_t element = column.element_size();
        switch (column.type) {
            case QDM_STRING:
            case QDM_MBSTRING:
                // Here `dept` counts languages and not array elements, so these columns must not
                // reach the loop below.
                if (column.multi_language()) return write_multi_language(column, value);
                for (size_t i = 0; i < column.dept; ++i) {
                    if (!write_string(column, as_text(value.subspan(i * element, element)))) return false;
                }
                return true;
            case QDM_BLOB:
                if (layout_.fixed) {
                    qdm_print_at(kBlobFixedColumn, true,
                                 "Fixed length cannot be specified as the table contains a BLOB column %d",
                                 static_cast<int>(index) + 1);
                    return false;
                }
                // An empty field keeps the place. The value itself follows the line as a block,
                // which qdm_format_row() writes.
                field("");
                return true;
            case QDM_RAW:
                for (size_t i = 0; i < column.dept; ++i) {
                    const std::string_view bytes = as_text(value.subspan(i * element, element));
                    std::string hex;
                    // The fixed layout needs all the digits, two for each byte, as the reader cuts
                    // by width.
                    append_hex(hex, layout_.fixed ? bytes : without_trailing_zeros(bytes));
                    field(hex);
                }
                return true;
            default: break;
        }
        // Strings, BLOBs and raw columns have returned from the switch, so what remains up to
        // QDM_RAW is written as a scalar. The comparison depends on the order of the ColumnType
        // values.
        if (column.type == QDM_NO_TYPE || column.type > QDM_RAW) {
            qdm_print_at(kMessageColumn, true, "Unexpected data type %d", column.type);
            return false;
        }
        for (size_t i = 0; i < column.dept; ++i) write_scalar(column, value.subspan(i * element, element));
        return true;
    }

    // One field for one array element. Reals take the short form only in the separated layout;
    // integers in the fixed layout are filled with zeros behind the sign, so -5 in a QDM_SHORT
    // becomes "-00005".
    void write_scalar(const qpd_column& column, ConstRow value) {
        const ColumnType type = column.type;
        if (type == QDM_FLOAT || type == QDM_DOUBLE) {
            field(qdm_format_number(get_real(type, value), type == QDM_DOUBLE, !layout_.fixed));
        } else if (type == QDM_DATE) {
            const al_daynum day = get_integer(type, value);
            field(day == kNoDay ? std::string(kNoDate) : al_format_date(day, kDatePattern));
        } else if (type == QDM_TIME) {
            write_time(column, get_integer(type, value));
        } else {
            const int32_t number = get_integer(type, value);
            field(layout_.fixed ? formatted("%0*d", static_cast<int>(fixed_width(type)), number)
                                : std::to_string(number));
        }
    }

    /// A time that cannot be broken down is written as no time, which reads back as 0, and logged.
    void write_time(const qpd_column& column, int32_t seconds) {
        const std::optional<std::string> text = qdm_utc_to_text(seconds);
        if (!text) {
            log_mesg("UTC Conversion", 1, "Warning : Bad UTC conversion of %d in column '%s'", seconds,
                     column.name.c_str());
            field(kNoTime);
            return;
        }
        field(*text);
    }

    bool write_string(const qpd_column& column, std::string_view text) {
        // Before version 4 a string has no leading letter and is not converted;
        // read_string_element() makes the same distinction.
        if (layout_.version < 4) {
            field(layout_.fixed ? text : without_trailing_blanks(text));
            return true;
        }
        std::string value;
        if (!string_value(column, text, value)) return false;
        field(value);
        return true;
    }

    /// 'U' and the UTF-8 text, or 'R' and the hexadecimal digits of the bytes: for the raw-exported columns, and for a
    /// text that does not convert, which would be lost otherwise.
    bool string_value(const qpd_column& column, std::string_view text, std::string& value) {
        // The limit is both the converter's capacity and, in the fixed layout, the padded width of
        // the field.
        const size_t limit = utf8_limit(column, layout_.fixed);
        // A NUL would end the text for the conversion, and what follows it would be lost. A line feed would end the
        // record of the fixed layout, which has no escapes, and the rest of the row would be read as another.
        const bool has_nul = text.find('\0') != std::string_view::npos;
        // In the separated layout a line feed is harmless, because qdm_escape_field() replaces it.
        const bool has_line_end = layout_.fixed && text.find('\n') != std::string_view::npos;
        // Raw-exported columns are written as digits in any case, so the warning is kept for the
        // columns that would otherwise have been converted.
        if (has_nul && !raw_exported(column))
            log_mesg("UTF 8 Export", 0, "Warning : NUL byte in column '%s' (written as raw bytes)",
                     column.name.c_str());
        else if (has_line_end && !raw_exported(column))
            log_mesg("UTF 8 Export", 0, "Warning : line feed in column '%s' (written as raw bytes)",
                     column.name.c_str());
        if (!raw_exported(column) && !has_nul && !has_line_end) {
            // The reader pads the text again: the variable layout need not carry its blanks.
            const std::string_view source = layout_.fixed ? text : without_trailing_blanks(text);
            // The conversion writes directly behind the letter. The buffer has one byte more than
            // the capacity that the converter is told.
            value.assign(1, kUtf8Value);
            const size_t start = value.size();
            value.resize(start + limit + 1);
            ConversionControl control{.source_length = static_cast<int32_t>(source.size()),
                                      .capacity = static_cast<int32_t>(limit),
                                      .options = layout_.fixed ? kUtf8FixedFlags : kUtf8ExportFlags};
            const int32_t result = CirvantTssToUtf8(source.data(), value.data() + start, &control);
            // A replaced character still leaves a usable text, so that result counts as success
            // with a warning. Other negative results go on to the raw form below.
            if (result >= 0 || result == kReplacementUsed) {
                if (result == kReplacementUsed) {
                    log_mesg("UTF 8 Export", 0, "Warning : Replace character in column '%s' used during conversion ",
                             column.name.c_str());
                }
                // The clamp keeps the new length within the buffer whatever count the converter
                // reports.
                value.resize(start +
                             static_cast<size_t>(std::clamp<int32_t>(control.written, 0, static_cast<int32_t>(limit))));
                // NULs fill the field to its width; store_value() cuts the text at the first of
                // them.
                if (layout_.fixed) value.resize(start + limit, '\0');
                return true;
            }
            log_mesg("UTF 8 Export", 1,
                     result == kIllegalSequence
                         ? "Error: Illegal Sequence in column '%s' (written as raw bytes)"
                         : "Error: Buffer Output Overflow for column '%s' (written as raw bytes)",
                     column.name.c_str());
        }
        value.assign(1, kRawValue);
        // Raw-exported columns have a fixed width of two digits for each byte and so keep their
        // zeros. A text that fell back to digits has only the UTF-8 width to live in and drops
        // them.
        append_hex(value, layout_.fixed && raw_exported(column) ? text : without_trailing_zeros(text));
        if (!layout_.fixed) return true;
        // This must equal string_width(), by which the reader cuts. With a limit of 30 the field
        // has 31 characters: 15 significant bytes give 30 digits and fit, 16 do not and the row is
        // refused.
        const size_t width = 1 + (raw_exported(column) ? 2 * text.size() : limit);
        if (value.size() > width) {
            qdm_print_at(kMessageColumn, true, "Value of column '%s' does not fit the fixed layout",
                         column.name.c_str());
            return false;
        }
        // The padding is NUL, where decode_hex() stops.
        value.resize(width, '\0');
        return true;
    }

    bool write_multi_language(const qpd_column& column, ConstRow value) {
        const size_t slot_size = column.element_size();
        // The slot's last byte is the flag and is left out of the text.
        const auto slot_text = [&](int32_t slot) { return as_text(value.subspan(slot * slot_size, slot_size - 1)); };
        // Without a languages line one value stands for the whole column: the chosen language's
        // slot when the version is 4 or above and the column has that slot, else slot 0.
        if (layout_.version < 4 || layout_.languages.empty()) {
            const int32_t slot =
                layout_.version >= 4 && layout_.single_language >= 0 && layout_.single_language < column.dept
                    ? layout_.single_language
                    : 0;
            return write_string(column, slot_text(slot));
        }
        for (const LanguageSlot& language : layout_.languages) {
            const int32_t slot = language.index;
            if (slot < 0 || slot >= column.dept) {
                // A language that the column has no slot for still gets its field, with a blank
                // code and an empty text, so that the number of fields matches the languages line.
                field(std::string(kBlankCode) + kUtf8Value);
                continue;
            }
            const uint8_t flag = static_cast<uint8_t>(value[slot * slot_size + slot_size - 1]);
            // The flag names the language whose text the slot really shows. It differs from the
            // slot's own number where the text is borrowed from another language.
            const int32_t holder = flag & kMlvLanguageMask;
            std::string text;
            if (holder == slot) {
                // A blank code carries the needs-check mark into the dump.
                text = (flag & kMlvNeedsCheck) != 0 ? std::string(kBlankCode) : language.code;
            } else {
                text = code_of(holder);
                // If the lending language is in the dump as well, its code and a bare 'U' are
                // enough, and the reader copies the text from that field. The fixed layout repeats
                // the text, as does a dump without the lending language.
                if (!layout_.fixed && dumped(holder)) {
                    field(text + kUtf8Value);
                    continue;
                }
            }
            std::string converted;
            if (!string_value(column, slot_text(slot), converted)) return false;
            field(text + converted);
        }
        return true;
    }

    bool dumped(int32_t index) const {
        return std::any_of(layout_.languages.begin(), layout_.languages.end(),
                           [&](const LanguageSlot& language) { return language.index == index; });
    }

    /// The code that the dump uses for a language: its alias there, else the installation's code.
    std::string code_of(int32_t index) const {
        for (const LanguageSlot& language : layout_.languages) {
            if (language.index == index) return language.code;
        }
        // Brought to the common code length, so that the value starts at the same place in each
        // field.
        std::string code(al_lang_code(index));
        code.resize(kLanguageCodeLength, ' ');
        return code;
    }

    ColumnList columns_;
    ConstRow row_;
    const RowLayout& layout_;
    std::string line_;
};

}  // namespace

// Leaves out the two reference count columns and whatever is not stored. Sorting by name makes the
// order in the line independent of the table's definition. The result points into `table`, which
// must outlive it.
ColumnVector qdm_dump_columns(const qpd_table& table) {
    ColumnVector columns;
    for (const qpd_column* column : table.stored_columns) {
        if (column == table.refcntu_column || column == table.refcntd_column || !column->stored()) continue;
        columns.push_back(column);
    }
    std::sort(columns.begin(), columns.end(),
              [](const qpd_column* a, const qpd_column* b) { return a->name_proper() < b->name_proper(); });
    return columns;
}

size_t qdm_fixed_row_width(ColumnList columns) {
    size_t width = 0;
    for (const qpd_column* column : columns) {
        if (column->has(kColumnInactive)) continue;
        const size_t element = column->element_size();
        switch (column->type) {
            case QDM_COMBINED: break;
            // Two digits for each byte.
            case QDM_RAW: width += column->dept * 2 * element; break;
            case QDM_STRING:
            // Strings count their plain bytes, without a leading letter or growth through UTF-8,
            // which is the field they have below version 4. A multi-language column counts the
            // text of a single slot, as one value is written for it there.
            case QDM_MBSTRING: width += column->multi_language() ? text_length(*column) : column->dept * element; break;
            default: {
                const size_t fixed = fixed_width(column->type);
                // A type without a width of its own counts the bytes of its element.
                width += column->dept * (fixed > 0 ? fixed : element);
            }
        }
    }
    return width;
}

std::vector<LanguageSlot> qdm_dump_languages(std::span<const DumpLanguage> line) {
    std::vector<LanguageSlot> languages;
    for (const DumpLanguage& language : line) {
        LanguageSlot slot{language.code, -1, language.first};
        // The undetermined language gets its index directly and is not looked up among the
        // installation's codes.
        if (language.code == kUndeterminedLanguageCode) {
            slot.index = kUndeterminedLanguage;
        } else {
            // Only the copy for the lookup is padded. The slot keeps the code as the line spells
            // it, because code_width() measures it for version 4.
            std::string code = language.code;
            code.resize(kLanguageCodeLength, ' ');
            slot.index = al_lang_index(code);
        }
        languages.push_back(std::move(slot));
    }
    return languages;
}

// The value is treated as a whole number of significant digits times ten to the power k. For the
// float 123.5 the digits are 123500000 and k is -6: the fixed form is "+123500000e-06"; the short
// form drops the zeros to 1235 with k = -1 and gives "123.5".
std::string qdm_format_number(double value, bool is_double, bool shortest) {
    // That many significant digits are enough for a double or a float to be read back as the same
    // value.
    const int digits = is_double ? 17 : 9;
    // The digits and the exponent of the value rounded to that many significant digits, as ecvt gives them.
    std::string text = formatted("%.*e", digits - 1, value);
    const bool negative = text.front() == '-';
    if (negative) text.erase(0, 1);
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    mantissa.erase(1, 1);  // the decimal point
    const int exponent = std::atoi(text.c_str() + e + 1);
    const bool zero = value == 0.0;
    // The exponent refers to the first digit; k refers to the last one, which is `digits` - 1
    // places further right.
    int k = zero ? 1 - digits : exponent + 1 - digits;
    if (!shortest) {
        return formatted("%c%se%c%0*d", negative ? '-' : '+', mantissa.c_str(), k < 0 ? '-' : '+', is_double ? 3 : 2,
                         std::abs(k));
    }
    // Each zero dropped at the end raises k by one, so the value stays the same. One digit is kept
    // in any case, or zero would have none.
    while (mantissa.size() > 1 && mantissa.back() == '0') {
        mantissa.pop_back();
        ++k;
    }
    const int m = static_cast<int>(mantissa.size());
    std::string result = negative ? "-" : "";
    if (zero) return result + "0";
    // Exponents are used only where plain digits would need more than two extra zeros: 1500 stays
    // "1500" with k = 2, but 15000 becomes "15e3"; 0.0015 is ".0015", but 0.00015 is "15e-5".
    if (k < -m - 2 || k > 2) {
        result += formatted("%se%d", mantissa.c_str(), k);
    } else if (k < -m) {
        result += '.' + std::string(static_cast<size_t>(-(m + k)), '0') + mantissa;
    } else if (k > 0) {
        result += mantissa + std::string(static_cast<size_t>(k), '0');
    } else if (m + k == 0) {
        // The point falls right before the digits: 0.15 has m = 2 and k = -2 and gives ".15",
        // without a leading zero.
        result += '.' + mantissa;
    } else if (k < 0) {
        result += mantissa.substr(0, static_cast<size_t>(m + k)) + '.' + mantissa.substr(static_cast<size_t>(m + k));
    } else {
        result += mantissa;
    }
    return result;
}

// The inverse of FieldCursor::next_field(), which must understand every form produced here. Line
// feeds, carriage returns and backslashes take three characters, two backslashes and a letter or a
// third backslash; '#' and the separator take a single backslash in front.
void qdm_escape_field(std::string& line, std::string_view field, char separator) {
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\n') {
            line += "\\\\n";
        } else if (c == '\r') {
            line += "\\\\r";
        } else if (c == '\\') {
            line += "\\\\\\";
        } else if (c == separator && c == 'x') {
            // A backslash and 'x' begin a hexadecimal escape where two digits follow: the separator 'x' is one itself.
            line += "\\x78";
        } else if (c == '#' || c == separator) {
            line += '\\';
            line += c;
        } else if (c == kEscapeSequenceByte) {
            // A complete sequence is copied without escapes, even if it contains the separator,
            // since the reader also takes its four bytes unseen.
            const std::string_view sequence = field.substr(i + 1, 3);
            // With fewer than three bytes behind it, or a NUL or line end among them, the byte is
            // written as a hexadecimal escape, so that the reader does not swallow what follows.
            // The explicit length is needed because the set of characters begins with a NUL.
            if (sequence.size() == 3 &&
                sequence.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos) {
                line += field.substr(i, 4);
                // Together with the loop's own step this passes all four bytes.
                i += 3;
            } else {
                line += "\\x9b";
            }
        } else {
            line += c;
        }
    }
}

std::optional<std::string> qdm_row_line(ColumnList columns, ConstRow row, const RowLayout& layout) {
    return LineWriter(columns, row, layout).write();
}

// The line goes out first and the BLOB blocks follow in column order, the order in which a reader
// meets the columns. A block that fails leaves the row's line in the dump already.
RowWrite qdm_format_row(DumpFile& dump, ColumnList columns, ConstRow row, const RowLayout& layout, int32_t trans_id) {
    const std::optional<std::string> line = qdm_row_line(columns, row, layout);
    if (!line) return RowWrite::kFailed;
    // The extra one is the line feed, which does not count towards the longest line.
    if (line->size() > kLongestDumpLine + 1) {
        qdm_print_at(kMessageColumn, true, "Row too long for the dump (%zu bytes)", line->size());
        return RowWrite::kFailed;
    }
    if (dump.dump_write(*line) != kDumpOk) {
        qdm_print_at(kMessageColumn, true, "Write dump error %d", dump.error());
        return RowWrite::kFailed;
    }
    for (const qpd_column* column : columns) {
        if (column->type != QDM_BLOB) continue;
        if (dump_write_blob(dump, trans_id, BlobLocator(column->value(row))) < 0) return RowWrite::kFailed;
    }
    return RowWrite::kWritten;
}

// The cursor decodes inside the caller's line and hands out views of it. The line must outlive
// those views and must not be changed by anyone else meanwhile.
FieldCursor::FieldCursor(std::string& line, const RowLayout& layout) : line_(line), layout_(layout) {}

std::optional<std::string_view> FieldCursor::next_field() {
    // The line ended with the field before, which had no separator after it.
    if (position_ > line_.size()) return std::nullopt;
    // Four-byte sequences are known from version 2 on and hexadecimal escapes from version 3 on;
    // in older dumps the same characters are taken literally or as a plain escape.
    const bool tss = layout_.version >= 2, hex = layout_.version >= 3;
    const char separator = layout_.separator;
    const size_t start = position_;
    // Decoded text overwrites the coded text. This works because no escape is shorter than what it
    // stands for, so `out` does not pass `in`, and fields returned earlier lie before `start` and
    // stay intact.
    size_t out = start, in = start;
    const auto hex_value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        // Upper-case digits get a code of their own: they make the field invalid, while any other
        // character only means that this is no hexadecimal escape and the 'x' is taken as it
        // stands.
        if (c >= 'A' && c <= 'F') return -2;
        return -1;
    };
    for (;;) {
        if (in >= line_.size()) {
            // With a real separator a field without one behind it is a damaged line. With the NUL
            // separator the end of the line ends the last field.
            if (separator != '\0') return std::nullopt;
            break;
        }
        char c = line_[in];
        if (c == separator) break;
        if (tss && c == kEscapeSequenceByte) {
            // A sequence cut off by the end of the line is copied as far as it goes, not read past
            // the end.
            const size_t count = std::min<size_t>(4, line_.size() - in);
            for (size_t i = 0; i < count; ++i) line_[out++] = line_[in++];
            continue;
        }
        // A backslash that is the line's last character has nothing to escape and is kept as text.
        if (c == '\\' && in + 1 < line_.size()) {
            const char next = line_[in + 1];
            if (hex && next == 'x' && in + 3 < line_.size()) {
                const int high = hex_value(line_[in + 2]), low = hex_value(line_[in + 3]);
                if (high == -2 || low == -2) return std::nullopt;
                if (high >= 0 && low >= 0) {
                    c = static_cast<char>(high * 16 + low);
                    in += 4;
                    // NUL is refused in both forms of escape.
                    if (c == '\0') return std::nullopt;
                    line_[out++] = c;
                    continue;
                }
            }
            if (next == '\\') {
                if (in + 2 >= line_.size()) return std::nullopt;
                const char third = line_[in + 2];
                // Two backslashes and 'n' give a line feed, with 'r' a carriage return, and any
                // other third character stands for itself, which is how three backslashes become
                // one.
                c = third == 'n' ? '\n' : third == 'r' ? '\r' : third;
                in += 3;
            } else {
                c = next;
                in += 2;
            }
            if (c == '\0') return std::nullopt;
            line_[out++] = c;
            continue;
        }
        line_[out++] = c;
        ++in;
    }
    // Steps over the separator. After a field that the line's end closed, the position lies beyond
    // the line, and the next call recognises that.
    position_ = in + 1;
    return std::string_view(line_).substr(start, out - start);
}

// A plain cut without escapes. If the line is too short, the position stays where it was.
std::optional<std::string_view> FieldCursor::next_fixed(size_t width) {
    if (position_ + width > line_.size()) return std::nullopt;
    const std::string_view text = std::string_view(line_).substr(position_, width);
    position_ += width;
    return text;
}

namespace {

/// Reads the rows of one layout into a row buffer.
class LineReader {
public:
    LineReader(FieldCursor& fields, Row row, const RowLayout& layout, std::string& fault)
        : fields_(fields), row_(row), layout_(layout), fault_(fault) {}

    bool read_column(const qpd_column& column) {
        // Such a column takes nothing from the line, and its bytes in the row stay as they were.
        if (column.has(kColumnInactive) || column.combined()) return true;
        const Row value = row_.subspan(column.offset, column.size);
        const size_t element = column.element_size();
        if (is_string_type(column.type)) {
            if (column.multi_language()) return read_multi_language(column, value);
            for (size_t i = 0; i < column.dept; ++i) {
                if (!read_string_element(column, value.subspan(i * element, element))) return false;
            }
            return true;
        }
        if (column.type == QDM_BLOB) {
            // The value follows the row line as a BLOB block.
            return layout_.fixed || field(0).has_value();
        }
        for (size_t i = 0; i < column.dept; ++i) {
            if (!read_scalar(column, value.subspan(i * element, element))) return false;
        }
        return true;
    }

private:
    // Returns false so that a caller can record the reason and give up in one statement.
    bool fail(const qpd_column& column, const char* what) {
        fault_ = formatted("%s in column '%s'", what, column.name.c_str());
        return false;
    }

    /// The next field: of the variable layout, or `width` characters of the fixed one.
    std::optional<std::string_view> field(size_t width) {
        return layout_.fixed ? fields_.next_fixed(width) : fields_.next_field();
    }

    // Removes blanks only. A field of nothing but blanks becomes empty, which the number readers
    // refuse.
    static std::string_view trimmed(std::string_view text) {
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos) return {};
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

    bool read_scalar(const qpd_column& column, Row value) {
        const ColumnType type = column.type;
        if (type == QDM_RAW) return read_raw(column, value, 2 * value.size());
        // The width matters only in the fixed layout: 11 for a QDM_LONG, or the element's size for
        // a type without a width.
        const std::optional<std::string_view> text = field(fixed_width(type) > 0 ? fixed_width(type) : value.size());
        if (!text) return fail(column, "Missing field");
        switch (type) {
            case QDM_FLOAT:
            case QDM_DOUBLE: return read_real(column, value, trimmed(*text));
            case QDM_DATE: {
                if (*text == kNoDate) {
                    put_integer(type, value, kNoDay);
                    return true;
                }
                const al_daynum day = al_parse_date(*text, kDatePattern);
                // A date that cannot be read is stored as 0 and does not fail the row.
                put_integer(type, value, day < 0 ? 0 : day);
                return true;
            }
            case QDM_TIME: {
                // The given time replaces the one in the dump. The field has been consumed by now,
                // so the columns behind it stay aligned.
                if (layout_.fixed_row_time && column.name_proper() == "rcd_utc") {
                    put_integer(type, value, static_cast<int32_t>(*layout_.fixed_row_time));
                    return true;
                }
                const int64_t seconds = *text == kNoTime ? 0 : qdm_utc_from_text(*text);
                // A time that cannot be read, or that does not fit 32 bits, is stored as 0 and
                // does not fail the row.
                put_integer(type, value, seconds < 0 || seconds > INT32_MAX ? 0 : static_cast<int32_t>(seconds));
                return true;
            }
            default: break;
        }
        if (!is_integer_type(type)) {
            put_text(value, *text);
            return true;
        }
        const std::string_view digits = trimmed(*text);
        int64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole text has to be the number: "12a" fails, and so does a leading '+', which
        // from_chars does not take.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
            return fail(column, "No number");
        // Small integers may have been written as signed or unsigned, so both ranges are accepted:
        // one byte takes -128 to 255 and two bytes take -32768 to 65535. Four bytes are signed
        // only.
        const int64_t low = value.size() == 1 ? INT8_MIN : value.size() == 2 ? INT16_MIN : INT32_MIN;
        const int64_t high = value.size() == 1 ? UINT8_MAX : value.size() == 2 ? UINT16_MAX : INT32_MAX;
        if (number < low || number > high) return fail(column, "Number out of range");
        put_integer(type, value, static_cast<int32_t>(number));
        return true;
    }

    bool read_real(const qpd_column& column, Row value, std::string_view text) {
        // strtod needs a terminated text, which a view into the line is not.
        const std::string digits(text);
        char* end = nullptr;
        errno = 0;
        const double number = std::strtod(digits.c_str(), &end);
        if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(number))
            return fail(column, "No number");
        // strtod reports ERANGE for numbers too small as well. Those are accepted with the tiny
        // value or zero that it returns.
        if (errno == ERANGE && std::abs(number) > 1.0) return fail(column, "Number out of range");
        // Checked while the number is still a double, before put_real() stores it in the column's
        // type.
        if (column.type == QDM_FLOAT && std::abs(number) > std::numeric_limits<float>::max())
            return fail(column, "Number out of range");
        put_real(column.type, value, number);
        return true;
    }

    /// Hexadecimal digits into the bytes; in the variable layout fewer bytes than the value has, the rest zeros.
    bool decode_hex(const qpd_column& column, Row value, std::string_view digits) {
        // The fixed layout pads with NUL, so the digits end at the first one.
        const size_t end = digits.find('\0');
        digits = digits.substr(0, end);
        if (digits.size() % 2 != 0 || digits.size() / 2 > value.size()) return fail(column, "Bad hexadecimal value");
        // Cleared first, so that fewer digits than the value has room for leave zeros behind:
        // "0102" into four bytes gives 01 02 00 00.
        std::fill(value.begin(), value.end(), '\0');
        for (size_t i = 0; i < digits.size(); i += 2) {
            int byte = 0;
            const auto [next, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
            // Both characters must have been used, so a pair like "4G" is refused although its
            // first digit is valid.
            if (error != std::errc() || next != digits.data() + i + 2) return fail(column, "Bad hexadecimal value");
            value[i / 2] = static_cast<char>(byte);
        }
        return true;
    }

    bool read_raw(const qpd_column& column, Row value, size_t width) {
        const std::optional<std::string_view> text = field(width);
        if (!text) return fail(column, "Missing field");
        return decode_hex(column, value, *text);
    }

    // The counterpart of the width in string_value(): 31 for a limit of 30, or 1 and two digits a
    // byte for a raw-exported column.
    size_t string_width(const qpd_column& column) const {
        return 1 + (raw_exported(column) ? 2 * text_length(column) : utf8_limit(column, layout_.fixed));
    }

    bool read_string_element(const qpd_column& column, Row value) {
        if (layout_.version < 4) {
            const std::optional<std::string_view> text = field(value.size());
            if (!text) return fail(column, "Missing field");
            // Can happen only in the separated layout; a fixed field is cut to the value's size.
            if (text->size() > value.size()) return fail(column, "Text too long");
            put_text(value, *text);
            return true;
        }
        const std::optional<std::string_view> text = field(string_width(column));
        if (!text) return fail(column, "Missing field");
        // Neither letter at the front means a language code: the column had several languages when
        // it was dumped but has one value here, and this is the first of its fields.
        if (!text->empty() && *text->begin() != kUtf8Value && *text->begin() != kRawValue && layout_.fixed == false &&
            !layout_.languages.empty()) {
            return read_star_language(column, value, *text);
        }
        return store_value(column, value, *text);
    }

    /// A string column of a dump that carries a value for each language: the value of the '*' language.
    bool read_star_language(const qpd_column& column, Row value, std::string_view first) {
        // All the language fields are taken, though only one is used, because the next column
        // starts behind them. The views stay valid while later fields are decoded.
        std::vector<std::string_view> values{first};
        for (size_t i = 1; i < layout_.languages.size(); ++i) {
            const std::optional<std::string_view> next = fields_.next_field();
            if (!next) return fail(column, "Missing language field");
            values.push_back(*next);
        }
        const size_t star = star_position();
        const size_t width = code_width(star);
        if (values[star].size() < width) return fail(column, "Bad language field");
        return store_value(column, value, values[star].substr(width));
    }

    // The position in the languages line, not a slot number; the first language when none carries
    // the mark.
    size_t star_position() const {
        for (size_t i = 0; i < layout_.languages.size(); ++i) {
            if (layout_.languages[i].first) return i;
        }
        return 0;
    }

    /// The width of a language code in the fields of language `position`: five characters, and in a version-4 dump
    /// as wide as its languages line shows.
    size_t code_width(size_t position) const {
        // A two-letter code on the languages line of a version 4 dump thus takes two characters in
        // each field.
        if (layout_.version >= 5 || position >= layout_.languages.size()) return kLanguageCodeLength;
        return layout_.languages[position].code.size();
    }

    /// A 'U' or 'R' value into a text of the value's length, blank-padded.
    bool store_value(const qpd_column& column, Row value, std::string_view text) {
        if (text.empty()) return fail(column, "Empty string value");
        const char kind = text.front();
        text.remove_prefix(1);
        if (kind == kRawValue) return decode_hex(column, value, text);
        if (kind != kUtf8Value) return fail(column, "Unknown string value");
        // Only such a column may hold single-byte text above ASCII; everything else is converted
        // to TSS.
        const bool native = column.type == QDM_STRING && TSShigh_ascii_tolerance();
        // Drops the NUL padding of the fixed layout, and gives the converter a terminated copy.
        const std::string source(text.substr(0, text.find('\0')));
        // Two limits apply: the characters that the domain allows and the bytes that the value
        // has.
        ConversionControl control{.source_length = static_cast<int32_t>(source.size()),
                                  .max_characters = static_cast<int32_t>(character_length(column)),
                                  .capacity = static_cast<int32_t>(value.size()),
                                  .options = kUtf8FixedFlags};
        std::string converted(value.size() + 1, ' ');
        const int32_t result = native ? CirvantUtf8ToNative(source.c_str(), converted.data(), &control)
                                      : CirvantUtf8ToTss(source.c_str(), converted.data(), &control);
        const char* direction = native ? "to Native" : "to TSS";
        // Both results fail the row; a replaced character, below, is only logged.
        if (result == kIllegalSequence || result == kBufferOverflow) {
            log_mesg("UTF 8 Import", 1,
                     result == kIllegalSequence ? "Illegal character in UTF-8 data (%s) for field '%s'"
                                                : "Buffer Overflow in UTF-8 data (%s) for field '%s'",
                     direction, column.name.c_str());
            return fail(column, result == kIllegalSequence ? "Illegal UTF-8" : "UTF-8 text too long");
        }
        if (result == kReplacementUsed) {
            log_mesg("UTF 8 Import", 0, "Replacement character (%s) used for field '%s'", direction,
                     column.name.c_str());
        }
        const size_t written =
            static_cast<size_t>(std::clamp<int32_t>(control.written, 0, static_cast<int32_t>(value.size())));
        put_text(value, std::string_view(converted.data(), written));
        return true;
    }

    /// A value for each slot of a multi-language column, with its language.
    struct SlotValue {
        Row text;
        uint8_t flag = 0;
    };

    // A dump may hold one value for the column or one for each of its languages. A single value is
    // converted into `buffer` and copied to all the slots; otherwise read_languages() takes over.
    bool read_multi_language(const qpd_column& column, Row value) {
        const size_t slot_size = column.element_size();
        const int32_t slots = column.dept;
        // One slot's text without its flag byte. `text` is a view of it, so the conversion fills
        // `buffer` itself.
        std::string buffer(slot_size - 1, ' ');
        const Row text(buffer.data(), buffer.size());
        if (layout_.version < 4) {
            if (!read_string_element(column, text)) return false;
            return store_single(value, slots, slot_size, buffer, single_index(buffer));
        }
        const size_t single_width = string_width(column);
        std::optional<std::string_view> first;
        if (layout_.fixed) {
            // One character is enough to tell the forms apart: 'U' or 'R' begins a single value,
            // anything else a language code. The cursor then goes back and the field is read again
            // at its proper width.
            const size_t position = fields_.position();
            first = fields_.next_fixed(1);
            if (!first) return fail(column, "Missing field");
            if (first->front() == kUtf8Value || first->front() == kRawValue) {
                fields_.rewind_to(position);
                const std::optional<std::string_view> whole = fields_.next_fixed(single_width);
                if (!whole || !store_value(column, text, *whole)) return whole ? false : fail(column, "Missing field");
                return store_single(value, slots, slot_size, buffer, single_index(buffer));
            }
            fields_.rewind_to(position);
        } else {
            // Decoding has changed the line, so this field cannot be read a second time and is
            // handed on to read_languages().
            first = fields_.next_field();
            if (!first) return fail(column, "Missing field");
            if (!first->empty() && (first->front() == kUtf8Value || first->front() == kRawValue)) {
                if (!store_value(column, text, *first)) return false;
                return store_single(value, slots, slot_size, buffer,
                                    buffer.find_first_not_of(' ') == std::string::npos && first->size() == 1
                                        ? kUndeterminedLanguage
                                        : single_index(buffer));
            }
        }
        return read_languages(column, value, first);
    }

    /// The language of a single value: none for an empty one, else the load tool's language, or the base language.
    int32_t single_index(std::string_view text) const {
        if (text.find_first_not_of(' ') == std::string_view::npos) return kUndeterminedLanguage;
        return layout_.single_language >= 0 ? layout_.single_language : 0;
    }

    // All slots get the same text and the same language in the flag. With index 0 and four slots,
    // slots 1 to 3 name language 0 as the owner of their text, which LineWriter later writes as
    // borrowed.
    static bool store_single(Row value, int32_t slots, size_t slot_size, std::string_view text, int32_t index) {
        for (int32_t slot = 0; slot < slots; ++slot) {
            Row place = value.subspan(slot * slot_size, slot_size);
            put_text(place.first(slot_size - 1), text);
            place.back() = static_cast<char>(kMlvValid | (index & kMlvLanguageMask));
        }
        return true;
    }

    struct DumpValue {
        std::string code;         // as written, without padding
        std::string text;         // converted, of the slot's length
        int32_t language = -1;    // the installation's index of the value's language
        bool blank_code = false;  // the mark of a slot that has yet to be checked
        bool own_code = false;    // the field carries its own language's code or a blank one
    };

    // Works in three steps: collect all the fields, decode those that carry text, then copy the
    // borrowed texts. The copying has to wait because the lending field may come later in the
    // line.
    bool read_languages(const qpd_column& column, Row value, std::optional<std::string_view> first) {
        const size_t count = layout_.languages.size();
        const size_t text_size = column.element_size() - 1;
        std::vector<std::string> fields;
        for (size_t k = 0; k < count; ++k) {
            std::optional<std::string_view> text;
            if (layout_.fixed) {
                text = fields_.next_fixed(code_width(k) + string_width(column));
            } else {
                // The caller has already taken the first field from the line.
                text = k == 0 ? first : fields_.next_field();
            }
            if (!text) return fail(column, "Missing language field");
            fields.emplace_back(*text);
        }
        std::vector<DumpValue> values(count);
        // SIZE_MAX marks a field with a text of its own; any other value is the position of the
        // field that lends it.
        std::vector<size_t> borrowed(count, SIZE_MAX);
        for (size_t k = 0; k < count; ++k) {
            const size_t width = code_width(k);
            // The least a field can be is a code and the letter of its value.
            if (fields[k].size() < width + 1) return fail(column, "Bad language field");
            DumpValue& entry = values[k];
            const std::string code = fields[k].substr(0, width);
            const std::string_view own = layout_.languages[k].code;
            if (code.find_first_not_of(' ') == std::string::npos) {
                entry.blank_code = entry.own_code = true;
                entry.language = layout_.languages[k].index;
            } else if (code == own) {
                entry.own_code = true;
                entry.language = layout_.languages[k].index;
            } else if (code == kUndeterminedLanguageCode) {
                entry.language = kUndeterminedLanguage;
            } else {
                const auto other = std::find_if(layout_.languages.begin(), layout_.languages.end(),
                                                [&](const LanguageSlot& language) { return language.code == code; });
                // A borrowed text must come from a language that this dump lists.
                if (other == layout_.languages.end()) return fail(column, "Bad language fallback");
                entry.language = other->index;
                // The variable layout leaves the text to the other language's field; the fixed one repeats it.
                if (!layout_.fixed) {
                    // Exactly the code and a bare 'U', the form that LineWriter uses for a
                    // borrowed text.
                    if (fields[k].size() != width + 1 || fields[k][width] != kUtf8Value)
                        return fail(column, "Bad language fallback");
                    borrowed[k] = static_cast<size_t>(other - layout_.languages.begin());
                }
            }
            if (borrowed[k] != SIZE_MAX) continue;
            entry.text.assign(text_size, ' ');
            if (!store_value(column, Row(entry.text.data(), entry.text.size()),
                             std::string_view(fields[k]).substr(width)))
                return false;
        }
        for (size_t k = 0; k < count; ++k) {
            if (borrowed[k] == SIZE_MAX) continue;
            const size_t from = borrowed[k];
            // Borrowing goes one step only: the lender must have its own text under its own or a
            // blank code. This rules out chains and two fields that name each other.
            if (borrowed[from] != SIZE_MAX || !values[from].own_code) return fail(column, "Bad language fallback");
            values[k].text = values[from].text;
        }
        place_languages(column, value, values);
        return true;
    }

    // True when the dump lists exactly the column's slots in order, 0, 1, 2 and so on, so that
    // each value can go to the slot of its position.
    bool same_languages(int32_t slots) const {
        if (static_cast<int32_t>(layout_.languages.size()) != slots) return false;
        for (int32_t k = 0; k < slots; ++k) {
            if (layout_.languages[k].index != k) return false;
        }
        return true;
    }

    // When the languages differ, slots are filled in layers, each overwriting the last: the '*'
    // language, then language 0, then each language's own text. With four slots and a dump of '*'
    // language 2 and language 0, slots 0, 1 and 3 end with the text of language 0 and slot 2 with
    // its own.
    void place_languages(const qpd_column& column, Row value, const std::vector<DumpValue>& values) {
        const size_t slot_size = column.element_size();
        const int32_t slots = column.dept;
        const auto put = [&](int32_t slot, const DumpValue& entry, int32_t language, bool mark) {
            Row place = value.subspan(slot * slot_size, slot_size);
            put_text(place.first(slot_size - 1), entry.text);
            place.back() = static_cast<char>(kMlvValid | (language & kMlvLanguageMask) | (mark ? kMlvNeedsCheck : 0));
        };
        if (same_languages(slots)) {
            // Nothing is lost in this case: the owner of a borrowed text and the check mark are
            // kept as dumped.
            for (int32_t k = 0; k < slots; ++k) put(k, values[k], values[k].language, values[k].blank_code);
            return;
        }
        const size_t star = star_position();
        const int32_t star_index = layout_.languages[star].index;
        size_t first_language = SIZE_MAX;
        for (size_t k = 0; k < values.size(); ++k) {
            if (layout_.languages[k].index == 0) first_language = k;
        }
        // Records which position in the dump last filled a slot as a fallback.
        std::vector<size_t> holder(static_cast<size_t>(slots), star);
        // The '*' language has no slot here, so language 0 fills in, or the dump's first value if
        // language 0 is absent; either is recorded as language 0.
        if (star_index < 0 || star_index == kUndeterminedLanguage) {
            const size_t source = first_language != SIZE_MAX ? first_language : 0;
            for (int32_t slot = 0; slot < slots; ++slot) {
                holder[slot] = source;
                put(slot, values[source], 0, false);
            }
        } else {
            for (int32_t slot = 0; slot < slots; ++slot) put(slot, values[star], star_index, false);
        }
        if (first_language != SIZE_MAX && first_language != star) {
            for (int32_t slot = 0; slot < slots; ++slot) {
                // Slot 0 is always taken; the others only while they still hold the '*' value.
                if (slot != 0 && holder[slot] != star) continue;
                holder[slot] = first_language;
                put(slot, values[first_language], 0, false);
            }
        }
        // Check marks are carried over only if the '*' language is language 0; otherwise they are
        // cleared.
        const bool keep_marks = star_index == 0;
        for (size_t k = 0; k < values.size(); ++k) {
            const int32_t index = layout_.languages[k].index;
            // Slot 0 is settled by now. Values borrowed in the dump, and languages without a slot,
            // leave the fallback in place.
            if (index <= 0 || index == kUndeterminedLanguage || index >= slots || !values[k].own_code) continue;
            put(index, values[k], index, keep_marks && values[k].blank_code);
        }
    }

    FieldCursor& fields_;
    Row row_;
    const RowLayout& layout_;
    std::string& fault_;
};

}  // namespace

// For a caller that keeps the cursor and goes through the columns itself. The version test for
// kColumnCdf columns is not made here, as it is in qdm_parse_row().
bool qdm_parse_column(const qpd_column& column, FieldCursor& fields, Row row, const RowLayout& layout,
                      std::string& fault) {
    return LineReader(fields, row, layout, fault).read_column(column);
}

// The line is decoded in place and is not fit to be parsed again. On failure `fault` holds the
// reason and the columns before the bad one have already been written to the row.
bool qdm_parse_row(ColumnList columns, std::string& line, Row row, const RowLayout& layout, std::string& fault) {
    FieldCursor fields(line, layout);
    LineReader reader(fields, row, layout, fault);
    for (const qpd_column* column : columns) {
        if (layout.version < 6 && column->has(kColumnCdf)) continue;
        if (!reader.read_column(*column)) return false;
    }
    return true;
}

}  // namespace tarv
