/*
 * Implements the built-in functions of expressions as rows of one table, which is searched by
 * token. A row's function gets values that are already computed and returns a value, or nothing
 * when it rejects their types. Simple functions of one number or one text go through two adapters
 * that do this check for them. Functions that build a new text put it in the context's string
 * store, because their own buffers end with the call.
 */
#include "expr/functions.h"

#include <cmath>
#include <ctime>
#include <functional>

#include "env/formats/edit_masks.h"
#include "env/time/clock.h"
#include "env/time/dates.h"
#include "env/time/time_zone.h"
#include "util/calendar.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace tarv::expr {

namespace {

using enum ExprTokenKind;

// The wrapped function is a template argument, so each instance is a plain function that fits the
// table's pointer. An argument that is no number gives no result.
template <double (*Mathematical)(double)>
Outcome of_number(Arguments arguments, Context&) {
    const std::optional<double> number = as_number(arguments[0]);
    return number ? Outcome(Mathematical(*number)) : std::nullopt;
}

template <ExprValue (*Textual)(std::string_view)>
Outcome of_text(Arguments arguments, Context&) {
    const std::optional<std::string_view> text = as_text(arguments[0]);
    return text ? Outcome(Textual(*text)) : std::nullopt;
}

// An integer stays an integer and a real stays a real. Widening to 64 bits first matters for
// -2147483648, whose absolute value does not fit 32 bits; the cast then wraps it back to
// -2147483648.
Outcome absolute(Arguments arguments, Context& context) {
    const int32_t* integer = as_integer(arguments[0]);
    if (integer == nullptr) return of_number<std::fabs>(arguments, context);
    return static_cast<int32_t>(std::abs(int64_t{*integer}));
}

Outcome power(Arguments arguments, Context&) {
    const std::optional<double> base = as_number(arguments[0]);
    const std::optional<double> exponent = as_number(arguments[1]);
    return base && exponent ? Outcome(std::pow(*base, *exponent)) : std::nullopt;
}

// A real is pushed slightly away from zero before it is cut, so that binary noise does not cost a
// whole unit: 0.29 * 100 is stored as 28.999999999999996 and gives 29, while 2.5 still gives 2.
Outcome integer_part(Arguments arguments, Context&) {
    constexpr double kRoundingNoise = 0.0000001;
    const double* real = std::get_if<double>(&arguments[0]);
    return real != nullptr ? truncated(*real + std::copysign(kRoundingNoise, *real)) : to_integer(arguments[0]);
}

Outcome real_value(Arguments arguments, Context&) {
    return to_real(arguments[0]);
}

// The types are strict: the first argument must be held as a real and the other two as integers,
// so an integer 2 to be rounded gives no result.
Outcome rounded(Arguments arguments, Context&) {
    const double* real = std::get_if<double>(&arguments[0]);
    const int32_t* decimals = as_integer(arguments[1]);
    const int32_t* mode = as_integer(arguments[2]);
    if (real == nullptr || decimals == nullptr || mode == nullptr) return std::nullopt;
    return al_round_by_type(*real, *decimals, static_cast<Rounding>(*mode));
}

/// The first argument, unless the second `Beats` it.
template <typename Beats>
Outcome extreme(Arguments arguments, Context&) {
    const ExprValue& a = arguments[0];
    const ExprValue& b = arguments[1];
    // Numbers are compared as doubles, but the winner is returned with its own type: the larger of
    // 2 and 2.5 is 2.5, and of 3 and 3.0 it is the integer 3, since a tie keeps the first.
    if (as_text(a) && as_text(b)) return Beats()(*as_text(b), *as_text(a)) ? b : a;
    if (as_number(a) && as_number(b)) return Beats()(*as_number(b), *as_number(a)) ? b : a;
    return std::nullopt;
}

// A text is passed on as it is; another value is first written out as text.
Outcome string_value(Arguments arguments, Context& context) {
    return as_text(arguments[0]) ? arguments[0] : context.strings.store(to_text(arguments[0]));
}

// Counts bytes, so a character that is encoded in several bytes counts several times.
ExprValue length(std::string_view text) {
    return static_cast<int32_t>(text.size());
}

ExprValue stripped(std::string_view text) {
    return without_trailing_blanks(text);
}

// A single byte gives its code, and "AB" gives 65 + 66 = 131. The cast to unsigned keeps bytes
// above 127 from counting as negative; an empty text gives 0.
ExprValue sum_of_bytes(std::string_view text) {
    uint32_t sum = 0;
    for (const char byte : text) sum += static_cast<unsigned char>(byte);
    return static_cast<int32_t>(sum);
}

// The low eight bits of the number become the byte: 321 is 256 + 65 and gives "A".
Outcome character(Arguments arguments, Context& context) {
    if (!as_number(arguments[0])) return std::nullopt;
    const auto byte = static_cast<char>(to_integer(arguments[0]));
    return context.strings.store({&byte, 1});
}

Outcome edited(Arguments arguments, Context& context) {
    constexpr int kAllDecimals = 16;
    const std::optional<std::string_view> mask = as_text(arguments[1]);
    if (!mask) return std::nullopt;

    const std::string number = to_text(arguments[0], kAllDecimals);
    const EditedNumber result = al_edit_numeric(number, *mask);
    // A number that does not fit its mask is logged, and the edited text is still returned.
    if (!result.fits) yy_log("Overflow: format='%s' value='%s'", std::string(*mask).c_str(), number.c_str());
    return context.strings.store(result.text);
}

enum class Occurrence { kFirst, kLast };

// Positions count from 1: "bc" in "abcabc" is at 2 from the front and at 5 from the back.
template <Occurrence Which>
Outcome position(Arguments arguments, Context&) {
    const std::optional<std::string_view> text = as_text(arguments[0]);
    const std::optional<std::string_view> wanted = as_text(arguments[1]);
    if (!text || !wanted) return std::nullopt;
    const size_t at = Which == Occurrence::kFirst ? text->find(*wanted) : text->rfind(*wanted);
    // The searches would find an empty text anywhere, so it is ruled out here and gives 0, like a
    // text that is not found.
    return wanted->empty() || at == text->npos ? 0 : static_cast<int32_t>(at + 1);
}

Outcome day_number(Arguments arguments, Context&) {
    return al_date_to_days(to_integer(arguments[0]), to_integer(arguments[1]), to_integer(arguments[2]));
}

Outcome seconds_since_epoch(Arguments arguments, Context&) {
    const auto field = [&](size_t index, int64_t origin = 0) {
        return static_cast<int>(to_integer(arguments[index]) - origin);
    };
    // The arguments run from year down to second. `std::tm` counts years from 1900 and months from
    // 0, so 2024 and 3 become 124 and 2; the negative `tm_isdst` says that daylight saving time is
    // not known. A failed conversion gives -1.
    std::tm local{.tm_sec = field(5),
                  .tm_min = field(4),
                  .tm_hour = field(3),
                  .tm_mday = field(2),
                  .tm_mon = field(1, 1),
                  .tm_year = field(0, 1900),
                  .tm_isdst = -1};
    return static_cast<int32_t>(tz_mktime(local).value_or(-1));
}

int32_t seconds_now() {
    return static_cast<int32_t>(al_time());
}

// Hours and minutes as one decimal number: 14:05 gives 1405. Differences are not minutes, as 1400
// follows 1359.
int32_t time_of_day() {
    const std::tm now = al_getdate();
    return now.tm_hour * 100 + now.tm_min;
}

// `kTime` has a null `apply`, so a caller must use `now` for it. `kDate` and `kUtc` have both: one
// for given arguments, one for the clock. A row with more than `kMaxFunctionArguments` arguments
// would need that constant raised.
constexpr Function kFunctions[] = {
    {kSin, "sin()", 1, of_number<std::sin>},
    {kCos, "cos()", 1, of_number<std::cos>},
    {kTan, "tan()", 1, of_number<std::tan>},
    {kSinh, "sinh()", 1, of_number<std::sinh>},
    {kCosh, "cosh()", 1, of_number<std::cosh>},
    {kTanh, "tanh()", 1, of_number<std::tanh>},
    {kAsin, "asin()", 1, of_number<std::asin>},
    {kAcos, "acos()", 1, of_number<std::acos>},
    {kAtan, "atan()", 1, of_number<std::atan>},
    {kExp, "exp()", 1, of_number<std::exp>},
    {kLog, "log()", 1, of_number<std::log>},
    {kLog10, "log10()", 1, of_number<std::log10>},
    {kSqrt, "sqrt()", 1, of_number<std::sqrt>},
    {kAbs, "abs()", 1, absolute},
    {kPow, "pow", 2, power},
    {kInt, "int()", 1, integer_part},
    {kVal, "val()", 1, real_value},
    {kRound, "round()", 3, rounded},
    {kMin, "min()", 2, extreme<std::less<>>},
    {kMax, "max()", 2, extreme<std::greater<>>},
    {kStr, "str()", 1, string_value},
    {kLen, "len()", 1, of_text<length>},
    {kStrip, "strip()", 1, of_text<stripped>},
    {kAsc, "asc()", 1, of_text<sum_of_bytes>},
    {kChr, "chr()", 1, character},
    {kEdit, "edit()", 2, edited},
    {kPos, "pos()", 2, position<Occurrence::kFirst>},
    {kRpos, "rpos()", 2, position<Occurrence::kLast>},
    {kDate, "date()", 3, day_number, al_today},
    {kUtc, "utc()", kMaxFunctionArguments, seconds_since_epoch, seconds_now},
    {kTime, "time()", 0, nullptr, time_of_day},
};

}  // namespace

const Function* find_function(ExprTokenKind token) {
    return find_row(kFunctions, token);
}

}  // namespace tarv::expr
