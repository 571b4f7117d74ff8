#pragma once

#include <nettle/sha1.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

/// A Fletcher-16 checksum of a name, without regard to case.
uint16_t al_name_checksum(std::string_view name);

/// The state of a SHA-1 digest, to go on with through `nettle_library()`'s SHA-1 functions.
using sha_state = sha1_ctx;
void sha_init(sha_state& state);

/// The SHA-1 digest of `bytes`, in hexadecimal.
std::string sha1_hex(std::string_view bytes);

}  // namespace tarv
