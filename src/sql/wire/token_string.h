#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sql/wire/tokens.h"
#include "util/bytes.h"

// The SQL engine and the SQL agent of a driver exchange everything as token strings: flat byte strings of items, each
// a tag byte and a little-endian payload. A string has no header, count or terminator; its length travels with it.
//
//   tag 1 bs1: 1 byte        tag 4 bs8: 8 bytes          tag 7 token: 2-byte SQLNWToken code
//   tag 2 bs2: 2 bytes       tag 5 double: 8 bytes (IEEE binary64)
//   tag 3 bs4: 4 bytes       tag 6 memory: unsigned 2-byte length n, then n bytes
//
// Items are read in the order they were written. Every reader checks the tag and the bytes left: a string from a
// peer that does not hold the item asked for raises SQLExUnknownNetWorkToken and leaves the read position where it
// was. Writers refuse what has no form (a memory item over 65,535 bytes) and stop the engine on a code that no
// caller may pass (sql_internal_error).

namespace tarv {

class SQLValueStore;

enum SQLNWTTokenType : uint8_t {
    SQLNWTbs1 = 1,
    SQLNWTbs2 = 2,
    SQLNWTbs4 = 3,
    SQLNWTbs8 = 4,
    SQLNWTdouble = 5,
    SQLNWTmemory = 6,
    SQLNWTtoken = 7,
};

inline constexpr int32_t kMaxMemoryItem = 65535;
/// The bytes of an item before its payload: its tag.
inline constexpr int32_t kTokenItemHead = 1;
/// The length that leads a memory item's bytes.
inline constexpr int32_t kMemoryLengthSize = 2;
/// The byte-order and double-format code of these builds: little-endian, IEEE 754 little-endian doubles.
inline constexpr int32_t kLocalByteOrder = 2;
inline constexpr int32_t kLocalDoubleFormat = 2;

class SQLTokenString {
public:
    /// Empty, with room for 20 bytes.
    SQLTokenString();
    /// A copy of received bytes, in a buffer of exactly their size.
    SQLTokenString(const void* bytes, int32_t length);
    SQLTokenString(const SQLTokenString& other);
    SQLTokenString& operator=(const SQLTokenString& other);
    /// Takes the other's buffer, and leaves it empty with no room.
    SQLTokenString(SQLTokenString&& other) noexcept;
    SQLTokenString& operator=(SQLTokenString&& other) noexcept;
    ~SQLTokenString();

    void AddToken(int32_t code);
    void AddBs1(uint8_t value);
    void AddBool(int32_t flag) { AddBs1(flag != 0 ? 1 : 0); }
    void AddBs2(int16_t value);
    void AddBs4(int32_t value) {
        uint8_t payload[4];
        store_little_endian(payload, value);
        AddItem(SQLNWTbs4, payload, 4);
    }
    void AddBs8(int64_t value);
    void AddDouble(double value);
    /// Raises SQLSTATE "22001" for more than 65,535 bytes, and writes nothing then.
    void AddMemory(const void* bytes, int32_t length);
    void AddMemory(std::string_view bytes) { AddMemory(bytes.data(), static_cast<int32_t>(bytes.size())); }
    /// Appends a memory item of `length` zero bytes and returns the offset of its payload, which the caller fills in
    /// place. Raises SQLSTATE "22001" for more than 65,535 bytes, and writes nothing then.
    int32_t AddZeroMemory(int32_t length) {
        if (length < 0 || length > kMaxMemoryItem) RefuseMemoryLength();
        Reserve(kTokenItemHead + kMemoryLengthSize + length);
        buffer_[static_cast<size_t>(length_)] = SQLNWTmemory;
        store_little_endian(buffer_.get() + length_ + kTokenItemHead, static_cast<uint16_t>(length));
        length_ += kTokenItemHead + kMemoryLengthSize;
        const int32_t payload = length_;
        // A row's codes are a byte or two, which a loop writes faster than a call would.
        for (int32_t i = 0; i < length; ++i) buffer_[static_cast<size_t>(length_++)] = 0;
        return payload;
    }
    /// The other string's content, unchanged.
    void AddTokenString(const SQLTokenString& other) { AddTokenString(other.GetContent()); }
    /// Items that another token string holds, as its content gives them.
    void AddTokenString(std::string_view content);
    /// The value-type token of a QUARL_ type code.
    void AddType(int32_t type);
    void AddJoinType(int32_t join_type);
    void AddDateTimeField(int32_t field);
    /// A parameter value as the agent's packets carry it (packets.cpp): NULL as SQLNWTNull, but never an array.
    void AddValueStore(const SQLValueStore& value);

    /// Overwrite a bs2 or bs4 item written earlier at `offset` (a count known only later).
    void SetBs2At(int16_t value, int32_t offset);
    void SetBs4At(int32_t value, int32_t offset);

    void Assign(const void* bytes, int32_t length);
    /// Puts the other string's content in front of this one's.
    void Prepend(const SQLTokenString& other);
    /// Grows the buffer once by the rule of sql_grow_capacity, needed or not.
    void Grow(int32_t needed);
    void Reset() { length_ = position_ = 0; }

    int8_t PeekTag() const;
    int16_t GetToken();
    int16_t PeekToken() const;
    uint8_t GetBs1();
    int32_t GetBool() { return GetBs1() != 0 ? 1 : 0; }
    int16_t GetBs2();
    int32_t GetBs4() { return load_little_endian<int32_t>(Take(SQLNWTbs4, 4)); }
    int64_t GetBs8();
    double GetDouble();
    /// Points into this string's own buffer.
    std::string_view GetMemory() {
        const uint8_t* head = Take(SQLNWTmemory, kMemoryLengthSize, true);
        const uint16_t length = load_little_endian<uint16_t>(head);
        if (int64_t{position_} + kTokenItemHead + kMemoryLengthSize + length > length_) RefuseMemory();
        position_ += kTokenItemHead + kMemoryLengthSize + length;
        return {reinterpret_cast<const char*>(head + kMemoryLengthSize), length};
    }
    /// The QUARL_ code of a value-type token.
    int32_t GetType();
    int32_t GetJoinType();
    int32_t GetDateTimeField();

    /// Converts the content in place for a peer of another byte order (`swap`) or double format (`from`, `to`, codes
    /// 0 to 3). `direction` 0 is for a string just received, 1 for one about to be sent: it says in which order the
    /// length of a memory item stands.
    void SwapBytes(int32_t swap, int32_t from, int32_t to, int32_t direction);

    /// The dump of the whole content, as Log writes it: items separated by blanks, lines by "\n". Never fails.
    std::string DumpText() const;
    /// Writes the dump through the SQL trace logger, while it is on.
    void Log() const;

    const uint8_t* GetBuffer() const { return buffer_.get(); }
    uint8_t* GetBuffer() { return buffer_.get(); }
    std::string_view GetContent() const { return {reinterpret_cast<const char*>(buffer_.get()), Size()}; }
    int32_t GetLength() const { return length_; }
    /// For a caller that wrote into the buffer itself; at most the capacity.
    void SetLength(int32_t length) {
        if (length < 0 || length > capacity_) RefuseLength(length);
        length_ = length;
    }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetPosition() const { return position_; }
    void SetPosition(int32_t position) { position_ = position; }
    bool AtEnd() const { return position_ >= length_; }

private:
    // The items of a row are written and read inline; only growing and refusing are calls.
    [[noreturn]] void RefuseLength(int32_t length) const;
    size_t Size() const { return static_cast<size_t>(length_); }
    /// Makes room for `item_size` more bytes.
    void Reserve(int32_t item_size) {
        if (int64_t{length_} + item_size > capacity_) Grow(item_size);
    }
    void Append(const void* bytes, int32_t length) {
        if (length > 0) std::memcpy(buffer_.get() + length_, bytes, static_cast<size_t>(length));
        length_ += length;
    }
    void AddItem(SQLNWTTokenType tag, const void* payload, int32_t payload_length) {
        Reserve(kTokenItemHead + payload_length);
        buffer_[static_cast<size_t>(length_++)] = tag;
        Append(payload, payload_length);
    }
    /// The payload of the item at the read position, checked; advances past it unless `peek`.
    const uint8_t* Take(SQLNWTTokenType tag, int32_t payload_length, bool peek = false) {
        if (position_ < 0 || position_ >= length_ || buffer_[static_cast<size_t>(position_)] != tag ||
            int64_t{position_} + kTokenItemHead + payload_length > length_) {
            RefuseItem(tag, payload_length);
        }
        const uint8_t* payload = buffer_.get() + position_ + kTokenItemHead;
        if (!peek) position_ += kTokenItemHead + payload_length;
        return payload;
    }
    /// Raises SQLExUnknownNetWorkToken for the item that Take found not to be one of `tag`.
    [[noreturn]] void RefuseItem(SQLNWTTokenType tag, int32_t payload_length) const;
    /// Raises SQLExUnknownNetWorkToken for a memory item whose bytes the string does not hold.
    [[noreturn]] void RefuseMemory() const;
    /// Raises SQLSTATE "22001" for a memory item that a length of two bytes cannot announce.
    [[noreturn]] static void RefuseMemoryLength();
    int16_t TokenInRange(int32_t first, int32_t last);

    std::unique_ptr<uint8_t[]> buffer_;
    int32_t capacity_ = 0;
    int32_t length_ = 0;
    int32_t position_ = 0;
};

/// The name of an SQLNWToken code ("SQLNWTRSSort"), or none for a number that is no token.
std::optional<std::string_view> sql_token_name(int32_t code);

}  // namespace tarv
