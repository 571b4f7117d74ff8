#include "driver/msql/connection_text.h"

namespace tarv::driver {
namespace {

std::string build(const ConnectionLogin& login, std::string_view password) {
    std::string text;
    const auto add = [&text](std::string_view key, std::string_view value) {
        if (!text.empty()) text += ';';
        text.append(key).append("=").append(value);
    };
    const auto braced = [](std::string_view value) { return braced_value(value).value_or("{}"); };
    if (login.dsn.empty()) {
        add("Driver", "{SQL Server}");
        add("SERVER", braced(login.server));
    } else {
        add("DSN", braced(login.dsn));
    }
    add("UID", braced(login.user));
    add("PWD", password);
    add("APP", braced(login.application));
    return text;
}

}  // namespace

std::optional<std::string> braced_value(std::string_view value) {
    if (value.find('\0') != std::string_view::npos) return std::nullopt;
    std::string braced = "{";
    for (const char c : value) {
        braced += c;
        if (c == '}') braced += '}';
    }
    return braced += '}';
}

std::optional<std::string> msql_connection_text(const ConnectionLogin& login) {
    for (const std::string_view value : {login.dsn, login.server, login.user, login.password, login.application}) {
        if (!braced_value(value)) return std::nullopt;
    }
    std::string text = build(login, *braced_value(login.password));
    if (text.size() > kMaxConnectionText) return std::nullopt;
    return text;
}

std::string msql_masked_connection_text(const ConnectionLogin& login) {
    return build(login, "{*****}");
}

}  // namespace tarv::driver
