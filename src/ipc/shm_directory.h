#pragma once

#include <string>

#include "ipc/shm_layout.h"

namespace tarv {

/// A line for each slot of the directory, as ShmPrintDirectory shows them.
std::string shm_directory_listing(const ShmHeader& header);

}  // namespace tarv
