#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "text/encoding.h"
#include "text/errors.h"

namespace tarv {

inline constexpr std::string_view kDefaultLocaleName = "ISO-8859-1";

/// The smallest and largest characters that strings may hold.
template <typename Code>
struct CharacterLimits {
    Code database_min;
    Code database_max;
    Code forms_min;
    Code forms_max;
};

template <typename Code>
struct LocaleLimits {
    CharacterLimits<Code> multibyte;
    CharacterLimits<Code> single_byte;
};

inline constexpr uint32_t kLocaleBidi = 1;        // written from right to left
inline constexpr uint32_t kLocaleSingleByte = 2;  // of its character set

/// A text locale. Plain data, as it may live in shared memory; its texts last as long as the process.
struct tss_locale {
    tss_locale* link = nullptr;  // the next in its chain of the locale table
    uint8_t converter = 0;
    const char* name = "";
    const char* nls_locale = "";  // for the C library; "NULL" takes it from the environment
    const char* character_set = "";
    int32_t internal_factor = 1;  // bytes per character of strings in memory
    int32_t database_factor = 1;  // and in the database
    LocaleLimits<tss_char> limits{};
    uint32_t flags = 0;
    LocaleLimits<uint16_t> external_limits{};  // the limits as native codes
};

/// Its name is empty until a locale has been set.
const tss_locale& current_locale();

/// The Latin-1 flag: the store mode is classic and the locale is ISO-8859-1, so bytes order text.
bool is_latin1_locale();

inline bool is_single_byte_locale() {
    return (current_locale().flags & kLocaleSingleByte) != 0;
}

bool TSSlocale_is_bidi();

/// For programs that run without locale files; to be set before `TSSinitialize`.
struct TextSupportSwitches {
    bool charset_only = false;  // `TSSfind_locale` makes one locale out of a character set's name
    bool no_converter = false;  // locales are read without the conversion library
};

TextSupportSwitches& text_support_switches();

/// Installs `handler` and, the first time, sets up the conversion library and reads the locales.
/// Returns 0, or -1 when they cannot be read.
int TSSinitialize(TssErrorHandler handler);

/// Initialises and makes a locale current: the built-in default for an empty or unknown name. Returns 0 or -1.
int TSSsetlocale(std::string_view name, TssErrorHandler handler);

/// What a program calls at its start: `TSSsetlocale`, then the locale's converter and character limits.
int TSSchange_locale(std::string_view name, TssErrorHandler handler);

/// Makes the built-in default current; false when it was already.
bool TSSset_default_locale();

/// `TSSset_default_locale`, then its converter and character limits. Needs no locale file.
void TSSuse_default_locale();

/// Forgets that the built-in default is current; returns 0, or -1 when it was not.
int TSSclear_default_flag();

/// Makes a converter current, in the conversion library and in the current locale.
void TSSset_converter(uint8_t converter);

/// Adapts the limits of the current locale to the store mode and the high-ASCII tolerance.
void TSSset_char_limits();

enum class LimitKind {
    kDatabaseMax = 0,
    kFormsMax = 1,
    kSingleByteDatabaseMax = 2,
    kSingleByteFormsMax = 3,
    kDatabaseMin = 4,
    kFormsMin = 5,
    kSingleByteDatabaseMin = 6,
    kSingleByteFormsMin = 7,
};

/// Fills the whole buffer with a limit character of the current locale.
void TssStringSetUltim(std::span<char> buffer, LimitKind kind);

}  // namespace tarv
