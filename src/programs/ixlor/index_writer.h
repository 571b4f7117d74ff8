#pragma once

#include <span>
#include <string>

#include "programs/ixlor/index_construction.h"
#include "programs/ixlor/label_groups.h"

namespace tarv {

struct IndexHeaderFields {
    char language = 0;
    std::string locale;
    std::string package;
};

/// The bytes of a label index: the file header, the eight section headers and the sections.
std::string index_file_bytes(const IndexHeaderFields& header, std::span<const VrcEntry> vrcs, const IndexTree& tree);

}  // namespace tarv
