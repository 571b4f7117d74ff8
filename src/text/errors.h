#pragma once

#include <cstdarg>
#include <string_view>

namespace tarv {

enum class TssErrorKind { kFatal = 1, kWarning = 2 };

/// Numbers of the messages of `tss_error_text`, with the arguments that each takes.
enum class TssError : int {
    kNone = 0,
    kErrorIn = 21,              // text
    kCannotOpen = 23,           // file
    kUnknownCharacterSet = 25,  // set, locale
    kCannotSetNlsLocale = 26,   // locale
    kBadLine = 27,              // file, locale
    kUnknownLocale = 28,        // locale, file
    kErrorAtLine = 34,          // line number, file
    kPartialCharacter = 39,
    kIncompleteCharacter = 40,
    kTooManyCodeFeatures = 45,    // limit
    kInvalidInternalFactor = 48,  // factor
    kInvalidExternalFactor = 49,  // factor
};

/// Decides what a report does. The message ends in a newline.
using TssErrorHandler = void (*)(TssErrorKind kind, std::string_view message);

/// Reports to the handler. Without one the message goes to standard error, and a fatal one ends the process.
/// TSSABORT=n in the environment aborts the process at its nth report. `function` may be empty.
void tss_error(std::string_view function, TssErrorKind kind, TssError code, ...);
void tss_verror(std::string_view function, TssErrorKind kind, TssError code, va_list arguments);

/// The printf format of a message.
const char* tss_error_text(TssError code);

TssError tss_last_error();

void TSSset_error_handler(TssErrorHandler handler);

/// Saves the current handler unless one is saved already; returns the saved one.
TssErrorHandler TSSsave_error_handler();

/// Puts the saved handler back and forgets it; returns it, or null when none was saved.
TssErrorHandler TSSrestore_error_handler();

/// While set, `TSSexit_on_fatal` leaves the handler alone.
void TSSkeep_error_handler(bool keep);

/// On: installs a handler that drops warnings and ends the process on a fatal report. Off: the former one.
void TSSexit_on_fatal(bool on);

/// The locale that messages name while there is no current one.
void TSSset_message_locale(std::string_view name);

}  // namespace tarv
