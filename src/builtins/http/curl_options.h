// The names by which 4GL programs set libcurl's options and read its information.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string_view>

namespace tarv::builtins {

/// Exact, case-sensitive names; nothing for a name that the table does not have.
std::optional<CURLoption> long_option(std::string_view name);
std::optional<CURLoption> string_option(std::string_view name);
std::optional<CURLINFO> double_info(std::string_view name);
std::optional<CURLINFO> long_info(std::string_view name);
std::optional<CURLINFO> string_info(std::string_view name);

}  // namespace tarv::builtins
