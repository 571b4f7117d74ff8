#include "util/uuid.h"

#include <random>

#include "util/base64.h"
#include "util/bytes.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kTextLength = 36;
constexpr size_t kDashes[] = {8, 13, 18, 23};

std::string_view bytes_of(const uuid_record& uuid) {
    return {uuid.data(), uuid.size()};
}

}  // namespace

uuid_record uuid_generate() {
    constexpr size_t kVersionByte = 6;
    constexpr size_t kVariantByte = 8;
    static thread_local std::random_device source;
    uuid_record uuid;
    for (size_t at = 0; at < uuid.size(); at += sizeof(uint32_t)) store_native<uint32_t>(&uuid[at], source());
    uuid[kVersionByte] = static_cast<char>((uuid[kVersionByte] & 0x0F) | 0x40);
    uuid[kVariantByte] = static_cast<char>((uuid[kVariantByte] & 0x3F) | 0x80);
    return uuid;
}

std::string uuid_to_base64(const uuid_record& uuid) {
    return base64_encode_alloc(bytes_of(uuid));
}

std::string new_uuid_text() {
    return std::string(trim_right(uuid_to_base64(uuid_generate()), "="));
}

std::optional<uuid_record> uuid_from_base64(std::string_view text) {
    uuid_record uuid;
    if (base64_decode(text.substr(0, base64_length(uuid.size())), uuid) != uuid.size()) return std::nullopt;
    return uuid;
}

std::string uuid_text(const uuid_record& uuid) {
    std::string text = to_lower(hex_encode(bytes_of(uuid)));
    for (const size_t dash : kDashes) text.insert(dash, 1, '-');
    return text;
}

std::optional<uuid_record> uuid_from_text(std::string_view text) {
    if (text.size() < kTextLength) return std::nullopt;
    for (const size_t dash : kDashes) {
        if (text[dash] != '-') return std::nullopt;
    }
    uuid_record uuid;
    const std::optional<std::string> bytes = hex_decode(replace_all(text.substr(0, kTextLength), "-", ""));
    if (!bytes || bytes->copy(uuid.data(), uuid.size()) != uuid.size()) return std::nullopt;
    return uuid;
}

}  // namespace tarv
