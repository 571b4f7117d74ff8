#pragma once

#include <cstdint>

namespace tarv {

/// An address for a segment of this size that lies behind a gigabyte of free address space, in the hope that other
/// programs find it free too. Null after logging.
void* choose_start_address(uint64_t segment_size);

}  // namespace tarv
