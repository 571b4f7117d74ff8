// The values of enumeration and set domains, their keywords and their texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/dictionary/domain.h"

namespace tarv {

/// The domain's elements in a language. A missing language is logged.
const qpd_enum_lang* get_enum_def(const qpd_domain& domain, char language);

/// The text of a value, in the session's language unless one is given; for a set the texts of its elements joined by
/// "/". Nothing when the value is not one of the domain's.
std::optional<std::string> qpd_get_enum_texts(const qpd_domain& domain, int32_t value,
                                              std::optional<char> language = std::nullopt);

/// The value that a user means by `text` in the session's language, or 0. The text may be abbreviated, be in another
/// case, or begin at a later word. Each character of `allowed` is a permitted value; the empty text permits all.
int32_t qpd_enum_value_of_text(const qpd_domain& domain, std::string_view text, std::string_view allowed = {});

/// 0 when no element has exactly this keyword.
int32_t qpd_enum_value_of_keyword(const qpd_enum_lang& list, std::string_view keyword);

/// Resolves a constant, "domain.keyword", among the domain files that are loaded already. With `value` it also looks
/// the keyword up, and gives null when that is unknown or stands for 0.
const qpd_domain* qpd_find_domain(std::string_view constant, int32_t* value = nullptr);

/// The smallest and the largest value; for a set, 0 and all its bits.
std::pair<uint32_t, uint32_t> qpd_enum_range(const qpd_domain& domain);

}  // namespace tarv
