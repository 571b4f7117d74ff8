/*
 * Turns a finished tree and the VRC table into the byte image of an index file. The sections are
 * gathered in memory first, because the headers written ahead of them need their final counts and
 * sizes. Offsets and first label numbers are simply the size or count a section has reached when a
 * record is written, so each record has to go in before the data it points to.
 */
#include "programs/ixlor/index_writer.h"

#include <array>

#include "builtins/labels/section_files.h"
#include "util/bytes.h"

namespace tarv {
namespace {

// An item size of 0 is used for the sections whose items vary in length.
struct Section {
    std::string data;
    uint32_t count = 0;
    uint16_t item_size = 0;
};

}  // namespace

std::string index_file_bytes(const IndexHeaderFields& header, std::span<const VrcEntry> vrcs, const IndexTree& tree) {
    std::array<Section, kIndexSectionCount> sections;
    sections[kVrcHeaderSection] = {{}, static_cast<uint32_t>(vrcs.size()), kVrcRecordSize};
    sections[kVrcDataSection] = {{}, static_cast<uint32_t>(vrcs.size()), 0};
    for (const VrcEntry& vrc : vrcs) {
        // With two ids of 16 bytes the offsets are 0 and 16; appending the id first would shift
        // them.
        write_vrc_record(sections[kVrcHeaderSection].data,
                         {vrc.name, static_cast<uint32_t>(sections[kVrcDataSection].data.size()),
                          static_cast<uint8_t>(vrc.unique_id.size())});
        sections[kVrcDataSection].data += vrc.unique_id;
    }
    sections[kIndexHeaderSection] = {{}, static_cast<uint32_t>(tree.nodes.size()), kIndexNodeSize};
    for (const IndexNode& node : tree.nodes) write_index_node(sections[kIndexHeaderSection].data, node);
    sections[kIndexDataSection] = {tree.bitmaps, static_cast<uint32_t>(tree.nodes.size()), 0};

    const auto entries = static_cast<uint32_t>(tree.entries.size());
    sections[kLookupkeyHeaderSection] = {{}, entries, kLookupkeyRecordSize};
    sections[kLookupkeyDataSection] = {{}, entries, 0};
    sections[kLowLabelheaderSection].item_size = kLowLabelRecordSize;
    sections[kHighLabelheaderSection].item_size = kHighLabelRecordSize;
    // Needs a tree from a successful CreateIndex, since no entry may be null.
    for (const LabelGroup* group : tree.entries) {
        // The whole group goes into one section, its one-line labels included when any counted
        // label is higher. Label numbers count separately in each section.
        Section& labels = sections[group->high ? kHighLabelheaderSection : kLowLabelheaderSection];
        write_lookupkey_record(
            sections[kLookupkeyHeaderSection].data,
            {static_cast<uint32_t>(sections[kLookupkeyDataSection].data.size()),
             static_cast<uint8_t>(group->key_data.size()), labels.count, static_cast<uint8_t>(group->counted)});
        sections[kLookupkeyDataSection].data += group->key_data;
        for (const LabelEntry& entry : group->entries) {
            // Expired entries are left out, so exactly group->counted records follow the first
            // label number written above.
            if (entry.expired != 2) continue;
            write_label_record(
                labels.data,
                {entry.height, entry.length, static_cast<uint8_t>(entry.weight), entry.vrc, entry.offset, entry.size},
                group->high);
            ++labels.count;
        }
    }

    std::string file;
    ByteWriter writer(file);
    writer.bytes("I0");
    writer.write<uint8_t>(kIndexHeaderSize);
    writer.write<uint8_t>(kIndexSectionCount);
    writer.write<uint8_t>(kSectionHeaderSize);
    writer.write<uint8_t>(static_cast<uint8_t>(header.language));
    writer.padded_string(header.locale, 14);
    writer.padded_string(header.package, 2);
    writer.padded_string(vrcs.empty() ? std::string() : vrcs.front().name, kVrcNameSize);
    for (size_t kind = 0; kind < kIndexSectionCount; ++kind) {
        writer.bytes(kIndexSectionKinds[kind].tag);
        writer.write<uint32_t>(sections[kind].count);
        writer.write<uint16_t>(sections[kind].item_size);
        writer.write<uint32_t>(static_cast<uint32_t>(sections[kind].data.size()));
    }
    // No header holds a section's position; it follows from the data sizes before it, so both
    // loops must keep the same order.
    for (const Section& section : sections) writer.bytes(section.data);
    return file;
}

}  // namespace tarv
