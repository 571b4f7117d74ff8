#include "vm/objects/object.h"

#include <algorithm>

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

/// The order in which the linker searches an export list: the first characters compare as signed bytes, the rest
/// as unsigned ones.
int compare_export_names(std::string_view left, std::string_view right) {
    // An empty name has the terminator as its first character.
    const auto first_left = static_cast<signed char>(left.empty() ? '\0' : left.front());
    const auto first_right = static_cast<signed char>(right.empty() ? '\0' : right.front());
    if (first_left != first_right) return first_left < first_right ? -1 : 1;
    if (left.empty()) return 0;
    const int rest = left.substr(1).compare(right.substr(1));
    return rest < 0 ? -1 : rest > 0 ? 1 : 0;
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
        if (order == 0) return &exports[middle];
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

}  // namespace tarv
