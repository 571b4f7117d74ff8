#pragma once

#include <string>
#include <vector>

namespace tarv {

struct BuildOptions {
    std::string language;
    std::string package;
    std::string locale;
    std::string vrc;
    std::vector<std::string> ancestors;
    std::vector<std::string> directories;
    std::string ancestor_index;  // empty: none
    bool trace = false;
};

/// Builds the index of a VRC from the dumps of the VRC and its ancestors and, with -i, the ancestor index, and writes
/// it into the first directory. False after the fault was named on standard error; no index is then written.
bool build_label_index(BuildOptions options);

}  // namespace tarv
