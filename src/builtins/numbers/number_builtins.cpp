#include "builtins/numbers/number_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "builtins/numbers/number_format.h"
#include "env/user_record.h"
#include "util/numbers.h"
#include "util/random.h"
#include "vm/machine.h"
#include "vm/objects/instance.h"
#include "vm/objects/object.h"
#include "vm/user_messages.h"

// A long cannot be passed for a double parameter, so numbers of either type are declared as void.

namespace tarv::builtins {
namespace {

BuiltinResult half_adjust(BuiltinCall& call) {
    return call.return_raw_double(al_round_dec(call.double_arg(0), call.long_arg(1)));
}

BuiltinResult round_by_mode(BuiltinCall& call) {
    return call.return_raw_double(al_round_by_type(call.double_arg(0), call.long_arg(1), Rounding{call.long_arg(2)}));
}

BuiltinResult round_by_format(BuiltinCall& call) {
    const double value = call.double_arg(0);
    const MaskDigits digits = format_mask_digits(call.string_arg(1), call.process().company);
    const Rounding mode = call.has_arg(2) ? Rounding{call.long_arg(2)} : Rounding::kHalf;
    return call.return_raw_double(digits.total() == 0 ? value : al_round_by_type(value, digits.after, mode));
}

BuiltinResult compare_doubles(BuiltinCall& call) {
    return call.return_long(al_double_cmp(call.double_arg(0), call.double_arg(1), std::max(call.double_arg(2), 0.0)));
}

int32_t absolute_long(int32_t number) {
    return static_cast<int32_t>(std::abs(int64_t{number}));
}

double absolute_double(double number) {
    return std::abs(number);
}

BuiltinResult absolute(BuiltinCall& call) {
    if (call.arg(0).has(sym::DOUBLE)) return call.return_raw_double(absolute_double(call.double_arg(0)));
    return call.return_long(absolute_long(call.long_arg(0)));
}

int32_t whole_part_of(double value) {
    // So that 2.99999999, which is how a computed 3 may look, counts as 3.
    constexpr double kNudge = 0.0000001;
    return truncated_to_long(value < 0 ? value - kNudge : value + kNudge);
}

BuiltinResult whole_part(BuiltinCall& call) {
    return call.return_long(call.arg(0).has(sym::DOUBLE) ? whole_part_of(call.double_arg(0)) : call.long_arg(0));
}

BuiltinResult double_value(BuiltinCall& call) {
    return call.return_raw_double(call.double_arg(0));
}

/// -1 when the object cannot be loaded.
int32_t object_version_by_name(std::string_view name) {
    const LoadResult loaded =
        machine().objects.object_in_core(name, {.quiet = Quiet::kYes, .extent = ObjectExtent::kHeader});
    return loaded.object ? static_cast<int32_t>(loaded.object->oic_object_revision()) : -1;
}

/// A second argument can turn the call into a question about versions.
BuiltinResult long_value(BuiltinCall& call) {
    constexpr int32_t kAskRuntimeVersion = 1967;
    constexpr int32_t kAskOwnVersion = 1969;
    constexpr int32_t kAskObjectVersion = 1971;
    constexpr int32_t kRuntimeVersion = 1660;

    const int32_t query = call.long_arg_or(1, 0);
    if (query == kAskRuntimeVersion) return call.return_long(kRuntimeVersion);
    if (query == kAskOwnVersion) {
        return call.return_long(static_cast<int32_t>(call.process().cpu.instance->object->oic_object_revision()));
    }
    if (query == kAskObjectVersion && call.has_arg(2)) {
        return call.return_long(object_version_by_name(call.stripped_arg(2)));
    }
    return call.return_long(call.long_arg(0));
}

// Outside their domain these give what the C library gives, and are no error.

template <double (*Function)(double)>
constexpr builtin_entry of_one(const char* name) {
    const auto builtin = [](BuiltinCall& call) { return call.return_raw_double(Function(call.double_arg(0))); };
    return with_kernels<Function>({name, builtin, "double (void x)"});
}

template <double (*Function)(double, double)>
constexpr builtin_entry of_two(const char* name, std::string_view prototype = "double (void x, void y)") {
    const auto builtin = [](BuiltinCall& call) {
        return call.return_raw_double(Function(call.double_arg(0), call.double_arg(1)));
    };
    return with_kernels<Function>({name, builtin, prototype});
}

double larger(double a, double b) {
    return std::max(a, b);
}

double smaller(double a, double b) {
    return std::min(a, b);
}

BuiltinResult long_power(BuiltinCall& call) {
    const int32_t base = call.long_arg(0);
    const int32_t exponent = call.long_arg(1);
    if (exponent < 0) return call.fail("Error in lpow(%d, %d)\n", base, exponent);
    return call.return_long(al_ipow(base, exponent));
}

BuiltinResult library_random(BuiltinCall& call) {
    return call.return_long(std::rand());
}

BuiltinResult seed_library_random(BuiltinCall& call) {
    std::srand(call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult seed_random(BuiltinCall& call) {
    random_generator().random_seed(call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult random_long(BuiltinCall& call) {
    constexpr uint32_t kReturnedBits = 0x7FFF;
    RandomGenerator& generator = random_generator();
    const uint32_t drawn = call.has_arg(0) ? generator.random_next(call.long_arg(0)) : generator.random_bits23();
    return call.return_long(static_cast<int32_t>(drawn & kReturnedBits));
}

BuiltinResult random_double(BuiltinCall& call) {
    const double first = random_generator().random_bits23() + 1.0;
    const double second = random_generator().random_bits23() + 1.0;
    return call.return_raw_double(std::min(first, second) / std::max(first, second));
}

SeparatorOverrides users_symbols() {
    return {.decimal = user_record().radixchar, .thousands = user_record().thousep};
}

BuiltinResult get_symbols(BuiltinCall& call) {
    const SeparatorOverrides own = number_format_symbols(call.process());
    const SeparatorOverrides symbols = own.decimal ? own : users_symbols();
    call.put_string(0, {&symbols.decimal, 1});
    call.put_string(1, {&symbols.thousands, 1});
    return call.return_bool(own.decimal);
}

BuiltinResult set_symbols(BuiltinCall& call) {
    SeparatorOverrides symbols = users_symbols();
    call.string_arg(0).copy(&symbols.decimal, 1);
    call.string_arg(1).copy(&symbols.thousands, 1);
    number_format_symbols(call.process()) = symbols;
    return call.return_nothing();
}

BuiltinResult reset_symbols(BuiltinCall& call) {
    number_format_symbols(call.process()) = {};
    return call.return_nothing();
}

BuiltinResult edit(BuiltinCall& call) {
    const std::string_view number = call.string_arg(0);
    const std::string_view mask = call.string_arg(1);
    const EditedNumber edited = edit_number(call.process(), number, mask);
    if (!edited.fits) ds_send_message(call.process().pid, MessageKind::kWarning, overflow_message(number, mask));
    return call.return_string(edited.text);
}

constexpr builtin_entry kNumberBuiltins[] = {
    {"halfadj", half_adjust, "double (void x, long decimals)"},
    {"round", round_by_mode, "double (void x, long decimals, long mode)"},
    {"format.round", round_by_format, "double (void x, const string mask(), [long mode])"},
    {"double.cmp", compare_doubles, "long (void x, void y, void tolerance)"},
    with_kernels<absolute_long, absolute_double>({"abs", absolute, "double (void x)"}),
    with_kernels<whole_part_of>({"int", whole_part, "long (void x)"}),
    {"val", double_value, "double (void value)"},
    {"lval", long_value, "long (void value, [long query, const string object()])"},
    of_one<std::cos>("cos"),
    of_one<std::sin>("sin"),
    of_one<std::tan>("tan"),
    of_one<std::acos>("acos"),
    of_one<std::asin>("asin"),
    of_one<std::atan>("atan"),
    of_two<std::atan2>("atan2", "double (void y, void x)"),
    of_one<std::cosh>("cosh"),
    of_one<std::sinh>("sinh"),
    of_one<std::tanh>("tanh"),
    of_one<std::exp>("exp"),
    of_one<std::log>("log"),
    of_one<std::log10>("log10"),
    of_one<std::sqrt>("sqrt"),
    of_two<std::pow>("pow"),
    {"lpow", long_power, "long (long x, long exponent)"},
    of_two<larger>("max"),
    of_two<smaller>("min"),
    {"random", library_random, "long ()"},
    {"srand", seed_library_random, "void (long seed)"},
    {"rnd.init", seed_random, "void (long seed)"},
    {"rnd.i", random_long, "long ([long bound])"},
    {"rnd.d", random_double, "double ()"},
    {"get.numformat.symbols", get_symbols, "[long] (ref string decimal(), ref string thousands())"},
    {"set.numformat.symbols", set_symbols, "void (const string decimal(), const string thousands())"},
    {"reset.numformat.symbols", reset_symbols, "void ()"},
    {"edit$", edit, "string (void number, const string mask())"},
};

}  // namespace

BuiltinFamily number_builtins() {
    return {"numbers", kNumberBuiltins};
}

}  // namespace tarv::builtins
