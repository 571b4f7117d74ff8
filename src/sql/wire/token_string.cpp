#include "sql/wire/token_string.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "env/formats/foreign_floats.h"
#include "sql/base/capacity.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "util/bytes.h"

namespace tarv {

namespace {

constexpr int32_t kInitialCapacity = 20;
constexpr int32_t kMemoryHead = 3;  // the tag and the length

constexpr const char* kTagNames[] = {"",          "SQLNWTbs1",    "SQLNWTbs2",    "SQLNWTbs4",
                                     "SQLNWTbs8", "SQLNWTdouble", "SQLNWTmemory", "SQLNWTtoken"};

/// The payload size of a fixed-size item, or -1 for a memory item or an unknown tag.
int32_t payload_size(uint8_t tag) {
    switch (tag) {
        case SQLNWTbs1: return 1;
        case SQLNWTbs2:
        case SQLNWTtoken: return 2;
        case SQLNWTbs4: return 4;
        case SQLNWTbs8:
        case SQLNWTdouble: return 8;
        default: return -1;
    }
}

[[noreturn]] void malformed(int32_t offset, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "Malformed token string at offset %d: %s", offset, what);
    throw SQLExUnknownNetWorkToken(text);
}

[[noreturn]] void unexpected_token(int32_t code) {
    char text[48];
    std::snprintf(text, sizeof text, "Unexpected token %d", code);
    throw SQLExUnknownNetWorkToken(text);
}

/// The double-format codes of the agent protocol, in the order of the foundation's converters: 1 and 2 are IEEE
/// big- and little-endian, 3 the NSK format and 0 the OS/390 one.
FloatFormat float_format_of(int32_t code) {
    switch (code) {
        case 0: return FloatFormat::kOs390;
        case 1: return FloatFormat::kIeeeBigEndian;
        case 2: return FloatFormat::kIeeeLittleEndian;
        case 3: return FloatFormat::kNsk;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "Unknown double format %d", code);
            throw SQLExUnknownNetWorkToken(text);
        }
    }
}

void append_escaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (std::isprint(byte)) {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
}

template <class... Args>
void append_format(std::string& out, const char* format, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    out += text;
}

}  // namespace

SQLTokenString::SQLTokenString() : buffer_(new uint8_t[kInitialCapacity]), capacity_(kInitialCapacity) {}

SQLTokenString::SQLTokenString(const void* bytes, int32_t length)
    : buffer_(new uint8_t[static_cast<size_t>(std::max(length, 0))]), capacity_(std::max(length, 0)) {
    Append(bytes, capacity_);
}

SQLTokenString::SQLTokenString(const SQLTokenString& other)
    : buffer_(new uint8_t[static_cast<size_t>(other.capacity_)]),
      capacity_(other.capacity_),
      length_(other.length_),
      position_(other.position_) {
    if (other.length_ > 0) std::memcpy(buffer_.get(), other.buffer_.get(), other.Size());
}

SQLTokenString& SQLTokenString::operator=(const SQLTokenString& other) {
    if (this != &other) {
        Assign(other.buffer_.get(), other.length_);
        position_ = other.position_;
    }
    return *this;
}

SQLTokenString::SQLTokenString(SQLTokenString&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      capacity_(std::exchange(other.capacity_, 0)),
      length_(std::exchange(other.length_, 0)),
      position_(std::exchange(other.position_, 0)) {}

SQLTokenString& SQLTokenString::operator=(SQLTokenString&& other) noexcept {
    if (this != &other) {
        buffer_ = std::move(other.buffer_);
        capacity_ = std::exchange(other.capacity_, 0);
        length_ = std::exchange(other.length_, 0);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

SQLTokenString::~SQLTokenString() = default;

void SQLTokenString::Grow(int32_t needed) {
    const int64_t grown = sql_grow_capacity(capacity_, needed);
    if (grown > INT32_MAX) throw std::bad_alloc();
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(grown)]);
    if (length_ > 0) std::memcpy(buffer.get(), buffer_.get(), Size());
    buffer_ = std::move(buffer);
    capacity_ = static_cast<int32_t>(grown);
}

void SQLTokenString::AddToken(int32_t code) {
    uint8_t payload[2];
    store_little_endian(payload, static_cast<int16_t>(code));
    AddItem(SQLNWTtoken, payload, 2);
}

void SQLTokenString::AddBs1(uint8_t value) {
    AddItem(SQLNWTbs1, &value, 1);
}

void SQLTokenString::AddBs2(int16_t value) {
    uint8_t payload[2];
    store_little_endian(payload, value);
    AddItem(SQLNWTbs2, payload, 2);
}

void SQLTokenString::AddBs8(int64_t value) {
    uint8_t payload[8];
    store_little_endian(payload, value);
    AddItem(SQLNWTbs8, payload, 8);
}

void SQLTokenString::AddDouble(double value) {
    uint8_t payload[8];
    store_little_endian(payload, value);
    AddItem(SQLNWTdouble, payload, 8);
}

void SQLTokenString::RefuseMemoryLength() {
    throw SQLExDEStringDataRightTruncation();
}

void SQLTokenString::AddMemory(const void* bytes, int32_t length) {
    // A length that the two bytes cannot hold has no form: the value is refused, never cut.
    if (length < 0 || length > kMaxMemoryItem) RefuseMemoryLength();
    Reserve(length + kMemoryHead + 1);
    buffer_[static_cast<size_t>(length_++)] = SQLNWTmemory;
    store_little_endian(buffer_.get() + length_, static_cast<uint16_t>(length));
    length_ += 2;
    Append(bytes, length);
}

void SQLTokenString::AddTokenString(std::string_view content) {
    const auto length = static_cast<int32_t>(content.size());
    // The text may lie in this string's own buffer (a string added to itself), which growing it frees.
    const char* own = reinterpret_cast<const char*>(buffer_.get());
    const std::less<const char*> before;
    const bool inside = own && !before(content.data(), own) && before(content.data(), own + length_);
    const std::ptrdiff_t offset = inside ? content.data() - own : 0;
    Reserve(length);
    Append(inside ? reinterpret_cast<const char*>(buffer_.get()) + offset : content.data(), length);
}

void SQLTokenString::AddType(int32_t type) {
    switch (type) {
        case QUARL_INTEGER: return AddToken(SQLNWTTypeInteger);
        case QUARL_STRING: return AddToken(SQLNWTTypeString);
        case QUARL_REAL: return AddToken(SQLNWTTypeReal);
        case QUARL_DATE: return AddToken(SQLNWTTypeDate);
        case QUARL_TIMESTAMP: return AddToken(SQLNWTTypeTimeStamp);
        case QUARL_INTERVAL_DAYS: return AddToken(SQLNWTTypeIntervalDays);
        case QUARL_INTERVAL_SECONDS: return AddToken(SQLNWTTypeIntervalSeconds);
        case QUARL_RAW: return AddToken(SQLNWTTypeRaw);
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", type);
    }
}

void SQLTokenString::AddJoinType(int32_t join_type) {
    if (join_type < 0 || join_type > 3) sql_internal_error(__FILE__, __LINE__, "Unexpected join type %d", join_type);
    AddToken(SQLNWTJoinTypeInner + join_type);
}

void SQLTokenString::AddDateTimeField(int32_t field) {
    if (field < 0 || field > 5) sql_internal_error(__FILE__, __LINE__, "Unexpected date time field %d", field);
    AddToken(SQLNWTDateTimeYear + field);
}

void SQLTokenString::SetBs2At(int16_t value, int32_t offset) {
    if (offset < 0 || offset + 3 > length_ || buffer_[static_cast<size_t>(offset)] != SQLNWTbs2)
        sql_internal_error(__FILE__, __LINE__, "No SQLNWTbs2 item at offset %d", offset);
    store_little_endian(buffer_.get() + offset + 1, value);
}

void SQLTokenString::SetBs4At(int32_t value, int32_t offset) {
    if (offset < 0 || offset + 5 > length_ || buffer_[static_cast<size_t>(offset)] != SQLNWTbs4)
        sql_internal_error(__FILE__, __LINE__, "No SQLNWTbs4 item at offset %d", offset);
    store_little_endian(buffer_.get() + offset + 1, value);
}

void SQLTokenString::Assign(const void* bytes, int32_t length) {
    if (length > capacity_) {
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(length)]);
        buffer_ = std::move(buffer);
        capacity_ = length;
    }
    length_ = 0;
    Append(bytes, length);
}

void SQLTokenString::Prepend(const SQLTokenString& other) {
    if (other.length_ == 0) return;
    const std::vector<uint8_t> own(buffer_.get(), buffer_.get() + length_);
    Reserve(other.length_);
    std::memcpy(buffer_.get(), other.buffer_.get(), other.Size());
    std::memcpy(buffer_.get() + other.length_, own.data(), own.size());
    length_ += other.length_;
}

void SQLTokenString::RefuseLength(int32_t length) const {
    sql_internal_error(__FILE__, __LINE__, "Unexpected length %d", length);
}

void SQLTokenString::RefuseItem(SQLNWTTokenType tag, int32_t payload_length) const {
    if (position_ < 0 || position_ >= length_) malformed(position_, "the string ends where an item was expected");
    const uint8_t found = buffer_[static_cast<size_t>(position_)];
    if (found != tag) {
        char what[96];
        std::snprintf(what, sizeof what, "%s expected, tag %d found", kTagNames[tag], found);
        malformed(position_, what);
    }
    if (int64_t{position_} + kTokenItemHead + payload_length > length_) malformed(position_, "the item is cut off");
    sql_internal_error(__FILE__, __LINE__, "Item of tag %d refused at offset %d", tag, position_);
}

int8_t SQLTokenString::PeekTag() const {
    if (position_ < 0 || position_ >= length_) malformed(position_, "the string ends where an item was expected");
    return static_cast<int8_t>(buffer_[static_cast<size_t>(position_)]);
}

int16_t SQLTokenString::GetToken() {
    return load_little_endian<int16_t>(Take(SQLNWTtoken, 2));
}

int16_t SQLTokenString::PeekToken() const {
    return load_little_endian<int16_t>(const_cast<SQLTokenString*>(this)->Take(SQLNWTtoken, 2, true));
}

uint8_t SQLTokenString::GetBs1() {
    return *Take(SQLNWTbs1, 1);
}

int16_t SQLTokenString::GetBs2() {
    return load_little_endian<int16_t>(Take(SQLNWTbs2, 2));
}

int64_t SQLTokenString::GetBs8() {
    return load_little_endian<int64_t>(Take(SQLNWTbs8, 8));
}

double SQLTokenString::GetDouble() {
    return load_little_endian<double>(Take(SQLNWTdouble, 8));
}

void SQLTokenString::RefuseMemory() const {
    malformed(position_, "the memory item is cut off");
}

int16_t SQLTokenString::TokenInRange(int32_t first, int32_t last) {
    const int32_t start = position_;
    const int16_t code = GetToken();
    if (code < first || code > last) {
        position_ = start;
        unexpected_token(code);
    }
    return code;
}

int32_t SQLTokenString::GetType() {
    const int32_t start = position_;
    switch (GetToken()) {
        case SQLNWTTypeString: return QUARL_STRING;
        case SQLNWTTypeInteger: return QUARL_INTEGER;
        case SQLNWTTypeReal: return QUARL_REAL;
        case SQLNWTTypeDate: return QUARL_DATE;
        case SQLNWTTypeTimeStamp: return QUARL_TIMESTAMP;
        case SQLNWTTypeIntervalDays: return QUARL_INTERVAL_DAYS;
        case SQLNWTTypeIntervalSeconds: return QUARL_INTERVAL_SECONDS;
        case SQLNWTTypeRaw: return QUARL_RAW;
        default: {
            position_ = start;
            unexpected_token(load_little_endian<int16_t>(buffer_.get() + start + 1));
        }
    }
}

int32_t SQLTokenString::GetJoinType() {
    return TokenInRange(SQLNWTJoinTypeInner, SQLNWTJoinTypeFull) - SQLNWTJoinTypeInner;
}

int32_t SQLTokenString::GetDateTimeField() {
    return TokenInRange(SQLNWTDateTimeYear, SQLNWTDateTimeSecond) - SQLNWTDateTimeYear;
}

void SQLTokenString::SwapBytes(int32_t swap, int32_t from, int32_t to, int32_t direction) {
    const bool convert_doubles = from != to;
    const FloatFormat from_format = convert_doubles ? float_format_of(from) : FloatFormat::kIeeeLittleEndian;
    const FloatFormat to_format = convert_doubles ? float_format_of(to) : FloatFormat::kIeeeLittleEndian;
    if ((swap != 1 && !convert_doubles) || length_ == 0) return;

    // Converted in a copy, so that a string that turns out malformed is left as it came.
    std::vector<uint8_t> bytes(buffer_.get(), buffer_.get() + length_);
    size_t offset = 0;
    while (offset < bytes.size()) {
        const uint8_t tag = bytes[offset];
        uint8_t* payload = bytes.data() + offset + kTokenItemHead;
        const size_t left = bytes.size() - offset - kTokenItemHead;
        if (tag == SQLNWTmemory) {
            if (left < 2) malformed(static_cast<int32_t>(offset), "the memory item is cut off");
            if (swap == 1 && direction == 0) std::swap(payload[0], payload[1]);
            const uint16_t length = load_little_endian<uint16_t>(payload);
            if (swap == 1 && direction != 0) std::swap(payload[0], payload[1]);
            if (left < size_t{2} + length) malformed(static_cast<int32_t>(offset), "the memory item is cut off");
            offset += kMemoryHead + length;
            continue;
        }
        const int32_t size = payload_size(tag);
        if (size < 0) {
            char what[48];
            std::snprintf(what, sizeof what, "Unexpected SQLNWTokenType %d", tag);
            malformed(static_cast<int32_t>(offset), what);
        }
        if (left < static_cast<size_t>(size)) malformed(static_cast<int32_t>(offset), "the item is cut off");
        if (tag == SQLNWTdouble) {
            if (convert_doubles)
                al_convert_double(std::span<char, 8>(reinterpret_cast<char*>(payload), 8), from_format, to_format);
        } else if (swap == 1) {
            std::reverse(payload, payload + size);
        }
        offset += static_cast<size_t>(kTokenItemHead + size);
    }
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
}

std::string SQLTokenString::DumpText() const {
    std::string out;
    const uint8_t* bytes = buffer_.get();
    const size_t end = Size();
    size_t offset = 0;
    while (offset < end) {
        const uint8_t tag = bytes[offset];
        const size_t left = end - offset - kTokenItemHead;
        const uint8_t* payload = bytes + offset + kTokenItemHead;
        const int32_t size = payload_size(tag);
        if (tag != SQLNWTmemory && size < 0) {
            append_format(out, "Unimplemented Log(SQLNWTTokenType) %d\n", tag);
            ++offset;
            continue;
        }
        if ((tag == SQLNWTmemory && left < 2) || (size >= 0 && left < static_cast<size_t>(size))) {
            append_format(out, "%s cut off\n", kTagNames[tag]);
            return out;
        }
        out += kTagNames[tag];
        out += ' ';
        switch (tag) {
            case SQLNWTbs1: append_format(out, "%d ", static_cast<int8_t>(*payload)); break;
            case SQLNWTbs2: append_format(out, "%d ", load_little_endian<int16_t>(payload)); break;
            case SQLNWTbs4: append_format(out, "%d ", load_little_endian<int32_t>(payload)); break;
            case SQLNWTbs8: append_format(out, "%" PRId64 " ", load_little_endian<int64_t>(payload)); break;
            case SQLNWTdouble: {
                char text[400];
                std::snprintf(text, sizeof text, "%lf ", load_little_endian<double>(payload));
                out += text;
                break;
            }
            case SQLNWTmemory: {
                const uint16_t length = load_little_endian<uint16_t>(payload);
                const size_t shown = std::min<size_t>(length, left - 2);
                append_format(out, "%u '", unsigned{length});
                append_escaped(out, {reinterpret_cast<const char*>(payload + 2), shown});
                if (shown < length) {
                    out += "' cut off\n";
                    return out;
                }
                out += "' ";
                offset += kMemoryHead + length;
                continue;
            }
            case SQLNWTtoken: {
                const int16_t code = load_little_endian<int16_t>(payload);
                if (const auto name = sql_token_name(code)) {
                    out += *name;
                    out += ' ';
                } else {
                    append_format(out, "Unimplemented Log(SQLNWTToken) %d\n", code);
                }
                break;
            }
        }
        offset += static_cast<size_t>(kTokenItemHead + size);
    }
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
}

void SQLTokenString::Log() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    const std::string text = DumpText();
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        log.WriteString(rest.substr(0, end));
        log.NewLine();
        rest.remove_prefix(end + 1);
    }
}

}  // namespace tarv
