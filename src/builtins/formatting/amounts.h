#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::builtins {

struct CurrencyFormat {
    std::string symbol;
    std::string mask;
};

/// Takes "code" or "code,currency" from the front of `format`, and looks it up; the currency is otherwise the
/// company's own. Nothing when the format tables do not have it.
std::optional<CurrencyFormat> take_currency_format(std::string_view& format, int32_t company);

/// Spells the symbol into the '$' positions of an edited amount. A positive `max_length` drops leading positions; when
/// one of those matters, only overflow characters are left.
void sprintf_place_currency(std::string& amount, std::string_view symbol, int32_t max_length);

}  // namespace tarv::builtins
