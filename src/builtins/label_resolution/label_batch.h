#pragma once

// Resolution of a batch of labels given by label code and context, for a tool that knows the language and VRC it
// wants them in: the texts, heights and widths of all of them from the label table, in one request.

#include <cstdint>
#include <string>
#include <vector>

namespace tarv {

/// The size of a batch label's text: what comes back is cut to it and padded with blanks.
inline constexpr int32_t kLabelBatchTextSize = 280;

/// One label of a batch: what is asked for, and what comes back.
struct LabelBatchItem {
    std::string code;  // at most 17 characters; trailing blanks are ignored
    int32_t context = 1;
    int32_t height = 1;  // wanted
    int32_t length = 0;  // wanted
    bool title = false;  // may be wider than its length
    /// The text found, kLabelBatchTextSize bytes, each "%" of the table's text a line end; all blanks when the
    /// label was not found.
    std::string text;
    int32_t found_height = 0;
    int32_t found_width = 0;
};

struct LabelBatchRequest {
    std::string language;  // 1 character
    std::string package;   // 2
    std::string version;   // at most 4
    std::string release;   // at most 2
    std::string customer;  // at most 4
    std::vector<LabelBatchItem> labels;
};

/// Looks every label of the request up in the label table, along the VRC's derivation chain. 0 when every label was
/// handled; 255 when the table could not be used (every text is then blank).
int label_resolve_batch(LabelBatchRequest& request);

}  // namespace tarv
