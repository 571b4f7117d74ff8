/*
 * Turns fetched SQL values into the bytes or numbers that a 4GL variable takes.
 * sql_convert_to_extvar() splits a value into elements and gives each to append_element(), which
 * settles NULL and the integer range before it appends bytes by column type. The single-value
 * functions go through the same helpers for NULL, range and text width, so both routes yield the
 * same result and raise the same errors. Nothing is shared between calls. Output is appended, so
 * an error in a later array element leaves the earlier elements in the caller's string.
 */
#include "sql/client/extvar_conversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "db/common/column_type.h"
#include "db/common/errors.h"
#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/wire/value_store.h"
#include "text/locale.h"
#include "util/bytes.h"

namespace tarv {

namespace {

// The bound applies to QDM_FLOAT on both sides of zero; QDM_DOUBLE is appended without it.
constexpr double kLargestFloat = 9.999999999999e+31;
constexpr char kBlankLanguage[] = "     ";
constexpr char kUndefinedLanguage[] = "und  ";
constexpr uint8_t kOwnLanguage = 0x80;  // the element is its own language, counted by its index
constexpr uint8_t kLanguageIndicator = 0x40;
constexpr uint8_t kNullLanguage = 0x7f;
// A language or element index shares its byte with the flags 0x80 and 0x40, which leaves six bits,
// so 0 to 63.
constexpr int32_t kLanguageSlots = 64;

template <class T>
void append_big_endian(std::string& out, T value) {
    char bytes[sizeof value];
    store_big_endian(bytes, value);
    out.append(bytes, sizeof value);
}

// Float and double keep the byte order of the host, unlike the integers, which go out big-endian.
template <class T>
void append_native(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// A real loses its fraction towards zero before any range check sees it: 255.9 becomes 255 and
// still fits QDM_CHAR, and -0.5 becomes 0.
int32_t integer_of(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_REAL: return static_cast<int32_t>(value.GetReal());
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return static_cast<int32_t>(value.GetTimestamp());
        default: return value.GetInteger();
    }
}

double real_of(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_REAL: return value.GetReal();
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return static_cast<double>(value.GetTimestamp());
        default: return value.GetInteger();
    }
}

/// The text without the blanks beyond `size` bytes (all of it for a size of 0 or -1), which are all it may have there.
std::string_view fitted_text(std::string_view text, int32_t size) {
    // A size of -1 wraps to a huge width here, but the test for size <= 0 comes first, so that
    // width is not used. With size 3, "ab" followed by two blanks is cut to "ab" and one blank,
    // while "abcd" raises 22001.
    const auto width = static_cast<size_t>(size);
    if (size <= 0 || text.size() <= width) return text;
    if (text.find_first_not_of(' ', width) != std::string_view::npos) throw SQLException("22001");
    return text.substr(0, width);
}

// Expects text that fitted_text() has already cut to the size; a longer one would make the
// unsigned subtraction wrap to a huge count.
size_t padding_of(std::string_view fitted, int32_t size) {
    return size <= 0 ? 0 : static_cast<size_t>(size) - fitted.size();
}

/// The text padded with blanks to `size` bytes (its own length for a size of 0 or -1).
void append_text(std::string& out, std::string_view text, int32_t size, bool is_null) {
    // NULL is treated as empty text, so size 5 gives five blanks and size 0 appends nothing.
    const std::string_view fitted = fitted_text(is_null ? std::string_view{} : text, size);
    out += fitted;
    out.append(padding_of(fitted, size), ' ');
}

// Unlike text, a raw value must match a nonzero size exactly: there is no trimming of a long value
// and no filling of a short one.
void append_raw(std::string& out, std::string_view bytes, int32_t size, bool is_null) {
    if (is_null) bytes = {};
    if (size == 0) {
        out += bytes;
        return;
    }
    const auto width = static_cast<size_t>(size);
    if (!is_null && bytes.size() > width) throw SQLException("22001");
    if (!is_null && bytes.size() < width) throw SQLException("22026");
    out += bytes;
    // Past the two checks only NULL can still be shorter than the width, so the zero bytes are
    // written for NULL alone.
    out.append(width - bytes.size(), '\0');
}

// Builds the byte that follows a multi-language text. A blank code at index 3 gives 0x80 | 0x40 |
// 3 = 0xC3, and a data language with index 3 gives 0x43.
uint8_t language_indicator(const SQLValueStore& value, int32_t index) {
    const std::string_view code = value.GetLanguage();
    if (code == kBlankLanguage) {
        if (index >= 0 && index < kLanguageSlots)
            return static_cast<uint8_t>(kOwnLanguage | kLanguageIndicator | index);
    } else if (code == kUndefinedLanguage) {
        return kNullLanguage;
    } else if (const int32_t language = al_lang_index(code); language >= 0 && language < kLanguageSlots) {
        return static_cast<uint8_t>(kLanguageIndicator | language);
    }
    // Reached by an unknown code, a language index outside 0 to 63, and also a blank code whose
    // element index is 64 or more.
    throw SQLException("23000", E_QDM_OUT_OF_RANGE, "MLV constraint: lang " + std::string(code) + " not available");
}

bool counts_as_null(const SQLValueStore& value) {
    return value.IsNull() && value.GetType() != QUARL_ARRAY;
}

/// Apart, so that the checks that may raise it stay small enough to be inlined.
[[noreturn, gnu::noinline]] void out_of_range() {
    throw SQLException("22003");
}

/// The integer of a one- or two-byte type, which must lie in the type's range.
int32_t checked_integer(int32_t type, int32_t integer) {
    switch (type) {
        // One unsigned byte: 255 is stored as 0xFF, while -1 raises 22003 instead of wrapping to
        // the same byte.
        case QDM_CHAR:
        case QDM_ENUM:
            if (integer < 0 || integer > 255) out_of_range();
            return integer;
        case QDM_SHORT:
            if (integer < std::numeric_limits<int16_t>::min() || integer > std::numeric_limits<int16_t>::max()) {
                out_of_range();
            }
            return integer;
        default: return integer;
    }
}

void append_element(std::string& out, int32_t type, int32_t size, const SQLValueStore& value, int32_t index,
                    bool is_missing = false) {
    const bool is_null = is_missing || counts_as_null(value);
    // NULL becomes 0 before the check, so it passes for every type. The text and raw cases below
    // ignore this number.
    const int32_t integer = checked_integer(type, is_null ? 0 : integer_of(value));
    switch (type) {
        case QDM_CHAR:
        case QDM_ENUM: out += static_cast<char>(integer); return;
        // The unsigned cast keeps the two's complement bits, so -2 is written as FF FE.
        case QDM_SHORT: append_big_endian(out, static_cast<uint16_t>(integer)); return;
        case QDM_LONG:
        case QDM_DATE:
        case QDM_TIME:
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_BSET: append_big_endian(out, static_cast<uint32_t>(integer)); return;
        case QDM_FLOAT: {
            const double real = is_null ? 0 : real_of(value);
            // Tested while still a double, because narrowing first could already have turned a
            // large value into infinity.
            if (real < -kLargestFloat || real > kLargestFloat) out_of_range();
            append_native(out, static_cast<float>(real));
            return;
        }
        case QDM_DOUBLE: append_native(out, is_null ? 0.0 : real_of(value)); return;
        case QDM_STRING:
        case QDM_MBSTRING: append_text(out, value.GetBytes(), size, is_null); return;
        case QDM_MULTI_LANGUAGE:
            append_text(out, value.GetBytes(), size, is_null);
            // The language byte comes on top of the size: an element of size 30 takes 31 bytes.
            out += static_cast<char>(is_null ? kNullLanguage : language_indicator(value, index));
            return;
        case QDM_RAW:
        case QDM_BLOB: append_raw(out, value.GetBytes(), size, is_null); return;
        default: return;  // a combined column and the types without bytes
    }
}

}  // namespace

void sql_convert_to_extvar(int32_t type, int32_t size, int32_t elements, const SQLValueStore& value, std::string& out) {
    if (elements <= 1) return append_element(out, type, size, value, 0);
    // An array shorter than the column fills the rest as NULLs.
    for (int32_t index = 0; index < elements; ++index) {
        // With five elements and a three-element array, indexes 3 and 4 are missing. The whole
        // value is then passed only to fill the argument, and is_missing makes it NULL. A value
        // that is no array makes every element of such a column NULL.
        const bool is_element = value.GetType() == QUARL_ARRAY && index < value.GetCount();
        append_element(out, type, size, is_element ? value.GetElement(index) : value, index, !is_element);
    }
}

int32_t sql_extvar_integer(ColumnType type, const SQLValueStore& value) {
    return checked_integer(type, counts_as_null(value) ? 0 : integer_of(value));
}

double sql_extvar_double(const SQLValueStore& value) {
    return counts_as_null(value) ? 0.0 : real_of(value);
}

std::string_view sql_extvar_text(int32_t size, const SQLValueStore& value, std::string& room) {
    const std::string_view fitted = fitted_text(counts_as_null(value) ? std::string_view{} : value.GetBytes(), size);
    const size_t padding = padding_of(fitted, size);
    // Without padding the answer points into the value itself and `room` stays untouched, which
    // spares a copy. With size 4, "ab" goes the other way: `room` becomes "ab" and two blanks.
    // Using the same `room` again invalidates a view returned from it earlier.
    if (padding == 0) return fitted;
    room.assign(fitted);
    room.append(padding, ' ');
    return room;
}

int32_t sql_extvar_text_size(int32_t column_size, int32_t elements, const SQLValueStore& value) {
    int32_t longest = 0;
    const bool is_array = elements > 1 && value.GetType() == QUARL_ARRAY;
    // An empty array skips the loop and gives size 0.
    for (int32_t index = 0; index < (is_array ? value.GetCount() : 1); ++index) {
        const SQLValueStore& element = is_array ? value.GetElement(index) : value;
        const int32_t length = element.IsNull() ? 0 : element.GetLength();
        if (length == -1) {
            // A length of -1 is replaced by the largest integer, so the minimum below always
            // settles on the column's limit; looking at further elements could not change that.
            longest = std::numeric_limits<int32_t>::max();
            break;
        }
        longest = std::max(longest, length);
    }
    // The product is taken in 64 bits so that a wide column cannot overflow it. For a column size
    // of 10 and a factor of 4 the limit is 40: a longest element of 12 bytes gives 12, one of 60
    // gives 40.
    const int64_t limit = static_cast<int64_t>(column_size) * current_locale().internal_factor;
    return static_cast<int32_t>(std::min<int64_t>(longest, limit));
}

}  // namespace tarv
