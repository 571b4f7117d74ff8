#pragma once

// Enciphered passwords. Method 0 gives 32 printable characters and only hides a password from a glance. The tagged
// methods, such as "$2S$" and hexadecimal digits, use Twofish with the environment's keys in lib/crypt_keys.

#include <optional>
#include <string>
#include <string_view>

#include "util/twofish.h"

namespace tarv {

// The types of user_pwd_encrypt and user_pwd_decrypt.
constexpr int kCryptPlain = 0, kCryptS1 = 1, kCryptS2 = 3, kCryptC1 = 4, kCryptA1 = 5, kCryptX1 = 6;

constexpr size_t kPlainEncodedLength = 32;

enum class CryptTag { kWrite, kOmit };

/// `room` is as for twofish_encrypt_hex. A key that cannot be read is logged, and fails with -1.
CipherResult user_pwd_encrypt(std::string_view plain, int type, CryptTag tag = CryptTag::kWrite,
                              size_t room = kAnyRoom);
/// A text that begins with a known tag is read by that method, any other by `default_type`.
CipherResult user_pwd_decrypt(std::string_view text, int default_type, size_t room = kAnyRoom);

/// Method 0. Nothing when the password does not fit.
std::optional<std::string> user_pwd_encode_plain(std::string_view plain);
/// The same with a seed of 0 to 90 chosen by the caller, where the other takes it from the time and process id.
std::optional<std::string> user_pwd_encode_plain(std::string_view plain, int seed);
std::string user_pwd_decode_plain(std::string_view text);

/// 64 characters that tie the method-0 text `encoded` to `plain`.
std::optional<std::string> user_pwd_combine(std::string_view plain, std::string_view encoded);

}  // namespace tarv
