#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text with which SQLDriverConnect logs on. Each value goes in braces, so that a ';', a '=' or a brace in a
// password, a login or a data source name stays part of that value and adds no attribute of its own.

namespace tarv::driver {

/// The most characters that SQL Server's driver takes as a connection text.
inline constexpr size_t kMaxConnectionText = 767;

struct ConnectionLogin {
    std::string_view dsn;     // empty: the driver and the server host are named instead
    std::string_view server;  // `msql_serverhost`
    std::string_view user;
    std::string_view password;
    std::string_view application;
};

/// A value in braces, with each '}' doubled; nothing for a value with a NUL, which no connection text can hold.
std::optional<std::string> braced_value(std::string_view value);

/// Nothing when a value cannot be written or the text would be longer than `kMaxConnectionText`: it is never cut.
std::optional<std::string> msql_connection_text(const ConnectionLogin& login);

/// The text with the password's value masked, for traces.
std::string msql_masked_connection_text(const ConnectionLogin& login);

}  // namespace tarv::driver
