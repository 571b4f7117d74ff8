#include "util/uuid.h"

#include <random>

#include "util/base64.h"
#include "util/bytes.h"

namespace tarv {

std::string new_uuid_text() {
    constexpr size_t kUuidBytes = 16;
    constexpr size_t kVersionByte = 6;
    constexpr size_t kVariantByte = 8;
    thread_local std::random_device source;
    std::string bytes(kUuidBytes, '\0');
    for (size_t i = 0; i < bytes.size(); i += sizeof(uint32_t)) store_native<uint32_t>(&bytes[i], source());
    bytes[kVersionByte] = static_cast<char>((bytes[kVersionByte] & 0x0f) | 0x40);
    bytes[kVariantByte] = static_cast<char>((bytes[kVariantByte] & 0x3f) | 0x80);

    std::string text = base64_encode_alloc(bytes);
    text.resize(text.find('='));
    return text;
}

}  // namespace tarv
