/*
 * Loads the locale file into a hash table of records and finds them by name. `TSSread_locales`
 * opens the file, takes over a table that is already in shared memory, and otherwise has
 * `LocaleFileReader` build one line by line in process or shared memory. Lookups and walks pass
 * through `with_limits`, which completes a record at its first use if need be. In charset-only
 * mode `TSSfind_locale` uses no table and makes a single record out of the name. The functions
 * share the table, the store and the flags through `locales`.
 */
#include "text/locale_table.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "env/files/directories.h"
#include "memory/allocator.h"
#include "text/cirvant.h"
#include "text/locale_record.h"
#include "text/native.h"
#include "text/trace.h"
#include "util/strings.h"
#include "util/words.h"

namespace tarv {

namespace {

constexpr size_t kMaxLineLength = 255;
// `read_locale` takes the first two fields, character set and C library locale, without a further
// check, so this cannot be lower.
constexpr size_t kMinFields = 2;
constexpr size_t kMaxFields = 49;
constexpr uint8_t kUnknownConverter = 255;

struct Locales {
    LocaleTable* table = nullptr;
    SharedLocaleStore* shared_store = nullptr;
    uint32_t flags = 0;
    const tss_locale* only_locale = nullptr;  // in charset-only mode
};

constinit Locales locales;

/// The order of enumeration follows from this hash.
size_t bucket_of(std::string_view name, const LocaleTable& table) {
    const auto byte = [&](size_t index) { return static_cast<unsigned char>(name[index]); };
    // The first byte counts twice; then bytes at even positions are added and those at odd ones
    // multiplied. For `ISO`, 73 + 73 is 146, times 83 is 12118, plus 79 is 12197, which modulo 19
    // gives bucket 18. Unsigned bytes keep the result independent of the sign of `char`.
    uint32_t hash = name.empty() ? 0 : byte(0);
    for (size_t i = 0; i < name.size(); i += 2) {
        hash += byte(i);
        if (i + 1 < name.size()) hash *= byte(i + 1);
    }
    return hash % table.buckets.size();
}

/// The link that leads to the locale of this name, or to its place in its chain.
tss_locale*& place_of(std::string_view name, LocaleTable& table) {
    // Chains are sorted by name, so the search stops at the first name that is not smaller.
    // Returning the link itself lets `insert` treat the head of a chain like any other place.
    tss_locale** link = &table.buckets[bucket_of(name, table)];
    while (*link != nullptr && (*link)->name < name) link = &(*link)->link;
    return *link;
}

tss_locale* find_in(LocaleTable& table, std::string_view name) {
    tss_locale* locale = place_of(name, table);
    // The place may hold the next larger name, or nothing, so the name has to be compared.
    return locale != nullptr && locale->name == name ? locale : nullptr;
}

/// Whether a record's limits are worked out when it is read, or at its first use. Working them out opens the
/// converter of its character set, which a program's start then does only for the locale that it takes. The trace
/// shows each record whole as it is stored, and a table in shared memory is read-only for the programs that use it.
bool limits_when_read(LocaleMemory memory) {
    return memory == LocaleMemory::kShared || text_trace_on();
}

/// Every limit of a record whose limits were worked out is non-zero, since a zero becomes its default.
bool limits_known(const tss_locale& locale) {
    return locale.limits.multibyte.database_max != 0;
}

const tss_locale* with_limits(tss_locale* locale) {
    const bool shared = (locales.flags & kLocalesShared) != 0;
    // Working out the limits writes into the record, so a record of an adopted shared table is
    // returned as it is. Elsewhere it happens once per record, since the limits are non-zero
    // afterwards.
    if (locale != nullptr && !shared && !limits_known(*locale) && !text_support_switches().no_converter) {
        compute_limits(*locale);
    }
    return locale;
}

/// Memory that lasts as long as the process or the shared segment; null when the segment is full.
void* TSSalloc(size_t size, LocaleMemory memory) {
    if (memory == LocaleMemory::kShared) return locales.shared_store->allocate(size);
    return mal_allocater(static_cast<int64_t>(size), kMalPermanent | kMalZero, 0);
}

const char* TSSstrsave(const char* text, LocaleMemory memory) {
    const size_t size = std::strlen(text) + 1;
    void* copy = TSSalloc(size, memory);
    return copy != nullptr ? static_cast<const char*>(std::memcpy(copy, text, size)) : nullptr;
}

// The argument is a copy, so its texts can be redirected to lasting memory; those that
// `read_locale` passes belong to strings that end with the call. Null means that an allocation
// failed.
tss_locale* save_record(tss_locale locale, LocaleMemory memory) {
    for (const char** text : {&locale.name, &locale.nls_locale, &locale.character_set}) {
        *text = TSSstrsave(*text, memory);
        if (*text == nullptr) return nullptr;
    }
    void* place = TSSalloc(sizeof locale, memory);
    return place != nullptr ? new (place) tss_locale(locale) : nullptr;
}

std::optional<uint8_t> find_converter_of(const tss_locale& locale) {
    const std::optional<uint8_t> converter = TSSfind_converter(locale.character_set);
    if (!converter) {
        tss_error("", TssErrorKind::kWarning, TssError::kUnknownCharacterSet, locale.character_set, locale.name);
    }
    return converter;
}

class LocaleFileReader {
public:
    LocaleFileReader(LocaleTable& table, LocaleMemory memory) : table_(table), memory_(memory) {}

    /// False when a factor is invalid or shared memory is full.
    bool read(al_stream& file) {
        for (std::string line; sgets_crlf(line, file, kMaxLineLength);) {
            const std::string_view text = trim_left(line);
            const size_t colon = text.find(':');
            if (text.starts_with('#') || text.starts_with('!') || colon == text.npos) continue;
            if (!read_locale(std::string(text.substr(0, colon)), text.substr(colon + 1))) return false;
        }
        return true;
    }

private:
    // Also true for a line that is passed over: a name already known, so that the first definition
    // wins, a wrong number of fields, or an unknown character set. False ends the reading of the
    // file.
    bool read_locale(const std::string& name, std::string_view definition) {
        trace_text("%s ... ", name.c_str());
        if (find_in(table_, name) != nullptr) {
            trace_text("already loaded.\n");
            return true;
        }

        const std::vector<std::string_view> fields = al_split_words(definition, ",:;", " \t");
        // The record holds plain pointers to its texts, so the fields need terminated copies that
        // live until `insert` has saved them.
        const std::vector<std::string> words(fields.begin(), fields.end());
        if (words.size() < kMinFields || words.size() > kMaxFields) {
            tss_error("", TssErrorKind::kWarning, TssError::kBadLine, TSSlocale_file_name().c_str(), name.c_str());
            return true;
        }

        tss_locale locale{.name = name.c_str(), .nls_locale = words[1].c_str(), .character_set = words[0].c_str()};
        const bool uses_converter = !text_support_switches().no_converter;
        if (uses_converter && !choose_converter(locale)) return true;
        if (!read_locale_fields(locale, words)) return false;
        if (uses_converter && limits_when_read(memory_)) compute_limits(locale);
        return insert(locale);
    }

    static bool choose_converter(tss_locale& locale) {
        const std::optional<uint8_t> converter = find_converter_of(locale);
        if (!converter) return false;
        locale.converter = *converter;
        trace_text("set %d (%s: %s) ...", *converter, locale.character_set, TssGetConverterDescription(*converter));
        return true;
    }

    bool insert(const tss_locale& locale) {
        tss_locale* record = save_record(locale, memory_);
        if (record == nullptr) return false;
        tss_locale*& place = place_of(record->name, table_);
        // The new record must take over the rest of the chain before the link is turned to it. The
        // other way round it would point at itself and the rest would be lost.
        record->link = place;
        place = record;
        trace_text("stored.\n");
        if (text_trace_on()) TSSlocale_print(*record);
        return true;
    }

    LocaleTable& table_;
    LocaleMemory memory_;
};

bool adopt_shared_table(al_stream& file) {
    LocaleTable* table = shared_locales_available() ? locales.shared_store->find(TSSlocale_file_name(), file) : nullptr;
    if (table == nullptr) return false;
    locales.table = table;
    // From here on `with_limits` leaves the records alone.
    TSSset_shared_flag();
    trace_text("Found locales in shared memory\n");
    return true;
}

LocaleTable* read_new_table(al_stream& file, LocaleMemory memory) {
    void* place = TSSalloc(sizeof(LocaleTable), memory);
    if (place == nullptr) return nullptr;
    auto* table = new (place) LocaleTable;
    return LocaleFileReader(*table, memory).read(file) ? table : nullptr;
}

// The name `ISO` stands for the default character set. An unknown character set is only a warning
// here and leaves the converter at 255. The limits are worked out at once, as this record does not
// pass through `with_limits`.
const tss_locale* make_only_locale(const std::string& name) {
    tss_locale locale{.name = name.c_str(),
                      .nls_locale = kNoNlsLocale,
                      .character_set = name == "ISO" ? kDefaultCharacterSet : name.c_str(),
                      .external_limits = kDefaultLimits<uint16_t>};
    locale.converter = find_converter_of(locale).value_or(kUnknownConverter);
    set_default_factors(locale);
    compute_limits(locale);
    return save_record(locale, LocaleMemory::kProcess);
}

// The first name asked for settles the one record; a different name later is reported as a fatal
// error.
const tss_locale* find_only_locale(const std::string& name) {
    if (locales.only_locale == nullptr) locales.only_locale = make_only_locale(name);
    if (locales.only_locale->name != name) {
        tss_error("", TssErrorKind::kFatal, TssError::kUnknownLocale, name.c_str(), TSSlocale_file_name().c_str());
    }
    return locales.only_locale;
}

}  // namespace

void set_shared_locale_store(SharedLocaleStore* store) {
    locales.shared_store = store;
}

bool shared_locales_available() {
    return locales.shared_store != nullptr && locales.shared_store->attached();
}

uint32_t TSSstate_flags() {
    return locales.flags;
}

void TSSset_shared_flag() {
    locales.flags |= kLocalesShared;
}

std::string TSSlocale_file_name() {
    return (text_support_switches().charset_only ? "lib/tss_loc" : "lib/tss_locale") + al_version_text();
}

int TSSread_locales(LocaleMemory destination, bool verbose) {
    const auto tell = [verbose](const char* news) {
        if (verbose) std::fprintf(stderr, "TSS: %s\n", news);
    };

    const StreamPtr file = al_qrv_path_list(TSSlocale_file_name());
    if (!file) {
        tss_error("", TssErrorKind::kWarning, TssError::kCannotOpen, TSSlocale_file_name().c_str());
        return -1;
    }
    // Comes before the look at the destination, so even a load into process memory uses a shared
    // table if there is one. The store needs the open file to find it.
    if (adopt_shared_table(*file)) {
        tell("locales already loaded");
        return 0;
    }

    const bool to_shared = destination == LocaleMemory::kShared;
    if (to_shared && !shared_locales_available()) {
        tell("no shared memory");
        return -1;
    }
    tell("loading locales...");
    if (to_shared) trace_text("Loading locales in shared memory\n");

    LocaleTable* table = read_new_table(*file, destination);
    if (table == nullptr) return -1;
    // Reached only when the whole file has been read, so a failed reading leaves the earlier table
    // in use.
    locales.table = table;
    // Publishing is tried only for shared memory. If it fails the result is -1, but the new table
    // is already current in this process.
    return !to_shared || locales.shared_store->publish(TSSlocale_file_name(), *file, *table) ? 0 : -1;
}

int TSSload_locales_shared(bool verbose) {
    // Shared memory cannot be given back, so the file is tried out in process memory first.
    if (TSSread_locales(LocaleMemory::kProcess, verbose) != 0) return -1;
    return TSSread_locales(LocaleMemory::kShared, verbose);
}

const tss_locale* TSSfind_locale(std::string_view name) {
    if (text_support_switches().charset_only) return find_only_locale(std::string(name));
    return locales.table != nullptr ? with_limits(find_in(*locales.table, name)) : nullptr;
}

void TSSlocale_foreach(const std::function<void(const tss_locale&)>& visit) {
    TSSlocale_foreach_until([&](const tss_locale& locale) {
        visit(locale);
        return true;
    });
}

// Goes bucket by bucket, and by name within each. Records get their limits before the visit, so a
// full walk may open many converters. Having no table counts as a completed walk.
bool TSSlocale_foreach_until(const std::function<bool(const tss_locale&)>& visit) {
    if (locales.table == nullptr) return true;
    for (tss_locale* locale : locales.table->buckets) {
        for (; locale != nullptr; locale = locale->link) {
            if (!visit(*with_limits(locale))) return false;
        }
    }
    return true;
}

}  // namespace tarv
