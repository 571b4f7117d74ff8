/*
 * Keeps the one current text locale of the process and brings the C library and the conversion
 * library in line with it. A program's start normally goes through `TSSchange_locale`: it
 * initialises once, copies the table's record of the wanted name, or the built-in default, into
 * the shared `state`, and then selects the converter. The converter comes last because the
 * single-byte flag and the character limits are derived from it. The handlers given to the
 * conversion library read the same state whenever they are called.
 */
#include "text/locale.h"

#include <algorithm>
#include <clocale>
#include <optional>
#include <string>

#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "text/char_tables.h"
#include "text/cirvant.h"
#include "text/locale_record.h"
#include "text/locale_table.h"
#include "text/native.h"
#include "text/store_mode.h"
#include "text/trace.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

struct LocaleState {
    tss_locale current{
        .limits = kDefaultLimits<tss_char>, .flags = kLocaleSingleByte, .external_limits = kDefaultLimits<uint16_t>};
    bool initialized = false;
    bool default_installed = false;
    bool latin1 = false;
    TextSupportSwitches switches;
};

constinit LocaleState state;

// With either switch `TSSsetlocale` stops after initialisation. The two differ in `TSSinitialize`:
// `no_converter` still reads the locale table there, while `charset_only` skips it.
bool runs_without_locales() {
    return state.switches.charset_only || state.switches.no_converter;
}

// A converter's own resource goes before the common one. Its name is completed by what follows the
// family prefix: `ISO88591` leaves `1`, which gives `MaximallyCollatingIso88591Point`. With
// neither resource the point is not touched.
void set_maximally_collating_points() {
    constexpr std::string_view kFamily = "ISO8859";
    const std::optional<std::string> common_point = ldres_get_value_by_name("MaximallyCollatingIso8859Point");
    for (uint8_t converter = 0; converter < TssGetConverterCount(); ++converter) {
        const char* name = TssGetConverterName(converter);
        if (!std::string_view(name).starts_with(kFamily)) continue;

        std::optional<std::string> point =
            ldres_get_value_by_name(formatted("MaximallyCollatingIso8859%sPoint", name + kFamily.size()));
        if (!point) point = common_point;
        if (!point) continue;
        // The setter names no converter, so the one meant has to be current for the call.
        const ConverterScope scope(converter);
        TssSetMaximallyCollatingSingleByteTssPoint(static_cast<uint8_t>(ldres_to_integer(*point, 0)));
    }
}

void report_conversion_error(const char* function, const char* format, va_list arguments) {
    const std::string text = formatted("%s:\n", function) + vformatted(format, arguments);
    tss_error("", TssErrorKind::kWarning, TssError::kErrorIn, text.c_str());
}

// The lambdas look at `state` at each call, so a change of locale needs no new installation.
// Normalization, by contrast, is switched here once, from the store mode.
void install_library_handlers() {
    TssSetConversionErrorHandler(report_conversion_error);
    TssSetSingleByteMetaMaxToNativeHandler(
        [] { return static_cast<uint8_t>(state.current.external_limits.single_byte.database_max); });
    TssSetMetaMaxToNativeHandler([] { return state.current.external_limits.multibyte.database_max; });
    TssSetSingleByteMetaMaxToTssHandler(
        [] { return static_cast<uint8_t>(state.current.limits.single_byte.database_max); });
    TssSetMetaMaxToTssHandler([] { return state.current.limits.multibyte.database_max; });
    TssSetNormalizationIsEnabled(TSSis_utft());
}

/// False when the C library does not know a locale that is asked for by name.
bool set_nls_locale(const std::string& name) {
    if (name == kNoNlsLocale) {
        if (std::setlocale(LC_ALL, "") == nullptr) {
            const std::string settings = formatted("LC_ALL=%s, LANG=%s", al_getenv("LC_ALL").value_or("").c_str(),
                                                   al_getenv("LANG").value_or("").c_str());
            tss_error("", TssErrorKind::kWarning, TssError::kCannotSetNlsLocale, settings.c_str());
        }
    } else if (std::setlocale(LC_ALL, name.c_str()) != nullptr) {
        al_setenv("LANG", name);
    } else {
        tss_error("", TssErrorKind::kFatal, TssError::kCannotSetNlsLocale, name.c_str());
        return false;
    }
    // `LC_ALL` covers the number format too, so this has to follow it. In a locale with a decimal
    // comma, `printf` would otherwise write 1.5 as `1,5`.
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

template <typename Code>
void set_minima(LocaleLimits<Code>& limits, Code minimum) {
    for (auto* group : {&limits.multibyte, &limits.single_byte}) group->database_min = group->forms_min = minimum;
}

template <typename Code>
void set_maxima(CharacterLimits<Code>& limits, Code maximum) {
    limits.database_max = limits.forms_max = maximum;
}

void set_single_byte_maxima(tss_char maximum, uint16_t native_maximum) {
    set_maxima(state.current.limits.single_byte, maximum);
    set_maxima(state.current.external_limits.single_byte, native_maximum);
}

// The external multibyte maxima stay as they are. Single-byte strings end at the current
// converter's maximally collating point, or at `Z` without high-ASCII tolerance.
void set_unicode_limits() {
    set_minima(state.current.limits, U' ');
    set_minima<uint16_t>(state.current.external_limits, ' ');
    set_maxima(state.current.limits.multibyte, kTssMetaMax);
    if (TSShigh_ascii_compatible()) {
        const tss_char maximum = TssGetMaximallyCollatingSingleByteTssPoint();
        set_single_byte_maxima(maximum, TSSwc_to_native(maximum));
    } else {
        set_single_byte_maxima('Z', 'Z');
    }
}

std::optional<tss_char> limit_character(LimitKind kind) {
    const auto& [multi, single] = state.current.limits;
    switch (kind) {
        case LimitKind::kDatabaseMax: return multi.database_max;
        case LimitKind::kFormsMax: return multi.forms_max;
        case LimitKind::kSingleByteDatabaseMax: return single.database_max & 0xFF;
        case LimitKind::kSingleByteFormsMax: return single.forms_max & 0xFF;
        case LimitKind::kDatabaseMin: return multi.database_min;
        case LimitKind::kFormsMin: return multi.forms_min;
        case LimitKind::kSingleByteDatabaseMin: return single.database_min & 0xFF;
        case LimitKind::kSingleByteFormsMin: return single.forms_min & 0xFF;
    }
    return std::nullopt;
}

}  // namespace

const tss_locale& current_locale() {
    return state.current;
}

bool is_latin1_locale() {
    return state.latin1;
}

bool TSSlocale_is_bidi() {
    return (state.current.flags & kLocaleBidi) != 0;
}

TextSupportSwitches& text_support_switches() {
    return state.switches;
}

// The handler is replaced at every call, even after initialisation. `initialized` is set only at
// the end, so a call after a failure repeats the work. Forgetting the process state resets the
// switches as well.
int TSSinitialize(TssErrorHandler handler) {
    TSSset_error_handler(handler);
    if (state.initialized) return 0;
    // The locales of another environment are read again when it is asked for.
    [[maybe_unused]] static const bool forgettable = (on_forget_process_state([] { state = LocaleState(); }), true);

    set_maximally_collating_points();
    install_library_handlers();
    if (!shared_locales_available()) {
        trace_text(
            "TSSinitialize: no shared memory available\n"
            "\tCharactersets and locales will be loaded in process memory\n");
    }
    TSSclear_default_flag();
    if (!state.switches.charset_only && TSSread_locales(LocaleMemory::kProcess, false) != 0) return -1;
    state.initialized = true;
    return 0;
}

int TSSsetlocale(std::string_view name, TssErrorHandler handler) {
    if (TSSinitialize(handler) != 0) return -1;
    if (runs_without_locales()) return 0;

    // While the flag is set, `TSSset_default_locale` does nothing. If it survived the change to a
    // named locale, a later fallback would leave that locale current.
    TSSclear_default_flag();
    if (!name.empty()) TSSload_char_tables(name);
    const tss_locale* locale = name.empty() ? nullptr : TSSfind_locale(name);
    if (locale == nullptr) {
        TSSset_default_locale();
        return 0;
    }

    state.latin1 = !TSSis_utft() && (name == kDefaultLocaleName || name == kDefaultCharacterSet);
    // A copy, so that the converter, flags and limits set later do not alter the table's record.
    // Its texts are still those of the table.
    state.current = *locale;
    if (!set_nls_locale(locale->nls_locale)) return -1;
    trace_text("Current locale = %s\n", locale->name);
    return 0;
}

int TSSchange_locale(std::string_view name, TssErrorHandler handler) {
    // The name may be that of the resource `locale`, which falling back to the default replaces.
    const std::string wanted(name);
    const int result = TSSsetlocale(wanted, handler);
    // This runs whatever the result was. Without locales the name itself is looked up as a
    // character set, and an unknown one gives converter 0.
    TSSset_converter(runs_without_locales() ? TSSfind_converter(wanted).value_or(0) : state.current.converter);
    return result;
}

// Members missing from the initialiser go back to their defaults, such as converter 0 and no
// flags. The conversion library is not told, so callers that convert text follow with
// `TSSset_converter`, as `TSSuse_default_locale` does.
bool TSSset_default_locale() {
    if (state.default_installed) return false;
    state.default_installed = true;
    state.latin1 = !TSSis_utft();
    ldres_insert_undefined("locale", kDefaultLocaleName, false);
    state.current = {.name = kDefaultLocaleName.data(),
                     .nls_locale = kNoNlsLocale,
                     .character_set = kDefaultCharacterSet,
                     .limits = kDefaultLimits<tss_char>,
                     .external_limits = kDefaultLimits<uint16_t>};
    set_default_factors(state.current);
    TSSsb_add_default_sets();
    return true;
}

void TSSuse_default_locale() {
    TSSset_default_locale();
    TSSset_converter(state.current.converter);
}

int TSSclear_default_flag() {
    if (!state.default_installed) return -1;
    state.default_installed = false;
    state.latin1 = false;
    return 0;
}

void TSSset_converter(uint8_t converter) {
    state.current.converter = converter;
    // Has to come before the rest: `TssIsMultibyte` answers for the current converter, and the
    // single-byte limits are taken from that converter too.
    TssSetCurrentConverterIndex(converter);
    state.current.flags &= ~kLocaleSingleByte;
    if (TssIsMultibyte() == 0) state.current.flags |= kLocaleSingleByte;
    TSSset_char_limits();
}

// In classic mode with high-ASCII tolerance the locale's own limits stand. Without it the
// single-byte maxima, internal and external, become `~`, the last printable ASCII character.
void TSSset_char_limits() {
    if (TSSis_utft()) {
        set_unicode_limits();
    } else if (!TSShigh_ascii_compatible()) {
        set_single_byte_maxima('~', '~');
    }
}

void TssStringSetUltim(std::span<char> buffer, LimitKind kind) {
    // Only a value outside the enumeration has no limit; the buffer is then filled with 0.
    const std::optional<tss_char> limit = limit_character(kind);
    if (!limit) log_mesg("TssStringSetUltim", 0, "Unknown flag");
    TSSmbs_fill(buffer, limit.value_or(0));
}

}  // namespace tarv
