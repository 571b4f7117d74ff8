// The two directions of the codec. They have the same operations, so that one function template states a message's
// layout for both and the ends cannot drift apart. For the protocol's own files only.
#pragma once

#include <algorithm>
#include <concepts>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/protocol/codec.h"
#include "util/bytes.h"

namespace tarv {

class WireWriter {
public:
    static constexpr bool kReads = false;

    WireWriter(al_stream& out, const WireTrace& trace) : out_(out), trace_(trace) {}

    /// Traces the fields that follow, if the trace is on.
    void start_tracing();

    template <std::integral Integer>
    void number(Integer value) {
        char bytes[sizeof value];
        store_big_endian(bytes, value);
        swrite(bytes, sizeof bytes, out_);
        if (traced_) trace_number(sizeof value, value);
    }

    /// A text and its NUL.
    void text(std::string_view text, size_t limit);
    /// Exactly `size` bytes, filled with NULs.
    void fixed(std::string_view bytes, size_t size);

    /// Bytes after their length, which is a `Length`.
    template <typename Length>
    void block(std::string_view bytes) {
        const auto length = static_cast<Length>(std::min<size_t>(bytes.size(), std::numeric_limits<Length>::max()));
        number(length);
        fixed(bytes, static_cast<size_t>(length));
    }

    /// The number of items that a list will have on the wire.
    template <typename Count, typename Items>
    size_t count(const Items& items, size_t limit = std::numeric_limits<Count>::max()) {
        const size_t count = std::min(items.size(), limit);
        number(static_cast<Count>(count));
        return count;
    }

    template <typename Items, typename Fields>
    void items(const Items& items, size_t count, Fields fields) {
        for (size_t i = 0; i < count; ++i) fields(items[i]);
    }

    /// A list that ends with an empty text, where each item begins with its `key`.
    template <typename Items, typename Key, typename Fields>
    void keyed_items(const Items& items, size_t limit, Key key, Fields fields) {
        for (const auto& item : items) {
            text(key(item), limit);
            fields(item);
        }
        sputc(0, out_);
    }

    void require(bool) {}

private:
    void trace_number(size_t size, int64_t value) const;

    al_stream& out_;
    const WireTrace& trace_;
    bool traced_ = false;
};

/// After a fault the reader reads nothing more, and gives zeros and empty texts.
class WireReader {
public:
    static constexpr bool kReads = true;

    WireReader(al_stream& in, const WireTrace& trace) : in_(in), trace_(trace) {}

    bool ok() const { return ok_; }
    bool is_in_process() const { return (in_.flags() & kStreamInProcess) != 0; }
    void start_tracing();

    template <std::integral Integer>
    void number(Integer& value) {
        char bytes[sizeof value];
        require(ok_ && sread(bytes, sizeof bytes, in_) == static_cast<int64_t>(sizeof bytes));
        value = ok_ ? load_big_endian<Integer>(bytes) : Integer{};
        if (traced_) trace_number(sizeof value, value);
    }

    void text(std::string& text, size_t limit);
    void text(TableName& name, size_t limit);
    void fixed(std::string& bytes, size_t size);
    void fixed(TableName& name, size_t size);
    bool fixed(std::span<char> place);

    template <typename Length>
    void block(std::string& bytes) {
        fixed(bytes, count<Length>(bytes));
    }
    /// As `block`, but bytes of exactly the size of `place` go there, and `bytes` stays empty. Tells which it was.
    template <typename Length>
    bool block(std::span<char> place, std::string& bytes) {
        const size_t size = count<Length>(bytes);
        if (size == 0 || size != place.size()) {
            fixed(bytes, size);
            return false;
        }
        bytes.clear();
        return fixed(place);
    }

    template <typename Count, typename Items>
    size_t count(const Items&, size_t limit = std::numeric_limits<Count>::max()) {
        Count count = 0;
        number(count);
        require(static_cast<size_t>(count) <= limit);
        return ok_ ? static_cast<size_t>(count) : 0;
    }

    /// The list grows only as its items arrive, whatever the count claims.
    template <typename Items, typename Fields>
    void items(Items& items, size_t count, Fields fields) {
        items.clear();
        while (items.size() < count && ok_) fields(items.emplace_back());
    }

    template <typename Items, typename Key, typename Fields>
    void keyed_items(Items& items, size_t limit, Key key, Fields fields) {
        items.clear();
        for (std::string first; text(first, limit), !first.empty();) {
            key(items.emplace_back()) = first;
            fields(items.back());
        }
    }

    void require(bool holds) { ok_ = ok_ && holds; }

private:
    void trace_number(size_t size, int64_t value) const;
    void trace_bytes(size_t size, std::string_view bytes) const;

    al_stream& in_;
    const WireTrace& trace_;
    bool ok_ = true;
    bool traced_ = false;
};

/// A message as one direction sees it: read-only for the writer.
template <typename Wire, typename Message>
using On = std::conditional_t<Wire::kReads, Message, const Message>;

/// A list after its length, which is a `Count`.
template <typename Count, typename Wire, typename Items, typename Fields>
void counted_list(Wire& wire, Items& items, Fields fields, size_t limit = std::numeric_limits<Count>::max()) {
    wire.items(items, wire.template count<Count>(items, limit), fields);
}

template <typename Count, typename Wire, typename Numbers>
void counted_numbers(Wire& wire, Numbers& numbers) {
    counted_list<Count>(wire, numbers, [&](auto& number) { wire.number(number); });
}

template <typename Wire, typename... Integers>
void numbers(Wire& wire, Integers&... values) {
    (wire.number(values), ...);
}

/// Specialised for each message, with `template <typename Wire> static void of(Wire&, On<Wire, Message>&)`.
template <typename Message>
struct Layout;

template <typename Message>
void encode(al_stream& out, const Message& message, const WireTrace& trace) {
    WireWriter wire(out, trace);
    Layout<Message>::of(wire, message);
}

template <typename Message>
bool decode(al_stream& in, Message& message, const WireTrace& trace) {
    WireReader wire(in, trace);
    Layout<Message>::of(wire, message);
    return wire.ok();
}

}  // namespace tarv

/// Opens the definition of a message's layout, in which `wire` is the direction and `m` the message.
#define TARV_LAYOUT(Message)                                            \
    template <>                                                         \
    struct Layout<Message> {                                            \
        template <typename Wire>                                        \
        static void of(Wire& wire, On<Wire, Message>& m);               \
    };                                                                  \
    template void encode(al_stream&, const Message&, const WireTrace&); \
    template bool decode(al_stream&, Message&, const WireTrace&);       \
    template <typename Wire>                                            \
    void Layout<Message>::of([[maybe_unused]] Wire& wire, [[maybe_unused]] On<Wire, Message>& m)
