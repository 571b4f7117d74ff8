#include "builtins/arguments/argument_builtins.h"

#include "vm/values/multi_language.h"

// How a function with a variable argument list reaches its arguments: by their numbers, from 1.

namespace tarv::builtins {
namespace {

/// The one whose number is the built-in's first argument; null when the function has no such.
mir_symbol* functions_argument(BuiltinCall& call) {
    const mir_interp_state& cpu = call.process().cpu;
    const CallFrame& frame = cpu.frames.back();
    const int32_t number = call.long_arg(0);
    return number >= 1 && number <= frame.argc ? &cpu.stack.symbol(frame.first_argument() + number - 1) : nullptr;
}

BuiltinResult get_count(BuiltinCall& call) {
    return call.return_long(call.process().cpu.frames.back().argc);
}

BuiltinResult get_long(BuiltinCall& call) {
    const mir_symbol* const argument = functions_argument(call);
    return call.return_long(argument ? get_lval(*argument) : 0);
}

BuiltinResult get_double(BuiltinCall& call) {
    const mir_symbol* const argument = functions_argument(call);
    return call.return_raw_double(argument ? get_dval(*argument) : 0);
}

BuiltinResult return_every_language(BuiltinCall& call, const mir_symbol& string) {
    if (string.has(sym::ARRAY)) return call.fail("bis_get_string_arg: illegal flag: ARRAY");
    mir_symbol copy;
    copy.become_string(call.scratch(string.length), kOnStringStack, sym::TSS_STRING);
    mlsym_init_headers(copy);
    mir_copy_ml_symbol(copy, string, copy.length);
    return call.return_shared(copy);
}

BuiltinResult get_string(BuiltinCall& call) {
    const mir_symbol* const argument = functions_argument(call);
    if (!argument) return call.return_string("");
    if (mir_is_ml_symbol(*argument) && argument->contents) return return_every_language(call, *argument);
    return call.return_string(without_trailing_blanks(get_text(*argument)), argument->has(sym::TSS_STRING));
}

BuiltinResult get_type(BuiltinCall& call) {
    enum Type { kNone = -1, kLong = 3, kDouble = 5, kString = 6, kMultibyteString = 14 };
    const mir_symbol* const argument = functions_argument(call);
    switch (argument ? argument->flags & (sym::kType | sym::TSS_STRING) : 0) {
        case sym::LONG: return call.return_long(kLong);
        case sym::DOUBLE: return call.return_long(kDouble);
        case sym::STRING: return call.return_long(kString);
        case sym::STRING | sym::TSS_STRING: return call.return_long(kMultibyteString);
        default: return call.return_long(kNone);
    }
}

template <class Value>
BuiltinResult assign(BuiltinCall& call, void (*put)(mir_symbol&, Value), Value value) {
    mir_symbol* const argument = functions_argument(call);
    if (!argument || !call.is_assignable(*argument)) return call.return_long(-1);
    put(*argument, value);
    return call.return_long(0);
}

BuiltinResult put_long(BuiltinCall& call) {
    return assign(call, put_lval, call.long_arg(1));
}

BuiltinResult put_double(BuiltinCall& call) {
    return assign(call, put_dval, call.double_arg(1));
}

BuiltinResult put_string(BuiltinCall& call) {
    return assign(call, put_sval, without_trailing_blanks(call.string_arg(1)));
}

constexpr builtin_entry kArgumentBuiltins[] = {
    {"get.argc", get_count, "long ()", "The number of arguments of the current 4GL function."},
    {"get.long.arg", get_long, "long (long number)",
     "Argument n of the current function as a long, 0 when there is none."},
    {"get.double.arg", get_double, "double (long number)",
     "Argument n of the current function as a double, 0 when there is none."},
    {"get.string.arg", get_string, "string (long number)",
     "Argument n of the current function as text, empty when there is none."},
    {"get.arg.type", get_type, "long (long number)",
     "The type code of argument n of the current function, -1 when there is none."},
    {"put.long.arg", put_long, "[long] (long number, long value)",
     "put.long.arg(n, value) assigns the value to argument n of the current function; 0, or -1 when it cannot."},
    {"put.double.arg", put_double, "[long] (long number, void value)", "As put.long.arg, with a double."},
    {"put.string.arg", put_string, "[long] (long number, const string value())", "As put.long.arg, with a text."},
};

}  // namespace

BuiltinFamily argument_builtins() {
    return {"function arguments", kArgumentBuiltins};
}

}  // namespace tarv::builtins
