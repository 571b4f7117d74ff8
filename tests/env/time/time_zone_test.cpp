/*
 * Compares time zone handling with the C library's and checks the date functions beside it. The C
 * library and the tested code are set to the same zone name, both read the same list of times, and
 * the readings are turned back where that is unambiguous. The chosen zone and the first weekday
 * are state outside the tests, so a test picks its zone after creating its environment.
 */
#include "env/time/time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "env/formats/date_input.h"
#include "env/time/dates.h"
#include "env/time/zone.h"
#include "env/users/user_record.h"
#include "support/environment.h"

namespace tarv {
namespace {

// Midnight UTC on 1 January 2038: 68 years with 17 leap days are 24837 days of 86400 seconds.
constexpr int64_t kYear2038 = 2145916800;

auto readings(const std::tm& t) {
    return std::tuple(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday, t.tm_isdst);
}

void expect_like_c_library(const std::string& name, const tz_state& zone) {
    ::setenv("TZ", name.c_str(), 1);
    ::tzset();
    tz_set_zone_name(name);
    std::vector<int64_t> times;
    // The step is 231 days and 41603 seconds, so successive samples fall at different hours of the
    // day.
    for (int64_t time = 0; time < kYear2038; time += 20'000'003) times.push_back(time);
    for (const auto& transition : zone.transitions) times.insert(times.end(), {transition.time - 1, transition.time});
    for (const auto& leap : zone.leap_seconds) times.push_back(leap.time);

    for (const int64_t time : times) {
        if (time < 0 || time >= kYear2038) continue;
        std::tm judged, fields = tz_localtime(time);
        ASSERT_EQ(readings(fields), readings(*::localtime_r(&time, &judged))) << name << ' ' << time;
        // A leap second reads as second 60 and is checked in this direction only.
        if (judged.tm_sec == 60) continue;
        // An hour may occur twice with the same daylight flag, and a change of the clock may fall inside a minute.
        if (judged.tm_gmtoff % 60 != 0 || zone.type_at(time - 60).offset % 60 != 0 || !zone.leap_seconds.empty())
            continue;
        ASSERT_TRUE(tz_mktime(fields)) << name << ' ' << time;
        ASSERT_EQ(readings(fields), readings(judged)) << name << ' ' << time;
    }
}

TEST(TimeZones, EveryInstalledZoneAgreesWithTheCLibrary) {
    const test::Environment environment;
    const std::filesystem::path root = "/usr/share/zoneinfo";
    int zones = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !test::read_file(entry.path()).starts_with("TZif")) continue;
        const std::string name = entry.path().lexically_relative(root);
        const auto zone = tz_load(name);
        ASSERT_TRUE(zone) << name;
        expect_like_c_library(name, *zone);
        ++zones;
    }
    // An almost empty folder would otherwise let the loop pass with next to nothing checked.
    EXPECT_GT(zones, 300);
}

TEST(TimeZones, PosixTextsAgreeWithTheCLibrary) {
    const test::Environment environment;
    for (const char* text :
         {"AAA5BBB,M3.2.0,M11.1.0", "AAA-9:30BBB-11,M10.5.0/3,M4.1.6/1:30", "AAA1BBB,J60,300", "AAA-2"}) {
        expect_like_c_library(text, tz_parse(text).value());
    }
    for (const char* text : {"AB5", "ABC168", "ABC", "AAA5BBB,M13.1.0,M1.1.0", "AAA5BBB,J1", "no/such/zone"}) {
        EXPECT_FALSE(tz_is_valid_zone(text)) << text;
    }
    tz_set_zone_name("no/such/zone");
    EXPECT_EQ(tz_asctime(0), "Thu Jan  1 00:00:00 1970\n");
}

TEST(TimeZones, ADaylightPartWithoutRulesNeedsPosixrules) {
    const test::Environment environment;
    const auto rules = tz_parse("EST5EDT,M3.2.0,M11.1.0").value();
    EXPECT_EQ(rules.types.size(), 2u);
    // Two changes in each of the 68 years from 1970 to 2037 make 136.
    EXPECT_EQ(std::ranges::count_if(
                  rules.transitions,
                  [](const auto& transition) { return transition.time >= 0 && transition.time < kYear2038; }),
              136);
    EXPECT_TRUE(tz_parse("ESX5EDX"));

    // Removing the link leaves its target alone. The empty folder has no posixrules to supply the
    // missing rules, so ESX5EDX fails while ESX5, without a daylight part, still parses.
    std::filesystem::remove(environment.path("lib/zoneinfo"));
    std::filesystem::create_directory(environment.path("lib/zoneinfo"));
    EXPECT_FALSE(tz_parse("ESX5EDX"));
    EXPECT_TRUE(tz_parse("ESX5"));
    tz_set_zone_name("QQQ5RRR");
    const std::tm fields = tz_localtime(0);
    EXPECT_EQ(std::tuple(fields.tm_hour, std::string(fields.tm_zone)), std::tuple(0, "GMT"));
    tz_set_zone_name("");
}

/// Gives the environment a zone folder of its own, in place of its link to the machine's, which holds only `zone`
/// as Test/Zone: written through the link, the file would be the machine's, and one for every test that writes it.
void install_test_zone(const test::Environment& environment, const std::string& zone) {
    std::filesystem::remove(environment.path("lib/zoneinfo"));
    environment.write("lib/zoneinfo/Test/Zone", zone);
}

TEST(TimeZones, ZonesAndTheChosenOneLastAsLongAsTheirEnvironment) {
    const test::Environment first;
    // The zone is read through the link before the call starts, because the function begins by
    // removing that link.
    install_test_zone(first, first.read("lib/zoneinfo/Europe/Amsterdam"));
    tz_set_zone_name("Test/Zone");
    // The value counts seconds west of UTC: -3600 for Amsterdam, one hour ahead, and 18000 for New
    // York, five behind.
    EXPECT_EQ(tz_set().timezone, -3600);
    const std::tm earlier = tz_localtime(0);

    const test::Environment second;
    EXPECT_NE(tz_zone_name(), "Test/Zone");
    install_test_zone(second, second.read("lib/zoneinfo/America/New_York"));
    tz_set_zone_name("Test/Zone");
    EXPECT_EQ(tz_set().timezone, 18000);
    // tm_zone is a pointer, so the name it points to has to outlive the load of another zone under
    // the same name.
    EXPECT_STREQ(earlier.tm_zone, "CET");
}

TEST(TimeZones, UtcTimesAreNormalisedAndEndBefore2038) {
    const test::Environment environment;
    std::tm last{.tm_sec = 7, .tm_min = 14, .tm_hour = 3, .tm_mday = 19, .tm_mon = 0, .tm_year = 138};
    EXPECT_EQ(tz_timegm(last), INT32_MAX);
    ++last.tm_sec;
    EXPECT_FALSE(tz_timegm(last));
    // Months count from 0, so month 13 of 2021 is February 2022; the fields are rewritten to
    // match, and the daylight flag is cleared.
    std::tm late{.tm_mday = 1, .tm_mon = 13, .tm_year = 121, .tm_isdst = 1};
    EXPECT_EQ(tz_timegm(late), 1643673600);
    EXPECT_EQ(std::tuple(late.tm_year, late.tm_mon, late.tm_mday, late.tm_wday, late.tm_isdst),
              std::tuple(122, 1, 1, 2, 0));
}

TEST(TimeZones, ACutOffZoneFileIsRefused) {
    const test::Environment environment;
    const std::string whole = environment.read("lib/zoneinfo/Europe/Amsterdam");
    // A TZif header is 44 bytes long: the cuts leave nothing, a header one byte short, a header
    // alone and a broken body.
    for (const size_t size : {0, 43, 44, 500}) EXPECT_FALSE(tz_load(environment.write("cut", whole.substr(0, size))));
}

TEST(Dates, LocalTimesThatDoNotExistAreRefused) {
    const test::Environment environment;
    tz_set_zone_name("Europe/Amsterdam");
    EXPECT_EQ(al_date_time_to_utc({2021, 7, 1}, 3600).value().seconds, 23 * 3600);
    EXPECT_EQ(al_date_time_to_utc_dst({2021, 14, 1}, 0).value().day, al_date_to_days(2022, 2, 1));
    // The clock goes from 02:00 to 03:00 that night, so 02:30 does not occur.
    EXPECT_FALSE(al_date_time_to_utc({2021, 3, 28}, 2 * 3600 + 1800));
    // This is midnight UTC although Amsterdam is chosen; INT32_MAX falls 11647 seconds later, so
    // the next day is out of range.
    EXPECT_EQ(al_date_to_time(2038, 1, 19), 2147472000);
    EXPECT_FALSE(al_date_to_time(2038, 1, 20));
    EXPECT_EQ(tz_set().timezone, -3600);
}

TEST(Dates, TheUsersFirstDayBeginsTheWeek) {
    // 8 January 2024 is a Monday: day 2 when the week starts on Sunday ('1'), day 1 when on Monday
    // ('2') and day 3 when on Saturday ('7'). The other two settings act as '1'.
    const std::tuple<char, int32_t> cases[] = {{'1', 2}, {'2', 1}, {'7', 3}, {'x', 2}, {'0', 2}};
    for (const auto& [setting, monday] : cases) {
        user_record().first_dow = setting;
        al_use_first_weekday_of_user();
        EXPECT_EQ(al_date_parts(al_date_to_days(2024, 1, 8))->day_of_week, monday) << setting;
    }
    al_set_first_weekday(7);
}

TEST(Dates, TypedDigitsFollowTheirFormat) {
    const test::Environment environment;
    environment.write("lib/datecurr", "D|0012|MDY|x\n");
    al_set_first_weekday(7);
    // Two-digit years turn at 50: 49 is 2049 and 50 is 1950. In 24053, week 05 and day 3 of 2024
    // give Wednesday 31 January. %D001 takes its MDY from the line written above, and %D999 finds
    // none.
    const std::tuple<const char*, const char*, al_daynum> cases[] = {
        {"311299", "DMY", al_date_to_days(1999, 12, 31)},
        {"010149", "DMY", al_date_to_days(2049, 1, 1)},
        {"010150", "DMY", al_date_to_days(1950, 1, 1)},
        {"24053", "YWD", al_date_to_days(2024, 1, 31)},
        {"02292000", "%D001", al_date_to_days(2000, 2, 29)},
        {" +3", "", al_today() + 3},
        {"12a4", "DMY", kInvalidDay},
        {"123", "DMY", kInvalidDay},
        {"0101", "%D999", kNoDay}};
    for (const auto& [input, format, day] : cases) EXPECT_EQ(date_parse_with_format(input, format), day) << input;
    // The last argument is the width, and it decides the year: 7 has room for 2024053, 6 only for
    // a two-digit year in 013124.
    EXPECT_EQ(date_format_with_spec(al_date_to_days(2024, 1, 31), "YWD", 7), "2024053");
    EXPECT_EQ(date_format_with_spec(al_date_to_days(2024, 1, 31), "%D001,2", 6), "013124");
    EXPECT_EQ(date_format_with_spec(al_date_to_days(2024, 1, 31), "DMY", 8), "31012024");
    EXPECT_EQ(date_format_with_spec(0, "DMY", 8), "");
    EXPECT_EQ(date_format_with_spec(1, "DM", 8), std::nullopt);
    EXPECT_EQ(al_parse_date("311299", "DD-MM-YYYY"), al_date_to_days(1999, 12, 31));
    EXPECT_EQ(al_parse_date("31122012", "DDMMYYYY"), al_date_to_days(2012, 12, 31));
    // A format without a year gives 1900, whereas a year that is in the format but omitted from
    // the text, as in the last check, becomes the current one.
    EXPECT_EQ(al_parse_date("1231", "MMDD"), al_date_to_days(1900, 12, 31));
    for (const char* none : {"", "0"}) EXPECT_EQ(al_parse_date(none, "DDMMYY"), kNoDay);
    for (const char* bad : {"31a299", "310299"}) EXPECT_EQ(al_parse_date(bad, "DDMMYY"), kInvalidDay) << bad;
    EXPECT_EQ(al_parse_date("3112", "DDMMYY"), al_date_to_days(al_getdate().tm_year + 1900, 12, 31));
}

}  // namespace
}  // namespace tarv
