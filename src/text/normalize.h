#pragma once

#include <cstdint>
#include <span>

#include "text/encoding.h"

namespace tarv {

/// Rewrites the first `length` bytes of `buffer` and returns their new length. `kBufferOverflow` (-2) leaves them
/// as they were and stores the size that the buffer needs in `needed`, which may be null.
using NormalizeFunction = int32_t (*)(std::span<char> buffer, int32_t length, int32_t* needed);

/// Calls the process's normaliser: `TSSnormalize_none` until `TSSuse_icu_normalize`.
int32_t TSSnormalize(std::span<char> buffer, int32_t length, int32_t* needed = nullptr);
void TSSuse_icu_normalize();

int32_t TSSnormalize_none(std::span<char> buffer, int32_t length, int32_t* needed);

/// Unicode's form NFC, in the Unicode store mode only. Text that cannot be normalised stays as it is.
int32_t TssUniNormalize(std::span<char> buffer, int32_t length, int32_t* needed);

/// Writes a program that repeats a failed normalisation into the directory TSS_ICU_NORM_DIR.
void TSSwrite_norm_reproducer(tss_string text, const char* source_file, int line, const char* reason);

}  // namespace tarv
