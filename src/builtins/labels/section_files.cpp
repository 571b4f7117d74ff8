/*
 * Reads section files either whole or piece by piece. The file header and section table are read
 * in order, and each section's place is worked out by adding up the lengths before it. Tags are
 * then matched to the known kinds, linking them both ways through `found` and `kind`. The open
 * functions also demand that every kind is present, which must hold before SectionFile::section()
 * is used.
 */
#include "builtins/labels/section_files.h"

#include <cstdio>

#include "util/bytes.h"

namespace tarv {
namespace {

// A read that succeeds with fewer bytes than asked for counts as a failure too.
std::optional<std::string> read_exactly(al_stream& stream, size_t count) {
    std::string bytes;
    if (!sread_append(stream, bytes, count) || bytes.size() != count) return std::nullopt;
    return bytes;
}

// Goes to the end and back, so the stream must be seekable; on success its position is unchanged.
std::optional<uint64_t> file_size(al_stream& stream) {
    const int64_t here = stell(stream);
    const int64_t end = sseek(stream, 0, SEEK_END);
    if (here < 0 || end < 0 || sseek(stream, here, SEEK_SET) != here) return std::nullopt;
    return static_cast<uint64_t>(end);
}

/// The bytes it consumed, or nothing when the stream failed.
std::optional<size_t> read_file_header(al_stream& stream, FileHeader& header) {
    const std::optional<std::string> generic = read_exactly(stream, kGenericHeaderSize);
    if (!generic) return std::nullopt;
    // The generic part is 2 + 1 + 1 + 1 = 5 bytes.
    ByteReader reader(*generic);
    header.kind = reader.bytes(2);
    header.header_size = reader.read<uint8_t>();
    header.section_count = reader.read<uint8_t>();
    header.section_header_size = reader.read<uint8_t>();
    // Only an index header large enough for all its fields is read further. Otherwise just the
    // five bytes are consumed and index_fields stays false, which is not itself an error.
    if (header.kind != "I0" || header.header_size < kIndexHeaderSize || header.section_count < kIndexSectionCount ||
        header.section_header_size < kSectionHeaderSize) {
        return kGenericHeaderSize;
    }
    // The remaining 34 - 5 = 29 bytes are the language (1), locale (14), package (2) and VRC (12).
    const std::optional<std::string> rest = read_exactly(stream, kIndexHeaderSize - kGenericHeaderSize);
    if (!rest) return std::nullopt;
    ByteReader fields(*rest);
    header.index_fields = true;
    header.language = static_cast<char>(fields.read<uint8_t>());
    header.locale = fields.padded_string(14);
    header.package = fields.padded_string(2);
    header.vrc = fields.padded_string(12);
    return kIndexHeaderSize;
}

// Takes 4 + 4 + 2 + 4 = 14 bytes. The offset and kind are not stored in the file; vrc_read_headers
// fills them in afterwards.
std::optional<SectionHeader> read_section_header(al_stream& stream) {
    const std::optional<std::string> bytes = read_exactly(stream, kSectionHeaderSize);
    if (!bytes) return std::nullopt;
    ByteReader reader(*bytes);
    SectionHeader section;
    section.tag = reader.bytes(4);
    section.item_count = reader.read<uint32_t>();
    section.item_size = reader.read<uint16_t>();
    section.length = reader.read<uint32_t>();
    return section;
}

// Passes over bytes by reading them, so a file that ends within them is noticed.
bool skip(al_stream& stream, size_t count) {
    return count == 0 || read_exactly(stream, count).has_value();
}

}  // namespace

std::optional<SectionFile> vrc_read_headers(al_stream& stream) {
    const std::optional<uint64_t> size = file_size(stream);
    SectionFile file;
    file.found.fill(-1);
    const std::optional<size_t> consumed = read_file_header(stream, file.header);
    if (!size || !consumed) return std::nullopt;
    // A full index header has already been found to be at least 34 bytes, so this catches generic
    // headers claiming fewer than 5. It also keeps the subtraction below from going negative.
    if (file.header.header_size < *consumed) {
        std::fprintf(stderr, "unexpected small file header size %llu\n",
                     static_cast<unsigned long long>(file.header.header_size));
        return std::nullopt;
    }
    if (!skip(stream, file.header.header_size - *consumed)) return std::nullopt;
    for (int i = 0; i < file.header.section_count; ++i) {
        // Checked for each section, so a file without sections is not refused for this size.
        if (file.header.section_header_size < kSectionHeaderSize) {
            std::fprintf(stderr, "unexpected small section header size %d\n", file.header.section_header_size);
            return std::nullopt;
        }
        std::optional<SectionHeader> section = read_section_header(stream);
        if (!section || !skip(stream, file.header.section_header_size - kSectionHeaderSize)) return std::nullopt;
        file.sections.push_back(std::move(*section));
    }
    // The stream now stands just past the table, where the first section's data begins. With a
    // 34-byte header and eight 14-byte entries that is 146; lengths of 100 and 40 then place the
    // first two sections at 146 and 246 and the third at 286.
    uint64_t offset = static_cast<uint64_t>(stell(stream));
    for (size_t i = 0; i < file.sections.size(); ++i) {
        SectionHeader& section = file.sections[i];
        section.offset = offset;
        offset += section.length;
        // The offset is already the end of this section; one that ends exactly with the file is
        // accepted. The sum is kept in 64 bits so that 32-bit lengths cannot wrap it.
        if (offset > *size) {
            std::fprintf(stderr, "Section \"%.4s\" lies beyond the end of the file\n", section.tag.c_str());
            return std::nullopt;
        }
        // A tag that matches no kind is allowed and leaves the section's kind at -1. A second
        // section of the same kind is an error, since `found` has room for one.
        for (size_t kind = 0; kind < kIndexSectionCount; ++kind) {
            if (section.tag != kIndexSectionKinds[kind].tag) continue;
            if (file.found[kind] >= 0) {
                std::fprintf(stderr, "Section \"%4s\" (\"%s\") found twice\n", section.tag.c_str(),
                             std::string(kIndexSectionKinds[kind].name).c_str());
                return std::nullopt;
            }
            file.found[kind] = static_cast<int>(i);
            section.kind = static_cast<int>(kind);
        }
    }
    return file;
}

// Without this check a missing kind would leave -1 in `found`, which section() would use as an
// index.
bool vrc_section_find(const SectionFile& file) {
    for (size_t kind = kIndexSectionCount; kind-- > 0;) {
        if (file.found[kind] >= 0) continue;
        std::fprintf(stderr, "Section not found: %s (\"%.4s\")\n", std::string(kIndexSectionKinds[kind].name).c_str(),
                     std::string(kIndexSectionKinds[kind].tag).c_str());
        return false;
    }
    return true;
}

std::optional<SectionFile> vrc_open_headers(al_stream& stream) {
    std::optional<SectionFile> file = vrc_read_headers(stream);
    if (!file || !vrc_section_find(*file)) return std::nullopt;
    return file;
}

std::optional<SectionFileData> vrc_read_file(al_stream& stream) {
    std::optional<SectionFile> file = vrc_read_headers(stream);
    if (!file) return std::nullopt;
    SectionFileData whole{std::move(*file), {}};
    // Relies on vrc_read_headers leaving the stream at the first section. Matched sections are
    // read on from there without seeking, because the data is contiguous; the others are jumped
    // over.
    for (const SectionHeader& section : whole.file.sections) {
        if (section.kind < 0) {
            const auto next = static_cast<int64_t>(section.offset + section.length);
            if (sseek(stream, next, SEEK_SET) != next) return std::nullopt;
            continue;
        }
        std::optional<std::string> bytes = read_exactly(stream, section.length);
        if (!bytes) return std::nullopt;
        whole.data[section.kind] = std::move(*bytes);
    }
    const int64_t end = stell(stream);
    const std::optional<uint64_t> size = file_size(stream);
    if (end < 0 || !size) return std::nullopt;
    // Every section was found to end within the file, so a difference here means extra bytes after
    // the last one.
    if (static_cast<uint64_t>(end) != *size) {
        std::fprintf(stderr, "%llu bytes follow the last section\n",
                     static_cast<unsigned long long>(*size - static_cast<uint64_t>(end)));
        return std::nullopt;
    }
    return whole;
}

std::optional<SectionFileData> vrc_open_file(al_stream& stream) {
    std::optional<SectionFileData> whole = vrc_read_file(stream);
    if (!whole || !vrc_section_find(whole->file)) return std::nullopt;
    return whole;
}

// Seeks on every call, so sections can be read in any order, but the stream's position changes.
// The offset is tested first to keep the subtraction from wrapping: in a section of 40 bytes, 8
// bytes at 36 are refused because 4 remain.
std::optional<std::string> vrc_read_bytes(al_stream& stream, const SectionHeader& section, uint64_t at, size_t count) {
    if (at > section.length || count > section.length - at) return std::nullopt;
    const auto position = static_cast<int64_t>(section.offset + at);
    if (sseek(stream, position, SEEK_SET) != position) return std::nullopt;
    return read_exactly(stream, count);
}

std::optional<std::string> vrc_read_section(al_stream& stream, const SectionHeader& section) {
    return vrc_read_bytes(stream, section, 0, section.length);
}

// The item count is only the header's claim; an item within it but past the section's data is
// refused by vrc_read_bytes.
std::optional<std::string> vrc_read_item(al_stream& stream, const SectionHeader& section, uint64_t number) {
    if (number >= section.item_count) return std::nullopt;
    return vrc_read_bytes(stream, section, number * section.item_size, section.item_size);
}

}  // namespace tarv
