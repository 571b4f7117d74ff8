#pragma once

#include <string>

namespace tarv {

/// A new random UUID as 22 characters: its 16 bytes in Base64, without the padding.
std::string new_uuid_text();

}  // namespace tarv
