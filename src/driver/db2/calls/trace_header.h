#pragma once

#include <string>

namespace tarv::driver {

/// The text of a trace program up to its first call.
std::string db2_trace_header(const std::string& file_name, const std::string& user, const std::string& owner);

}  // namespace tarv::driver
