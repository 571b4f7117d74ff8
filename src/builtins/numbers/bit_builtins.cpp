/*
 * Provides the bitwise operations on 32-bit longs. Operations on two numbers are plain functions,
 * which of_two wraps into table entries that fetch both arguments and return the result; inversion
 * has one argument and its own wrapper. None of them keeps state or can fail by itself.
 */
#include "builtins/numbers/bit_builtins.h"

// The compiler also turns the operators on sets into calls of these.

namespace tarv::builtins {
namespace {

// Keeps the low five bits of a shift count, since C++ leaves shifts by 32 or more, or by a
// negative count, undefined. A count of 33 shifts by 1, and -1 shifts by 31.
constexpr int32_t kShiftMask = 31;

int32_t bit_and(int32_t x, int32_t y) {
    return x & y;
}

int32_t bit_or(int32_t x, int32_t y) {
    return x | y;
}

int32_t bit_exclusive_or(int32_t x, int32_t y) {
    return x ^ y;
}

int32_t bit_in(int32_t part, int32_t whole) {
    // What remains is the bits of part that whole lacks. Part 5 in whole 7 leaves 0 and gives 1;
    // part 5 in whole 4 leaves 1 and gives 0. An empty part is in every whole.
    return (part & ~whole) == 0;
}

int32_t bit_shift_left(int32_t x, int32_t places) {
    return x << (places & kShiftMask);
}

int32_t bit_shift_right(int32_t x, int32_t places) {
    // The sign is kept, so -8 shifted by 1 gives -4.
    return x >> (places & kShiftMask);
}

BuiltinResult bit_invert(BuiltinCall& call) {
    return call.return_long(~call.long_arg(0));
}

template <int32_t (*Function)(int32_t, int32_t)>
constexpr builtin_entry of_two(const char* name, std::string_view description,
                               std::string_view prototype = "long (long x, long y)") {
    // The function is a template argument, so the lambda captures nothing and can serve as a plain
    // function pointer.
    const auto builtin = [](BuiltinCall& call) {
        return call.return_long(Function(call.long_arg(0), call.long_arg(1)));
    };
    return with_kernels<Function>({name, builtin, prototype, description});
}

constexpr builtin_entry kBitBuiltins[] = {
    of_two<bit_and>("bit.and", "The bits set in both numbers."),
    of_two<bit_or>("bit.or", "The bits set in either number."),
    of_two<bit_exclusive_or>("bit.exor", "The bits set in one of the numbers but not in both."),
    {"bit.inv", bit_invert, "long (long x)", "The number with all 32 bits inverted."},
    of_two<bit_in>("bit.in", "1 when every bit set in part is set in whole too, else 0.",
                   "long (long part, long whole)"),
    of_two<bit_shift_left>("bit.shiftl", "The number shifted left by the places (modulo 32).",
                           "long (long x, long places)"),
    of_two<bit_shift_right>("bit.shiftr", "The number shifted right by the places (modulo 32), its sign bit copied in.",
                            "long (long x, long places)"),
};

}  // namespace

BuiltinFamily bit_builtins() {
    return {"bits", kBitBuiltins};
}

}  // namespace tarv::builtins
