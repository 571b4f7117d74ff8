#pragma once

#include <string>
#include <string_view>

namespace tarv::postgres {

/// The decimal text of a numeric in PostgreSQL's binary form: "NaN" and the infinities by name, no exponent, and no
/// zeros at the end of a fraction.
std::string numeric_text(std::string_view bytes);

}  // namespace tarv::postgres
