/*
 * Converts blocks that mix binary numbers with NUL-terminated texts between the runtime's encoding
 * and the UTF-8 forms on the wire, where each text carries a 2-byte length instead of a NUL. The
 * writers walk the block with one offset, copy the numbers unchanged and convert the texts through
 * FormBuilder. The form is built completely before it is sent, because its total byte count goes
 * first. DsReadUTF8StringArray does the reverse for string arrays, and DsDumpMenuData prints menu
 * blocks to the trace from their unconverted layout.
 */
#include "display/structured.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "display/diagnostics.h"
#include "display/link.h"
#include "display/wire.h"

namespace tarv {
namespace {

// Reads a big-endian number, so 00 00 01 02 gives 258. The caller must make sure that four bytes
// are there.
uint32_t get_u32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

/// Builds one Unicode form: copied numbers and converted texts, into a block of a fixed size.
class FormBuilder {
public:
    // The block never grows, so the capacity must suffice from the start. Callers allow three
    // bytes for each input byte: a text of n bytes and its NUL then has 3n + 3 bytes of room for a
    // 2-byte length and up to 3n bytes of UTF-8.
    FormBuilder(size_t capacity, const char* failure) : form_(capacity, '\0'), failure_(failure) {}

    void copy(const uint8_t* from, size_t count) {
        // Cuts the copy to the room left, so used_ cannot pass the size of the block and this
        // subtraction cannot wrap.
        count = std::min(count, form_.size() - used_);
        std::memcpy(form_.data() + used_, from, count);
        used_ += count;
    }

    void put_u16(uint16_t value) {
        const uint8_t bytes[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        copy(bytes, 2);
    }

    /// Converts the text at `text`, up to its NUL or `limit`; false after a failure, which went to the handler.
    bool text(const uint8_t* text, size_t limit) {
        const size_t length = static_cast<size_t>(std::find(text, text + limit, 0) - text);
        // Must come before the next line, where the subtraction would wrap with fewer than 2 bytes
        // left.
        if (used_ + 2 > form_.size()) return fail();
        const size_t room = form_.size() - used_ - 2;
        // The length is known only after the conversion, so the text is written two bytes ahead
        // and the gap is filled afterwards. With used_ at 10, "ab" goes to 12 and 13, its length
        // to 10 and 11, and used_ ends at 14.
        const int32_t written =
            ds_tss_to_utf8(reinterpret_cast<const char*>(text), length, form_.data() + used_ + 2, room);
        if (written < 0) return fail();
        const size_t count = ds_utf8_fit(form_.data() + used_ + 2, static_cast<size_t>(written));
        put_u16(static_cast<uint16_t>(count));
        used_ += count;
        return true;
    }

    /// The byte count and the form.
    void send() {
        DsWriteLong(static_cast<uint32_t>(used_));
        DsWriteBytes(form_.data(), used_);
    }

private:
    // Gives false so that a caller can return at once, without sending the incomplete form.
    bool fail() {
        ds_link_failure(failure_);
        return false;
    }

    std::string form_;
    size_t used_ = 0;
    const char* failure_;
};

/// Where the text that starts at `at` ends, its NUL included; `end` when it has none.
size_t after_text(std::span<const uint8_t> block, size_t at) {
    const auto* const nul = std::find(block.data() + at, block.data() + block.size(), 0);
    // Without a NUL the search stops at the end and the added 1 would point past it. In the 4
    // bytes "ab\0c", offset 0 leads to 3 and offset 3 to 4, not 5.
    return std::min(static_cast<size_t>(nul - block.data()) + 1, block.size());
}

// The number of fixed bytes before and after the name of a menu entry.
struct MenuLayout {
    size_t head;
    size_t tail;
};

std::optional<MenuLayout> menu_layout(uint32_t version) {
    switch (version) {
        // Version 1 holds level, id and flags as 4-byte numbers, hence 8 and 4. Version 2 packs
        // them into 1, 2 and 1 bytes.
        case 1: return MenuLayout{8, 4};
        case 2: return MenuLayout{3, 1};
        case 3: return MenuLayout{3, 5};
        default: return std::nullopt;
    }
}

// A null pointer or a length of 0 or less becomes an empty span, so callers only have to test the
// size.
std::span<const uint8_t> block_of(const uint8_t* block, int32_t length) {
    return block && length > 0 ? std::span(block, static_cast<size_t>(length)) : std::span<const uint8_t>();
}

void dump_text_bytes(std::string& out, const uint8_t* text, size_t length) {
    out.append(reinterpret_cast<const char*>(text), length);
}

}  // namespace

void DsWriteUTF8StringArray(const uint8_t* data, int32_t length) {
    const std::span<const uint8_t> block = block_of(data, length);
    FormBuilder form(3 * block.size() + 3, "DsWriteUTF8StringArray: CirvantTssToUtf8 failed");
    // Each NUL ends a text, and a last text without one counts as well: "a\0b" holds one NUL but
    // two texts.
    size_t texts = static_cast<size_t>(std::count(block.begin(), block.end(), 0));
    if (!block.empty() && block.back() != 0) ++texts;
    form.put_u16(static_cast<uint16_t>(texts));
    for (size_t at = 0, done = 0; done < texts && at < block.size(); ++done) {
        if (!form.text(block.data() + at, block.size() - at)) return;
        at = after_text(block, at);
    }
    form.send();
}

void DsWriteUTF8MenuData(const uint8_t* data, int32_t length) {
    const std::span<const uint8_t> block = block_of(data, length);
    FormBuilder form(3 * block.size(), "DsWriteUTF8MenuData: CirvantTssToUtf8 failed");
    // Too short for version and count, so the bytes go out as they are.
    if (block.size() < 8) {
        form.copy(block.data(), block.size());
        return form.send();
    }
    form.copy(block.data(), 8);
    const std::optional<MenuLayout> layout = menu_layout(get_u32(block.data()));
    // The entries cannot be walked without a layout, so only the 8 bytes of version and count are
    // sent.
    if (!layout) {
        ds_link_failure("DsWriteUTF8MenuData: Illegal DsNmenuData version");
        return form.send();
    }
    const uint32_t count = get_u32(block.data() + 4);
    size_t at = 8;
    // Ends at the count or at the end of the block, whichever comes first. A version 2 entry 01 00
    // 07 41 00 02 becomes 01 00 07 00 01 41 02: head, length, name and tail.
    for (uint32_t entry = 0; entry < count && at < block.size(); ++entry) {
        const size_t head = std::min(layout->head, block.size() - at);
        form.copy(block.data() + at, head);
        at += head;
        if (at >= block.size()) break;
        if (!form.text(block.data() + at, block.size() - at)) return;
        at = after_text(block, at);
        const size_t tail = std::min(layout->tail, block.size() - at);
        form.copy(block.data() + at, tail);
        at += tail;
    }
    form.send();
}

void DsWriteUTF8CommandStrings(const uint8_t* data, int32_t length) {
    const std::span<const uint8_t> block = block_of(data, length);
    // Only version 1 is accepted; for anything else nothing is written after the failure is
    // reported.
    if (block.size() < 8 || get_u32(block.data()) != 1) {
        return ds_link_failure("DsWriteUTF8CommandStrings: Illegal DsNcommandStrings version");
    }
    FormBuilder form(3 * block.size(), "DsWriteUTF8CommandStrings: CirvantTssToUtf8 failed");
    form.copy(block.data(), 8);
    const uint32_t count = get_u32(block.data() + 4);
    size_t at = 8;
    // Each entry is 4 fixed bytes followed by two texts.
    for (uint32_t entry = 0; entry < count && at < block.size(); ++entry) {
        const size_t fixed = std::min<size_t>(4, block.size() - at);
        form.copy(block.data() + at, fixed);
        at += fixed;
        for (int text = 0; text < 2 && at < block.size(); ++text) {
            if (!form.text(block.data() + at, block.size() - at)) return;
            at = after_text(block, at);
        }
    }
    form.send();
}

// The block is a 12-byte head with version, record count and entry count, then fixed-size records
// that are copied unchanged, then entries of 1 byte, a text and 6 bytes.
void DsWriteUTF8TreeData(const uint8_t* data, int32_t length) {
    const std::span<const uint8_t> block = block_of(data, length);
    const uint32_t version = block.size() >= 4 ? get_u32(block.data()) : 0;
    if (version != 1 && version != 2) return ds_link_failure("DsWriteUTF8TreeData: Illegal DsNTreeData version");
    FormBuilder form(3 * block.size(), "DsWriteUTF8TreeData: CirvantTssToUtf8 failed");
    const size_t head = std::min<size_t>(12, block.size());
    const uint64_t records = head == 12 ? get_u32(block.data() + 4) : 0;
    const uint32_t entries = head == 12 ? get_u32(block.data() + 8) : 0;
    // Two records of version 1 end at 12 + 2 * 18 = 48. The sum is formed in 64 bits, so a huge
    // record count cannot wrap and slip past the size test below.
    uint64_t records_end = head + records * (version == 1 ? 18 : 22);
    if (head < 12 || records_end > block.size()) {
        ds_link_failure("DsWriteUTF8TreeData: Illegal DsNTreeData size");
        // The whole block is then copied as it is, and the entry loop does not run because its
        // offset is already at the end.
        records_end = block.size();
    }
    form.copy(block.data(), static_cast<size_t>(records_end));
    size_t at = static_cast<size_t>(records_end);
    for (uint32_t entry = 0; entry < entries && at < block.size(); ++entry) {
        form.copy(block.data() + at, 1);
        ++at;
        if (at >= block.size()) break;
        if (!form.text(block.data() + at, block.size() - at)) return;
        at = after_text(block, at);
        const size_t fixed = std::min<size_t>(6, block.size() - at);
        form.copy(block.data() + at, fixed);
        at += fixed;
    }
    form.send();
}

// Turns the counted texts back into texts that each end in a NUL. False means that the value was
// not read in full or did not fit; a failed conversion still returns true with the texts before
// it.
bool DsReadUTF8StringArray(DsAttribute& entry) {
    entry.pointer = nullptr;
    entry.storage.reset();
    entry.length = 0;
    const uint32_t size = DsReadLong();
    if (ds_short_read()) return false;
    if (size < 2) {
        // The announced bytes are skipped so that the next read starts at the following value.
        ds_skip(size);
        ds_link_failure("DsReadUTF8StringArray: illegal data length");
        return !ds_short_read();
    }
    if (!ds_value_fits(uint64_t{4} * size, "DsReadUTF8StringArray")) return false;
    std::vector<uint8_t> form(size);
    if (!ds_get(form.data(), form.size())) return false;
    // The size is at least 2 here, so the result is at least 1 and cannot wrap: a size of 9 gives
    // 29.
    const size_t capacity = 4 * size_t{size} - 7;
    auto storage = std::make_unique<uint8_t[]>(capacity + 1);
    const size_t texts = size_t{form[0]} << 8 | form[1];
    size_t at = 2;
    size_t used = 0;
    for (size_t text = 0; text < texts && at + 2 <= form.size(); ++text) {
        // A length that reaches past the end of the form is cut to the bytes that are left.
        const size_t count = std::min<size_t>(size_t{form[at]} << 8 | form[at + 1], form.size() - at - 2);
        at += 2;
        const int32_t written = ds_utf8_to_tss(reinterpret_cast<const char*>(form.data() + at), count,
                                               reinterpret_cast<char*>(storage.get() + used), capacity - used);
        if (written < 0) {
            ds_link_failure("DsReadUTF8Text: CirvantUtf8ToTss failed");
            break;
        }
        at += count;
        used += static_cast<size_t>(written);
        // The texts "ab" and "c" end up as 61 62 00 63 00, with an entry length of 5.
        if (used < capacity) storage[used++] = 0;
    }
    entry.storage = std::move(storage);
    entry.pointer = entry.storage.get();
    entry.length = static_cast<int32_t>(used);
    return true;
}

void DsDumpMenuData(const DsAttribute& entry) {
    const std::span<const uint8_t> value = entry.bytes();
    if (value.size() < 5) return ds_trace_write("\n\tBuffer too small!\n");
    if (value.size() < 8) return ds_trace_write("\n\tBuffer too small!\n");
    const uint32_t version = get_u32(value.data());
    const uint32_t count = get_u32(value.data() + 4);
    format_tss_trace("\tVersion=%d, Count=%d\n", static_cast<int>(version), static_cast<int>(count));
    // A count with its top bit set would be negative as a signed number and is treated like 0: no
    // entries are listed.
    if (count == 0 || (count & 0x80000000u)) return;
    if (version != 1 && version != 2) return ds_trace_write("\\tUnsuported version\n");
    const std::optional<MenuLayout> layout = menu_layout(version);
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + layout->head > value.size()) return ds_trace_write("\n\tBuffer too small!\n");
        int level;
        int id;
        if (version == 1) {
            level = static_cast<int>(get_u32(value.data() + at));
            id = static_cast<int>(get_u32(value.data() + at + 4));
        } else {
            // The casts keep the sign of the packed numbers: a level byte of FF prints as -1, and
            // id bytes FF FE give -2.
            level = static_cast<int8_t>(value[at]);
            id = static_cast<int16_t>(value[at + 1] << 8 | value[at + 2]);
        }
        at += layout->head;
        const auto* const nul = std::find(value.data() + at, value.data() + value.size(), 0);
        // The name must end inside the block, since the flags are read right after its NUL.
        if (nul == value.data() + value.size()) return ds_trace_write("\n\tBuffer too small!\n");
        std::string name;
        dump_text_bytes(name, value.data() + at, static_cast<size_t>(nul - (value.data() + at)));
        at = static_cast<size_t>(nul - value.data()) + 1;
        if (at + layout->tail > value.size()) return ds_trace_write("\n\tBuffer too small!\n");
        const int flags = version == 1 ? static_cast<int>(get_u32(value.data() + at)) : static_cast<int8_t>(value[at]);
        at += layout->tail;
        format_tss_trace("\t\tLevel=%02d, Id=%06d, Flags=%02d, Name=%s\n", level, id, flags, name.c_str());
    }
}

}  // namespace tarv
