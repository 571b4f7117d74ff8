#pragma once

#include <string>
#include <string_view>

#include "support/environment.h"
#include "text/locale.h"

namespace tarv::test {

/// An environment in which a locale has been set, as a program does at its start.
class TextEnvironment : public Environment {
public:
    explicit TextEnvironment(Store store = Store::kClassic, std::string_view locale = kDefaultLocaleName);
};

/// The error handler of a `TextEnvironment`.
void collect_report(TssErrorKind kind, std::string_view message);

/// The reports since the last call.
std::string take_reports();

/// A test's UTF-8 literal in the internal encoding, and the way back.
std::string tss(std::string_view utf8);
std::string utf8(tss_string text);

}  // namespace tarv::test
