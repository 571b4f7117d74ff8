#include "util/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace tarv {
namespace {

TEST(Calendar, EveryDayNumberAgreesWithChrono) {
    for (al_daynum day = 1; day <= kLastDay; ++day) {
        const std::chrono::year_month_day judge{std::chrono::sys_days(std::chrono::days(day - kUnixEpochDay))};
        const CalendarDate date{int(judge.year()), int(unsigned(judge.month())), int(unsigned(judge.day()))};
        if (al_days_to_date(day) != date || al_date_to_days(date.year, date.month, date.day) != day) FAIL() << day;
    }
    EXPECT_FALSE(al_days_to_date(0));
    EXPECT_FALSE(al_days_to_date(kLastDay + 1));
    EXPECT_EQ(al_date_to_days(1900, 2, 29), kInvalidDay);
}

TEST(Calendar, WeeksFromMondayAreThoseOfTheCLibrary) {
    al_set_first_weekday(7);
    for (al_daynum day = kUnixEpochDay; day < kUnixEpochDay + 40 * 366; ++day) {
        const std::time_t time = int64_t{day - kUnixEpochDay} * kSecondsPerDay;
        char judged[32], ours[32];
        std::strftime(judged, sizeof judged, "%G %V %u %j", std::gmtime(&time));
        const DateParts parts = al_date_parts(day).value();
        std::snprintf(ours, sizeof ours, "%d %02d %d %03d", parts.week_year, parts.week, parts.day_of_week,
                      parts.day_of_year);
        ASSERT_STREQ(ours, judged);
    }
    EXPECT_EQ(al_date_parts(al_date_to_days(2010, 1, 1))->raw_week, 0);
    EXPECT_EQ(al_date_parts(al_date_to_days(2008, 12, 31))->raw_week, 53);
}

TEST(Calendar, WeekNumbersLeadBackToTheirDayWhateverDayBeginsTheWeek) {
    for (int first = 1; first <= 7; ++first) {
        al_set_first_weekday(first);
        for (al_daynum day = 730000; day < 735000; ++day) {
            const DateParts parts = al_date_parts(day).value();
            ASSERT_EQ(al_week_to_date(parts.week, parts.week_year, parts.day_of_week), day) << first;
        }
    }
}

TEST(Calendar, DaysAndWeeksStayWithinTheCalendar) {
    EXPECT_EQ(al_date_to_days(1, 1, 1), 1);
    EXPECT_EQ(al_date_to_days(9999, 12, 31), kLastDay);
    for (const int32_t year : {2000, 2004}) EXPECT_NE(al_date_to_days(year, 2, 29), kInvalidDay) << year;
    for (const int32_t year : {1900, 2100}) EXPECT_EQ(al_date_to_days(year, 2, 29), kInvalidDay) << year;
    EXPECT_EQ(al_date_to_days(2000, 13, 1), kInvalidDay);
    EXPECT_EQ(al_jan1_weekday(0), -1);
    EXPECT_FALSE(al_date_parts(0));
    EXPECT_FALSE(al_date_parts(kLastDay + 1));

    al_set_first_weekday(7);
    const std::tuple<int32_t, int32_t, int32_t> refused[] = {{0, 2000, 1}, {1, 0, 1}, {1, 2000, 0}, {1, 2000, 8}};
    for (const auto& [week, year, day] : refused) EXPECT_EQ(al_week_to_date(week, year, day), kInvalidDay) << week;
    EXPECT_EQ(al_week_to_date(60, 9999, 7), kLastDay);
    EXPECT_EQ(al_week_to_date(1, 2009, 1), al_date_to_days(2008, 12, 29));
    const DateParts new_year = al_date_parts(al_date_to_days(2010, 1, 1)).value();
    EXPECT_EQ(std::tuple(new_year.day_of_week, new_year.week, new_year.week_year), std::tuple(5, 53, 2009));

    al_set_first_weekday(6);
    const DateParts sunday = al_date_parts(al_date_to_days(2024, 1, 7)).value();
    EXPECT_EQ(std::tuple(sunday.day_of_week, sunday.week), std::tuple(1, 2));
    EXPECT_EQ(al_week_to_date(2, 2024, 1), al_date_to_days(2024, 1, 7));
}

TEST(Calendar, FieldsOfNoDateStayBlank) {
    EXPECT_EQ(al_format_date(al_date_to_days(2009, 3, 7), "DD-MM-YYYY YY"), "07-03-2009 09");
    EXPECT_EQ(al_format_date(kNoDay, "DD-MM-YYYY"), "  -  -    ");
}

}  // namespace
}  // namespace tarv
