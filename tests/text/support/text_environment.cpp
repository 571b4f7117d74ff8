#include "text/support/text_environment.h"

#include <cstdlib>
#include <utility>

#include "text/conversion.h"

namespace tarv::test {

namespace {

std::string reports;

}  // namespace

TextEnvironment::TextEnvironment(Store store, std::string_view locale) : Environment(store) {
    ::setenv("LC_ALL", "C", 1);
    reports.clear();
    TSSchange_locale(locale, collect_report);
}

void collect_report(TssErrorKind, std::string_view message) {
    reports += message;
}

std::string take_reports() {
    return std::exchange(reports, {});
}

std::string tss(std::string_view utf8) {
    return utf8_to_tss(utf8).text;
}

std::string utf8(tss_string text) {
    return tss_to_utf8(text).text;
}

}  // namespace tarv::test
