#pragma once

#include <string>
#include <string_view>

namespace tarv::msql_admin {

/// The server that the variable MSQL_SERVERHOST names, where a server and its instance may be written with two
/// backslashes between them: each doubled backslash becomes one.
std::string msql_server_host(std::string_view variable);

}  // namespace tarv::msql_admin
