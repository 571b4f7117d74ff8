#include "object/object_file.h"

#include <algorithm>

namespace tarv::object {

void Header::set_tiv(int32_t tiv) {
    constexpr int32_t kFirstExtendedTiv = 1000;
    obj_revision = tiv > 1 && tiv < kFirstExtendedTiv ? tiv : 1;
    extension = {};
    if (tiv >= kFirstExtendedTiv) {
        extension = {ExtendedHeader::kVersionWithTiv, sizeof extension.tiv, static_cast<uint32_t>(tiv)};
    }
}

uint32_t Header::tiv() const {
    const bool extended = relno == Release::k72 && extension.version >= ExtendedHeader::kVersionWithTiv;
    return extended ? extension.tiv : obj_revision;
}

int32_t object_tiv(const Header& header) {
    constexpr int32_t kLeastExtendedTiv = 1000;
    constexpr int32_t kLeastPlainTiv = 900;
    const auto revision = static_cast<int32_t>(header.obj_revision);
    if (header.relno == Release::k61) return revision >= kLeastPlainTiv ? revision : -1;
    if (header.extension.version >= ExtendedHeader::kVersionWithTiv) {
        return std::max(static_cast<int32_t>(header.extension.tiv), kLeastExtendedTiv);
    }
    return revision >= kLeastExtendedTiv ? revision : -1;
}

uint32_t Symbol::subscript_count() const {
    if (!(flags & flag::kDdName)) return sizes.size();
    return ((flags & flag::kString) ? 1 : 0) + ((flags & flag::kArray) ? 1 : 0);
}

bool has_extended_symbols(const ObjectFile& object) {
    const auto is_extended = [](const auto& item) { return (item.flags & flag::kExtended) != 0; };
    const auto has_extended_part = [&](const Prototype& prototype) {
        return is_extended(prototype) || std::ranges::any_of(prototype.arguments, is_extended);
    };
    return std::ranges::any_of(object.symbols, is_extended) ||
           std::ranges::any_of(object.prototypes, has_extended_part);
}

}  // namespace tarv::object
