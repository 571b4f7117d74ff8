/*
 * Provides arithmetic for programs: rounding, comparison, conversion, the C library's mathematics,
 * random numbers and the editing of numbers through masks. Most entries are thin wrappers that
 * read their arguments, call one function and return a long or a raw double; of_one and of_two
 * generate them for plain functions. Two kinds of state outlive a call: the random generators, of
 * which there are two independent ones, and the process's own decimal and thousands symbols. The
 * latter are set, reset and read by the symbol functions, with the user's record as the fallback.
 */
#include "builtins/numbers/number_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "builtins/numbers/number_format.h"
#include "env/users/user_record.h"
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
    // An unknown currency or company leaves the value as it is, without a word.
    const MaskDigits digits = format_mask_digits(call.string_arg(1), call.process().company, MissingFormat::kSilent);
    // Without a third argument halves are rounded away from zero, as in mode 1.
    const Rounding mode = call.has_arg(2) ? Rounding{call.long_arg(2)} : Rounding::kHalf;
    // A mask that shows no digits at all says nothing about precision, so the value is returned
    // unrounded. That differs from a mask with digits but no decimals, such as "ZZ9", which rounds
    // to a whole number. With "ZZ9V99" two decimals remain, and 2.346 becomes 2.35.
    return call.return_raw_double(digits.total() == 0 ? value : al_round_by_type(value, digits.after, mode));
}

/// Only a difference known to be below the tolerance counts as none, so a NaN is never equal to anything.
int32_t compare_within_tolerance(double a, double b, double tolerance) {
    constexpr double kShare = 0.9999;
    // The tolerance is narrowed a little, so that a difference meant to equal it still counts as a
    // difference after floating-point error. For 0.01 the limit is 0.009999: a computed difference
    // of 0.00999999 is not treated as none, while 0.005 is.
    const double least = tolerance * kShare;
    if (b > a) return least > b - a ? 0 : -1;
    // A NaN also ends up here: both comparisons with it are false, so the result is 1.
    return least > a - b ? 0 : 1;
}

BuiltinResult compare_doubles(BuiltinCall& call) {
    return call.return_long(compare_within_tolerance(call.double_arg(0), call.double_arg(1), call.double_arg(2)));
}

int32_t absolute_long(int32_t number) {
    // The work is done in 64 bits because the lowest long has no positive counterpart in 32, where
    // taking its absolute value would be undefined. Converted back, -2147483648 stays -2147483648.
    return static_cast<int32_t>(std::abs(int64_t{number}));
}

double absolute_double(double number) {
    return std::abs(number);
}

BuiltinResult absolute(BuiltinCall& call) {
    // The type of the argument decides the type of the result, so a long is not sent through a
    // double.
    if (call.arg(0).has(sym::DOUBLE)) return call.return_raw_double(absolute_double(call.double_arg(0)));
    return call.return_long(absolute_long(call.long_arg(0)));
}

int32_t whole_part_of(double value) {
    // So that 2.99999999, which is how a computed 3 may look, counts as 3.
    constexpr double kNudge = 0.0000001;
    // The nudge follows the sign: -2.99999999 becomes -3.00000009 and gives -3. An ordinary
    // fraction is not affected, so 2.5 still gives 2.
    return truncated_to_long(value < 0 ? value - kNudge : value + kNudge);
}

BuiltinResult whole_part(BuiltinCall& call) {
    // A long is already whole and passes through without the nudge.
    return call.return_long(call.arg(0).has(sym::DOUBLE) ? whole_part_of(call.double_arg(0)) : call.long_arg(0));
}

BuiltinResult double_value(BuiltinCall& call) {
    return call.return_raw_double(call.double_arg(0));
}

/// -1 when the object cannot be loaded.
int32_t object_version_by_name(std::string_view name) {
    // Only the header is asked for, as the revision is all that is wanted, and the load is quiet
    // because a missing object is an ordinary answer here.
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

    // A missing query counts as 0, which matches none of the questions and leads to the plain
    // conversion at the end.
    const int32_t query = call.long_arg_or(1, 0);
    // The version questions never look at the first argument, so its value does not matter to
    // them.
    if (query == kAskRuntimeVersion) return call.return_long(kRuntimeVersion);
    if (query == kAskOwnVersion) {
        // The object asked about is the one whose code the process is running at the moment of the
        // call.
        return call.return_long(static_cast<int32_t>(call.process().cpu.instance->object->oic_object_revision()));
    }
    // Without an object name this question is not answered, and the call falls through to the
    // value of the first argument, as it does for any unknown query.
    if (query == kAskObjectVersion && call.has_arg(2)) {
        return call.return_long(object_version_by_name(call.stripped_arg(2)));
    }
    return call.return_long(call.long_arg(0));
}

// Outside their domain these give what the C library gives, and are no error.

template <double (*Function)(double), Kernel::Known kKnown = Kernel::Known::kNone>
constexpr builtin_entry of_one(const char* name, std::string_view description) {
    // The lambda captures nothing, since the function is a template argument, and so converts to
    // the plain function pointer that the table holds.
    const auto builtin = [](BuiltinCall& call) { return call.return_raw_double(Function(call.double_arg(0))); };
    // An entry may also name a known kernel for its function; of the entries below only sqrt does
    // so, and the others take the default of none.
    return with_known_kernel<Function, kKnown>({name, builtin, "double (void x)", description});
}

// The counterpart of of_one for two arguments. The prototype can be replaced where the order of
// arguments needs other names, as for atan2.
template <double (*Function)(double, double)>
constexpr builtin_entry of_two(const char* name, std::string_view description,
                               std::string_view prototype = "double (void x, void y)") {
    const auto builtin = [](BuiltinCall& call) {
        return call.return_raw_double(Function(call.double_arg(0), call.double_arg(1)));
    };
    return with_kernels<Function>({name, builtin, prototype, description});
}

double larger(double a, double b) {
    // std::max gives its first argument unless the second is greater, which also settles NaN by
    // position: a NaN first gives NaN, but 1 followed by NaN gives 1.
    return std::max(a, b);
}

double smaller(double a, double b) {
    // std::min likewise keeps the first argument unless the second is smaller.
    return std::min(a, b);
}

BuiltinResult long_power(BuiltinCall& call) {
    const int32_t base = call.long_arg(0);
    const int32_t exponent = call.long_arg(1);
    // A negative exponent is refused before the power is computed, because its result would in
    // general be a fraction that a long cannot hold.
    if (exponent < 0) return call.fail("Error in lpow(%d, %d)\n", base, exponent);
    return call.return_long(al_ipow(base, exponent));
}

BuiltinResult library_random(BuiltinCall& call) {
    // This sequence is governed by srand alone; rnd.init has no effect on it.
    return call.return_long(std::rand());
}

BuiltinResult seed_library_random(BuiltinCall& call) {
    std::srand(call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult seed_random(BuiltinCall& call) {
    // This seeds the generator that random_long and random_double share, so calls of one also move
    // the sequence of the other.
    random_generator().random_seed(call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult random_long(BuiltinCall& call) {
    constexpr uint32_t kReturnedBits = 0x7FFF;
    RandomGenerator& generator = random_generator();
    // A bound is handled by the generator itself; without one, raw bits are drawn.
    const uint32_t drawn = call.has_arg(0) ? generator.random_next(call.long_arg(0)) : generator.random_bits23();
    // The mask applies to both cases, so no result exceeds 32767. With a bound of 40000, a drawn
    // 35000 comes back as 2232.
    return call.return_long(static_cast<int32_t>(drawn & kReturnedBits));
}

BuiltinResult random_double(BuiltinCall& call) {
    // Adding 1 keeps both numbers above zero, so the division below is always defined and the
    // result is never 0.
    const double first = random_generator().random_bits23() + 1.0;
    const double second = random_generator().random_bits23() + 1.0;
    // The smaller over the larger can be 1 at most: draws of 1 and 3 become 2 and 4 and give 0.5.
    // For two independent, evenly spread draws this ratio is evenly spread as well.
    return call.return_raw_double(std::min(first, second) / std::max(first, second));
}

// Read afresh from the user's record at each call, so a change there shows at once where the
// process has no symbols of its own.
SeparatorOverrides users_symbols() {
    return {.decimal = user_record().radixchar, .thousands = user_record().thousep};
}

BuiltinResult get_symbols(BuiltinCall& call) {
    const SeparatorOverrides own = number_format_symbols(call.process());
    // A decimal symbol of zero means that the process has set none. That one character decides for
    // both, so the pair comes either wholly from the process or wholly from the user.
    const SeparatorOverrides symbols = own.decimal ? own : users_symbols();
    call.put_string(0, {&symbols.decimal, 1});
    call.put_string(1, {&symbols.thousands, 1});
    return call.return_bool(own.decimal);
}

BuiltinResult set_symbols(BuiltinCall& call) {
    // The start is the user's defaults and not the symbols set before, so an empty text undoes an
    // earlier setting of that symbol.
    SeparatorOverrides symbols = users_symbols();
    // The copy takes at most one character and, from an empty text, none, which leaves the default
    // in place.
    call.string_arg(0).copy(&symbols.decimal, 1);
    call.string_arg(1).copy(&symbols.thousands, 1);
    // number_format_symbols gives access to the process's own pair, so this assignment lasts
    // beyond the call.
    number_format_symbols(call.process()) = symbols;
    return call.return_nothing();
}

BuiltinResult reset_symbols(BuiltinCall& call) {
    // The cleared pair has a zero decimal symbol, which get_symbols takes as the sign to use the
    // user's defaults.
    number_format_symbols(call.process()) = {};
    return call.return_nothing();
}

BuiltinResult edit(BuiltinCall& call) {
    const std::string_view number = call.string_arg(0);
    const std::string_view mask = call.string_arg(1);
    const EditedNumber edited = edit_number(call.process(), number, mask);
    // A number too large for its mask only causes a warning to the process; the call still
    // succeeds and returns the text that edit_number produced.
    if (!edited.fits) ds_send_message(call.process().pid, MessageKind::kWarning, overflow_message(number, mask));
    return call.return_string(edited.text);
}

// Entries given to with_kernels also carry the bare functions behind them: abs has one for longs
// and one for doubles, int only one for doubles.
constexpr builtin_entry kNumberBuiltins[] = {
    {"halfadj", half_adjust, "double (void x, long decimals)",
     "The number rounded half away from zero to the decimals; unchanged when a double cannot hold so many."},
    {"round", round_by_mode, "double (void x, long decimals, long mode)",
     "round(x, decimals, mode) rounds down (mode 0), half away from zero (1) or up (2), within double precision; "
     "unchanged when that cannot be done."},
    {"format.round", round_by_format, "double (void x, const string mask(), [long mode])",
     "format.round(x, mask, [mode]) rounds, as round does (mode 1 by default), to the decimals that the edit mask "
     "shows (a mask such as \"ZZ9V99\", or a %@...@ or %A currency reference)."},
    {"double.cmp", compare_doubles, "long (void x, void y, void tolerance)",
     "double.cmp(a, b, tolerance) is 0 when a and b differ by less than the tolerance, else 1 when a is larger and -1 "
     "when it is smaller."},
    with_kernels<absolute_long, absolute_double>(
        {"abs", absolute, "double (void x)", "The absolute value: a double for a double, else a long."}),
    with_kernels<whole_part_of>(
        {"int", whole_part, "long (void x)",
         "The whole part of the number, toward zero (a double is first moved 0.0000001 away from zero)."}),
    {"val", double_value, "double (void value)", "The value as a double; a text is read as a number."},
    {"lval", long_value, "long (void value, [long query, const string object()])",
     "The value as a long; a text is read as a number. With a query: 1969 gives the compiler version of the running "
     "object, 1971 that of the object named by the third argument (-1 when it cannot be loaded)."},
    of_one<std::cos>("cos", "The cosine of the angle in radians."),
    of_one<std::sin>("sin", "The sine of the angle in radians."),
    of_one<std::tan>("tan", "The tangent of the angle in radians."),
    of_one<std::acos>("acos", "The arc cosine, in radians."),
    of_one<std::asin>("asin", "The arc sine, in radians."),
    of_one<std::atan>("atan", "The arc tangent, in radians."),
    of_two<std::atan2>("atan2", "atan2(y, x) is the angle of the point (x, y), in radians.", "double (void y, void x)"),
    of_one<std::cosh>("cosh", "The hyperbolic cosine."),
    of_one<std::sinh>("sinh", "The hyperbolic sine."),
    of_one<std::tanh>("tanh", "The hyperbolic tangent."),
    of_one<std::exp>("exp", "e to the power of x."),
    of_one<std::log>("log", "The natural logarithm."),
    of_one<std::log10>("log10", "The logarithm to base 10."),
    of_one<std::sqrt, Kernel::Known::kSquareRoot>("sqrt", "The square root."),
    of_two<std::pow>("pow", "pow(x, y) is x to the power of y."),
    {"lpow", long_power, "long (long x, long exponent)",
     "lpow(x, exponent) is x to the power of the exponent in 32-bit arithmetic, where an overflow wraps; a negative "
     "exponent is an error."},
    of_two<larger>("max", "The larger of the two numbers, the first when neither is."),
    of_two<smaller>("min", "The smaller of the two numbers, the first when neither is."),
    {"random", library_random, "long ()", "A random number of the C library."},
    {"srand", seed_library_random, "void (long seed)", "Seeds the C library's random numbers."},
    {"rnd.init", seed_random, "void (long seed)", "Seeds the runtime's random generator of rnd.i and rnd.d."},
    {"rnd.i", random_long, "long ([long bound])",
     "A random number 0-32767; with a bound, one from 0 to the bound less 1 (the low 15 bits of it)."},
    {"rnd.d", random_double, "double ()", "A random double in (0, 1]."},
    {"get.numformat.symbols", get_symbols, "[long] (ref string decimal(), ref string thousands())",
     "Puts the decimal and thousands symbols in force into the two texts; 1 when the process has its own, 0 when the "
     "user's defaults hold."},
    {"set.numformat.symbols", set_symbols, "void (const string decimal(), const string thousands())",
     "Sets the process's decimal and thousands symbols to the first character of each text; an empty text keeps the "
     "user's default."},
    {"reset.numformat.symbols", reset_symbols, "void ()",
     "The user's default decimal and thousands symbols hold again."},
    {"edit$", edit, "string (void number, const string mask())",
     "The number as text through the numeric edit mask (9 a digit, Z a digit or blank, V the decimal point, signs and "
     "other characters as placed), with the process's decimal and thousands symbols."},
};

}  // namespace

BuiltinFamily number_builtins() {
    return {"numbers", kNumberBuiltins};
}

}  // namespace tarv::builtins
