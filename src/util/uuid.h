#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// The 16 bytes in the order in which they are written.
using uuid_record = std::array<char, 16>;

/// A random one, of version 4.
uuid_record uuid_generate();

/// 24 characters, of which the last two are "=".
std::string uuid_to_base64(const uuid_record& uuid);
/// A new random one as 22 characters: that form without its padding.
std::string new_uuid_text();
/// Only the first 24 characters count.
std::optional<uuid_record> uuid_from_base64(std::string_view text);

/// Lower-case digits in groups of 8, 4, 4, 4 and 12.
std::string uuid_text(const uuid_record& uuid);
/// Only the first 36 characters count.
std::optional<uuid_record> uuid_from_text(std::string_view text);

}  // namespace tarv
