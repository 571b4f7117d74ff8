#pragma once

// Reading the database-call trace log back, for the tools that report on it. The log is a plain sequence of records:
// a 12-byte header (host address bytes, process id, type, data length; big-endian) and the data. Data that begin with
// the marker kTimedEvent carry a duration in microseconds and the record proper 8 bytes further on. The record proper
// begins with a 16-bit subtype; its other fields are big-endian, except the few that the writers store in their own
// byte order, and texts are NUL-terminated at a base plus a 16-bit offset.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "env/streams/stream.h"
#include "env/time/clock.h"

namespace tarv {

inline constexpr size_t kTraceHeaderSize = 12;
inline constexpr size_t kTraceMaxData = 65533;
inline constexpr size_t kTraceTypeCount = 5;

/// The host's IPv4 address as its four bytes in network order.
struct TraceHost {
    std::array<uint8_t, 4> bytes{};

    /// The bytes read as a little-endian integer, as anchors and links name a host.
    int32_t link_number() const;
    /// The bytes read as a big-endian integer, by which hosts are ordered.
    uint32_t address() const;
    std::string dotted() const;
    bool operator==(const TraceHost&) const = default;
};

struct BlatRecord {
    TraceHost host;
    uint32_t process = 0;  // unsigned, as the writer stores it
    uint16_t type = 0;
    std::string data;
};

/// Reads records one by one and says where and why it stopped.
class TraceLogReader {
public:
    explicit TraceLogReader(al_stream& file) : file_(file) {}

    using Filter = std::array<uint32_t, kTraceTypeCount>;
    /// One entry per type 0-4: a record of a type whose entry is 0 is skipped. Records of higher types are delivered.
    Filter blat_type_enable{};

    /// The next delivered record's data length (positive), 0 at the end of the log, or negative when the log is cut,
    /// damaged or cannot be read; error() then says which, at what byte.
    int blat_read(BlatRecord& record);

    const std::string& error() const { return error_; }
    /// Of the records read, skipped ones included.
    uint64_t records_read() const { return records_; }
    uint64_t offset() const { return offset_; }

private:
    int fail(const char* what, uint64_t at);

    al_stream& file_;
    std::string error_;
    uint64_t records_ = 0, offset_ = 0;
};

/// The fields of one record's data, read with bounds checks: a field outside the data reads as 0, a text as empty.
class TraceFields {
public:
    TraceFields(uint16_t type, std::string_view data);

    uint16_t type() const { return type_; }
    uint16_t subtype() const { return be16(0); }
    /// The duration prefix's microseconds, when the data have one.
    std::optional<uint32_t> duration() const { return duration_; }
    /// The record proper, after any duration prefix.
    std::string_view proper() const { return proper_; }

    uint16_t be16(size_t offset) const;
    uint32_t be32(size_t offset) const;
    uint16_t native16(size_t offset) const;
    uint32_t native32(size_t offset) const;
    int32_t signed32(size_t offset) const { return static_cast<int32_t>(be32(offset)); }
    TraceHost host(size_t offset) const;
    /// The NUL-terminated text at `base` plus the 16-bit offset stored at `offset_field`.
    std::string_view text(size_t base, size_t offset_field, bool native_offset = false) const;
    /// The record's time, where its type and subtype have one.
    std::optional<TimeStamp> timestamp() const;

private:
    std::string_view bytes(size_t offset, size_t count) const;

    uint16_t type_;
    std::optional<uint32_t> duration_;
    std::string_view proper_;
};

/// Whether the time of `first` comes after that of `second`: seconds, then nanoseconds.
inline bool trace_later(TimeStamp first, TimeStamp second) {
    return first.seconds != second.seconds ? first.seconds > second.seconds : first.nanoseconds > second.nanoseconds;
}

}  // namespace tarv
