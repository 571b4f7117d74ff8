#include "builtins/formatting/date_names.h"

#include <span>
#include <string_view>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/enumerations.h"

namespace tarv::builtins {
namespace {

constexpr std::string_view kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr size_t kAbbreviated = 3;
constexpr size_t kWhole = std::string_view::npos;

/// The texts of the values from 1 on; none when any is missing.
std::vector<std::string> enumeration_texts(std::string_view domain_name, int32_t count, char language) {
    const qpd_domain* const domain = qpd_lookup_domain(domain_name);
    std::vector<std::string> texts;
    for (int32_t value = 1; domain && value <= count; ++value) {
        std::optional<std::string> text = qpd_get_enum_texts(*domain, value, language);
        if (!text) return {};
        texts.push_back(std::move(*text));
    }
    return texts;
}

std::vector<std::string> load_names(std::string_view domain_name, char language,
                                    std::span<const std::string_view> english, size_t english_length) {
    std::vector<std::string> names = enumeration_texts(domain_name, static_cast<int32_t>(english.size()), language);
    if (!names.empty()) return names;
    for (const std::string_view name : english) names.emplace_back(name.substr(0, english_length));
    return names;
}

}  // namespace

const DateNames& sprintf_load_date_names(char language) {
    static DateNames names;
    if (names.days.empty() || names.language != language) {
        names = {language, load_names("ttaad.danm", language, kDays, kWhole),
                 load_names("ttaad.daab", language, kDays, kAbbreviated),
                 load_names("ttaad.monm", language, kMonths, kWhole),
                 load_names("ttaad.moab", language, kMonths, kAbbreviated)};
    }
    return names;
}

}  // namespace tarv::builtins
