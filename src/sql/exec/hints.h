// The statement hints of a plan node.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarv {

/// The hints of one hint clause that are not index hints. Each setter sets its flag; each getter answers 0 when
/// the flag is clear, else stores the value and answers 1.
class SQLHints {
public:
    enum Flag : int32_t {
        kArrayFetching = 0x01,
        kArrayFetchingSize = 0x02,
        kBufferSize = 0x04,
        kOrdered = 0x08,
        kString = 0x10,
        kRowMode = 0x20,
        kNoHints = 0x40,
    };

    int32_t GetFlags() const { return flags; }

    void SetArrayFetching(int32_t enabled);
    int32_t GetArrayFetching(int32_t& enabled) const;
    void SetArrayFetchingSize(int32_t size);
    int32_t GetArrayFetchingSize(int32_t& size) const;
    void SetBufferSize(int32_t size);
    int32_t GetBufferSize(int32_t& size) const;
    void SetOrdered();
    int32_t IsOrdered() const { return (flags & kOrdered) != 0; }
    /// A copy of `text`; an earlier text is dropped.
    void SetString(const char* text);
    /// The stored text; null when there is none.
    int32_t GetString(const char*& text) const;
    /// Non-zero for row mode "first", 0 for "all".
    void SetRowMode(int32_t first);
    int32_t GetRowMode(int32_t& first) const;
    void SetNoHints();
    int32_t IsNoHints() const { return (flags & kNoHints) != 0; }

    /// "SQLHints(" and a line per hint present, written only while the SQL trace is on.
    void Dump() const;

private:
    int32_t flags = 0;
    int32_t buffer_size = 0;
    int32_t array_fetching_size = 0;
    int32_t array_fetching = 0;
    int32_t row_mode_first = 0;
    std::optional<std::string> hint_string;
};

/// An index hint of one table: up to four of its index numbers, in the order written, and the order asked for.
/// The network fetch sends it as its count byte, the index bytes and one order token.
struct SQLIndexHint {
    enum Order : int32_t { kNoOrder = 0, kAscending = 1, kDescending = 2 };
    static constexpr int32_t kMaxIndexes = 4;

    int32_t count = 0;  // 1 to kMaxIndexes
    std::array<int8_t, kMaxIndexes> indexes{};
    Order order = kNoOrder;
};

}  // namespace tarv
