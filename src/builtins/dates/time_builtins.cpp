/*
 * Gives 4GL programs the clock, the time zone, the conversions between local time and UTC, and the
 * addition of periods. The handlers read their arguments by position, leave the calendar work to
 * local_time and the time zone functions, write results back into the caller's variables and
 * return a status or the value itself. The two conversion builtins share one test of the argument
 * types, which picks the calling form before anything is converted. The local results depend on
 * the zone that set.time.zone last put in force.
 */
#include "builtins/dates/time_builtins.h"

#include "builtins/dates/local_time.h"
#include "env/time/clock.h"
#include "env/time/time_zone.h"

namespace tarv::builtins {
namespace {

constexpr std::string_view kDaylightSavingOn = "DST_ON";
constexpr std::string_view kDaylightSavingOff = "DST_OFF";

BuiltinResult bi_dte_s(BuiltinCall& call) {
    return call.return_string(al_getdate_digits());
}

BuiltinResult bi_date_num(BuiltinCall& call) {
    return call.return_long(al_today());
}

BuiltinResult bi_time_num(BuiltinCall& call) {
    return call.return_long(local_time_of(al_time()).moment.seconds);
}

// Day and seconds go into two neighbouring arguments, the day at first and the seconds right after
// it.
void put_day_and_time(BuiltinCall& call, int first, DayAndTime moment) {
    call.put_long(first, moment.day);
    call.put_long(first + 1, moment.seconds);
}

BuiltinResult bi_date_time_utc(BuiltinCall& call) {
    // The clock is read once, so the day and the seconds belong to the same moment even around
    // midnight.
    put_day_and_time(call, 0, day_and_time(tz_gmtime(al_time())));
    return call.return_long(0);
}

BuiltinResult bi_utc_num(BuiltinCall& call) {
    return call.return_long(static_cast<int32_t>(al_time()));
}

/// The ways to call local.to.utc and utc.to.local, which the types of their arguments tell apart.
enum class ConversionForm { kUnknown, kTimeValue, kTimeValueWithDaylight, kDayAndTime };

// Three longs are a time value and its day and seconds. A fourth argument decides the rest: a
// string asks for the daylight saving form, a long for the form with two day and time pairs. The
// count is tested before the fourth argument is looked at, because it may not be there.
ConversionForm conversion_form(BuiltinCall& call) {
    const auto is_long = [&](int index) { return call.arg(index).has(sym::LONG); };
    if (call.argc() > 4 || !is_long(0) || !is_long(1) || !is_long(2)) return ConversionForm::kUnknown;
    if (call.argc() == 3) return ConversionForm::kTimeValue;
    if (call.arg(3).has(sym::STRING)) return ConversionForm::kTimeValueWithDaylight;
    return is_long(3) ? ConversionForm::kDayAndTime : ConversionForm::kUnknown;
}

/// From the last two arguments into the first two.
BuiltinResult convert_day_and_time(BuiltinCall& call, std::optional<DayAndTime> (*convert)(CalendarDate, int32_t)) {
    const std::optional<CalendarDate> date = al_days_to_date(call.long_arg(2));
    // A day number that is no date skips the conversion and counts as a failure, just like a
    // conversion that yields nothing. The two result variables are overwritten in either case, so
    // they do not keep old values.
    const std::optional<DayAndTime> converted = date ? convert(*date, call.long_arg(3)) : std::nullopt;
    put_day_and_time(call, 0, converted.value_or(DayAndTime{}));
    return call.return_long(converted ? 0 : 1);
}

BuiltinResult bi_local_to_utc(BuiltinCall& call) {
    const ConversionForm form = conversion_form(call);
    if (form == ConversionForm::kUnknown) return call.return_long(-1);
    if (form == ConversionForm::kDayAndTime) return convert_day_and_time(call, al_date_time_to_utc);

    // Daylight saving starts as unknown, which reaches the time zone code as a tm_isdst of -1.
    // With three arguments it stays so, and the zone's own rules decide whether it applies.
    LocalTime local{{call.long_arg(0), call.long_arg(1)}};
    if (form == ConversionForm::kTimeValueWithDaylight) {
        const std::string text = call.stripped_arg(3);
        // The text has to match one of the two constants exactly, capitals included. Another text
        // goes to call.fail instead of giving the -1 used for times that cannot be converted.
        if (text != kDaylightSavingOn && text != kDaylightSavingOff) {
            return call.fail("Illegal argument in local.to.utf: %s\n", text.c_str());
        }
        local.daylight_saving = text == kDaylightSavingOn ? DaylightSaving::kOn : DaylightSaving::kOff;
    }
    const std::optional<int32_t> utc = time_value_of(local);
    // On failure the caller's third variable keeps its old value; only the return value tells.
    if (!utc) return call.return_long(-1);
    call.put_long(2, *utc);
    return call.return_long(0);
}

BuiltinResult bi_utc_to_local(BuiltinCall& call) {
    const ConversionForm form = conversion_form(call);
    // This form has to be handled before the test for a negative time, because its first argument
    // is a result variable whose old content means nothing.
    if (form == ConversionForm::kDayAndTime) return convert_day_and_time(call, al_date_time_to_utc_dst);
    if (form == ConversionForm::kUnknown || call.long_arg(0) < 0) return call.return_long(-1);

    const LocalTime local = local_time_of(call.long_arg(0));
    put_day_and_time(call, 1, local.moment);
    // The daylight text is written only where the fourth argument can take a value. Otherwise it
    // is left out, and the call still returns 0 with the day and seconds filled in.
    if (form == ConversionForm::kTimeValueWithDaylight && call.is_assignable(call.arg(3))) {
        call.put_string(3, local.daylight_saving == DaylightSaving::kOn ? kDaylightSavingOn : kDaylightSavingOff);
    }
    return call.return_long(0);
}

BuiltinResult bi_utc_add(BuiltinCall& call) {
    // Widening the hours to 64 bits first keeps the products from overflowing: 1,000,000 hours are
    // 3,600,000,000 seconds, more than a long holds. One hour, 30 minutes and 15 seconds give (60
    // + 30) * 60 + 15 = 5415.
    const int64_t seconds = (int64_t{call.long_arg(4)} * 60 + call.long_arg(5)) * 60 + call.long_arg(6);
    const TimeSum sum = add_period(call.long_arg(0), {call.long_arg(1), call.long_arg(2), call.long_arg(3), seconds});
    // The sum is stored whatever the outcome; out of range it is the 0 of a default TimeSum.
    call.put_long(7, sum.utc);
    return call.return_long(sum.outcome);
}

BuiltinResult bi_set_time_zone(BuiltinCall& call) {
    constexpr size_t kMaxZoneName = 49;
    const std::string name = call.stripped_arg(0, kMaxZoneName);
    // An empty name changes nothing and still counts as success.
    if (name.empty()) return call.return_long(0);
    if (!tz_is_valid_zone(name)) return call.return_long(-1);
    // The name is kept in the process, where get.time.zone reads it, and handed to the time zone
    // code, which converts with it. Both are set together and only after the name has proved
    // valid, so an unknown zone leaves both as they were.
    call.process().time_zone = name;
    tz_set_zone_name(name);
    return call.return_long(0);
}

BuiltinResult bi_get_time_zone(BuiltinCall& call) {
    call.put_string(0, call.process().time_zone);
    return call.return_long(0);
}

BuiltinResult bi_mtime(BuiltinCall& call) {
    return call.return_long(elapsed_millis());
}

// The order of the parameters in a signature has to agree with the positions, counted from 0, that
// its handler reads and writes.
constexpr builtin_entry kTimeBuiltins[] = {
    {"dte$", bi_dte_s, "string ()",
     "The local time now as 12 digits: month, day, year (two digits), hour, minute, second."},
    {"date.num", bi_date_num, "long ()", "Today's local date as a day number."},
    {"time.num", bi_time_num, "long ()", "The seconds since local midnight."},
    {"date.time.utc", bi_date_time_utc, "[long] (ref long daynum, ref long seconds)",
     "Puts today's UTC date (day number) and the UTC seconds of the day into the variables; 0."},
    {"utc.num", bi_utc_num, "long ()", "The UTC time now, in seconds since 1970."},
    {"local.to.utc", bi_local_to_utc, "[long] (long daynum, long seconds, long utc, [void daylight])",
     "local.to.utc(date, seconds, utc, [\"DST_ON\" or \"DST_OFF\"]) puts the UTC time of the local date and time into "
     "utc: 0, or -1. With four longs, local.to.utc(utc.date, utc.seconds, date, seconds) gives the UTC date and "
     "seconds: 0, or 1 and both 0 when the date cannot be converted. Another daylight text ends the process."},
    {"utc.to.local", bi_utc_to_local, "[long] (long utc, long daynum, long seconds, [void daylight])",
     "utc.to.local(utc, date, seconds, [daylight]) puts the local date and seconds of the UTC time into the variables, "
     "and \"DST_ON\" or \"DST_OFF\" into the fourth: 0, or -1 for a negative time. With four longs, utc.to.local(date, "
     "seconds, utc.date, utc.seconds): 0, or 1 and both 0 when it cannot be converted."},
    {"utc.add", bi_utc_add,
     "[long] (long utc, long years, long months, long days, long hours, long minutes, long seconds, ref long sum)",
     "utc.add(utc, years, months, days, hours, minutes, seconds, sum) adds the amounts in local time (31 January and "
     "one month give the month's last day) and puts the result into sum; 0, 1 when a day had to be moved, 2 (and sum "
     "0) when the result lies outside 1970-2038."},
    {"set.time.zone", bi_set_time_zone, "[long] (const string zone())",
     "Makes the named zone the runtime's time zone; 0, or -1 for an unknown zone."},
    {"get.time.zone", bi_get_time_zone, "[long] (ref string zone())",
     "Puts the name of the runtime's time zone into the variable; 0."},
    {"mtime", bi_mtime, "[long] ()", "A count of milliseconds, for measuring times."},
};

}  // namespace

BuiltinFamily time_builtins() {
    return {"times", kTimeBuiltins};
}

}  // namespace tarv::builtins
