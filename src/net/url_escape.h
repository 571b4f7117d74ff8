// URL escape tables: for each character code 0 to 127 two bytes. A second byte that is a blank or NUL means that the
// first is written; any other pair is written as "%" and both bytes. Bytes of 128 and more are always escaped.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

using url_escape_table = std::array<char, 256>;

enum class EscapeTable { kGeneral, kEnvironmentName, kUserName };

/// An escaped or decoded text: a block of the pool "curl" (kind "commcurl escaped string"), freed with this.
class EscapedText {
public:
    EscapedText() = default;
    EscapedText(EscapedText&& other) noexcept;
    EscapedText& operator=(EscapedText&& other) noexcept;
    ~EscapedText();

    /// Room for `size` bytes and the NUL; false when the pool has none.
    bool reserve(size_t size);
    /// Appends, growing the block to twice its size as often as needed.
    bool append(std::string_view bytes);

    std::string_view view() const { return {block_ ? block_ : "", length_}; }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }

private:
    char* block_ = nullptr;
    size_t length_ = 0;
    size_t room_ = 0;  // without the NUL
};

/// The kept table, built on first use in a block of the pool "curl" (kind "commcurl escape table").
std::span<const char, 256> escape_table(EscapeTable which);
/// Copies the general table.
void curl_escape_table(std::span<char, 256> into);
void copy_escape_table(EscapeTable which, std::span<char, 256> into);
/// Sets one entry of a table.
void set_escape_entry(url_escape_table& table, int index, char first, char second);

EscapedText url_escape(std::string_view text, EscapeTable which);
EscapedText url_escape_with(std::string_view text, std::span<const char, 256> table);
/// Replaces "%" and two hexadecimal digits by their byte; any other "%" stays.
EscapedText url_decode(std::string_view text);

/// "erp://" + location + "/" + the path escaped as an environment name, without trailing slashes; empty when the
/// result would not fit `room` bytes with its NUL.
std::string erp_url_build(std::string_view location, std::string_view path, size_t room);

}  // namespace tarv
