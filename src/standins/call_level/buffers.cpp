/*
 * Converts values between an application's bound buffers and PostgreSQL's binary form. For a
 * parameter, read_parameter finds the row's element and its length, and encode writes the bytes to
 * send. For a column, ColumnWriter chooses a conversion once, from the stored type and the
 * buffer's type, and keeps it as a function pointer that writes an element and its indicator for
 * each value. Text passes through UTF-8 and the stored form of padded text in both directions.
 * Errors travel as a Fault with an SQLSTATE, and an empty Fault means success.
 */
#include "standins/call_level/buffers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "standins/postgres/padded_text.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/padding.h"
#include "util/strings.h"

namespace tarv::call_level {

using namespace std::string_view_literals;
using postgres::Failure;
using postgres::Outcome;
using postgres::Type;

/// The element of a bound buffer that a fetched value is written into, and how many bytes it took.
struct Element {
    // decode_text shortens this span to hold back space for a terminator, so it can be smaller
    // than the whole element.
    std::span<char> room;
    size_t length = 0;

    /// Nothing is written when the value does not fit.
    Fault put(std::string_view value) {
        if (value.size() > room.size()) return Fault{kWrongType, "a value is longer than its buffer"};
        length = value.copy(room.data(), room.size());
        return {};
    }
    /// A number's few bytes are copied without the general copy's call.
    template <class T>
    Fault put_native(T value) {
        if (sizeof value > room.size()) return Fault{kWrongType, "a value is longer than its buffer"};
        std::memcpy(room.data(), &value, sizeof value);
        length = sizeof value;
        return {};
    }
};

namespace {

using namespace c_type;

constexpr al_daynum kEpoch = 730120;  // 1 January 2000, from which PostgreSQL counts
constexpr int64_t kMicroseconds = 1'000'000, kMicrosecondsPerDay = kSecondsPerDay * kMicroseconds;
constexpr char32_t kFirstHighSurrogate = 0xD800, kFirstLowSurrogate = 0xDC00, kBeyondBmp = 0x10000;

bool is_date(int16_t type) {
    return type == kDate || type == kTypeDate;
}

bool is_timestamp(int16_t type) {
    return type == kTimestamp || type == kTypeTimestamp;
}

bool is_tiny(int16_t type) {
    return type == kTinyInteger || type == kSignedTinyInteger || type == kUnsignedTinyInteger;
}

// This is both the distance between rows and the number of bytes read or written for one value.
// Types of fixed size ignore the stated capacity; for the others a negative capacity counts as 0.
size_t element_size(const Buffer& buffer) {
    if (is_date(buffer.type)) return sizeof(DateParts);
    if (is_timestamp(buffer.type)) return sizeof(TimestampParts);
    if (is_tiny(buffer.type)) return sizeof(int8_t);
    switch (buffer.type) {
        case kShort: return sizeof(int16_t);
        case kLong:
        case kBlobLocator: return sizeof(int32_t);
        case kFloat: return sizeof(float);
        case kDouble: return sizeof(double);
        default: return static_cast<size_t>(std::max<int64_t>(buffer.capacity, 0));
    }
}

// Exchanging U+FFF8 and U+FFFF is its own inverse, so the same function serves parameters and
// fetched text.
char32_t swap_highest(char32_t c, const TextForm& form) {
    if (!form.swaps_highest) return c;
    return c == 0xFFF8 ? 0xFFFF : c == 0xFFFF ? 0xFFF8 : c;
}

// The 1024 high surrogates, 0xD800 to 0xDBFF, differ only in their low ten bits, so one shift
// tests the whole range.
bool is_high_surrogate(char32_t unit) {
    return unit >> 10 == kFirstHighSurrogate >> 10;
}

bool is_low_surrogate(char32_t unit) {
    return unit >> 10 == kFirstLowSurrogate >> 10;
}

void append_utf8(std::string& text, char32_t c) {
    // The number of continuation bytes: 0 below 0x80, 1 below 0x800, 2 below 0x10000, otherwise 3.
    const int following = (c >= 0x80) + (c >= 0x800) + (c >= kBeyondBmp);
    // The shifted mask supplies the length bits of the first byte. For U+20AC two bytes follow,
    // 0xFF80 >> 2 & 0xF0 is 0xE0, and c >> 12 adds 2, giving E2; the loop then appends 82 and AC.
    text += static_cast<char>(following == 0 ? c : (0xFF80 >> following & 0xF0) | c >> 6 * following);
    for (int i = following - 1; i >= 0; --i) text += static_cast<char>(0x80 | (c >> 6 * i & 0x3F));
}

/// The server sends only well-formed text.
char32_t take_utf8(std::string_view& text) {
    // The text must not be empty, since its first byte is read unconditionally.
    const auto first = static_cast<uint8_t>(text.front());
    // The leading one bits of the first byte give the length of the sequence; ASCII has none and
    // counts as 1.
    const size_t length = std::max(std::countl_one(first), 1);
    // The mask strips the length bits: for E2 82 AC, 0x7F >> 3 leaves 2, and the two following
    // bytes bring it to 0x20AC.
    char32_t c = length == 1 ? first : first & 0x7F >> length;
    for (const char byte : text.substr(1, length - 1)) c = c << 6 | (byte & 0x3F);
    // A sequence cut off at the end takes only what is left, as removing more than the view holds
    // is undefined.
    text.remove_prefix(std::min(length, text.size()));
    return c;
}

/// Nothing for a surrogate without its partner.
std::optional<std::string> wide_to_utf8(std::string_view bytes, const TextForm& form) {
    std::string text;
    // An odd last byte is no whole unit and is left out.
    for (size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        char32_t c = load_native<char16_t>(&bytes[at]);
        // At the end of the text the next unit counts as 0, which is no low surrogate, so a high
        // surrogate in last place is refused.
        const char32_t next = at + 4 <= bytes.size() ? load_native<char16_t>(&bytes[at + 2]) : 0;
        if (is_high_surrogate(c) && is_low_surrogate(next)) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600. The second unit is
            // then skipped.
            c = kBeyondBmp + ((c - kFirstHighSurrogate) << 10) + (next - kFirstLowSurrogate);
            at += 2;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            return std::nullopt;
        }
        append_utf8(text, swap_highest(c, form));
    }
    return text;
}

bool is_ascii(char c) {
    return static_cast<uint8_t>(c) < 0x80;
}

/// Nearly every narrow text is plain ASCII, which is UTF-8 as it stands.
void store_narrow_text(std::string_view bytes, std::string& stored) {
    // The printable run at the start is already known to be ASCII, so only the rest is tested byte
    // by byte. Control characters such as a tab still count as ASCII here.
    const bool ascii = std::ranges::all_of(bytes.substr(postgres::printable_ascii_run(bytes)), is_ascii);
    postgres::to_stored_text(ascii ? bytes : narrow_to_utf8(bytes), stored);
}

/// The collation ignores the lowest character, so a range's lowest bound would weigh as much as its end mark.
void store_wide_text(std::string_view text, std::string& stored) {
    // True for a text made up only of the characters 0 and 1; an empty text does not count.
    const bool is_lowest = !text.empty() && text.find_first_not_of("\0\1"sv) == text.npos;
    postgres::to_stored_text(text, stored);
    // Only the leading bytes 1 to 3 of the stored form are kept, and what follows them is dropped.
    if (is_lowest) stored.resize(stored.find_first_not_of("\1\2\3"));
}

// A one-byte unit above 0xFF becomes a question mark. A two-byte unit must already be below
// 0x10000, so callers split larger characters into surrogates first.
void append_unit(std::string& bytes, char32_t unit, size_t unit_size) {
    const auto wide = static_cast<char16_t>(unit);
    unit_size == 1 ? bytes.append(1, unit <= 0xFF ? static_cast<char>(unit) : '?')
                   : bytes.append(reinterpret_cast<const char*>(&wide), 2);
}

/// The text in units of one or two bytes, filled up or cut to `size` bytes if only blanks stand to be lost.
void fit_units(std::string_view utf8, size_t unit_size, size_t size, const TextForm& form, std::string& bytes) {
    bytes.clear();
    // Trailing blanks go first and are added again below as far as the size allows. Text that is
    // still too long stays longer than `size`, which is how the caller notices that it does not
    // fit.
    for (utf8 = without_trailing(utf8, ' '); !utf8.empty();) {
        // ASCII needs neither conversion nor the exchange of the highest characters, so a whole
        // run is copied at once.
        if (unit_size == 1 && is_ascii(utf8.front())) {
            const size_t run = static_cast<size_t>(std::ranges::find_if_not(utf8, is_ascii) - utf8.begin());
            bytes.append(utf8.substr(0, run));
            utf8.remove_prefix(run);
            continue;
        }
        char32_t c = swap_highest(take_utf8(utf8), form);
        // Only two-byte units need a surrogate pair; in one-byte units such a character becomes a
        // single question mark.
        if (c >= kBeyondBmp && unit_size == 2) {
            append_unit(bytes, kFirstHighSurrogate + ((c - kBeyondBmp) >> 10), unit_size);
            c = kFirstLowSurrogate + (c & 0x3FF);
        }
        append_unit(bytes, c, unit_size);
    }
    // Two-byte blanks are added only while a whole unit fits, so a size of 5 is filled to 4 bytes.
    if (unit_size == 1 && bytes.size() < size) bytes.resize(size, ' ');
    while (bytes.size() + unit_size <= size) append_unit(bytes, ' ', unit_size);
}

template <class Date>
std::optional<int32_t> days_of(const Date& date) {
    // Years below 1 are refused before the calendar is asked. The result counts from 1 January
    // 2000, so 31 December 1999 is -1.
    const al_daynum day = date.year >= 1 ? al_date_to_days(date.year, date.month, date.day) : kInvalidDay;
    return day == kInvalidDay ? std::nullopt : std::optional(day - kEpoch);
}

/// Into `bytes`, whose room is used again.
Fault encode(int16_t type, std::string_view value, const TextForm& form, std::string& bytes) {
    // For types of fixed size, `value` must cover the whole element, because the loads below do
    // not check its length; read_parameter passes it that way.
    bytes.clear();
    ByteWriter out(bytes);
    const Fault bad_date{kBadDate, "a parameter is no valid date"};
    if (is_date(type)) {
        const auto days = days_of(load_native<DateParts>(value.data()));
        if (days) out.write<int32_t>(*days);
        return days ? Fault{} : bad_date;
    }
    if (is_timestamp(type)) {
        const auto time = load_native<TimestampParts>(value.data());
        const auto days = days_of(time);
        const int64_t seconds = time.hour * 3600 + time.minute * 60 + time.second;
        // The fraction is in nanoseconds and the server counts microseconds, so the last three
        // digits are dropped. One second past midnight on 2 January 2000 becomes 86,400,000,000 +
        // 1,000,000.
        if (days) out.write<int64_t>(*days * kMicrosecondsPerDay + seconds * kMicroseconds + time.fraction / 1000);
        return days ? Fault{} : bad_date;
    }
    switch (type) {
        case kTinyInteger:
        // Integers are widened to four bytes and floats to eight, to agree with the types that
        // parameter_type announces. The signedness decides the value: a byte 0xFF is 255 here and
        // -1 in the signed case.
        case kUnsignedTinyInteger: out.write<int32_t>(load_native<uint8_t>(value.data())); break;
        case kSignedTinyInteger: out.write<int32_t>(load_native<int8_t>(value.data())); break;
        case kShort: out.write<int32_t>(load_native<int16_t>(value.data())); break;
        case kLong:
        case kBlobLocator: out.write<int32_t>(load_native<int32_t>(value.data())); break;
        case kFloat: out.write<double>(load_native<float>(value.data())); break;
        case kDouble: out.write<double>(load_native<double>(value.data())); break;
        case kChar: store_narrow_text(value, bytes); break;
        case kWideChar: {
            const auto text = wide_to_utf8(value, form);
            if (!text) return {kBadCharacter, "a parameter holds a surrogate without its partner"};
            store_wide_text(*text, bytes);
            break;
        }
        default: out.bytes(value);
    }
    return {};
}

// The type announced here must match the width that encode writes for the same buffer type, so the
// two have to change together. Nothing is returned for a type that cannot be sent.
std::optional<Type> parameter_type(int16_t type) {
    if (is_date(type)) return Type::kDate;
    if (is_timestamp(type)) return Type::kTimestamp;
    if (is_tiny(type)) return Type::kInteger;
    switch (type) {
        case kShort:
        case kLong:
        case kBlobLocator: return Type::kInteger;
        case kFloat:
        case kDouble: return Type::kDouble;
        case kChar:
        case kWideChar: return Type::kPaddedText;
        case kBinary: return Type::kBytes;
        default: return std::nullopt;
    }
}

template <class T>
Fault decode_number(double number, Element& element) {
    // The limits are one wider than the type's range because the cast cuts off the fraction: for
    // an unsigned byte 255.9 becomes 255 and -0.9 becomes 0, while 256 and -1 are refused. NaN
    // fails both comparisons and is refused too. Floating-point targets skip the test.
    if (std::is_integral_v<T> &&
        !(number > std::numeric_limits<T>::lowest() - 1.0 && number < std::numeric_limits<T>::max() + 1.0)) {
        return Fault{kOutOfRange, "a number does not fit its buffer"};
    }
    return element.put_native(static_cast<T>(number));
}

/// An integer goes into an integer buffer without the detour through a double, which `decode_number` takes.
template <class T>
Fault decode_integer(int64_t number, Element& element) {
    if (number < std::numeric_limits<T>::lowest() || number > std::numeric_limits<T>::max()) {
        return Fault{kOutOfRange, "a number does not fit its buffer"};
    }
    return element.put_native(static_cast<T>(number));
}

template <Type kStored>
Fault decode_time(std::string_view bytes, int16_t type, const TextForm&, Element& element, FieldRoom&) {
    ByteReader in(bytes);
    // A date arrives as four bytes of days and a timestamp as eight bytes of microseconds, both
    // counted from 2000; from here on both are microseconds.
    const int64_t time = kStored == Type::kDate ? in.read<int32_t>() * kMicrosecondsPerDay : in.read<int64_t>();
    // The remainder is made non-negative so that times before 2000 fall on the right day. For -1
    // microsecond it is 86,399,999,999, and the day becomes -1, which is 31 December 1999 at
    // 23:59:59.999999.
    const int64_t of_day = (time % kMicrosecondsPerDay + kMicrosecondsPerDay) % kMicrosecondsPerDay;
    const auto date = al_days_to_date(static_cast<al_daynum>((time - of_day) / kMicrosecondsPerDay + kEpoch));
    if (!date) return Fault{kBadDate, "a date is out of range"};

    const auto part = [](int64_t number) { return static_cast<uint16_t>(number); };
    const int64_t seconds = of_day / kMicroseconds;
    // The fraction goes back to nanoseconds, hence the factor of 1000. A stored date fills a
    // timestamp buffer with midnight.
    const TimestampParts stamp{static_cast<int16_t>(date->year),
                               part(date->month),
                               part(date->day),
                               part(seconds / 3600),
                               part(seconds / 60 % 60),
                               part(seconds % 60),
                               static_cast<uint32_t>(of_day % kMicroseconds * 1000)};
    // A date is the stamp's first part.
    const size_t size = is_date(type) ? sizeof(DateParts) : sizeof stamp;
    // Copying only the leading part for a date buffer drops the time of a stored timestamp.
    return element.put({reinterpret_cast<const char*>(&stamp), size});
}

/// Plain ASCII, the usual stored text, goes straight into the element; other text is converted in `room` first. A
/// terminated text keeps the room of its NUL.
Fault decode_text(std::string_view bytes, int16_t type, const TextForm& form, Element& element, FieldRoom& room) {
    const size_t unit_size = type == kChar ? 1 : 2;
    const size_t terminator = form.terminated ? unit_size : 0;
    // Without space for even the terminator nothing is written, not even an empty text.
    if (element.room.size() < terminator) return Fault{kTruncated, "a text's buffer has no room for its end"};
    const std::span<char> whole = element.room;
    // From here the element ends before the terminator, so neither the text nor its blanks can
    // take that space.
    element.room = whole.first(whole.size() - terminator);
    const size_t size = element.room.size();
    Fault fault;
    std::string_view text;
    // Wide buffers always take the converting branch, as their units differ from the stored bytes.
    if (const auto ascii = type == kChar ? postgres::plain_ascii_text(bytes) : std::nullopt) {
        // The blanks that end it are written again below, so only a text longer than its room loses them first.
        text = ascii->size() <= size ? *ascii : without_trailing(*ascii, ' ');
        fault = element.put(text);
        if (!fault) {
            // The element is filled with blanks to its full width, and the length reported counts
            // them.
            std::ranges::fill(element.room.subspan(element.length), ' ');
            element.length = size;
        }
    } else {
        // Here fit_units adds the blanks itself, so the length that put records already includes
        // them.
        postgres::from_stored_text(bytes, room.plain);
        fit_units(room.plain, unit_size, size, form, room.value);
        text = room.value;
        fault = element.put(text);
    }
    // Only terminated text is cut. Otherwise the fault from put goes back as it is, with nothing
    // written.
    if (fault && form.terminated) {
        // As ODBC does: what fits, in whole units, and its end; the indicator says how long the whole text is.
        const size_t kept = size / unit_size * unit_size;
        // With 7 bytes of space and two-byte units, 6 bytes are kept, so no unit is split and the
        // terminator follows directly.
        std::copy_n(text.data(), kept, whole.data());
        std::fill_n(whole.data() + kept, terminator, '\0');
        // This is the length in bytes before the cut, so it can exceed the buffer; its trailing
        // blanks are not counted.
        element.length = text.size();
        return Fault{kCutToFit, "a text was cut to fit its buffer"};
    }
    if (!fault && terminator != 0) std::fill_n(whole.data() + element.length, terminator, '\0');
    return fault;
}

// Bytes are neither filled up nor terminated, so the indicator is the only place that tells their
// length.
Fault decode_bytes(std::string_view bytes, int16_t, const TextForm&, Element& element, FieldRoom&) {
    return element.put(bytes);
}

// Stands in where no conversion exists, so a mismatch is reported when a value is written and not
// when the writer is built. A NULL goes through write_null and does not meet it.
Fault wrong_type(std::string_view, int16_t, const TextForm&, Element&, FieldRoom&) {
    return Fault{kWrongType, "a column's type does not go with that of its buffer"};
}

}  // namespace

/// The conversions of a fetched value, each writing the value's element and length itself.
struct Writing {
    using Decoder = Fault (*)(std::string_view bytes, int16_t type, const TextForm& form, Element& element,
                              FieldRoom& room);

    /// A number's element is as wide as the number that it takes, so it always has room for it. An integer goes
    /// into an integer buffer as it is, and any other number by way of a double.
    template <class Stored, class Bound>
    static Fault number(const ColumnWriter& writer, std::string_view bytes, size_t row, FieldRoom&) {
        const Stored stored = ByteReader(bytes).read<Stored>();
        // Rows are sizeof(Bound) apart, which must equal what element_size gives for the buffer's
        // type.
        Element element{{writer.buffer_.data + row * sizeof(Bound), sizeof(Bound)}};
        Fault fault;
        if constexpr (std::is_integral_v<Stored> && std::is_integral_v<Bound>) {
            fault = decode_integer<Bound>(stored, element);
        } else {
            fault = decode_number<Bound>(static_cast<double>(stored), element);
        }
        // The indicator is set only on success, so a number out of range leaves both the element
        // and its indicator as they were.
        if (!fault && writer.buffer_.indicator) writer.buffer_.indicator.set(row, sizeof(Bound));
        return fault;
    }

    /// A text may be cut to fit, which is written all the same, its indicator holding the whole length.
    template <Decoder kDecode>
    static Fault element(const ColumnWriter& writer, std::string_view bytes, size_t row, FieldRoom& room) {
        Element element{{writer.buffer_.data + row * writer.element_size_, writer.element_size_}};
        const Fault fault = kDecode(bytes, writer.buffer_.type, writer.form_, element, room);
        // A cut text passes on to have its indicator set, and its fault still reaches the caller;
        // any other fault leaves the indicator alone.
        if (fault && std::string_view(fault.sqlstate) != kCutToFit) return fault;
        if (writer.buffer_.indicator) writer.buffer_.indicator.set(row, static_cast<int64_t>(element.length));
        return fault;
    }

    // Turns the buffer type known at run time into a template instance. Each case must name a type
    // of the width that element_size gives, or the rows would be written at wrong offsets.
    template <class Stored>
    static ColumnWriter::Write number_writer(int16_t type) {
        switch (type) {
            case kTinyInteger:
            case kUnsignedTinyInteger: return number<Stored, uint8_t>;
            case kSignedTinyInteger: return number<Stored, int8_t>;
            case kShort: return number<Stored, int16_t>;
            case kLong:
            case kBlobLocator: return number<Stored, int32_t>;
            case kFloat: return number<Stored, float>;
            case kDouble: return number<Stored, double>;
            default: return element<wrong_type>;
        }
    }

    // Numbers go only into number buffers, times into date or timestamp buffers, and text into
    // narrow or wide ones. Bytes may also go into a narrow text buffer, where they are copied
    // without conversion.
    static ColumnWriter::Write writer_for(Type stored, int16_t type) {
        const bool is_time = is_date(type) || is_timestamp(type), is_text = type == kChar || type == kWideChar;
        switch (stored) {
            case Type::kSmallInteger: return number_writer<int16_t>(type);
            case Type::kInteger: return number_writer<int32_t>(type);
            case Type::kBigInteger: return number_writer<int64_t>(type);
            case Type::kDouble: return number_writer<double>(type);
            case Type::kDate: return is_time ? element<decode_time<Type::kDate>> : element<wrong_type>;
            case Type::kTimestamp: return is_time ? element<decode_time<Type::kTimestamp>> : element<wrong_type>;
            case Type::kBytes: return type == kBinary || type == kChar ? element<decode_bytes> : element<wrong_type>;
            case Type::kText:
            case Type::kPaddedText: return is_text ? element<decode_text> : element<wrong_type>;
            default: return element<wrong_type>;
        }
    }
};

size_t ascii_run(std::string_view bytes) {
    constexpr uint64_t kHighBits = 0x8080808080808080;
    size_t at = 0;
    // Eight bytes are tested at once, and memcpy permits any alignment. A word with a high bit set
    // ends this loop, and the byte loop after it finds the exact place: in 11 bytes whose tenth is
    // not ASCII, one word passes and the result is 9.
    for (uint64_t word; at + sizeof word <= bytes.size(); at += sizeof word) {
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if (word & kHighBits) break;
    }
    while (at < bytes.size() && is_ascii(bytes[at])) ++at;
    return at;
}

std::string narrow_to_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Runs of ASCII, nearly all of a statement's text, are UTF-8 as they stand.
    while (!bytes.empty()) {
        const size_t run = ascii_run(bytes);
        text.append(bytes.substr(0, run));
        if (run == bytes.size()) break;
        // A byte above 0x7F is taken as the code point of the same number, so 0xE9 becomes C3 A9.
        append_utf8(text, static_cast<uint8_t>(bytes[run]));
        bytes.remove_prefix(run + 1);
    }
    return text;
}

// The reverse of narrow_to_utf8 for characters up to 0xFF; each one above that becomes a question
// mark, so the way back is lost.
std::string utf8_to_narrow(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    while (!utf8.empty()) append_unit(bytes, take_utf8(utf8), 1);
    return bytes;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
    return wide_to_utf8({reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)}, {});
}

// A character beyond 0xFFFF takes two units: U+1F600 becomes D83D DE00.
std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string units;
    while (!text.empty()) {
        char32_t c = take_utf8(text);
        if (c >= kBeyondBmp) {
            units += static_cast<char16_t>(kFirstHighSurrogate + ((c - kBeyondBmp) >> 10));
            c = kFirstLowSurrogate + (c & 0x3FF);
        }
        units += static_cast<char16_t>(c);
    }
    return units;
}

Outcome read_parameter(const Buffer& buffer, size_t row, const TextForm& form, postgres::Parameter& parameter) {
    const auto type = parameter_type(buffer.type);
    if (!type) return Failure{kWrongParameters, "a parameter is not bound, or has an unknown type"};
    parameter.type = *type;
    // Without an indicator, a text is taken to end at its first NUL.
    const int64_t stated = buffer.indicator ? buffer.indicator[row] : kNulTerminated;
    // Both cases succeed with no bytes set, so the parameter alone does not tell a NULL from data
    // that is still to come.
    if (stated == kNullData || stated == kDataAtExecution) {
        parameter.bytes.reset();
        return std::nullopt;
    }

    std::string_view value(buffer.data + row * element_size(buffer), element_size(buffer));
    // Only text and bytes vary in length; for the other types a stated length is ignored and the
    // whole element is read.
    if (*type == Type::kBytes || *type == Type::kPaddedText) {
        if (stated >= 0) {
            // A stated length beyond the element is cut to it: 20 in an element of 10 bytes reads
            // 10.
            value = value.substr(0, static_cast<size_t>(stated));
        } else if (stated != kNulTerminated) {
            return Failure{kWrongParameters, "a parameter's length is neither a length nor one of its stand-ins"};
        } else if (buffer.type == kWideChar) {
            const std::u16string_view units(reinterpret_cast<const char16_t*>(value.data()), value.size() / 2);
            // Without a NUL the search gives the largest size_t, and the minimum then keeps the
            // whole element.
            value = value.substr(0, std::min(units.find(u'\0'), units.size()) * 2);
        } else if (buffer.type == kChar) {
            value = value.substr(0, value.find('\0'));
        }
    }
    // The value of the execution before is written over, in the room that it had.
    std::string& bytes = parameter.bytes ? *parameter.bytes : parameter.bytes.emplace();
    // A failed conversion may leave part of a value behind, so the bytes are reset before the
    // fault is returned.
    if (const Fault fault = encode(buffer.type, value, form, bytes)) {
        parameter.bytes.reset();
        return fault.failure();
    }
    return std::nullopt;
}

// The last two members are computed from earlier ones: long_of_ compares write_ with two known
// conversions. Members are initialised in the order of their declaration, so the class must
// declare write_ before long_of_. The two conversions are those that fill a 32-bit integer buffer
// from a stored 32-bit or 64-bit integer.
ColumnWriter::ColumnWriter(Type type, const Buffer& buffer, const TextForm& form)
    : buffer_(buffer),
      form_(form),
      element_size_(element_size(buffer)),
      // A locator's buffer takes the number of the locator that stands for the value.
      write_(Writing::writer_for(buffer.type == kBlobLocator ? Type::kInteger : type, buffer.type)),
      long_of_(write_ == &Writing::number<int32_t, int32_t>   ? LongOf::kInteger
               : write_ == &Writing::number<int64_t, int32_t> ? LongOf::kBigInteger
                                                              : LongOf::kNothing) {}

// The element itself is left untouched, so the indicator is the only sign of a NULL and its
// absence is an error.
Fault ColumnWriter::write_null(size_t row) const {
    if (!buffer_.indicator) return {kNoIndicator, "a NULL has no indicator to go into"};
    buffer_.indicator.set(row, kNullData);
    return {};
}

}  // namespace tarv::call_level
