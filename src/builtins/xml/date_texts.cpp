/*
 * Converts between the date and time texts of XML and the numbers a program computes with. The
 * three parsers share one helper, which splits the text at separators and then serves the fields
 * by position, so they differ in separators and in how fields are combined. The writers format the
 * numbers directly.
 */
#include "builtins/xml/date_texts.h"

#include <utility>

#include "env/time/time_zone.h"
#include "util/strings.h"
#include "util/words.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kLastYear = 9999;
constexpr int32_t kMonths = 12;
constexpr int32_t kMinute = 60;
constexpr int32_t kHour = 3600;

class Fields {
public:
    // The plus sign is looked for in the whole text because splitting drops it. A text of 128
    // characters or more, or of more than 31 words, leaves no words and so counts as empty.
    Fields(std::string_view text, std::string_view separators) : east_of_utc_(text.find('+') != text.npos) {
        if (text.size() < kTooLong) words_ = al_split_words(text, separators, " ", kSplitDropEmpty);
        if (words_.size() > kMostFields) words_.clear();
    }

    bool empty() const { return words_.empty(); }
    // Must not be called when there are no words; the callers test empty() first.
    int32_t year() const { return leading_long(words_.front()); }
    int32_t two_digits(size_t index) const {
        // Only the first two characters count, so seconds written as "07.25" give 7.
        return index < words_.size() ? leading_long(words_[index].substr(0, 2)) : 0;
    }

    /// The hour at `first`, the minute, the second and the zone, as seconds in UTC.
    int32_t time_from(size_t first) const {
        // For "10:00:00+01:00" local is 36000 and zone 3600, which gives 32400. Without a plus the
        // zone is added, and a missing zone adds 0.
        const int32_t local = two_digits(first) * kHour + two_digits(first + 1) * kMinute + two_digits(first + 2);
        const int32_t zone = two_digits(first + 3) * kHour + two_digits(first + 4) * kMinute;
        return east_of_utc_ ? local - zone : local + zone;
    }

private:
    static constexpr size_t kTooLong = 128;
    static constexpr size_t kMostFields = 31;

    bool east_of_utc_;
    std::vector<std::string_view> words_;
};

constexpr std::string_view kTimeSeparators = "-:T+ ";

}  // namespace

int32_t xdParseDateTime(std::string_view text) {
    const Fields fields(text, kTimeSeparators);
    if (fields.empty() || fields.year() < 1 || fields.year() > kLastYear) return 0;
    // Months and days that are out of range run over into their neighbours.
    const int32_t months = fields.year() * kMonths + fields.two_digits(1) - 1;
    // Month 14 of 2005 makes months 24073, which is February 2006.
    const int64_t day = al_date_to_days(months / kMonths, months % kMonths + 1, 1) + fields.two_digits(2) - 1;
    // The sum needs 64 bits, and a zone that crosses midnight moves it into the neighbouring day.
    const int64_t seconds = (day - kUnixEpochDay) * kSecondsPerDay + fields.time_from(3);
    return std::in_range<int32_t>(seconds) ? static_cast<int32_t>(seconds) : 0;
}

al_daynum xdParseDate(std::string_view text) {
    // The colon and the T do not separate here, so "2005-01-02T10:00:00" still gives day 2 from
    // the word "02T10:00:00".
    const Fields fields(text, "- ");
    if (fields.empty()) return kNoDay;
    if (fields.year() < 1 || fields.year() > kLastYear) return kInvalidDay;
    return al_date_to_days(fields.year(), fields.two_digits(1), fields.two_digits(2));
}

int32_t xdParseTime(std::string_view text) {
    return Fields(text, kTimeSeparators).time_from(0);
}

std::string date_time_text(int32_t seconds) {
    const std::tm utc = tz_gmtime(seconds);
    // A tm counts years from 1900 and months from 0.
    return formatted("%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                     utc.tm_min, utc.tm_sec);
}

std::optional<std::string> date_text(al_daynum day) {
    const std::optional<CalendarDate> date = al_days_to_date(day);
    if (!date) return std::nullopt;
    return formatted("%04d-%02d-%02d", date->year, date->month, date->day);
}

std::string time_text(int32_t seconds) {
    // 37230 gives 10, then 1230 / 60 = 20, then 30: "10:20:30".
    return formatted("%02d:%02d:%02d", seconds / kHour, seconds % kHour / kMinute, seconds % kMinute);
}

}  // namespace tarv::builtins
