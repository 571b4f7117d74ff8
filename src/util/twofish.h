#pragma once

// Twofish with a 256-bit key, block by block and 16 times over, written in hexadecimal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

/// A text, or the negative code of a failure, which 4GL programs get to see.
struct CipherResult {
    std::string text;
    int error = 0;

    explicit operator bool() const { return error == 0; }
    static CipherResult failure(int code) { return {.error = code}; }
};

/// `room` is the size of the buffer that the caller will keep the result in, with a closing NUL.
constexpr size_t kAnyRoom = SIZE_MAX;

/// Fails with -1 (the key is not 64 characters), -3 (it is not hexadecimal) or -4 (no room).
CipherResult twofish_encrypt_hex(std::string_view plain, std::string_view key, size_t room = kAnyRoom);

/// The last block's text ends at its first NUL. Fails with -1 (not whole blocks), -2 (not hexadecimal),
/// -3 (the key is not 64 characters), -5 (it is not hexadecimal) or -6 (no room).
CipherResult twofish_decrypt_hex(std::string_view digits, std::string_view key, size_t room = kAnyRoom);

}  // namespace tarv
