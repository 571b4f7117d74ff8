// The checks of a value against its domain that check.domain and check.all.domain share: whole numbers, doubles,
// texts and enumerations or sets. Each answers whether the value is valid; an empty value is valid unless mandatory.
#pragma once

#include <string_view>

#include "db/dictionary/domain.h"
#include "expr/expression.h"
#include "vm/builtin_registry.h"

namespace tarv::builtins {

bool domain_check_long(yy_expr range, bool mandatory, int32_t value);
/// Values of `digits` or more digits before the point fail, for up to 15 digits.
bool domain_check_double(yy_expr range, bool mandatory, int32_t digits, double value);
/// Blanks are not held against the legal characters, but are against the illegal ones.
bool domain_check_text(yy_expr range, std::string_view illegal, std::string_view legal, bool mandatory,
                       std::string_view value);
/// In the user's language; a domain without it makes every value invalid.
bool domain_check_enum(const qpd_domain& domain, bool mandatory, int32_t value);

BuiltinFamily domain_check_builtins();

}  // namespace tarv::builtins
