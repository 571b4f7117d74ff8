// The events that the product's service libraries report, through the event library when it can be loaded.
#pragma once

#include <cstdint>
#include <string>

namespace tarv {

/// An error event of `program` under `category`, with the event library's header, which names `line` of `file`; the
/// plain event when that library cannot be loaded or does not write it.
void report_library_error(const char* program, uint16_t category, const char* file, int line, const std::string& text);

}  // namespace tarv
