// The lines that the service manager writes to the daemon's debug log. The daemon plugs its log in; without it the
// lines go nowhere.
#pragma once

#include <functional>
#include <string>

namespace tarv::asm_manager {

/// Receives each formatted line, with its own line feed.
using DebugSink = std::function<void(const std::string& line)>;
void set_debug_sink(DebugSink sink);

[[gnu::format(printf, 1, 2)]] void asm_debug(const char* format, ...);

}  // namespace tarv::asm_manager
