// The values of the constants in a query's text. One that is wrong is a query error; a wrong date is -1.
#pragma once

#include <cstdint>
#include <string>

#include "db/query/value.h"

namespace tarv::classic {

/// The number of an INTEGER token; the largest 32-bit number when it is more.
int32_t count_literal(const std::string& digits);

/// A real when it does not fit 32 bits.
qp_value integer_literal(const std::string& digits, bool negative);
qp_value real_literal(const std::string& text, bool negative);

qp_value today_literal();
qp_value date_to_num_literal(const std::string& year, const std::string& month, const std::string& day);
qp_value date_constructor_literal(const std::string& year, const std::string& month, const std::string& day);

/// "2008-2-29"
qp_value date_literal(const std::string& text);

/// "2008-2-29 13:05:00" in local time, as seconds since 1970.
qp_value timestamp_literal(const std::string& text);

}  // namespace tarv::classic
