#include "env/trace/trace_reader.h"

#include <cstring>

#include "env/trace/trace_log.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv {
namespace {

enum TraceType : uint16_t { kProcess, kSession, kRetryPoint, kTransaction, kQuery };

template <class T>
T load_native(std::string_view field) {
    T value{};
    if (field.size() == sizeof value) std::memcpy(&value, field.data(), sizeof value);
    return value;
}

/// The two timestamps that their writers store in their own byte order: a process's free text and the start and stop
/// of a driver session seen from the client.
bool native_time(uint16_t type, uint16_t subtype) {
    return (type == kProcess && subtype == 4) || (type == kSession && (subtype == 3 || subtype == 4));
}

}  // namespace

int32_t TraceHost::link_number() const {
    return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

uint32_t TraceHost::address() const {
    return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

std::string TraceHost::dotted() const {
    return formatted("%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

int TraceLogReader::fail(const char* what, uint64_t at) {
    error_ = formatted("%s at byte %llu", what, static_cast<unsigned long long>(at));
    return -1;
}

int TraceLogReader::blat_read(BlatRecord& record) {
    if (!error_.empty()) return -1;
    for (;;) {
        char header[kTraceHeaderSize];
        const uint64_t start = offset_;
        const int64_t got = sread(header, sizeof header, file_);
        if (got < 0) return fail("the trace log cannot be read", start);
        if (got == 0) return 0;
        offset_ += got;
        if (got != sizeof header) return fail("the trace log ends inside a record header", start);

        ByteReader in({header, sizeof header});
        const std::string_view host = in.bytes(4);
        std::memcpy(record.host.bytes.data(), host.data(), 4);
        record.process = in.read<uint32_t>();
        record.type = in.read<uint16_t>();
        const uint16_t length = in.read<uint16_t>();
        if (length == 0 || length > kTraceMaxData) return fail("a record has a damaged length", start);

        record.data.resize(length);
        const int64_t data = sread(record.data.data(), length, file_);
        if (data < 0) return fail("the trace log cannot be read", start);
        offset_ += data;
        if (data != length) return fail("the trace log ends inside a record", start);
        ++records_;
        if (record.type >= kTraceTypeCount || blat_type_enable[record.type] != 0) return length;
    }
}

TraceFields::TraceFields(uint16_t type, std::string_view data) : type_(type), proper_(data) {
    if (data.size() >= 8 && load_big_endian<uint16_t>(data.data()) == kTimedEvent) {
        duration_ = load_big_endian<uint32_t>(data.data() + 4);
        proper_.remove_prefix(8);
    }
}

std::string_view TraceFields::bytes(size_t offset, size_t count) const {
    if (offset > proper_.size() || count > proper_.size() - offset) return {};
    return proper_.substr(offset, count);
}

uint16_t TraceFields::be16(size_t offset) const {
    const std::string_view field = bytes(offset, 2);
    return field.empty() ? 0 : load_big_endian<uint16_t>(field.data());
}

uint32_t TraceFields::be32(size_t offset) const {
    const std::string_view field = bytes(offset, 4);
    return field.empty() ? 0 : load_big_endian<uint32_t>(field.data());
}

uint16_t TraceFields::native16(size_t offset) const {
    return load_native<uint16_t>(bytes(offset, 2));
}

uint32_t TraceFields::native32(size_t offset) const {
    return load_native<uint32_t>(bytes(offset, 4));
}

TraceHost TraceFields::host(size_t offset) const {
    TraceHost host;
    const std::string_view field = bytes(offset, 4);
    if (!field.empty()) std::memcpy(host.bytes.data(), field.data(), 4);
    return host;
}

std::string_view TraceFields::text(size_t base, size_t offset_field, bool native_offset) const {
    const size_t start = base + (native_offset ? native16(offset_field) : be16(offset_field));
    if (start >= proper_.size()) return {};
    const std::string_view rest = proper_.substr(start);
    return rest.substr(0, rest.find('\0'));
}

std::optional<TimeStamp> TraceFields::timestamp() const {
    if (type_ >= kTraceTypeCount) return std::nullopt;
    const std::optional<size_t> at = blat_data_field(static_cast<TraceArea>(type_), proper_);
    if (!at || bytes(*at, 8).empty()) return std::nullopt;
    if (native_time(type_, subtype())) {
        return TimeStamp{native32(*at), static_cast<int32_t>(native32(*at + 4))};
    }
    return TimeStamp{be32(*at), static_cast<int32_t>(be32(*at + 4))};
}

}  // namespace tarv
