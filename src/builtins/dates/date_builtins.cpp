/*
 * Converts between day numbers, calendar dates, weeks and text, leaving the arithmetic and
 * formatting to the calendar and format helpers. Most handlers read their arguments by position
 * and answer through the return value or through reference arguments; describe_global_date works
 * on global variables instead. kDateBuiltins binds each handler to its name and signature, and
 * date_builtins hands out that table.
 */
#include "builtins/dates/date_builtins.h"

#include "env/formats/date_input.h"
#include "env/users/user_record.h"
#include "util/calendar.h"
#include "vm/process/globals.h"

namespace tarv::builtins {
namespace {

BuiltinResult date_to_number(BuiltinCall& call) {
    return call.return_long(al_date_to_days(call.long_arg(0), call.long_arg(1), call.long_arg(2)));
}

BuiltinResult number_to_date(BuiltinCall& call) {
    const std::optional<CalendarDate> date = al_days_to_date(call.long_arg(0));
    if (!date) return call.return_long(-1);
    call.put_long(1, date->year);
    call.put_long(2, date->month);
    call.put_long(3, date->day);
    return call.return_long(0);
}

BuiltinResult number_to_week(BuiltinCall& call) {
    const std::optional<DateParts> parts = al_date_parts(call.long_arg(0));
    if (!parts) return call.return_long(-1);
    // The optional argument also changes the meaning of the fourth. With weeks from Monday, 31
    // December 2024 shares its week with Thursday 2 January 2025, so it counts as week 1, which is
    // only clear together with the week year 2025.
    const bool wants_week_year = call.has_arg(4);
    call.put_long(1, parts->day_of_week);
    call.put_long(2, parts->day_of_year);
    call.put_long(3, wants_week_year ? parts->week : parts->raw_week);
    if (wants_week_year) call.put_long(4, parts->week_year);
    return call.return_long(0);
}

// Shared by the number and text forms, so both take week, year and weekday in this order. An
// invalid combination is passed on as it comes.
al_daynum day_of_week_arguments(BuiltinCall& call) {
    return al_week_to_date(call.long_arg(0), call.long_arg(1), call.long_arg(2));
}

BuiltinResult week_to_number(BuiltinCall& call) {
    return call.return_long(day_of_week_arguments(call));
}

BuiltinResult week_to_text(BuiltinCall& call) {
    return call.return_string(al_format_date(day_of_week_arguments(call), "DDMMYY"));
}

std::string_view date_pattern(int32_t kind) {
    // Only kind 1 depends on the user. The result is a view and not a copy, so it should be used
    // before the user's record changes.
    const std::string_view users = user_record().short_date_format;
    switch (kind) {
        case 1: return users.empty() ? "YY:MM:DD" : users;
        case 2: return "YYYYMMDD";
        case 3: return "YYYY:MM:DD";
        default: return "YYMMDD";
    }
}

BuiltinResult number_to_text(BuiltinCall& call) {
    const std::string_view pattern = date_pattern(call.long_arg(1));
    const std::string text = al_format_date(call.long_arg(0), pattern);
    // Written even when the day number is invalid. For kind 1 it tells the caller which pattern
    // applied.
    if (call.has_arg(2)) call.put_string(2, pattern);
    return call.return_string(text);
}

BuiltinResult input_to_date(BuiltinCall& call) {
    return call.return_long(date_parse_with_format(call.string_arg(0), call.string_arg(1)));
}

BuiltinResult date_to_input(BuiltinCall& call) {
    return call.return_string(
        date_format_with_spec(call.long_arg(0), call.string_arg(1), call.long_arg(2)).value_or(""));
}

/// DDMMYY, between 1980 and 2079.
CalendarDate read_short_date(std::string_view digits) {
    constexpr int32_t kFirstYearOfOldCentury = 80;
    // A pair beyond the end of the text counts as 0, and the test keeps substr within range.
    // "150324" gives 15 March 2024 and "010180" 1 January 1980; the short "1503" has year 0 and
    // gives 15 March 2000.
    const auto pair = [&](size_t at) { return at < digits.size() ? leading_long(digits.substr(at, 2)) : 0; };
    const int32_t year = pair(4);
    return {year + (year < kFirstYearOfOldCentury ? 2000 : 1900), pair(2), pair(0)};
}

// Sets all four globals on each call, so that an invalid date leaves no values of an earlier one
// behind.
BuiltinResult describe_global_date(BuiltinCall& call) {
    const CalendarDate date = read_short_date(global_symbol_value("dat$"));
    const std::optional<DateParts> parts = al_date_parts(al_date_to_days(date.year, date.month, date.day));
    const int32_t end_of_first_week = al_jan1_weekday(date.year);
    put_global_sval("firstweek$", parts ? formatted("%02d01%02d", end_of_first_week, date.year % 100) : "");
    put_global_lval("daynr1", parts ? parts->day_of_week : 0);
    put_global_lval("daynr2", parts ? parts->day_of_year : 0);
    // Adding 13 before dividing makes week 1 end on the day end_of_first_week. If that is 3, day 3
    // gives 13 / 7 = 1 and day 4 gives 14 / 7 = 2.
    put_global_lval("week", parts ? (parts->day_of_year - end_of_first_week + 13) / 7 : 0);
    return call.return_nothing();
}

// The handlers use fixed indexes from 0, so the order of parameters in a signature has to match
// them: the bracketed fifth one of num.to.week is has_arg(4).
constexpr builtin_entry kDateBuiltins[] = {
    {"date.to.num", date_to_number, "long (long year, long month, long day)",
     "The day number of the date (1 January 0001 is 1, 31 December 9999 is 3652059), or -1 for an invalid month or "
     "day."},
    {"num.to.date", number_to_date, "[long] (long daynum, ref long year, ref long month, ref long day)",
     "Puts the year, month and day of the day number into the variables; 0, or -1 and nothing written for a number "
     "outside 1-3652059."},
    {"num.to.week", number_to_week,
     "[long] (long daynum, ref long weekday, ref long yearday, ref long weeknum, [ref long weekyear])",
     "Puts the weekday (1-7 from the first day of the week of the settings), the day of the year and the week number "
     "into the variables: week 1 holds the year's first Thursday. With a fifth variable the week is that of the "
     "week-based year, which goes there. 0, or -1 for an invalid day number."},
    {"week.to.num", week_to_number, "long (long weeknum, long year, long weekday)",
     "The day number of the weekday (1-7) in the week of the year; -1 when one of them is invalid."},
    {"num.to.date$", number_to_text, "string (long daynum, long kind, [ref string pattern()])",
     "The day number as text: kind 1 by the runtime's date pattern (at first YY:MM:DD), 2 YYYYMMDD, 3 YYYY:MM:DD, any "
     "other YYMMDD; the pattern used goes into the third argument. An invalid number leaves the fields blank."},
    {"w.to.dat$", week_to_text, "string (long weeknum, long year, long weekday)",
     "The date of the weekday in the week of the year as DDMMYY; six blanks when the combination is invalid."},
    {"inputstr.to.date", input_to_date, "long (const string text(), const string format())",
     "The day number of a date as a user typed it, read by the format specification (an order such as \"DMY\", or "
     "\"%D\" and a date-format code); \"+N\" and \"-N\" are N days from today. -1 when it cannot be read."},
    {"date.to.inputstr$", date_to_input, "string (long daynum, const string format(), long width)",
     "The day number as a user would type it, by the format specification, without separators; the year has four "
     "digits when the width is above 7."},
    {"gregdate", describe_global_date, "void ()",
     "Reads the global dat$ (DDMMYY) and sets the globals firstweek$ (the last day of week 1), daynr1 (the weekday), "
     "daynr2 (the day of the year) and week; all 0 for an invalid date."},
};

}  // namespace

BuiltinFamily date_builtins() {
    return {"dates", kDateBuiltins};
}

}  // namespace tarv::builtins
