#include "builtins/numbers/bit_builtins.h"

// The compiler also turns the operators on sets into calls of these.

namespace tarv::builtins {
namespace {

constexpr int32_t kShiftMask = 31;

BuiltinResult bit_and(BuiltinCall& call) {
    return call.return_long(call.long_arg(0) & call.long_arg(1));
}

BuiltinResult bit_or(BuiltinCall& call) {
    return call.return_long(call.long_arg(0) | call.long_arg(1));
}

BuiltinResult bit_exclusive_or(BuiltinCall& call) {
    return call.return_long(call.long_arg(0) ^ call.long_arg(1));
}

BuiltinResult bit_invert(BuiltinCall& call) {
    return call.return_long(~call.long_arg(0));
}

BuiltinResult bit_in(BuiltinCall& call) {
    return call.return_bool((call.long_arg(0) & ~call.long_arg(1)) == 0);
}

BuiltinResult bit_shift_left(BuiltinCall& call) {
    return call.return_long(call.long_arg(0) << (call.long_arg(1) & kShiftMask));
}

BuiltinResult bit_shift_right(BuiltinCall& call) {
    return call.return_long(call.long_arg(0) >> (call.long_arg(1) & kShiftMask));
}

constexpr builtin_entry kBitBuiltins[] = {
    {"bit.and", bit_and, "long (long x, long y)"},
    {"bit.or", bit_or, "long (long x, long y)"},
    {"bit.exor", bit_exclusive_or, "long (long x, long y)"},
    {"bit.inv", bit_invert, "long (long x)"},
    {"bit.in", bit_in, "long (long part, long whole)"},
    {"bit.shiftl", bit_shift_left, "long (long x, long places)"},
    {"bit.shiftr", bit_shift_right, "long (long x, long places)"},
};

}  // namespace

BuiltinFamily bit_builtins() {
    return {"bits", kBitBuiltins};
}

}  // namespace tarv::builtins
