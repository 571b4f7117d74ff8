/*
 * Spreads a list of labels over the parallel arrays that resolve_labels works on, calls it once
 * and gathers the results back into the items. Entry i of each array belongs to label i; codes and
 * texts are single strings cut into slots of fixed size. The request only points to these local
 * arrays, so they must live until the results are copied.
 */
#include "builtins/label_resolution/label_batch.h"

#include <algorithm>

#include "builtins/label_resolution/resolution.h"
#include "builtins/labels/index_lookup.h"
#include "util/lookup_keys.h"

namespace tarv {
namespace {

// The slot's size includes the closing zero: a field of 5 bytes takes 4 characters and the rest is
// cut.
template <size_t kSize>
void put_field(char (&slot)[kSize], const std::string& text) {
    const size_t length = std::min(text.size(), kSize - 1);
    text.copy(slot, length);
    slot[length] = '\0';
}

}  // namespace

int label_resolve_batch(LabelBatchRequest& request) {
    const size_t count = request.labels.size();
    label_request labels;
    put_field(labels.language, request.language);
    put_field(labels.package, request.package);
    put_field(labels.version, request.version);
    put_field(labels.release, request.release);
    put_field(labels.customer, request.customer);
    labels.mode = kLabelsFromDatabase;
    labels.count = static_cast<int32_t>(count);

    constexpr auto kCodeWidth = static_cast<int32_t>(kLabelCodeMaxLength);
    std::string codes(count * kLabelCodeMaxLength, '\0');
    std::vector<int32_t> contexts(count), wanted_heights(count), wanted_widths(count), flags(count);
    for (size_t i = 0; i < count; ++i) {
        const LabelBatchItem& item = request.labels[i];
        // One character less than the slot, so that the zeros the buffer was filled with still end
        // a code of full length.
        const std::string_view code = std::string_view(item.code).substr(0, kLabelCodeMaxLength - 1);
        code.copy(codes.data() + i * kLabelCodeMaxLength, code.size());
        contexts[i] = item.context;
        wanted_heights[i] = item.height;
        wanted_widths[i] = item.length;
        flags[i] = item.title ? static_cast<int32_t>(kLabelAcceptWider) : 0;
    }
    // Starts as blanks, so a text that the resolver does not write comes back blank.
    std::string texts(count * static_cast<size_t>(kLabelBatchTextSize), ' ');
    std::vector<int32_t> heights(count), widths(count);
    static constexpr char kNoFallback = '\0';
    labels.text_width = kLabelBatchTextSize;
    labels.texts = texts.data();
    labels.heights = heights.data();
    labels.widths = widths.data();
    // Width 0 stands for no fallback texts; the pointer still refers to a real byte and is not
    // null.
    labels.fallback_width = 0;
    labels.fallbacks = &kNoFallback;
    labels.wanted_heights = wanted_heights.data();
    labels.wanted_widths = wanted_widths.data();
    labels.flags = flags.data();
    labels.code_width = kCodeWidth;
    labels.codes = codes.data();
    labels.contexts = contexts.data();

    // An empty batch succeeds without a call to the resolver.
    const int result = count == 0 ? 0 : resolve_labels(labels);
    for (size_t i = 0; i < count; ++i) {
        LabelBatchItem& item = request.labels[i];
        // Done whatever the result was, so each item has a text of full size even after a failure.
        item.text = texts.substr(i * static_cast<size_t>(kLabelBatchTextSize), kLabelBatchTextSize);
        item.found_height = heights[i];
        item.found_width = widths[i];
    }
    return result;
}

}  // namespace tarv
