#include "net/url_escape.h"

#include <cstdio>

namespace tarv {
namespace {

bool is_alphanumeric(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

url_escape_table general_table() {
    url_escape_table table{};
    for (int c = 0; c < 128; ++c) {
        if (is_alphanumeric(static_cast<unsigned char>(c))) {
            table[2 * c] = static_cast<char>(c);
            table[2 * c + 1] = ' ';
        } else {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", c);
            table[2 * c] = digits[0];
            table[2 * c + 1] = digits[1];
        }
    }
    return table;
}

url_escape_table environment_name_table() {
    url_escape_table table = general_table();
    for (auto [from, to] :
         {std::pair{' ', '+'}, {'*', '*'}, {'-', '-'}, {'.', '.'}, {'/', '/'}, {'_', '_'}, {'\\', '/'}})
        set_escape_entry(table, from, to, '\0');
    for (int c = 'A'; c <= 'Z'; ++c) set_escape_entry(table, c, table[2 * (c + 32)], table[2 * (c + 32) + 1]);
    return table;
}

url_escape_table user_name_table() {
    url_escape_table table = general_table();
    for (auto [from, to] : {std::pair{' ', '+'}, {'-', '-'}, {'.', '.'}, {'_', '_'}})
        set_escape_entry(table, from, to, '\0');
    for (int c = 'A'; c <= 'Z'; ++c) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", c);
        set_escape_entry(table, c, digits[0], digits[1]);
    }
    return table;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const url_escape_table& escape_table(EscapeTable which) {
    static const url_escape_table general = general_table();
    static const url_escape_table environment = environment_name_table();
    static const url_escape_table user = user_name_table();
    switch (which) {
        case EscapeTable::kEnvironmentName: return environment;
        case EscapeTable::kUserName: return user;
        default: return general;
    }
}

void curl_escape_table(std::span<char, 256> into) {
    copy_escape_table(EscapeTable::kGeneral, into);
}

void copy_escape_table(EscapeTable which, std::span<char, 256> into) {
    const url_escape_table& table = escape_table(which);
    std::copy(table.begin(), table.end(), into.begin());
}

void set_escape_entry(url_escape_table& table, int index, char first, char second) {
    if (index < 0 || index >= 128) return;
    table[2 * index] = first;
    table[2 * index + 1] = second;
}

std::string url_escape_with(std::string_view text, std::span<const char, 256> table) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() + 1);
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 128) {
            escaped += {'%', kHex[c >> 4], kHex[c & 15]};
            continue;
        }
        const char first = table[2 * c], second = table[2 * c + 1];
        if (second == ' ' || second == '\0')
            escaped += first;
        else
            escaped += {'%', first, second};
    }
    return escaped;
}

std::string url_escape(std::string_view text, EscapeTable which) {
    return url_escape_with(text, escape_table(which));
}

std::string url_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string erp_url_build(std::string_view location, std::string_view path, size_t room) {
    std::string escaped = url_escape(path, EscapeTable::kEnvironmentName);
    while (!escaped.empty() && escaped.back() == '/') escaped.pop_back();
    std::string url = "erp://" + std::string(location);
    if (!escaped.starts_with('/')) url += '/';
    url += escaped;
    return url.size() + 1 <= room ? url : std::string();
}

}  // namespace tarv
