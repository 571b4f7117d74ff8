/*
 * Converts text between the internal encoding and native characters or UTF-16, and reports a
 * failed conversion. A text that stands alone goes through one conversion call. For a part of a
 * split column, Part derives its place from the neighbouring column descriptors, and the functions
 * then read or write the row around the given bytes, so the text must point into the complete row.
 * Outgoing parts are cut from the whole value, while incoming ones are placed by what the earlier
 * parts left in the row.
 */
#include "driver/db2/multibyte.h"

#include <algorithm>

#include "driver/common/server_property.h"
#include "driver/db2/calls/messages.h"
#include "driver/framework/dictionary/columns.h"
#include "env/log/log.h"
#include "env/system/tools_version.h"
#include "text/cirvant.h"
#include "util/bytes.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kUnpadded = kConvertStopAtNul | kConvertNoTerminator;
constexpr int32_t kPadded = kUnpadded | kConvertDropExcessBlanks | kConvertPadWithBlanks;

/// Where a part lies in its value, in bytes of the row.
struct Part {
    size_t number;  // from 0
    size_t start;
    size_t end;
    size_t whole_size;

    // Walks back through adjacent descriptors to the one with kColBase, so `column` must be the
    // element in its array and not a copy. With parts of 10 bytes at offsets 40, 50 and 60, the
    // one at 50 gets number 1, start 10 and end 20.
    explicit Part(const dbs_column& column) {
        const dbs_column* first = &column;
        while (!first->has(kColBase)) --first;
        number = &column - first;
        start = column.offset - first->offset;
        end = start + column.size;
        whole_size = dbs_col_size(*first);
    }

    bool is_last() const { return end == whole_size; }
};

/// The first place from `position` on where a character begins; beyond the text when its last one is incomplete.
size_t character_boundary(std::string_view text, size_t position) {
    // Counts from the start of the text because only lead bytes are recognised. `position` must
    // not exceed the text's size. If kTssMultibyteSize were 3, a character led by byte 9 would
    // move position 10 to 12.
    size_t boundary = 0;
    while (boundary < position) boundary += is_tss_lead(text[boundary]) ? kTssMultibyteSize : 1;
    return boundary;
}

/// The end of a piece of UTF-16 that begins at `start`: one unit more when that completes a surrogate pair.
size_t utf16_piece_end(std::string_view bytes, size_t start) {
    constexpr char16_t kSurrogateMask = 0xFC00, kHighSurrogate = 0xD800;
    const size_t end = start + dbs_properties().max_tstring_part_size;
    if (end >= bytes.size()) return bytes.size();
    // The mask keeps the top six bits: 0xD83D becomes 0xD800, a high surrogate whose other half
    // lies in the next two bytes.
    const auto last = load_native<char16_t>(&bytes[end - sizeof(char16_t)]);
    return (last & kSurrogateMask) == kHighSurrogate ? end + sizeof(char16_t) : end;
}

ConversionControl control_for(std::string_view source, std::span<char> target, int32_t options) {
    return {.source_length = static_cast<int32_t>(source.size()),
            .capacity = static_cast<int32_t>(target.size()),
            .options = options};
}

/// Opens the report of a conversion that failed; the caller adds its first line.
void begin_report() {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    dbs_mesg_begin("TSS data");
}

/// Adds the bytes that could not be converted, and ends the report.
int end_report(std::string_view source) {
    std::string digits;
    for (const char byte : source) digits += formatted(" 0x%02x", static_cast<uint8_t>(byte));
    dbs_mesg_printf("\nInput string (hex):%s", digits.c_str());
    return dbs_mesg_end();
}

int length_of(size_t size) {
    return static_cast<int>(size);
}

int report_incomplete(TextColumn column, std::string_view whole) {
    // The boundary lies past the end by the missing bytes, so taking off one character size gives
    // the position of the lead byte.
    log_mesg("db2TssToNative (incomplete TSS character)", 0,
             "Column '%s' has unexpected %#x character at position %zu in input data (hex): 0x%s\n", column.name(),
             kTssLeadByte, character_boundary(whole, whole.size()) - kTssMultibyteSize, hex_encode(whole).c_str());
    return dbs_fail(E_QDM_OUT_OF_RANGE);
}

int32_t to_utf16(TextColumn column, std::string_view text, std::span<char> buffer) {
    ConversionControl control = control_for(text, buffer, column.column ? kPadded : kUnpadded);
    const int32_t result = CirvantTssToUtf16Bytes(text.data(), buffer.data(), &control);
    if (result >= 0) return result;
    begin_report();
    dbs_mesg_printf("TSS to Unicode conversion error (%d) on column '%s' [OutLen=%d InLen=%d]", result, column.name(),
                    length_of(buffer.size()), length_of(text.size()));
    return end_report(text);
}

}  // namespace

int32_t db2TssToNative(TextColumn column, std::string_view text, std::span<char> buffer) {
    if (column.is_part()) {
        const Part part(*column.column);
        const std::string_view whole = up_to_nul({text.data() - part.start, part.whole_size});
        if (character_boundary(whole, whole.size()) > whole.size()) return report_incomplete(column, whole);
        // Both limits move forward by the same rule, so the end of one part is the start of the
        // next and no character is lost or sent twice. A part that lies wholly behind the text
        // becomes empty.
        const size_t start = character_boundary(whole, std::min(part.start, whole.size()));
        text = whole.substr(start, character_boundary(whole, std::min(part.end, whole.size())) - start);
    }
    ConversionControl control = control_for(text, buffer, column.column ? kPadded : kUnpadded);
    const int32_t result = CirvantTssToNative(text.data(), buffer.data(), &control);
    // An accepted kReplacementUsed is a code and not a length, so the length comes from
    // `control.written`.
    if (result >= 0 || (result == kReplacementUsed && !al_dt_version_flag3())) return control.written;
    begin_report();
    dbs_mesg_printf("TSS to native RDBMS conversion error (%d) on column '%s' [OutLen=%d InLen=%d]", result,
                    column.name(), length_of(buffer.size()), length_of(text.size()));
    return end_report(text);
}

int32_t db2_tss_to_utf16(TextColumn column, std::string_view text, std::span<char> buffer) {
    if (!column.is_part()) return to_utf16(column, text, buffer);
    const Part part(*column.column);
    std::string whole(part.whole_size / kTssMultibyteSize * sizeof(char16_t), '\0');
    if (to_utf16(column, {text.data() - part.start, part.whole_size}, whole) < 0) return -1;
    size_t start = 0;
    // An extra unit in one piece shifts all later ones by 2 bytes, so the start is found by
    // walking over the pieces and not by multiplying.
    for (size_t i = 0; i < part.number; ++i) start = utf16_piece_end(whole, start);
    const size_t end = part.is_last() ? whole.size() : utf16_piece_end(whole, start);
    // A piece may be shorter than the buffer, yet the full buffer size is returned, so the rest
    // must hold zeros.
    std::ranges::fill(buffer, '\0');
    whole.copy(buffer.data(), std::min(end - start, buffer.size()), start);
    return static_cast<int32_t>(buffer.size());
}

int32_t db2_native_to_tss(TextColumn column, std::string_view fetched, std::span<char> text) {
    if (column.is_part()) {
        // Blanks in the room for a character's rest are overwritten by the next part.
        const Part part(*column.column);
        char* whole = text.data() - part.start;
        // Leaves room for a character that begins in the part's last byte, but not beyond the
        // whole value.
        const size_t end = std::min(part.end + kTssMultibyteSize - 1, part.whole_size);
        // The scan reads what the earlier parts wrote, to skip the rest of a character that ran
        // over into this part.
        text = {whole + std::min(character_boundary({whole, part.whole_size}, part.start), end), whole + end};
    }
    ConversionControl control = control_for(fetched, text, kPadded);
    const int32_t result = CirvantNativeToTss(fetched.data(), text.data(), &control);
    if (result >= 0) return result;
    begin_report();
    dbs_mesg_printf("Native RDBMS to TSS conversion error (%d) on column '%s' [OutLen=%d InLen=%d]", result,
                    column.name(), length_of(text.size()), length_of(fetched.size()));
    return end_report(fetched);
}

int32_t db2_utf16_to_tss(TextColumn column, std::string_view fetched, std::span<char> text) {
    int32_t options = kPadded;
    if (column.is_part()) {
        // Each part but the last leaves a NUL where the next one goes on.
        const Part part(*column.column);
        const std::span<char> whole(text.data() - part.start, part.whole_size);
        text = whole.subspan(part.number == 0 ? 0 : text_in(whole).size());
        // Without kConvertNoTerminator the end stays marked for the next part; padding is left to
        // the last one.
        if (!part.is_last()) options = kConvertStopAtNul | kConvertDropExcessBlanks;
    }
    ConversionControl control = control_for(fetched, text, options);
    const int32_t result = CirvantUtf16BytesToTss(fetched.data(), text.data(), &control);
    if (result >= 0) return result;
    begin_report();
    dbs_mesg_printf("UTF-16 to TSS conversion error, target_size %d, source_size %d, ret %d", length_of(text.size()),
                    length_of(fetched.size()), result);
    return dbs_mesg_end();
}

}  // namespace tarv::driver
