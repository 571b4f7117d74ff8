#pragma once

// The walk over every direct entry of a label index, which rebuilds each entry's lookup key from its key data and
// hands its label records to a callback: the listing of an index, and the merging of an ancestor index.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "builtins/labels/index_records.h"
#include "builtins/labels/section_files.h"
#include "env/streams/stream.h"

namespace tarv {

/// A label record of an index as the walk gives it: the context is always 1 and the label not expired.
struct IndexLabel {
    uint32_t context = 1;
    uint8_t expired = 2;
    LabelRecord record;
    std::string lookup_key;
};

/// A callback's false ends the walk with failure.
struct IndexWalkCallbacks {
    std::function<bool(const FileHeader& header)> header;
    std::function<bool(const VrcRecord& vrc, std::string_view unique_id)> vrc;
    std::function<bool(const IndexLabel& label)> label;
};

/// Reads the headers, hands over the header and every VRC, and walks the tree from the root. A damaged index is
/// named on standard error and gives false; with `verbose`, the walk and every key's data are traced on standard
/// output.
bool ixlor_read_index_from_stream(al_stream& stream, const IndexWalkCallbacks& callbacks, bool verbose);

}  // namespace tarv
