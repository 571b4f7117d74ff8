#include "sql/wire/value_store.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/truth.h"
#include "text/byte_compare.h"
#include "text/case.h"
#include "text/collation.h"

namespace tarv {

namespace {

enum class BufferClass { kNone, kText, kBytes, kArray };

BufferClass buffer_class(int32_t type) {
    switch (type) {
        case QUARL_STRING:
        case QUARL_ML_STRING: return BufferClass::kText;
        case QUARL_RAW:
        case QUARL_BLOB: return BufferClass::kBytes;
        case QUARL_ARRAY: return BufferClass::kArray;
        default: return BufferClass::kNone;
    }
}

constexpr char kUndeterminedHeader[] = "und  ";

/// The sources that the engine's internal errors of the value store name; IsEmpty has its own.
constexpr const char* kSource = "db\\lib\\sql\\valuestore\\sqlvaluestore";
constexpr const char* kIsEmptySource = "db\\lib\\sql\\include\\sqlvaluestore";

[[noreturn]] void unexpected_type(int32_t type) {
    sql_internal_error(kSource, __LINE__, "Unexpected type %d", type);
}

SQLTruthValue truth_of(bool holds) {
    return holds ? kTruthTrue : kTruthFalse;
}

template <class T>
int three_way(T left, T right) {
    return left < right ? -1 : (left == right ? 0 : 1);
}

int compare_bytes(std::string_view left, std::string_view right) {
    size_t shorter = std::min(left.size(), right.size());
    int order = shorter == 0 ? 0 : std::memcmp(left.data(), right.data(), shorter);
    if (order != 0) return order < 0 ? -1 : 1;
    return three_way(left.size(), right.size());
}

bool all_bytes(std::string_view bytes, char byte) {
    return std::ranges::all_of(bytes, [byte](char c) { return c == byte; });
}

}  // namespace

SQLValueStore::SQLValueStore(const SQLValueStore& other)
    : null_(other.null_),
      type_(other.type_),
      scalar_(other.scalar_),
      length_(other.length_),
      allocated_(other.allocated_),
      elements_(other.elements_) {
    if (other.buffer_) {
        buffer_ = std::make_unique<char[]>(allocated_);
        std::memcpy(buffer_.get(), other.buffer_.get(), allocated_);
    }
}

SQLValueStore::SQLValueStore(SQLValueStore&& other) noexcept
    : null_(std::exchange(other.null_, false)),
      type_(std::exchange(other.type_, QUARL_UNDEFINED)),
      scalar_(std::exchange(other.scalar_, {.i64 = 0})),
      length_(std::exchange(other.length_, 0)),
      allocated_(std::exchange(other.allocated_, 0)),
      buffer_(std::move(other.buffer_)),
      elements_(std::move(other.elements_)) {
    other.elements_.clear();
}

SQLValueStore& SQLValueStore::operator=(SQLValueStore&& other) noexcept {
    if (this != &other) {
        null_ = std::exchange(other.null_, false);
        type_ = std::exchange(other.type_, QUARL_UNDEFINED);
        scalar_ = std::exchange(other.scalar_, {.i64 = 0});
        length_ = std::exchange(other.length_, 0);
        allocated_ = std::exchange(other.allocated_, 0);
        buffer_ = std::move(other.buffer_);
        elements_ = std::move(other.elements_);
        other.elements_.clear();
    }
    return *this;
}

SQLValueStore& SQLValueStore::operator=(const SQLValueStore& other) {
    if (this != &other) {
        SQLValueStore copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void SQLValueStore::FreeBuffer() {
    buffer_.reset();
    elements_.clear();
    allocated_ = 0;
    length_ = 0;
}

void SQLValueStore::SwitchType(int32_t type) {
    BufferClass from = buffer_class(type_);
    if (from == BufferClass::kNone || from != buffer_class(type)) FreeBuffer();
    type_ = type;
}

int32_t SQLValueStore::ChangeType(int32_t type) {
    int32_t previous = type_;
    SwitchTo(type);
    return previous;
}

void SQLValueStore::GrowBuffer(uint32_t bytes, uint32_t keep) {
    auto grown = std::make_unique<char[]>(bytes);
    if (buffer_ && keep > 0) std::memcpy(grown.get(), buffer_.get(), std::min(keep, allocated_));
    buffer_ = std::move(grown);
    allocated_ = bytes;
}

void SQLValueStore::SetString(const char* bytes, int32_t length) {
    SwitchTo(QUARL_STRING);
    null_ = false;
    auto size = static_cast<uint32_t>(length);
    if (size >= allocated_) {
        // The source may lie in the old buffer: copy before it goes.
        auto grown = std::make_unique<char[]>(size + 1);
        if (size > 0) std::memcpy(grown.get(), bytes, size);
        buffer_ = std::move(grown);
        allocated_ = size + 1;
    } else if (size > 0) {
        std::memmove(buffer_.get(), bytes, size);
    }
    buffer_[size] = '\0';
    length_ = length;
}

void SQLValueStore::SetMLString(const char* header, const char* bytes, int32_t length) {
    SwitchTo(QUARL_ML_STRING);
    null_ = false;
    auto size = static_cast<uint32_t>(length);
    // Either source may lie in the old buffer: each is copied before the bytes it lies in are written.
    char code[5];
    std::memcpy(code, header, sizeof code);
    const uint32_t needed = size + kMLHeaderLength + 1;
    if (allocated_ < needed) {
        auto grown = std::make_unique<char[]>(needed);
        if (size > 0) std::memcpy(grown.get() + kMLHeaderLength, bytes, size);
        buffer_ = std::move(grown);
        allocated_ = needed;
    } else if (size > 0) {
        std::memmove(buffer_.get() + kMLHeaderLength, bytes, size);
    }
    std::memcpy(buffer_.get(), code, sizeof code);
    buffer_[5] = '\0';
    buffer_[kMLHeaderLength + size] = '\0';
    length_ = length;
}

void SQLValueStore::SetRaw(const char* bytes, int32_t length) {
    SwitchTo(QUARL_RAW);
    null_ = false;
    auto size = static_cast<uint32_t>(length);
    if (allocated_ < size) {
        auto grown = std::make_unique<char[]>(size);
        std::memcpy(grown.get(), bytes, size);
        buffer_ = std::move(grown);
        allocated_ = size;
    } else if (size > 0) {
        std::memmove(buffer_.get(), bytes, size);
    }
    length_ = length;
}

void SQLValueStore::SetBlob(const char* bytes, int32_t length) {
    SetRaw(bytes, length);
    type_ = QUARL_BLOB;
}

void SQLValueStore::SetFilledString(char character, int32_t length) {
    SetString(std::string(static_cast<size_t>(length), character));
}

void SQLValueStore::SetFilledMLString(char character, int32_t length) {
    std::string text(static_cast<size_t>(length), character);
    SetMLString(kUndeterminedHeader, text.data(), length);
}

void SQLValueStore::SetZeroRaw(int32_t length) {
    std::string zeros(static_cast<size_t>(length), '\0');
    SetRaw(zeros.data(), length);
}

void SQLValueStore::SetArray(int32_t count) {
    SwitchTo(QUARL_ARRAY);
    if (count > static_cast<int32_t>(allocated_)) {
        elements_.clear();
        elements_.resize(static_cast<size_t>(count));
        allocated_ = static_cast<uint32_t>(count);
    }
    length_ = std::max(count, 0);
}

void SQLValueStore::AppendFilled(char character, int32_t count) {
    const auto old_end = static_cast<uint32_t>(HeaderLength() + length_);
    const auto added = static_cast<uint32_t>(std::max(count, 0));
    const uint32_t needed = old_end + added + 1;
    if (allocated_ < needed) GrowBuffer(needed, old_end);
    std::memset(buffer_.get() + old_end, character, added);
    buffer_[old_end + added] = '\0';
    length_ += static_cast<int32_t>(added);
}

void SQLValueStore::Append(const char* bytes, int32_t length) {
    const auto old_end = static_cast<uint32_t>(HeaderLength() + length_);
    const auto added = static_cast<uint32_t>(std::max(length, 0));
    const uint32_t needed = old_end + added + 1;
    if (allocated_ < needed) {
        // The source may lie in the old buffer: it is copied before that goes.
        auto grown = std::make_unique<char[]>(needed);
        if (buffer_) std::memcpy(grown.get(), buffer_.get(), std::min(old_end, allocated_));
        if (added > 0) std::memcpy(grown.get() + old_end, bytes, added);
        buffer_ = std::move(grown);
        allocated_ = needed;
    } else if (added > 0) {
        std::memmove(buffer_.get() + old_end, bytes, added);
    }
    buffer_[old_end + added] = '\0';
    length_ += static_cast<int32_t>(added);
}

void SQLValueStore::PadWithSpaces(int32_t count) {
    AppendFilled(' ', count);
}

void SQLValueStore::Reserve(int32_t count) {
    AppendFilled(' ', count);
}

void SQLValueStore::PadToWidth(int32_t width) {
    std::string_view text = GetBytes();
    int32_t columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0x9B && i + 3 < text.size()) {
            columns += static_cast<unsigned char>(text[i + 1]) >= 0xC0 ? 2 : 1;
            i += 3;
        } else {
            ++columns;
        }
    }
    if (width > columns) PadWithSpaces(width - columns);
}

void SQLValueStore::AppendZeros(int32_t count) {
    auto needed = static_cast<uint32_t>(length_ + count);
    if (allocated_ < needed) GrowBuffer(needed, static_cast<uint32_t>(length_));
    if (count > 0) std::memset(buffer_.get() + length_, 0, static_cast<size_t>(count));
    length_ += count;
}

void SQLValueStore::SetLength(int32_t length) {
    auto header = static_cast<uint32_t>(HeaderLength());
    bool text = buffer_class(type_) == BufferClass::kText;
    auto needed = header + static_cast<uint32_t>(length) + (text ? 1 : 0);
    if (allocated_ < needed) {
        // Beyond the buffer: the new room holds blanks in a text and zero bytes otherwise.
        uint32_t old_end = header + static_cast<uint32_t>(length_);
        GrowBuffer(needed, old_end);
        std::memset(buffer_.get() + old_end, text ? ' ' : '\0', needed - old_end);
    }
    length_ = length;
    if (text) buffer_[header + static_cast<uint32_t>(length)] = '\0';
}

void SQLValueStore::TrimTrailingBlanks() {
    while (length_ > 0 && GetData()[length_ - 1] == ' ') --length_;
    if (buffer_) GetData()[length_] = '\0';
}

void SQLValueStore::ToUpper() {
    if (length_ > 0) TssStringConvertCase({GetData(), static_cast<size_t>(length_)}, LetterCase::kUpper);
}

void SQLValueStore::ToLower() {
    if (length_ > 0) TssStringConvertCase({GetData(), static_cast<size_t>(length_)}, LetterCase::kLower);
}

bool SQLValueStore::IsPrintableAscii() const {
    return std::ranges::all_of(GetBytes(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7F;
    });
}

const char* SQLValueStore::GetData() const {
    return buffer_ ? buffer_.get() + HeaderLength() : nullptr;
}

char* SQLValueStore::GetData() {
    return buffer_ ? buffer_.get() + HeaderLength() : nullptr;
}

void SQLValueStore::AssignValue(const SQLValueStore& source) {
    if (&source == this) return;
    if (source.IsNullValue()) {
        null_ = true;
        return;
    }
    switch (source.type_) {
        case QUARL_INTEGER: SetInteger(source.GetInteger()); break;
        case QUARL_REAL: SetReal(source.GetReal()); break;
        case QUARL_DATE: SetDate(source.GetDate()); break;
        case QUARL_TIMESTAMP: SetTimestamp(source.GetTimestamp()); break;
        case QUARL_INTERVAL_DAYS: SetIntervalDays(source.GetIntervalDays()); break;
        case QUARL_INTERVAL_SECONDS: SetIntervalSeconds(source.GetIntervalSeconds()); break;
        case QUARL_STRING: SetString(source.GetData(), source.length_); break;
        case QUARL_RAW: SetRaw(source.GetData(), source.length_); break;
        case QUARL_BLOB: SetBlob(source.GetData(), source.length_); break;
        case QUARL_ML_STRING: SetMLString(source.buffer_.get(), source.GetData(), source.length_); break;
        case QUARL_ARRAY:
            SetArray(source.length_);
            for (int32_t i = 0; i < source.length_; ++i) GetElement(i).Assign(source.GetElement(i));
            break;
        default: unexpected_type(source.type_);
    }
}

void SQLValueStore::CopyAndCast(const SQLValueStore& source, int32_t type) {
    if (source.IsNullValue()) {
        null_ = true;
        return;
    }
    if (source.type_ == QUARL_ARRAY) {
        if (&source == this) {
            SQLValueStore copy(source);
            CopyAndCast(copy, type);
            return;
        }
        SetArray(source.length_);
        for (int32_t i = 0; i < source.length_; ++i) GetElement(i).CopyAndCast(source.GetElement(i), type);
        return;
    }
    if (source.type_ == type) {
        Assign(source);
    } else if (source.type_ == QUARL_INTEGER && type == QUARL_REAL) {
        SetReal(source.GetInteger());
    } else if (source.type_ == QUARL_STRING && type == QUARL_ML_STRING) {
        // A session without data languages still gets the text, in one element.
        std::string text(source.GetBytes());
        int32_t languages = std::max(al_available_lang_count(), 1);
        SetArray(languages);
        for (int32_t i = 0; i < languages; ++i)
            GetElement(i).SetMLString(kUndeterminedHeader, text.data(), static_cast<int32_t>(text.size()));
    } else {
        sql_internal_error(kSource, __LINE__, "SQLValueStore::CopyAndCast: Cannot cast type %s to type %s",
                           std::string(sql_type_name(source.type_)).c_str(), std::string(sql_type_name(type)).c_str());
    }
}

int32_t SQLValueStore::CommonType(int32_t type1, int32_t type2) {
    if (type1 == type2) return type1;
    if ((type1 == QUARL_INTEGER && type2 == QUARL_REAL) || (type1 == QUARL_REAL && type2 == QUARL_INTEGER))
        return QUARL_REAL;
    sql_internal_error(kSource, __LINE__, "Unexpected types %d and %d", type1, type2);
}

namespace {

SQLTruthValue compare_arrays(const SQLValueStore& left, const SQLValueStore& right, int32_t oper) {
    SQLTruthValue equal = kTruthTrue;
    // An array of another size, or no array at all, is not equal.
    if (right.GetType() != QUARL_ARRAY || right.GetCount() != left.GetCount()) {
        equal = kTruthFalse;
    } else {
        for (int32_t i = 0; i < left.GetCount() && equal != kTruthFalse; ++i)
            equal = sql_truth_and(equal, SQLValueStore::Compare(left.GetElement(i), right.GetElement(i), kCompEqual));
    }
    return oper == kCompNotEqual ? sql_truth_not(equal) : equal;
}

int order_of(const SQLValueStore& left, const SQLValueStore& right, int32_t oper) {
    int32_t type = SQLValueStore::CommonType(left.GetType(), right.GetType());
    switch (type) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return three_way(left.GetInteger(), right.GetInteger());
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return three_way(left.GetTimestamp(), right.GetTimestamp());
        case QUARL_REAL: {
            double a = left.GetNumber();
            double b = right.GetNumber();
            return a < b ? -1 : (a == b ? 0 : 1);
        }
        case QUARL_STRING:
            if (oper == kCompEqual) return TSSmbs_eq_blank_padded(left.GetBytes(), right.GetBytes()) ? 0 : 1;
            return TSSmbs_collate(left.GetBytes(), right.GetBytes());
        case QUARL_RAW:
        case QUARL_BLOB: return compare_bytes(left.GetBytes(), right.GetBytes());
        default: unexpected_type(type);
    }
}

}  // namespace

SQLTruthValue SQLValueStore::Compare(const SQLValueStore& left, const SQLValueStore& right, int32_t oper) {
    if (left.IsNullValue() || right.IsNullValue()) return kTruthUnknown;
    if (left.type_ == QUARL_ARRAY) return compare_arrays(left, right, oper);
    // The order comes first, so that types it cannot compare are named before an operator it does not know.
    int order = order_of(left, right, oper);
    switch (oper) {
        case kCompEqual: return truth_of(order == 0);
        case kCompNotEqual: return truth_of(order != 0);
        case kCompLessThan: return truth_of(order < 0);
        case kCompGreaterThan: return truth_of(order > 0);
        case kCompLessThanOrEqual: return truth_of(order <= 0);
        case kCompGreaterThanOrEqual: return truth_of(order >= 0);
        default: sql_internal_error(kSource, __LINE__, "Unexpected compOper %d", oper);
    }
}

bool SQLValueStore::IsEqual(const SQLValueStore& other) const {
    bool this_null = IsNullValue();
    bool other_null = other.IsNullValue();
    if (this_null || other_null) return this_null && other_null;
    if (type_ == QUARL_ARRAY) {
        if (other.type_ != QUARL_ARRAY || other.length_ != length_) return false;
        for (int32_t i = 0; i < length_; ++i)
            if (!GetElement(i).IsEqual(other.GetElement(i))) return false;
        return true;
    }
    if (type_ == QUARL_ML_STRING) {
        if (other.type_ != QUARL_ML_STRING || GetLanguage() != other.GetLanguage()) return false;
        return TSSmbs_eq_blank_padded(GetBytes(), other.GetBytes());
    }
    return Compare(*this, other, kCompEqual) == kTruthTrue;
}

bool SQLValueStore::IsEmpty() const {
    if (IsNullValue()) return true;
    switch (type_) {
        case QUARL_ARRAY:
            for (int32_t i = 0; i < length_; ++i)
                if (GetElement(i).IsEmpty()) return true;
            return false;
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return scalar_.i32 == 0;
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return scalar_.i64 == 0;
        case QUARL_REAL: return scalar_.real == 0.0;
        case QUARL_STRING:
        case QUARL_ML_STRING: return all_bytes(GetBytes(), ' ');
        case QUARL_RAW: return all_bytes(GetBytes(), '\0');
        case QUARL_BLOB:
            sql_internal_error(kIsEmptySource, __LINE__, "SQLValueStore::IsEmpty() not implemented for QUARL_BLOB");
        default: unexpected_type(type_);
    }
}

void SQLValueStore::Concatenate(const SQLValueStore& left, const SQLValueStore& right) {
    if (left.IsNullValue() || right.IsNullValue()) {
        null_ = true;
        return;
    }
    std::string joined(left.GetBytes());
    joined.append(right.GetBytes());
    if (left.type_ == QUARL_STRING)
        SetString(joined);
    else
        SetRaw(joined);
}

}  // namespace tarv
