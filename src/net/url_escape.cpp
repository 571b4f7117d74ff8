#include "net/url_escape.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "net/http_client.h"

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

/// The table in a block of its own, kept for the life of the program; the plain table when the pool has no room.
std::span<const char, 256> kept(const url_escape_table& table) {
    auto* block = static_cast<char*>(commcurl_malloc(kCommcurlEscapeTable, table.size()));
    if (!block) return table;
    std::memcpy(block, table.data(), table.size());
    return std::span<const char, 256>(block, table.size());
}

}  // namespace

EscapedText::EscapedText(EscapedText&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      room_(std::exchange(other.room_, 0)) {}

EscapedText& EscapedText::operator=(EscapedText&& other) noexcept {
    if (this != &other) {
        commcurl_free(block_);
        block_ = std::exchange(other.block_, nullptr);
        length_ = std::exchange(other.length_, 0);
        room_ = std::exchange(other.room_, 0);
    }
    return *this;
}

EscapedText::~EscapedText() {
    commcurl_free(block_);
}

bool EscapedText::reserve(size_t size) {
    if (block_ && size <= room_) return true;
    auto* grown = static_cast<char*>(block_ ? commcurl_realloc(block_, size + 1)
                                            : commcurl_malloc(kCommcurlEscapedString, size + 1));
    if (!grown) return false;
    block_ = grown;
    room_ = size;
    return true;
}

bool EscapedText::append(std::string_view bytes) {
    size_t room = std::max<size_t>(room_, 1);
    while (room < length_ + bytes.size()) room *= 2;
    if (!reserve(room)) return false;
    std::memcpy(block_ + length_, bytes.data(), bytes.size());
    length_ += bytes.size();
    block_[length_] = '\0';
    return true;
}

std::span<const char, 256> escape_table(EscapeTable which) {
    static const url_escape_table general = general_table();
    static const url_escape_table environment = environment_name_table();
    static const url_escape_table user = user_name_table();
    static const std::span<const char, 256> kept_general = kept(general);
    static const std::span<const char, 256> kept_environment = kept(environment);
    static const std::span<const char, 256> kept_user = kept(user);
    switch (which) {
        case EscapeTable::kEnvironmentName: return kept_environment;
        case EscapeTable::kUserName: return kept_user;
        default: return kept_general;
    }
}

void curl_escape_table(std::span<char, 256> into) {
    copy_escape_table(EscapeTable::kGeneral, into);
}

void copy_escape_table(EscapeTable which, std::span<char, 256> into) {
    const std::span<const char, 256> table = escape_table(which);
    std::copy(table.begin(), table.end(), into.begin());
}

void set_escape_entry(url_escape_table& table, int index, char first, char second) {
    if (index < 0 || index >= 128) return;
    table[2 * index] = first;
    table[2 * index + 1] = second;
}

EscapedText url_escape_with(std::string_view text, std::span<const char, 256> table) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    EscapedText escaped;
    if (!escaped.reserve(text.size())) return escaped;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        std::array<char, 3> written{'%', kHex[c >> 4], kHex[c & 15]};
        size_t length = written.size();
        if (c < 128) {
            const char first = table[2 * c], second = table[2 * c + 1];
            if (second == ' ' || second == '\0') {
                written[0] = first;
                length = 1;
            } else {
                written = {'%', first, second};
            }
        }
        if (!escaped.append({written.data(), length})) return {};
    }
    return escaped;
}

EscapedText url_escape(std::string_view text, EscapeTable which) {
    return url_escape_with(text, escape_table(which));
}

EscapedText url_decode(std::string_view text) {
    EscapedText decoded;
    if (!decoded.reserve(text.size())) return decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        char byte = text[i];
        if (byte == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            byte = static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        }
        if (!decoded.append({&byte, 1})) return {};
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
