#include "env/users/password.h"

#include <algorithm>
#include <array>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/time/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/random.h"
#include "util/strings.h"

namespace tarv {
namespace {

struct crypt_method_entry {
    std::string_view tag;
    std::string_view key_name;
};

constexpr crypt_method_entry kMethods[] = {
    {"$1S$", "crypt_key_s1"}, {"$2S$", "crypt_key_s2"}, {"$1C$", "crypt_key_c1"}, {"$1A$", "crypt_key_a1"}};

constexpr int kFirstPrintable = 33, kLastPrintable = 126, kPrintables = 94;
constexpr size_t kPlainCapacity = kPlainEncodedLength - 1;

const crypt_method_entry* method_of_type(int type) {
    return type >= kCryptS1 && type <= kCryptA1 ? &kMethods[std::max(type - 2, 0)] : nullptr;
}

const crypt_method_entry* get_crypt_method_by_tag(std::string_view text) {
    const auto* method = std::ranges::find_if(kMethods, [&](const auto& m) { return text.starts_with(m.tag); });
    return method == std::end(kMethods) ? nullptr : method;
}

std::optional<std::string> key_of(const crypt_method_entry& method) {
    const std::string path = get_qrv_dir() + "/lib/crypt_keys";
    const std::string contents = platform::read_file(path).value_or("");
    for (std::string_view line : split_lines(contents)) {
        if (take_field(line, ':') == method.key_name) return std::string(trim(line));
    }
    log_mesg("crypt", 0, "Cannot read the key %s from '%s'", method.key_name.data(), path.c_str());
    return std::nullopt;
}

std::string escaped(std::string_view plain) {
    std::string text;
    for (size_t at = 0; at < plain.size(); ++at) {
        const auto byte = static_cast<int8_t>(plain[at]);
        const std::string_view rest = plain.substr(at);
        const bool mistakable = rest == "\\" || rest.starts_with("><");  // for padding, or for an escape
        if (byte < kFirstPrintable || byte > kLastPrintable || mistakable) {
            text += formatted("><%d}", byte);
        } else {
            text += plain[at];
        }
    }
    return text;
}

std::string unescaped(std::string_view text) {
    std::string plain;
    while (!text.empty()) {
        const size_t end = text.starts_with("><") ? text.find('}') : text.npos;
        const auto byte = end != text.npos ? parse_integer<int>(text.substr(2, end - 2)) : std::nullopt;
        plain += byte ? static_cast<char>(*byte) : text.front();
        text.remove_prefix(byte ? end + 1 : 1);
    }
    return plain;
}

/// Moves each character round the printable ones, forwards or backwards, by the seed's next random amount.
std::string shifted(std::string_view text, int seed, int direction) {
    RandomGenerator generator;
    generator.random_seed(seed);
    std::string result;
    for (const char c : text) {
        const int shift = direction * static_cast<int>(generator.random_next(kPrintables - 1));
        result += static_cast<char>(kFirstPrintable + (c - kFirstPrintable + shift + kPrintables) % kPrintables);
    }
    return result;
}

CipherResult fitting(std::optional<std::string> text, size_t room) {
    return text && text->size() < room ? CipherResult{std::move(*text)} : CipherResult::failure(-1);
}

}  // namespace

std::optional<std::string> user_pwd_encode_plain(std::string_view plain) {
    return user_pwd_encode_plain(plain, static_cast<int>(al_time() % 10) + platform::process_id() % 10 * 9);
}

std::optional<std::string> user_pwd_encode_plain(std::string_view plain, int seed) {
    const std::string text = escaped(plain);
    if (text.size() > kPlainCapacity) return std::nullopt;
    // The text stands as a word in files whose words may be quoted: it never begins with a quote. The decoder
    // takes whatever seed the first character names.
    while (kFirstPrintable + seed == '"' || kFirstPrintable + seed == '\'') ++seed;
    return static_cast<char>(kFirstPrintable + seed) + shifted(padded(text, kPlainCapacity, '\\'), seed, 1);
}

std::string user_pwd_decode_plain(std::string_view text) {
    if (text.empty()) return {};
    return unescaped(trim_right(shifted(text.substr(1), text.front() - kFirstPrintable, -1), "\\"));
}

CipherResult user_pwd_encrypt(std::string_view plain, int type, CryptTag tag, size_t room) {
    if (type == kCryptPlain || type == kCryptX1) return fitting(user_pwd_encode_plain(plain), room);
    const crypt_method_entry* method = method_of_type(type);
    const auto key = method && room > 0 ? key_of(*method) : std::nullopt;
    if (!key) return CipherResult::failure(-1);

    const std::string_view prefix = tag == CryptTag::kWrite ? method->tag : "";
    CipherResult result = twofish_encrypt_hex(plain, *key, room - std::min(room, prefix.size()));
    if (result) result.text.insert(0, prefix);
    return result;
}

CipherResult user_pwd_decrypt(std::string_view text, int default_type, size_t room) {
    // A method-0 text may happen to begin like a tag, but no tagged text has its length.
    const bool may_be_plain = default_type == kCryptPlain && text.size() == kPlainEncodedLength;
    if (may_be_plain) return fitting(user_pwd_decode_plain(text), room);

    const crypt_method_entry* method = get_crypt_method_by_tag(text);
    if (method) text.remove_prefix(method->tag.size());
    if (!method) method = method_of_type(default_type);
    const auto key = method && room > 0 ? key_of(*method) : std::nullopt;
    return key ? twofish_decrypt_hex(text, *key, room) : CipherResult::failure(-1);
}

std::optional<std::string> user_pwd_combine(std::string_view plain, std::string_view encoded) {
    const auto second = user_pwd_encode_plain(plain);
    if (!second || encoded.size() != kPlainEncodedLength) return std::nullopt;
    const auto first = user_pwd_encode_plain(user_pwd_decode_plain(encoded) + second->substr(0, 4));
    return first ? std::optional(*first + *second) : std::nullopt;
}

}  // namespace tarv
