#pragma once

#include <span>
#include <string>

#include "text/locale.h"

// How locale records are filled in; for the text support itself.

namespace tarv {

inline constexpr const char* kNoNlsLocale = "NULL";
inline constexpr const char* kDefaultCharacterSet = "ISO88591";

template <typename Code>
inline constexpr LocaleLimits<Code> kDefaultLimits = {{1, 255, ' ', 'z'}, {1, 255, ' ', 'z'}};

/// Sets both factors to those of a locale that names none.
void set_default_factors(tss_locale& locale);

/// Takes the limits, the direction and the factors from the fields of a line of the locale file.
/// False after reporting an invalid factor.
bool read_locale_fields(tss_locale& locale, std::span<const std::string> fields);

/// Converts the external limits to TSS through the locale's converter; those that are 0 get their defaults.
void compute_limits(tss_locale& locale);

}  // namespace tarv
