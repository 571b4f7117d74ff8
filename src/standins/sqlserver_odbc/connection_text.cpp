/*
 * Turns the text of a connection into a map of attributes, and the map into the server, database
 * and account to connect to. parse_connection_text eats its view from the front, one attribute a
 * round, and leaves values in braces to braced, which moves the same view past the closing brace.
 * settings_of then reads the map, with odbc.ini behind it where a DSN is named. Keys are stored in
 * upper case and looked up so; a map built elsewhere must do the same.
 */
#include "standins/sqlserver_odbc/connection_text.h"

#include <odbcinst.h>

#include <algorithm>
#include <array>

#include "util/strings.h"

namespace tarv::sqlserver_odbc {
namespace {

constexpr size_t kLongestSetting = 1024;

/// The value from its opening brace on, and the rest of the text behind the closing one.
std::optional<std::string> braced(std::string_view& text) {
    std::string value;
    // Starts at 1 because the caller has seen the opening brace at 0. From "{a}}b};UID=x" the
    // value is "a}b", and the view is left at ";UID=x".
    for (size_t at = 1; at < text.size(); ++at) {
        if (text[at] != '}') {
            value += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '}') {
            value += '}';
            ++at;
        } else {
            text.remove_prefix(at + 1);
            return value;
        }
    }
    return std::nullopt;
}

/// A data source's setting from odbc.ini, which ODBCINI and ODBCSYSINI name.
std::string data_source_setting(const std::string& source, const char* key) {
    std::array<char, kLongestSetting> value{};
    const int length =
        SQLGetPrivateProfileString(source.c_str(), key, "", value.data(), static_cast<int>(value.size()), "odbc.ini");
    // The length is held to the array's size less its NUL, so a larger count from the installer
    // library never reads past the array.
    return length > 0 ? std::string(value.data(), std::min<size_t>(static_cast<size_t>(length), value.size() - 1))
                      : std::string();
}

}  // namespace

std::optional<std::map<std::string, std::string>> parse_connection_text(std::string_view text) {
    std::map<std::string, std::string> attributes;
    while (!(text = trim_left(text)).empty()) {
        if (text.front() == ';') {
            text.remove_prefix(1);
            continue;
        }
        const size_t equals = text.find('=');
        // The '=' has to come before the next ';': "A;B=1" is refused, not read as the key "A;B".
        if (equals == text.npos || text.substr(0, equals).find(';') != text.npos) return std::nullopt;
        const std::string key = to_upper(trim(text.substr(0, equals)));
        if (key.empty()) return std::nullopt;
        text = trim_left(text.substr(equals + 1));
        std::string value;
        if (text.starts_with('{')) {
            auto inside = braced(text);
            if (!inside) return std::nullopt;
            value = std::move(*inside);
            text = trim_left(text);
            if (!text.empty() && text.front() != ';') return std::nullopt;
        } else {
            const size_t end = std::min(text.find(';'), text.size());
            value = std::string(trim(text.substr(0, end)));
            text.remove_prefix(end);
        }
        attributes.emplace(key, std::move(value));
    }
    return attributes;
}

std::optional<std::string> connection_value(std::string_view value) {
    if (value.ends_with('}')) return std::nullopt;
    // The inverse of braced: "a}b" is written as "{a}}b}", which reads back as "a}b".
    return "{" + replace_all(std::string(value), "}", "}}") + "}";
}

ConnectionSettings settings_of(const std::map<std::string, std::string>& attributes) {
    const auto value = [&](const char* key) -> std::optional<std::string> {
        const auto found = attributes.find(key);
        return found == attributes.end() ? std::nullopt : std::optional(found->second);
    };
    ConnectionSettings settings{.server = "(local)"};
    // The data source is read first, so that SERVER and DATABASE in the text itself override its
    // settings, even with an empty value.
    if (const auto source = value("DSN"); source && !source->empty()) {
        const std::string server = data_source_setting(*source, "Server");
        if (!server.empty()) settings.server = server;
        settings.database = data_source_setting(*source, "Database");
    }
    if (const auto server = value("SERVER")) settings.server = *server;
    if (const auto database = value("DATABASE")) settings.database = *database;
    settings.user = value("UID").value_or("");
    settings.password = value("PWD").value_or("");
    return settings;
}

bool is_local_server(std::string_view server) {
    return server == "." || equal_ignoring_case(server, "(local)") || equal_ignoring_case(server, "localhost");
}

}  // namespace tarv::sqlserver_odbc
