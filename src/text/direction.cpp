/*
 * Prepares text for right-to-left display in two independent operations. Reversal splits the text
 * into pieces that must stay whole and joins them from last to first; mirroring swaps single bytes
 * in place. The mirror pairs are one string shared by the whole program, so a call of
 * TSSset_mirror_pairs affects later calls of TSSmirror_chars.
 */
#include "text/direction.h"

#include <algorithm>
#include <vector>

#include "text/errors.h"
#include "text/escape.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kReversalWindow = 512;
constexpr int kMaxCodeFeatures = 256;
constexpr std::string_view kDefaultMirrorPairs = "():{}:[]:<>";
constexpr char kPairSeparator = ':';

std::string& mirror_pairs() {
    static std::string pairs(kDefaultMirrorPairs);
    return pairs;
}

/// The characters and the whole escape sequences of a text.
std::vector<std::string_view> indivisible_pieces(tss_string text) {
    std::vector<std::string_view> pieces;
    EscapeScanner scanner;
    while (!text.empty()) {
        size_t size = 1;
        if (TSSesc_step(static_cast<unsigned char>(text[0]), scanner) == EscapeClass::kInside) {
            // Pieces adjoin in the source, so one more byte of length takes in the current one.
            // This needs an earlier piece: the scanner must not report kInside for the first byte.
            pieces.back() = {pieces.back().data(), pieces.back().size() + 1};
        } else {
            // An incomplete character reads as 0, whose size is 1, so the loop still advances.
            size = encoded_size(first_character(text));
            pieces.push_back(text.substr(0, size));
        }
        text.remove_prefix(size);
    }
    return pieces;
}

std::string code_features_of(std::span<const std::string_view> pieces) {
    std::string features;
    for (const std::string_view piece : pieces) {
        if (!is_code_feature(first_character(piece))) continue;
        if (features.size() < kMaxCodeFeatures) {
            features += piece;
        } else {
            tss_error("TSSreverse_tssmbs", TssErrorKind::kWarning, TssError::kTooManyCodeFeatures, kMaxCodeFeatures);
        }
    }
    return features;
}

char mirror_image(char c, std::string_view pairs) {
    const size_t at = pairs.find(c);
    if (c == kPairSeparator || at == pairs.npos) return c;
    // In "():{}", '(' takes the ')' behind it, while ')' has a separator behind it and takes the
    // '(' before it.
    if (at + 1 < pairs.size() && pairs[at + 1] != kPairSeparator) return pairs[at + 1];
    return at > 0 && pairs[at - 1] != kPairSeparator ? pairs[at - 1] : c;
}

}  // namespace

std::string TSSreverse_tssmbs(tss_string text) {
    // A little more than the window, so that a character across its edge is left out whole.
    std::vector<std::string_view> pieces = indivisible_pieces(up_to_nul(text.substr(0, kReversalWindow + 3)));
    // A four-byte character at offset 511 ends at 515. It is read whole and dropped here, where a
    // cut one would have fallen apart into single bytes.
    std::erase_if(pieces,
                  [&](std::string_view piece) { return piece.end() - text.begin() > ptrdiff_t{kReversalWindow}; });

    const std::string features = code_features_of(pieces);
    size_t next_feature = 0;
    std::string reversed;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (!is_code_feature(first_character(*piece))) {
            reversed += *piece;
        } else if (next_feature < features.size()) {
            // Places are visited from the back but filled from the front: a F1 b F2 c becomes c F1
            // b F2 a. Features beyond the limit were not collected, so the last places visited
            // stay empty.
            reversed += features[next_feature++];
        }
    }
    return reversed;
}

size_t TSSmirror_chars(std::span<char> text) {
    const std::string& pairs = mirror_pairs();
    if (pairs.empty()) return 0;

    const std::string_view bytes = text_in(text);
    for (size_t at = 0; at < bytes.size();) {
        const tss_char c = first_character(bytes.substr(at));
        // Bytes inside a four-byte character may equal a bracket and must stay as they are.
        if (is_single_byte(c)) text[at] = mirror_image(text[at], pairs);
        at += encoded_size(c);
    }
    return bytes.size();
}

void TSSset_mirror_pairs(std::string_view pairs) {
    if (pairs.empty()) pairs = kDefaultMirrorPairs;
    mirror_pairs() = pairs == "empty" ? "" : pairs;
}

}  // namespace tarv
