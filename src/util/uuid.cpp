#include "util/uuid.h"

#include <nettle/base64.h>

#include <array>
#include <random>

#include "util/bytes.h"

namespace tarv {

std::string new_uuid_text() {
    constexpr size_t kVersionByte = 6;
    constexpr size_t kVariantByte = 8;
    thread_local std::random_device source;
    std::array<uint8_t, 16> bytes;
    for (size_t i = 0; i < bytes.size(); i += sizeof(uint32_t)) store_native<uint32_t>(&bytes[i], source());
    bytes[kVersionByte] = (bytes[kVersionByte] & 0x0f) | 0x40;
    bytes[kVariantByte] = (bytes[kVariantByte] & 0x3f) | 0x80;

    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(text.data(), bytes.size(), bytes.data());
    text.resize(text.find('='));
    return text;
}

}  // namespace tarv
