/*
 * Parses a label dump from front to back, byte by byte, and passes its header and then each label
 * to a callback as soon as it is complete. DumpInput wraps the stream and counts the bytes taken,
 * which gives each text its offset. The main loop reads a code and judges by its length whether a
 * label or the footer has come. Labels delivered before a fault are not taken back, so only a true
 * result means the dump was whole.
 */
#include "builtins/labels/label_dump.h"

#include <cstdio>

#include "text/layout.h"
#include "util/lookup_keys.h"

namespace tarv {
namespace {

// Refers to the stream without owning it. The position counts bytes taken through byte(), starting
// from where the stream stood at construction.
class DumpInput {
public:
    explicit DumpInput(al_stream& stream) : stream_(stream) {}

    std::optional<uint8_t> byte() {
        const int c = sgetc(stream_);
        if (c == EOF) return std::nullopt;
        ++position_;
        return static_cast<uint8_t>(c);
    }

    /// A text up to its NUL, of fewer than `capacity` characters; nothing when it is longer or the file ends.
    /// `length` tells which.
    std::optional<std::string> string(size_t capacity, size_t* length = nullptr) {
        // The capacity includes the NUL: with 21, a text of 20 characters passes if the next byte
        // is its NUL, and 21 characters without one fail. `length` is set only on failure, so a
        // caller must take the size of a good text itself.
        std::string text;
        while (text.size() < capacity) {
            const std::optional<uint8_t> c = byte();
            if (!c) break;
            if (*c == 0) return text;
            text += static_cast<char>(*c);
        }
        if (length) *length = text.size();
        return std::nullopt;
    }

    // Consumes a byte without counting it when the stream has not ended, so nothing can be read
    // reliably after a false.
    bool at_end() { return sgetc(stream_) == EOF; }
    uint32_t position() const { return position_; }

private:
    al_stream& stream_;
    uint32_t position_ = 0;
};

bool fault(const char* message) {
    std::fputs(message, stderr);
    return false;
}

bool read_header(DumpInput& input, DumpHeader& header) {
    // The second byte is asked for only if the first was there, so testing `zero` covers both.
    const std::optional<uint8_t> l = input.byte(), zero = l ? input.byte() : std::nullopt;
    if (!zero || *l != 'L' || *zero != '0') return fault("incorrect label dump version\n");
    const std::optional<uint8_t> language = input.byte();
    if (!language) return fault("incorrect Language string\n");
    header.language = static_cast<char>(*language);
    for (int i = 0; i < 2; ++i) {
        const std::optional<uint8_t> c = input.byte();
        if (!c) return fault("incorrect Package string\n");
        header.package += static_cast<char>(*c);
    }
    // Listed in file order. Each capacity leaves room for the NUL, so the VRC may have up to 12
    // characters.
    const struct {
        std::string* field;
        size_t capacity;
        const char* message;
    } strings[] = {
        {&header.vrc, 13, "incorrect VRC string\n"},
        {&header.locale, 15, "incorrect TssLocale string\n"},
        {&header.unique_id, 256, "incorrect UniqueId string\n"},
    };
    for (const auto& [field, capacity, message] : strings) {
        std::optional<std::string> text = input.string(capacity);
        if (!text) return fault(message);
        *field = std::move(*text);
    }
    return true;
}

// Reads what follows the code, which the caller has already taken: four single bytes, then the
// text.
bool read_label(DumpInput& input, std::string code, DumpLabel& label, bool self_check) {
    std::optional<uint8_t> fields[4];
    for (auto& field : fields) field = input.byte();
    // Taken after the four bytes and before the text, so it points at the text's first character.
    label.offset = input.position();
    std::optional<std::string> text = input.string(kLabelTextMaxSize + 1);
    // Testing only the last of the four bytes relies on an ended stream staying ended.
    if (!fields[3] || !text) return fault("incorrect Label string\n");
    label.context = *fields[0];
    label.expired = *fields[1];
    label.height = *fields[2];
    label.length = *fields[3];
    label.size = static_cast<uint16_t>(text->size());
    label.weight = label.height == 1 ? label.length : static_cast<uint16_t>(al_text_width(*text));
    // The hash needs the code, so it comes before the code is moved into the label; the text's
    // size and width are likewise taken before its move.
    label.lookup_key = label_lookupkey_hash(code, label.context, self_check);
    label.label_code = std::move(code);
    label.text = std::move(*text);
    return true;
}

}  // namespace

bool ixlor_read_labeldump_from_stream(al_stream& stream, const DumpHeaderCallback& header_callback,
                                      const DumpLabelCallback& label_callback, bool self_check) {
    DumpInput input(stream);
    DumpHeader header;
    if (!read_header(input, header) || !header_callback(header)) return false;
    for (;;) {
        size_t length = 0;
        std::optional<std::string> code = input.string(21, &length);
        if (code) length = code->size();
        if (!code || length > 20) return fault("incorrect LabelCode string\n");
        // A code of 18 to 20 characters can only be the footer, which leaves labels codes of up to
        // 17. A dump that stops without a footer fails at the code instead.
        if (length >= 18) {
            if (*code != kLabelDumpFooter) return fault("corrupted footer detected\n");
            if (!input.at_end()) return fault("EOF expected\n");
            return true;
        }
        DumpLabel label;
        if (!read_label(input, std::move(*code), label, self_check) || !label_callback(label)) return false;
    }
}

}  // namespace tarv
