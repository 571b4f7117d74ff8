#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

/// What the characters of stored text mean. It is fixed for an environment by lib/tss_mbstore6.2.
enum class StoreMode {
    kClassic = 1,  // characters of the locale's character set
    kUtfT = 2,     // Unicode
};

/// Reads the store-mode file, which also gives the expansion factor and the store character set.
StoreMode TSSmbstore_mode();

/// The store mode, read on first use.
StoreMode TSSmbstore_mode_cached();

/// Returns the previous mode.
StoreMode TSSset_mbstore_mode(StoreMode mode);

inline bool TSSis_utft() {
    return TSSmbstore_mode_cached() == StoreMode::kUtfT;
}

/// The number in the store-mode file, 0 to 6.
int32_t TSSutft_n();

/// The bytes reserved for a character in the Unicode store mode: 4 * (n + 1).
int32_t TSSutft_factor();

/// The name of the locale whose character set the single bytes of stored text belong to.
std::string_view TSSstore_charset();
void TSSset_store_charset(std::string_view name);

/// The converter of that locale; 0 when there is no such locale.
uint8_t TSSstore_converter();

/// Whether single-byte strings may hold bytes above ASCII: the resource `high_ascii_tolerance`, read once.
bool TSShigh_ascii_tolerance();

inline constexpr int kToleranceUnread = -1;

/// Takes 0, 1 or `kToleranceUnread`; returns the previous value.
int TSSset_high_ascii_tolerance(int tolerance);

/// Whether bytes above ASCII are tolerated and are characters of their own.
bool TSShigh_ascii_compatible();

}  // namespace tarv
