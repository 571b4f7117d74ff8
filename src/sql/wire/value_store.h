#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sql/base/value_types.h"

// The typed value cell of the SQL engine. A value store holds one value of one type, or an array of value stores,
// and an SQL NULL flag; it owns the memory of its value and reuses it when it is set again, never shrinking it.
//
// Buffer classes: QUARL_STRING and QUARL_ML_STRING share one, QUARL_RAW and QUARL_BLOB another, QUARL_ARRAY is a third.
// Switching between two types of one class keeps the buffer; switching to any other type frees it. A string's buffer
// holds its text and a NUL; an ML string's a six-byte language header (five code characters, blank-padded, and a
// NUL), the text and a NUL; RAW and BLOB the bytes alone. An array is never NULL as a whole.
//
// A type that an operation does not handle is a broken invariant of the engine and stops it (sql_internal_error).

namespace tarv {

struct ConversionControl;

inline constexpr int32_t kMLHeaderLength = 6;

class SQLValueStore {
public:
    /// Undefined and not NULL.
    SQLValueStore() = default;
    /// Deep copies, as Assign; a copy of a never-set store is never set.
    SQLValueStore(const SQLValueStore& other);
    SQLValueStore& operator=(const SQLValueStore& other);
    /// Leaves `other` undefined, without a buffer.
    SQLValueStore(SQLValueStore&& other) noexcept;
    SQLValueStore& operator=(SQLValueStore&& other) noexcept;
    virtual ~SQLValueStore() = default;

    // Setters switch to their type, clear the null flag and store the value.
    void SetInteger(int32_t value) { SetScalar32(QUARL_INTEGER, value); }
    void SetDate(int32_t day_number) { SetScalar32(QUARL_DATE, day_number); }
    void SetIntervalDays(int32_t days) { SetScalar32(QUARL_INTERVAL_DAYS, days); }
    /// As SetInteger, SetDate or SetIntervalDays, which `type` names.
    void SetWholeNumber(int32_t type, int32_t value) { SetScalar32(type, value); }
    void SetReal(double value) {
        SwitchTo(QUARL_REAL);
        null_ = false;
        scalar_.real = value;
    }
    void SetTimestamp(int64_t seconds) { SetScalar64(QUARL_TIMESTAMP, seconds); }
    void SetIntervalSeconds(int64_t seconds) { SetScalar64(QUARL_INTERVAL_SECONDS, seconds); }
    void SetString(const char* bytes, int32_t length);
    void SetString(std::string_view text) { SetString(text.data(), static_cast<int32_t>(text.size())); }
    /// `header` holds the five characters of the language code.
    void SetMLString(const char* header, const char* bytes, int32_t length);
    void SetRaw(const char* bytes, int32_t length);
    void SetRaw(std::string_view bytes) { SetRaw(bytes.data(), static_cast<int32_t>(bytes.size())); }
    void SetBlob(const char* bytes, int32_t length);
    void SetFilledString(char character, int32_t length);
    void SetFilledMLString(char character, int32_t length);
    void SetZeroRaw(int32_t length);
    /// Keeps the null flag. More elements than are allocated replace them all with fresh ones; fewer keep them, values
    /// included.
    void SetArray(int32_t count);
    /// Type and contents stay.
    void SetNull() { null_ = true; }
    /// Switches by the rule of the buffer classes, keeping the null flag; returns the previous type.
    int32_t ChangeType(int32_t type);

    // Buffer operations on a value already set.
    void Append(const char* bytes, int32_t length);
    void PadWithSpaces(int32_t count);
    void Reserve(int32_t count);
    /// Pads a string with blanks up to `width` display columns.
    void PadToWidth(int32_t width);
    void AppendZeros(int32_t count);
    void SetLength(int32_t length);
    void TrimTrailingBlanks();
    void ToUpper();
    void ToLower();
    SQLValueStore& GetElement(int32_t index) { return elements_[static_cast<size_t>(index)]; }
    const SQLValueStore& GetElement(int32_t index) const { return elements_[static_cast<size_t>(index)]; }
    bool IsPrintableAscii() const;

    /// A deep copy; a NULL source (not an array) only sets the null flag.
    void Assign(const SQLValueStore& source) {
        // A number over one of its type or over a store that holds nothing (a new one), the most common copies, needs
        // no call.
        const bool number = !source.null_ && (source.type_ & (kNarrowNumbers | kWideNumbers)) != 0;
        if (!number || (source.type_ != type_ && (buffer_ || !elements_.empty()))) {
            AssignValue(source);
            return;
        }
        if (source.type_ != type_) {
            type_ = source.type_;
            length_ = 0;
            allocated_ = 0;
        }
        null_ = false;
        if ((type_ & kNarrowNumbers) != 0) {
            scalar_.i64 = 0;
            scalar_.i32 = source.scalar_.i32;
        } else {
            scalar_.i64 = source.scalar_.i64;
        }
    }
    /// A copy converted to `type`: INTEGER to REAL, STRING to an array of ML strings (one per active data language).
    void CopyAndCast(const SQLValueStore& source, int32_t type);
    /// SQL comparison: UNKNOWN when either is NULL; strings by the store's collation, blank-padded.
    static SQLTruthValue Compare(const SQLValueStore& left, const SQLValueStore& right, int32_t oper);
    /// Identity for grouping and duplicates: two NULLs are equal.
    bool IsEqual(const SQLValueStore& other) const;
    /// NULL, zero, blank or all zero bytes.
    bool IsEmpty() const;
    /// This store becomes `left` followed by `right`: a STRING when `left` is one, else a RAW.
    void Concatenate(const SQLValueStore& left, const SQLValueStore& right);
    /// The type in which two values of these types are compared.
    static int32_t CommonType(int32_t type1, int32_t type2);

    // Text from outside (value_conversion.cpp); failures raise SQLSTATE "22001".
    /// Native text, at most `maximum` bytes after conversion; more is allowed only as trailing blanks.
    void NativeToTSS(const char* text, int32_t length, int32_t maximum);
    /// UTF-16 text as the conversion block describes it; returns the length of the result.
    int32_t UTF16ToTSS(const char* text, ConversionControl& control);
    /// UTF-16 text of `byte_count` bytes in host order.
    int32_t UTF16ToTSS(const char* text, int32_t byte_count);

    // Sums of this left operand and `right` into `result`, which may be `right` (value_arithmetic.cpp). A sum
    // outside 32 bits for INTEGER, DATE and INTERVAL DAYS, or 64 bits for TIMESTAMP and INTERVAL SECONDS, is "22003".
    void AddInteger(const SQLValueStore& right, SQLValueStore& result) const;
    void AddReal(const SQLValueStore& right, SQLValueStore& result) const;
    void AddDate(const SQLValueStore& right, SQLValueStore& result) const;
    void AddTimestamp(const SQLValueStore& right, SQLValueStore& result) const;
    void AddIntervalDays(const SQLValueStore& right, SQLValueStore& result) const;
    void AddIntervalSeconds(const SQLValueStore& right, SQLValueStore& result) const;

    /// The one-line dump through the SQL trace logger (value_dump.cpp).
    void Print() const;

    bool IsNull() const { return null_; }
    /// NULL and not an array: what comparisons and sorts treat as NULL.
    bool IsNullValue() const { return null_ && type_ != QUARL_ARRAY; }
    int32_t GetType() const { return type_; }
    int32_t GetInteger() const { return scalar_.i32; }
    int32_t GetDate() const { return scalar_.i32; }
    int32_t GetIntervalDays() const { return scalar_.i32; }
    double GetReal() const { return scalar_.real; }
    int64_t GetTimestamp() const { return scalar_.i64; }
    int64_t GetIntervalSeconds() const { return scalar_.i64; }
    /// A numeric value as a double (INTEGER or REAL).
    double GetNumber() const { return type_ == QUARL_REAL ? scalar_.real : scalar_.i32; }

    /// Bytes of a buffer type: the text of a string or ML string (without header), the bytes of RAW and BLOB.
    const char* GetData() const;
    char* GetData();
    /// Length of a buffer type's value, or the count in use of an array.
    int32_t GetLength() const { return length_; }
    int32_t GetCount() const { return length_; }
    std::string_view GetBytes() const { return {GetData(), static_cast<size_t>(length_)}; }
    /// The five-character language code of an ML string.
    std::string_view GetLanguage() const { return {buffer_.get(), 5}; }
    /// Bytes, or elements, allocated.
    uint32_t GetAllocated() const { return allocated_; }

private:
    static constexpr int32_t kNarrowNumbers = QUARL_INTEGER | QUARL_DATE | QUARL_INTERVAL_DAYS;
    static constexpr int32_t kWideNumbers = QUARL_REAL | QUARL_TIMESTAMP | QUARL_INTERVAL_SECONDS;

    void AssignValue(const SQLValueStore& source);
    /// A store of a type without a buffer holds none, so that a store that keeps its type keeps all it holds.
    void SwitchTo(int32_t type) {
        if (type != type_) SwitchType(type);
    }
    /// Frees what the new type's buffer class cannot use.
    void SwitchType(int32_t type);
    void SetScalar32(int32_t type, int32_t value) {
        SwitchTo(type);
        null_ = false;
        scalar_.i64 = 0;
        scalar_.i32 = value;
    }
    void SetScalar64(int32_t type, int64_t value) {
        SwitchTo(type);
        null_ = false;
        scalar_.i64 = value;
    }
    void FreeBuffer();
    /// Makes room for `bytes` bytes, keeping the first `keep` of the old buffer.
    void GrowBuffer(uint32_t bytes, uint32_t keep);
    int32_t HeaderLength() const { return type_ == QUARL_ML_STRING ? kMLHeaderLength : 0; }
    void AppendFilled(char character, int32_t count);

    bool null_ = false;
    int32_t type_ = QUARL_UNDEFINED;
    union {
        int32_t i32;
        int64_t i64;
        double real;
    } scalar_{.i64 = 0};
    int32_t length_ = 0;
    uint32_t allocated_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::vector<SQLValueStore> elements_;
};

}  // namespace tarv
