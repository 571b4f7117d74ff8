/*
 * Copies text between strings that may be padded with blanks, ended by a NUL or multibyte.
 * mir_copy_string cuts the source to the destination's bytes and at its NUL, then, where multibyte
 * rules apply, to the display positions through bytes_within, and last deals with the bytes left
 * over. mir_pad_string is a separate step for clearing old bytes behind a NUL.
 */
#include "vm/values/string_copy.h"

#include "text/encoding.h"
#include "text/locale.h"
#include "text/width.h"
#include "util/strings.h"
#include "vm/values/symbol.h"

namespace tarv {
namespace {

/// How many bytes of `text` are whole characters that fit in so many display positions.
size_t bytes_within(std::string_view text, size_t positions) {
    size_t taken = 0;
    while (taken < text.size() && positions > 0) {
        // Bytes before the next lead byte take one position each and go in together: with 5
        // positions and a lead byte at index 3, three bytes are taken and 2 positions remain for
        // the multibyte character.
        const size_t lead = std::min(text.find(static_cast<char>(kTssLeadByte), taken), text.size());
        const size_t singles = std::min(lead - taken, positions);
        taken += singles;
        positions -= singles;
        // An incomplete character at the end of the text is left out.
        if (positions == 0 || text.size() - taken < kTssMultibyteSize) break;

        const auto width = static_cast<size_t>(TSSmbs_width(text.substr(taken, kTssMultibyteSize)));
        if (width > positions) break;
        taken += kTssMultibyteSize;
        positions -= width;
    }
    return taken;
}

}  // namespace

size_t positions_in(size_t bytes) {
    return bytes / current_locale().database_factor;
}

bool mir_copy_string(std::span<char> destination, size_t positions, uint32_t destination_flags, std::string_view source,
                     uint32_t source_flags) {
    constexpr uint32_t kPaddedMultibyte = sym::FIXED | sym::TSS_STRING;
    const bool unpadding = (source_flags & kPaddedMultibyte) == kPaddedMultibyte && !(destination_flags & sym::FIXED);

    std::string_view text = up_to_nul(source.substr(0, destination.size()));
    if (source.size() > positions && (unpadding || (destination_flags & sym::TSS_STRING))) {
        // A padded source brings no more positions than its whole size stands for; a view is
        // exempt from this limit.
        if (unpadding && !(source_flags & sym::EXPR)) positions = std::min(positions, positions_in(source.size()));
        text = text.substr(0, bytes_within(text, positions));
    }
    // Needs move, not copy, as both sides may share bytes. The text was cut to the destination's
    // size above, so it fits.
    std::char_traits<char>::move(destination.data(), text.data(), text.size());

    const std::span<char> rest = destination.subspan(text.size());
    // A text that fills the destination exactly gets no NUL.
    if (rest.empty() || (destination_flags & sym::NOT_FIXED)) return true;
    if (destination_flags & sym::FIXED) {
        std::memset(rest.data(), ' ', rest.size());
        return true;
    }
    rest.front() = '\0';
    return false;
}

void mir_pad_string(std::span<char> text) {
    // Without a NUL the length is the whole span, and nothing is cleared.
    const size_t length = up_to_nul({text.data(), text.size()}).size();
    std::ranges::fill(text.subspan(length), '\0');
}

}  // namespace tarv
