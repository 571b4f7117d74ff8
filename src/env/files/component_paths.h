#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

enum class FileType { F_OBJ, F_FORM, F_MENU, F_BRDD, F_SRC, F_AUD, F_TABL, F_ADDF };

/// An alternative of the form [host!]TYPE:name.
struct Component {
    static std::optional<Component> parse(std::string_view alternative);

    std::string host;
    FileType type;
    std::string name;
};

/// The paths at which a component may lie, in order. Nothing when its definition file cannot be read.
std::optional<std::vector<std::string>> component_paths(const Component& component, const std::string& package,
                                                        int32_t company);

}  // namespace tarv
