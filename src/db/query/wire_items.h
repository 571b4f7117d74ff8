// The items that view messages and result data sets are made of, each traced as it is written or read.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/query/diagnostics.h"
#include "db/query/operators.h"
#include "env/streams/stream.h"
#include "util/bytes.h"

namespace tarv {

/// Gathers items in memory, so that a message which turns out not to fit its format is never begun. A message of
/// the usual size stays in the writer itself, which costs no allocation.
class ItemWriter {
public:
    void token(QpCode code);
    void bu1(size_t value) { number<uint8_t>(value); }
    void bu2(size_t value) { number<uint16_t>(value); }
    void bu4(uint32_t value) { number<uint32_t>(value); }
    /// The text ends at its first NUL.
    void string(std::string_view text);
    void bytes(std::string_view bytes);

    void fail() { ok_ = false; }
    bool ok() const { return ok_; }

    /// The items written so far, valid until the next one.
    std::string_view items() const {
        return longer_ ? std::string_view(*longer_) : std::string_view(room_.data(), used_);
    }

    /// Writes the items, unless one of them failed.
    bool send(al_stream& stream) const;

private:
    static constexpr size_t kRoom = 256;

    template <std::unsigned_integral T>
    void number(size_t value) {
        if (value > std::numeric_limits<T>::max()) fail();
        char field[sizeof(T)];
        store_big_endian(field, static_cast<T>(value));
        append(field, sizeof field);
        if (qp_tracing(kQpTraceWire)) qp_log(0, "(bu%zu)%d ", sizeof(T), static_cast<int32_t>(value));
    }

    void append(const char* bytes, size_t count) {
        if (!longer_ && count <= kRoom - used_) {
            std::memcpy(room_.data() + used_, bytes, count);
            used_ += count;
        } else {
            append_beyond_room(bytes, count);
        }
    }
    void append_beyond_room(const char* bytes, size_t count);

    std::array<char, kRoom> room_;
    size_t used_ = 0;
    std::optional<std::string> longer_;  // all the items, once they outgrow the room
    bool ok_ = true;
};

/// Once it has failed it reads nothing more and gives zeros and empty texts, so `ok` need not be asked after
/// each item.
class ItemReader {
public:
    /// Traced by the query processor's trace, if it is on now.
    explicit ItemReader(al_stream& stream)
        : stream_(stream), trace_(&kQpWireTrace), traced_(qp_tracing(kQpTraceWire)) {}
    /// Traced by `trace`, which must outlive the reader, if it is on now.
    ItemReader(al_stream& stream, const WireTrace& trace) : stream_(stream), trace_(&trace), traced_(trace.on()) {}

    QpCode token() {
        char byte;
        if (!fill(&byte, 1)) return QpCode::kNone;
        const auto code = static_cast<QpCode>(byte);
        if (traced_) trace_token(code);
        return code;
    }
    uint8_t bu1() { return number<uint8_t>(); }
    uint16_t bu2() { return number<uint16_t>(); }
    uint32_t bu4() { return number<uint32_t>(); }
    /// A longer text is consumed and cut.
    std::string string(size_t max_length);
    /// The same into `text`, which keeps its room.
    void string(size_t max_length, std::string& text);
    /// Valid until the next item.
    std::string_view bytes(size_t count);
    /// As many bytes as `destination` holds, into it.
    bool bytes_into(std::span<char> destination);

    void fail() { ok_ = false; }
    bool ok() const { return ok_; }

private:
    bool fill(size_t count);
    [[gnu::format(printf, 2, 3)]] void trace(const char* format, ...) const;
    void trace_bytes(std::string_view bytes) const;
    void trace_token(QpCode code) const;
    /// For the small items, which need no room of their own. Most of them are in the stream's buffer already, from
    /// which they are taken without a call.
    bool fill(char* destination, size_t count) {
        ok_ = ok_ && (count == 0 || sread(destination, count, stream_) == static_cast<int64_t>(count));
        return ok_;
    }

    template <std::unsigned_integral T>
    T number() {
        char bytes[sizeof(T)];
        const T value = fill(bytes, sizeof bytes) ? load_big_endian<T>(bytes) : T{};
        if (ok_ && traced_) trace("(Bu%zu)%d ", sizeof(T), static_cast<int32_t>(value));
        return value;
    }

    al_stream& stream_;
    const WireTrace* trace_;
    bool traced_;  // whether `trace_` was on when the reader was made
    std::string item_;
    bool ok_ = true;
};

/// The trace of bytes that are written without an ItemWriter.
void trace_written_bytes(std::string_view bytes);

}  // namespace tarv
