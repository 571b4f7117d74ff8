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

TEST(Calendar, FieldsOfNoDateStayBlank) {
    EXPECT_EQ(al_format_date(al_date_to_days(2009, 3, 7), "DD-MM-YYYY YY"), "07-03-2009 09");
    EXPECT_EQ(al_format_date(kNoDay, "DD-MM-YYYY"), "  -  -    ");
}

}  // namespace
}  // namespace tarv
