#pragma once

#include "env/formats/formats.h"

namespace tarv {

/// Keeps the file of date and currency formats in the segment, for as long as this process is attached.
SharedFormats& shm_formats();

}  // namespace tarv
