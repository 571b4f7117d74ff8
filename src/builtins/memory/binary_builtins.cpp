/*
 * Writes numbers into the first bytes of a string buffer and reads them back. One store template
 * and one load template are instantiated per number type, and the table of built-ins names each
 * instance. Both templates first ask place_arg for the address of the buffer, and they return a
 * failed result when it gives null, so no byte is touched before the size is checked.
 */
#include "builtins/memory/binary_builtins.h"

#include <algorithm>
#include <bit>
#include <concepts>

#include "util/bytes.h"
#include "vm/values/multi_language.h"

// Numbers in the first bytes of a string. Integers are stored big-endian, and reals little-endian.

namespace tarv::builtins {
namespace {

// The load_native and store_native calls below stand for the little-endian cases, which holds only
// on a host of that byte order.
static_assert(std::endian::native == std::endian::little);

// Selects how place_arg takes the buffer: kSettle goes through buffer_arg, kLeave through
// unsettled_buffer_arg.
enum class Mark { kSettle, kLeave };

/// Null, after a fatal error, when the argument has no room for a number of this size.
char* place_arg(BuiltinCall& call, int index, size_t size, Mark mark = Mark::kSettle) {
    const std::span<char> buffer = mark == Mark::kSettle ? call.buffer_arg(index) : call.unsettled_buffer_arg(index);
    // An exact fit is enough, and a longer buffer is used only at its front: a short needs 2
    // bytes, so a buffer of 1 fails.
    if (buffer.size() >= size) return buffer.data();
    static_cast<void>(call.fail("%s: buffer too small (size %zu, needed %zu)", call.entry().name, buffer.size(), size));
    return nullptr;
}

template <class Number>
BuiltinResult store(BuiltinCall& call) {
    char* const place = place_arg(call, 1, sizeof(Number));
    if (!place) return BuiltinResult::kFailed;
    if constexpr (std::integral<Number>) {
        // The cast keeps the low bits only: 258 is stored by store.byte as 2, and by store.short
        // as the bytes 1 and 2.
        store_big_endian(place, static_cast<Number>(call.long_arg(0)));
    } else {
        // For store.float the cast rounds to single precision, so 0.1 does not come back as the
        // same double.
        store_native(place, static_cast<Number>(call.double_arg(0)));
    }
    // The bytes were written through a bare pointer, so the symbol has to be told of the change
    // once they are in place.
    mlsym_propagate_write(call.arg(1));
    return call.return_nothing();
}

template <class Number>
BuiltinResult load(BuiltinCall& call) {
    constexpr int32_t kOtherOrder = 1;
    // Of the loads, only load.byte leaves a pending change mark of its buffer as it is.
    const Mark mark = std::same_as<Number, uint8_t> ? Mark::kLeave : Mark::kSettle;
    const char* const place = place_arg(call, 0, sizeof(Number), mark);
    if (!place) return BuiltinResult::kFailed;
    // Integers are big-endian unless the order is 1, reals are big-endian only if it is 1. An
    // order of 0 or 2 therefore counts as none given.
    const bool big_endian = std::integral<Number> != (call.long_arg_or(1, 0) == kOtherOrder);
    const Number number = big_endian ? load_big_endian<Number>(place) : load_native<Number>(place);
    if constexpr (std::integral<Number>) {
        // The type decides the sign: the bytes FF FE give -2 from load.short, while FF gives 255
        // from load.byte.
        return call.return_long(number);
    } else {
        return call.return_raw_double(number);
    }
}

constexpr std::string_view kStoreInteger = "void (long number, ref string buffer())";
constexpr std::string_view kStoreReal = "void (void number, ref string buffer())";
constexpr std::string_view kLoadInteger = "long (const string buffer(), [long order])";
constexpr std::string_view kLoadReal = "double (const string buffer(), [long order])";

// The template argument of a row fixes both the size demanded of the buffer and the byte order, so
// it must agree with the signature and the help text beside it.
constexpr builtin_entry kBinaryBuiltins[] = {
    {"store.byte", store<uint8_t>, kStoreInteger, "Writes the low byte of the number at the start of the buffer."},
    {"store.short", store<int16_t>, kStoreInteger,
     "Writes the low 16 bits of the number, most significant first, at the start of the buffer."},
    {"store.long", store<int32_t>, kStoreInteger,
     "Writes the number's 32 bits, most significant first, at the start of the buffer."},
    {"store.float", store<float>, kStoreReal,
     "Writes the number as an IEEE single, least significant byte first, at the start of the buffer."},
    {"store.double", store<double>, kStoreReal,
     "Writes the number as an IEEE double, least significant byte first, at the start of the buffer."},
    {"load.byte", load<uint8_t>, "long (const string buffer())", "The first byte of the buffer, 0-255."},
    {"load.short", load<int16_t>, kLoadInteger,
     "The signed 16-bit number at the start of the buffer, most significant byte first, or with an order argument "
     "least significant first."},
    {"load.long", load<int32_t>, kLoadInteger,
     "The 32-bit number at the start of the buffer, most significant byte first, or with an order argument least "
     "significant first."},
    {"load.float", load<float>, kLoadReal,
     "The IEEE single at the start of the buffer, least significant byte first (with an order argument most "
     "significant first), as a double."},
    {"load.double", load<double>, kLoadReal,
     "The IEEE double at the start of the buffer, least significant byte first (with an order argument most "
     "significant first)."},
};

}  // namespace

BuiltinFamily binary_builtins() {
    return {"binary values", kBinaryBuiltins};
}

}  // namespace tarv::builtins
