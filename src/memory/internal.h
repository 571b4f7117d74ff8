#pragma once

#include <cstdarg>
#include <cstdint>
#include <source_location>
#include <span>

#include "memory/host.h"

// What the allocator's own files share, and the library does not export.

namespace tarv {

const MemoryHost& memory_host();

/// Tells the host, and ends the process without running anything that might use the pools.
[[noreturn, gnu::format(printf, 2, 3)]] void mal_fatal(std::source_location where, const char* format, ...);
[[noreturn]] void mal_fatal(const char* file, int line, const char* text);

/// mal_allocater, for entry points that pass their further arguments on.
void* mal_allocate_v(int64_t size, int flags, int id, va_list pool_argument);

/// Names an XML pool after the 4GL process that reserves it, when the program has said how to know that.
void describe_xml_pool(std::span<char> name);

}  // namespace tarv
