#include "text/store_mode.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "env/files/directories.h"
#include "env/settings/resources.h"
#include "text/cirvant.h"
#include "text/locale_table.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxLineLength = 254;
constexpr long kMaxExpansion = 6;

struct Store {
    StoreMode mode = StoreMode::kClassic;
    int32_t expansion = 0;
    std::string charset{kDefaultLocaleName};
    std::optional<uint8_t> converter;  // of `charset`, once looked up
};

// Apart from the rest, as every comparison of text reads them.
constinit std::optional<StoreMode> mode_in_use;
constinit int high_ascii_tolerance = kToleranceUnread;

/// The line is "UTF-T", "UTF-T:n", "UTF-T:n:charset" or "*:n".
Store parse_store_line(const std::string& line) {
    Store store;
    const bool utft = line.starts_with("UTF-T");
    if (utft) store.mode = StoreMode::kUtfT;

    const size_t colon = line.find(':');
    if (colon == line.npos || !(utft || line.starts_with("*:"))) return store;
    store.expansion = static_cast<int32_t>(std::clamp(std::strtol(&line[colon + 1], nullptr, 10), 0L, kMaxExpansion));

    if (utft && colon + 2 < line.size() && line[colon + 2] == ':') {
        const std::string_view name = trim(std::string_view(line).substr(colon + 3));
        if (!name.empty()) store.charset = name;
    }
    return store;
}

Store read_store_file() {
    std::string line;
    if (const StreamPtr file = al_qrv_path_list("lib/tss_mbstore" + al_version_text())) {
        sgets_crlf(line, *file, kMaxLineLength);
    }
    return parse_store_line(line);
}

// The file is read at the first use. Forgetting only marks it as unread again: the forget may run while the process
// exits, when opening a file is no longer safe, and the next reader reads it from the environment then in force.
struct StoreState {
    Store store;
    bool unread = true;
};

/// The one way to the process's store state. Reaching it enters its forgetting, which also clears the two values
/// kept apart, so each setter reaches it before it sets one of them.
StoreState& store_state() {
    static StoreState& instance = forgettable(*new StoreState, [](StoreState& made) {
        made.unread = true;
        mode_in_use.reset();
        high_ascii_tolerance = kToleranceUnread;
    });
    return instance;
}

Store& store() {
    StoreState& state = store_state();
    if (state.unread) [[unlikely]] {
        state.unread = false;
        state.store = read_store_file();
    }
    return state.store;
}

}  // namespace

StoreMode TSSmbstore_mode() {
    return store().mode;
}

StoreMode TSSmbstore_mode_cached() {
    if (!mode_in_use) [[unlikely]] {
        // Opening the file may log, and the log asks for the store mode.
        mode_in_use = StoreMode::kClassic;
        mode_in_use = TSSmbstore_mode();
    }
    return *mode_in_use;
}

StoreMode TSSset_mbstore_mode(StoreMode mode) {
    const StoreMode previous = TSSmbstore_mode_cached();
    mode_in_use = mode;
    return previous;
}

int32_t TSSutft_n() {
    return store().expansion;
}

int32_t TSSutft_factor() {
    return static_cast<int32_t>(kTssMultibyteSize) * (TSSutft_n() + 1);
}

std::string_view TSSstore_charset() {
    return store().charset;
}

void TSSset_store_charset(std::string_view name) {
    if (name == store().charset) return;
    store().charset = name;
    store().converter.reset();
}

uint8_t TSSstore_converter() {
    Store& state = store();
    if (!state.converter) {
        const tss_locale* locale = TSSfind_locale(state.charset);
        state.converter = locale != nullptr ? locale->converter : 0;
    }
    return *state.converter;
}

bool TSShigh_ascii_tolerance() {
    if (high_ascii_tolerance == kToleranceUnread) {
        const std::optional<std::string> value = ldres_get_value_by_name("high_ascii_tolerance");
        high_ascii_tolerance = value == "1" || (value != "0" && !TSSis_utft());
    }
    return high_ascii_tolerance == 1;
}

int TSSset_high_ascii_tolerance(int tolerance) {
    store_state();
    return std::exchange(high_ascii_tolerance, tolerance);
}

bool TSShigh_ascii_compatible() {
    if (!TSShigh_ascii_tolerance()) return false;
    return TSSis_utft() ? TssIsHighAsciiCompatible(TSSstore_converter()) != 0 : TssIsMultibyte() == 0;
}

}  // namespace tarv
