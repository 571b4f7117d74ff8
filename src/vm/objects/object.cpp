#include "vm/objects/object.h"

#include <algorithm>

#include "vm/debug_flags.h"
#include "vm/diagnostics.h"

namespace tarv {
namespace {

constexpr uint32_t kLeastRevision61 = 400;
constexpr uint32_t kLeastRevision72 = 900;
constexpr uint32_t kLeastRevisionWithTiv = 1000;

constexpr int64_t kSharedPrototypeSize = 312;
constexpr int64_t kSharedOverhead = 16;

int64_t aligned_length(std::string_view text) {
    return (std::ssize(text) + 7) / 8 * 8;
}

/// The order in which the linker searches an export list: every byte compared unsigned, the order in which the
/// compiler sorts the list and the verifier checks it. A first byte compared signed would lose the names on one side
/// of a list that mixes names from 0x80 up with ASCII ones: a function that the object exports would fail to link.
int compare_export_names(std::string_view left, std::string_view right) {
    const int order = left.compare(right);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

uint32_t oic_object::oic_object_revision() const {
    const object::Header& header = file.header;
    if (header.relno == object::Release::k61) return std::max(header.obj_revision, kLeastRevision61);
    if (header.extension.version < object::ExtendedHeader::kVersionWithTiv) {
        return std::max(header.obj_revision, kLeastRevision72);
    }
    return std::max(header.extension.tiv, kLeastRevisionWithTiv);
}

int64_t oic_object::size_estimate() const {
    int64_t size = aligned_length(full_path) + aligned_length(name) + kSharedOverhead;
    for (const object::SectionExtent& section : file.header.sections) size += section.size;
    return size + kSharedPrototypeSize * file.header.section(object::Section::kPrototypes).count;
}

const oic_function* dll_search_function(const oic_object& object, std::string_view name) {
    const std::vector<oic_function>& exports = object.file.prototypes;
    size_t low = 0;
    size_t high = exports.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = compare_export_names(name, exports[middle].name);
        if (order == 0) {
            if (tracing(dbg::kLinking, 2)) {
                trace_print("dll search   : found %.*s in %s\n", static_cast<int>(name.size()), name.data(),
                            object.name.c_str());
            }
            return &exports[middle];
        }
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

}  // namespace tarv
