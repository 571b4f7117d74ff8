#pragma once

#include <vector>

#include "print/dialog_values.h"
#include "print/printers.h"

// The paper sources of a CUPS printer as the bin dialog lists them: by their names in the printer's order, each
// with the device-mode number that the bin table stores for it.

namespace tarv::print {

std::vector<PaperBin> paper_bins(const PrinterInfo& printer);

}  // namespace tarv::print
