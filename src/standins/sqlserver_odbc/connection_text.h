#pragma once

// The texts of SQLDriverConnect: "DSN=name;..." or "Driver={SQL Server};SERVER=host;...", each attribute KEY=value,
// where a value in braces may hold ';', '=' and blanks, and '}' written twice.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace tarv::sqlserver_odbc {

/// The attributes by their keys in upper case; the first of two with one key counts. Nothing for a text that is no
/// list of attributes, or whose brace is never closed. Offered beside the driver's functions, for its fuzzer.
TARV_EXPORT std::optional<std::map<std::string, std::string>> parse_connection_text(std::string_view text);

/// Writes a value as the text of an attribute, in braces where it needs them; nothing for a value that no brace can
/// hold, as its '}' cannot be told from the end.
TARV_EXPORT std::optional<std::string> connection_value(std::string_view value);

/// What a connection needs of the text, with the data source's own settings where the text names one.
struct ConnectionSettings {
    std::string server;  // "(local)" unless the text or the data source names another
    std::string user, password;
    std::string database;  // empty: none was named
};

ConnectionSettings settings_of(const std::map<std::string, std::string>& attributes);

/// Whether the server is this machine's, as SQL Server's clients write it.
bool is_local_server(std::string_view server);

}  // namespace tarv::sqlserver_odbc
