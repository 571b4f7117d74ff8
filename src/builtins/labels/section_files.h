#pragma once

// Section files: a file header, a table of section headers, then the sections one after the other. A label index
// is one, with eight sections that it finds by their tags.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "env/streams/stream.h"

namespace tarv {

struct SectionKind {
    std::string_view name;
    std::string_view tag;
};

enum IndexSection {
    kVrcHeaderSection,
    kVrcDataSection,
    kIndexHeaderSection,
    kIndexDataSection,
    kLookupkeyHeaderSection,
    kLookupkeyDataSection,
    kLowLabelheaderSection,
    kHighLabelheaderSection,
};
inline constexpr size_t kIndexSectionCount = 8;

inline constexpr std::array<SectionKind, kIndexSectionCount> kIndexSectionKinds = {{
    {"VRCHeaderSection", "vrch"},
    {"VRCDataSection", "vrcd"},
    {"IndexHeaderSection", "idxh"},
    {"IndexDataSection", "idxd"},
    {"LookupkeyHeaderSection", "lkph"},
    {"LookupkeyDataSection", "lkpd"},
    {"LowLabelheaderSection", "llbh"},
    {"HighLabelheaderSection", "hlbh"},
}};

inline constexpr size_t kGenericHeaderSize = 5;
inline constexpr size_t kIndexHeaderSize = 34;
inline constexpr size_t kSectionHeaderSize = 14;

/// The file header: the generic five bytes and, for a label index ("I0"), its language, locale, package and VRC.
struct FileHeader {
    std::string kind;  // two characters
    uint8_t header_size = 0;
    uint8_t section_count = 0;
    uint8_t section_header_size = 0;
    bool index_fields = false;  // whether the fields below were read
    char language = 0;
    std::string locale;
    std::string package;
    std::string vrc;
};

struct SectionHeader {
    std::string tag;
    uint32_t item_count = 0;
    uint16_t item_size = 0;
    uint32_t length = 0;
    uint64_t offset = 0;  // of its data in the file
    int kind = -1;        // the IndexSection it matched
};

/// The headers of a file that was read, each section placed and, where it is one of the eight, matched.
struct SectionFile {
    FileHeader header;
    std::vector<SectionHeader> sections;
    std::array<int, kIndexSectionCount> found;  // the section of each kind, or -1

    const SectionHeader& section(IndexSection kind) const { return sections[found[kind]]; }
};

/// Reads the headers and places the sections, each of which must lie within the file. Faults are written on
/// standard error.
std::optional<SectionFile> vrc_read_headers(al_stream& stream);
/// Whether every kind was found; the first missing one, counted from the last, is named on standard error.
bool vrc_section_find(const SectionFile& file);
/// Both steps.
std::optional<SectionFile> vrc_open_headers(al_stream& stream);

/// A file read whole: its headers and the data of each of the eight kinds that it has (empty for one it lacks).
struct SectionFileData {
    SectionFile file;
    std::array<std::string, kIndexSectionCount> data;
};

/// Reads the headers and the data of every matched section, passing over the others; the data must end the file.
std::optional<SectionFileData> vrc_read_file(al_stream& stream);
/// `vrc_read_file`, then every kind must have been found.
std::optional<SectionFileData> vrc_open_file(al_stream& stream);

/// `count` bytes at `at` within a section; nothing when they do not lie within it or cannot be read.
std::optional<std::string> vrc_read_bytes(al_stream& stream, const SectionHeader& section, uint64_t at, size_t count);
/// A whole section.
std::optional<std::string> vrc_read_section(al_stream& stream, const SectionHeader& section);
/// Item `number` of a section, of its item size; nothing when the section has no such item.
std::optional<std::string> vrc_read_item(al_stream& stream, const SectionHeader& section, uint64_t number);

}  // namespace tarv
