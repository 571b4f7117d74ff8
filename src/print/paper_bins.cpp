#include "print/paper_bins.h"

namespace tarv::print {

std::vector<PaperBin> paper_bins(const PrinterInfo& printer) {
    // The numbers of the sources that have a name of their own; automatic selection is taken by form.
    static constexpr int32_t kNamedSources[] = {1, 2, 3, 4, 5, 15, 11};
    std::vector<PaperBin> bins;
    for (size_t index = 0; index < printer.sources.size(); ++index) {
        const std::string& name = printer.sources[index];
        int32_t number = 256 + static_cast<int32_t>(index);
        for (const int32_t source : kNamedSources) {
            if (media_source_of(source, printer) == name) {
                number = source;
                break;
            }
        }
        bins.push_back({from_utf8(name), number});
    }
    return bins;
}

}  // namespace tarv::print
