// The rows of the releases before the timestamp line, read into the sample table of every type: the first byte chooses
// the fixed layout or a separator, or the line-feed restoration of a separated text field alone. A fixed line of the
// record's width always reads, as the load checks a record's width before its fields.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../sample_table.h"
#include "programs/qdmpost/old_fields.h"

namespace tarv {
namespace {

void restore_newlines(std::string_view text) {
    const std::string restored = post_old_text_newlines(text);
    if (restored.size() > text.size()) std::abort();
    if (!text.starts_with("\xff\xff") && restored != text) std::abort();
    if (restored == text) return;
    // The text after the position list, where only markers became line feeds.
    const std::string_view after = text.substr(text.size() - restored.size());
    for (size_t i = 0; i < restored.size(); ++i) {
        if (restored[i] != after[i] && (restored[i] != '\n' || after[i] != '\xff')) std::abort();
    }
}

void read_row(const SampleTable& sample, uint8_t choice, std::string_view text) {
    const RowLayout layout{.separator = "\0|\t,;"[choice % 5], .fixed = choice / 5 % 2 == 1};
    const qpd_table& table = *sample.table;
    std::vector<char> row(table.default_row.begin(), table.default_row.begin() + table.int_len);
    std::string fault;
    const bool read = post_old_row(sample.columns, text, Row(row), layout, fault);
    if (!read && fault.empty()) std::abort();
    if (layout.fixed && text.size() == post_old_row_width(sample.columns) && !read) std::abort();
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static SampleTable& sample = *new SampleTable;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0xff) {
        restore_newlines(text);
    } else {
        read_row(sample, data[0], text);
    }
    return 0;
}
