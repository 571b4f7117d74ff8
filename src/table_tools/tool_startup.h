// What the programs that work on the database without the runtime have in common.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/dictionary/mode.h"
#include "text/errors.h"

namespace tarv {

enum class SharedMemoryUse { kIfThere, kExpected };

/// Starts the log, the user, the binary trace, the dictionary and the text locale, and attaches to shared memory.
/// Returns 0, or what `al_init_user` objects.
int qdm_tool_init(std::string_view program, uint32_t log_flags, SharedMemoryUse shared_memory, DictionaryMode mode,
                  TssErrorHandler text_errors = nullptr);

/// For the messages of the query engines.
void qdm_output_message(int32_t code, std::string_view text);

}  // namespace tarv
