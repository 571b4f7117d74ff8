#pragma once

// Values on their way between the caller's buffers and PostgreSQL, for both call-level interfaces that stand in here:
// DB2's and ODBC's number their buffer types alike, and differ in the width of a length and in how a text ends.

#include <cstdint>
#include <cstring>

#include "standins/postgres/failure.h"
#include "standins/postgres/rows.h"
#include "util/bytes.h"

namespace tarv::call_level {

/// The types of the caller's buffers. Wide text is UTF-16 in the machine's byte order.
namespace c_type {
constexpr int16_t kChar = 1, kLong = 4, kShort = 5, kFloat = 7, kDouble = 8, kDate = 9, kTimestamp = 11;
constexpr int16_t kTypeDate = 91, kTypeTimestamp = 93, kBinary = -2, kWideChar = -8, kBlobLocator = 31;
constexpr int16_t kTinyInteger = -6, kSignedTinyInteger = -26, kUnsignedTinyInteger = -28;
}  // namespace c_type

// In place of a length.
constexpr int64_t kNullData = -1, kDataAtExecution = -2, kNulTerminated = -3;

// Failures that the buffers find, in PostgreSQL's terms.
constexpr const char* kWrongParameters = "07001";
constexpr const char* kWrongType = "42804";
constexpr const char* kOutOfRange = "22003";
constexpr const char* kBadDate = "22008";
constexpr const char* kBadCharacter = "22021";
constexpr const char* kTruncated = "22001";
/// A NULL fetched into a buffer without an indicator, which alone could tell it.
constexpr const char* kNoIndicator = "22002";
/// Not a failure: a terminated text was cut to fit its buffer, whose indicator holds the whole length.
constexpr const char* kCutToFit = "01004";

struct DateParts {
    int16_t year;
    uint16_t month, day;
};

struct TimestampParts {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction;  // nanoseconds
};

/// The lengths of a buffer's elements, one for each row: four bytes wide in DB2's interface, eight in ODBC's.
class Indicators {
public:
    Indicators() = default;
    Indicators(int32_t* narrow) : data_(narrow), width_(sizeof *narrow) {}
    Indicators(int64_t* wide) : data_(wide), width_(sizeof *wide) {}

    explicit operator bool() const { return data_ != nullptr; }
    int64_t operator[](size_t row) const {
        if (width_ == sizeof(int32_t)) return static_cast<int32_t*>(data_)[row];
        return static_cast<int64_t*>(data_)[row];
    }
    void set(size_t row, int64_t value) const {
        if (width_ == sizeof(int32_t)) {
            static_cast<int32_t*>(data_)[row] = static_cast<int32_t>(value);
        } else {
            static_cast<int64_t*>(data_)[row] = value;
        }
    }

private:
    void* data_ = nullptr;
    size_t width_ = 0;
};

/// The caller's place for a parameter or a column, with an element for each row.
struct Buffer {
    int16_t type = 0;  // 0: not bound
    char* data = nullptr;
    int64_t capacity = 0;
    Indicators indicator;

    bool comes_later() const { return indicator && indicator[0] == kDataAtExecution; }
};

/// How an interface wants its texts.
struct TextForm {
    /// A fetched text ends in a NUL, which its buffer holds room for, as in ODBC; else it fills its buffer.
    bool terminated = false;
    /// DB2's driver writes U+FFF8 as its highest character, and the collation's is U+FFFF: the two trade places.
    bool swaps_highest = false;
};

/// What a column's writer uses from one value to the next, so that a row of texts needs no new memory.
struct FieldRoom {
    std::string value, plain;
};

postgres::Outcome read_parameter(const Buffer& buffer, size_t row, const TextForm& form,
                                 postgres::Parameter& parameter);

/// Why a fetched value could not be written, or nothing. Its texts are constants, so that each value passes through
/// the writers without the cost of a `postgres::Failure`.
struct Fault {
    const char* sqlstate = nullptr;  // nothing: written
    const char* message = "";

    explicit operator bool() const { return sqlstate != nullptr; }
    postgres::Failure failure() const { return {sqlstate, message}; }
};

struct Element;

/// Writes the values of one result column into its bound buffer, by the conversion that the column's type and the
/// buffer's call for, chosen once. A text is filled up with blanks; a value that does not fit, or whose type does not
/// go with the buffer's, is a failure.
class ColumnWriter {
public:
    ColumnWriter(postgres::Type type, const Buffer& buffer, const TextForm& form);

    /// A `value` of nothing is NULL. A whole number of four bytes into a long, the most common value, takes no call,
    /// and nor does one of eight bytes that a long holds, as a count or a sum is: one that it does not hold fails in
    /// the general conversion.
    Fault write(const std::optional<std::string_view>& value, size_t row, FieldRoom& room) const {
        if (!value) return write_null(row);
        if (long_of_ == LongOf::kInteger && value->size() == sizeof(int32_t)) {
            return write_long(load_big_endian<int32_t>(value->data()), row);
        }
        if (long_of_ == LongOf::kBigInteger && value->size() == sizeof(int64_t)) {
            const auto number = load_big_endian<int64_t>(value->data());
            if (number == static_cast<int32_t>(number)) return write_long(static_cast<int32_t>(number), row);
        }
        return write_(*this, *value, row, room);
    }
    /// Whether a value of four bytes is a whole number that `write_integer` writes as `write` would.
    bool writes_integers() const { return long_of_ == LongOf::kInteger; }
    /// Whether the column's whole numbers, of four bytes or eight, go into a long buffer as they stand where the
    /// long holds them, as `write` writes them.
    bool writes_whole_numbers() const { return long_of_ != LongOf::kNothing; }
    void write_integer(const char* four, size_t row) const { write_long(load_big_endian<int32_t>(four), row); }

private:
    friend struct Writing;
    /// Writes a value and its length at `row`; each conversion has its own, so that a value takes one call.
    using Write = Fault (*)(const ColumnWriter& writer, std::string_view bytes, size_t row, FieldRoom& room);

    Fault write_null(size_t row) const;
    Fault write_long(int32_t number, size_t row) const {
        store_native(buffer_.data + row * sizeof(int32_t), number);
        if (buffer_.indicator) buffer_.indicator.set(row, sizeof(int32_t));
        return {};
    }

    Buffer buffer_;
    TextForm form_;
    size_t element_size_;
    Write write_;
    /// The whole numbers into a long buffer that are written as `write_` would, without its call.
    enum class LongOf : uint8_t { kNothing, kInteger, kBigInteger };
    LongOf long_of_;
};

/// Each byte of narrow text is the character of that number, whatever the caller's character set: that keeps its order.
std::string narrow_to_utf8(std::string_view bytes);
/// The number of leading bytes that are ASCII, which narrow text and UTF-8 write alike.
size_t ascii_run(std::string_view bytes);
/// A character beyond Latin-1 becomes '?'. `utf8` is well-formed.
std::string utf8_to_narrow(std::string_view utf8);
/// Nothing for a text with a surrogate that has no partner.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);
/// The server sends only well-formed UTF-8.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace tarv::call_level
