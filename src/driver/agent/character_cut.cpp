#include "driver/agent/character_cut.h"

#include <algorithm>

namespace tarv::driver {
namespace {

constexpr unsigned char kWideCharacter = 0x9B;
constexpr unsigned char kFirstDoubleWidth = 0xC0;
constexpr int32_t kSequenceLength = 4;

}  // namespace

CutText cut_to_characters(const char* text, int32_t length, int32_t limit) {
    int32_t characters = 0, bytes = 0;
    while (characters < limit && bytes < length) {
        const auto byte = static_cast<unsigned char>(text[bytes]);
        if (byte == kWideCharacter) {
            const bool wide = bytes + 1 < length && static_cast<unsigned char>(text[bytes + 1]) >= kFirstDoubleWidth;
            characters += wide ? 2 : 1;
            bytes += kSequenceLength;
        } else {
            ++characters;
            ++bytes;
        }
    }
    return {std::min(bytes, length), characters};
}

}  // namespace tarv::driver
