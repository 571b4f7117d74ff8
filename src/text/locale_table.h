#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "text/locale.h"

namespace tarv {

class al_stream;

/// The locales of the locale file, chained by the hash of their names. Plain data, like its records.
struct LocaleTable {
    std::array<tss_locale*, 19> buckets{};
};

/// Shared memory, as far as the locales need it. text/shared/locale_store.h plugs the real one in.
class SharedLocaleStore {
public:
    virtual ~SharedLocaleStore() = default;

    virtual bool attached() = 0;

    /// The table that was loaded from this open file, named relative to the environment; null when there is none.
    virtual LocaleTable* find(const std::string& name, al_stream& file) = 0;

    /// Memory in the shared segment; null when it is full.
    virtual void* allocate(size_t size) = 0;

    /// Registers a table built in that memory, in place of an earlier one of the same file.
    virtual bool publish(const std::string& name, al_stream& file, LocaleTable& table) = 0;
};

/// The store must outlive its use.
void set_shared_locale_store(SharedLocaleStore* store);
bool shared_locales_available();

inline constexpr uint32_t kCharacterSetsShared = 1;
inline constexpr uint32_t kLocalesShared = 2;

uint32_t TSSstate_flags();
void TSSset_shared_flag();

/// The locale file's name, relative to the environment.
std::string TSSlocale_file_name();

enum class LocaleMemory { kProcess, kShared };

/// Takes the table from shared memory if it is there, and else reads the locale file. Returns 0 or -1.
int TSSread_locales(LocaleMemory destination, bool verbose);

/// For the shared-memory server: checks the locale file, then loads it into shared memory. Returns 0 or -1.
int TSSload_locales_shared(bool verbose);

/// Null when there is no such locale.
const tss_locale* TSSfind_locale(std::string_view name);

void TSSlocale_foreach(const std::function<void(const tss_locale&)>& visit);

/// Stops, and returns false, when `visit` does.
bool TSSlocale_foreach_until(const std::function<bool(const tss_locale&)>& visit);

/// The lines that show a locale's names, factors and limits.
std::string describe_locale(const tss_locale& locale);

/// Writes the whole record to standard error.
void TSSlocale_print(const tss_locale& locale);

}  // namespace tarv
