/*
 * Turns one line of an old dump or ASCII file into the binary row of a table. post_old_row walks
 * the columns in the order given and takes each field from an OldFields cursor, either by width or
 * up to a separator, then converts it by the column's type and writes it at the column's offset.
 * element_width serves both this walk and post_old_row_width, so a fixed record is measured and
 * cut by the same rule. Separated text also passes through post_old_text_newlines before it is
 * stored.
 */
#include "programs/qdmpost/old_fields.h"

#include <charconv>
#include <cstdlib>

#include "db/common/row.h"
#include "db/dictionary/domain.h"
#include "env/time/dates.h"
#include "table_tools/utc_text.h"
#include "util/strings.h"

namespace tarv {
namespace {

// The cast gives the value a plain char holds for this byte; where char is signed, a comparison
// with the int 0xff would never be true.
constexpr char kMarker = static_cast<char>(0xff);
constexpr size_t kMostPositions = 131072;

uint8_t digits_of(const qpd_column& column) {
    // Without a domain the count is 0, so in a fixed record such an integer column takes no
    // characters and is stored as 0.
    return column.domain ? column.domain->digv : 0;
}

uint8_t decimals_of(const qpd_column& column) {
    return column.domain ? column.domain->diga : 0;
}

/// The width of one element. A real with decimals takes its digits, the point and the decimals; one without them its
/// digits; a set (type 12) eleven characters, as any four-byte number written in full.
size_t element_width(const qpd_column& column) {
    switch (column.type) {
        case QDM_CHAR:
        case QDM_ENUM: return 3;
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_LONG_U:
        case QDM_LONG_V: return digits_of(column);
        case QDM_BSET: return 11;
        case QDM_FLOAT:
        case QDM_DOUBLE:
            // With 10 digits and 2 decimals this gives 10 + 2 + 1 = 13.
            if (decimals_of(column) != 0) return digits_of(column) + decimals_of(column) + 1u;
            return digits_of(column);
        case QDM_DATE: return 8;
        case QDM_TIME: return 14;
        case QDM_COMBINED: return 0;
        default: return column.element_size();
    }
}

class OldFields {
public:
    OldFields(std::string_view line, const RowLayout& layout) : rest_(line), layout_(layout) {}

    /// The next field: `width` characters, or up to the separator. None when the line has no more.
    std::optional<std::string_view> field(size_t width) {
        if (layout_.fixed) {
            if (rest_.size() < width) return std::nullopt;
            const std::string_view text = rest_.substr(0, width);
            rest_.remove_prefix(width);
            return text;
        }
        if (ended_) return std::nullopt;
        const size_t end = rest_.find(layout_.separator);
        const std::string_view text = rest_.substr(0, end);
        if (end == std::string_view::npos) {
            ended_ = true;
            rest_ = {};
        } else {
            rest_.remove_prefix(end + 1);
        }
        return text;
    }

    /// Whether fields are left after the last one read; a separator that ends the line leaves none.
    bool more() const { return !layout_.fixed && !ended_ && !rest_.empty(); }

private:
    // A view into the caller's line, which must outlive this object.
    std::string_view rest_;
    const RowLayout& layout_;
    // Tells an empty last field from no field at all: with the separator ; the line "a;" gives
    // "a", then an empty field, and only then none.
    bool ended_ = false;
};

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

size_t post_old_row_width(ColumnList columns) {
    size_t width = 0;
    for (const qpd_column* column : columns) {
        if (column->has(kColumnInactive)) continue;
        // A text column counts its whole size once, while other columns repeat the element width
        // dept times: 3 elements of 8 characters add 24.
        width += is_string_type(column->type) || column->type >= QDM_MBSTRING ? column->size
                                                                              : column->dept * element_width(*column);
    }
    return width;
}

// The list opens with two 0xff bytes, each position ends with one, and one more closes the list.
// With FF for that byte, FF FF 2 FF FF ab FF cd gives position 2, counted from 0 after the list,
// and the result is ab, a line feed, cd.
std::string post_old_text_newlines(std::string_view text) {
    if (!text.starts_with(std::string_view("\xff\xff", 2))) return std::string(text);
    std::vector<size_t> positions;
    size_t at = 2;
    while (at < text.size() && text[at] != kMarker) {
        const size_t end = text.find(kMarker, at);
        size_t position = 0;
        const auto [next, error] = std::from_chars(
            text.data() + at, text.data() + (end == std::string_view::npos ? text.size() : end), position);
        // The number must reach exactly to its marker, so a sign, a space or another stray
        // character leaves the whole text unchanged.
        if (end == std::string_view::npos || error != std::errc() || next != text.data() + end ||
            positions.size() == kMostPositions)
            return std::string(text);
        positions.push_back(position);
        at = end + 1;
    }
    if (at >= text.size()) return std::string(text);
    std::string result(text.substr(at + 1));
    for (const size_t position : positions) {
        // The byte must still be the marker. A position listed twice fails here, because the first
        // pass has already made it a line feed.
        if (position >= result.size() || result[position] != kMarker) return std::string(text);
        result[position] = '\n';
    }
    return result;
}

bool post_old_row(ColumnList columns, std::string_view line, Row row, const RowLayout& layout, std::string& fault,
                  bool* more_fields) {
    OldFields fields(line, layout);
    for (const qpd_column* column : columns) {
        // These columns take no field from the line, and their bytes in the row stay as they were.
        if (column->has(kColumnInactive) || column->combined()) continue;
        const Row value = row.subspan(column->offset, column->size);
        if (is_string_type(column->type) || column->type >= QDM_MBSTRING) {
            const std::optional<std::string_view> text = fields.field(column->size);
            if (!text) {
                fault = formatted("Missing field in column '%s'", column->name.c_str());
                return false;
            }
            const std::string restored = layout.fixed ? std::string(*text) : post_old_text_newlines(*text);
            if (restored.size() > value.size()) {
                fault = formatted("Text too long in column '%s'", column->name.c_str());
                return false;
            }
            put_text(value, restored);
            continue;
        }
        const size_t width = element_width(*column);
        const size_t element = column->element_size();
        for (size_t i = 0; i < column->dept; ++i) {
            const Row place = value.subspan(i * element, element);
            // Such a real has no characters in the fixed record. In the separated layout its field
            // is still there and must be taken, or the later columns would shift.
            if (is_real_type(column->type) && width == 0 && layout.fixed) {
                put_real(column->type, place, 0.0);
                continue;
            }
            const std::optional<std::string_view> text = fields.field(width);
            if (!text) {
                fault = formatted("Missing field in column '%s'", column->name.c_str());
                return false;
            }
            const std::string digits(trimmed(*text));
            if (is_real_type(column->type)) {
                std::string decimal = digits;
                // A decimal comma is accepted too: "12,5" is read as 12.5.
                for (char& c : decimal) c = c == ',' ? '.' : c;
                put_real(column->type, place, std::atof(decimal.c_str()));
            } else if (column->type == QDM_DATE) {
                const al_daynum day = digits == "00000000" ? 0 : al_parse_date(digits, "MMDDYYYY");
                put_integer(column->type, place, day < 0 ? 0 : day);
            } else if (column->type == QDM_TIME) {
                const int64_t seconds = qdm_utc_from_text(digits);
                // A time before zero or beyond 32 bits is stored as 0, without a fault for the
                // row.
                put_integer(column->type, place,
                            seconds < 0 || seconds > INT32_MAX ? 0 : static_cast<int32_t>(seconds));
            } else {
                // Blank or non-numeric text gives 0 here and does not fail the row.
                put_integer(column->type, place, std::atoi(digits.c_str()));
            }
        }
    }
    // The row is completely filled by now; the result is still false, so the caller can tell a
    // line that does not fit the columns.
    if (fields.more()) {
        fault = "more fields than the data dictionary specifies";
        if (more_fields) *more_fields = true;
        return false;
    }
    return true;
}

}  // namespace tarv
