/*
 * Turns an error number and its printf arguments into a message and delivers it to the installed
 * handler, or to standard error when there is none. Both reporting functions meet in tss_verror,
 * which records the number, builds the text, delivers it and then counts the report towards the
 * abort that TSSABORT asks for. The handler, its saved predecessor and the fallback locale name
 * live in one Reporting object that the setters change and each report reads. A handler may end
 * the process, in which case nothing after its call runs.
 */
#include "text/errors.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "text/locale.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

// The position of an entry is its TssError number, so inserting or removing one shifts the meaning
// of those behind it: kCannotOpen is 23 and picks "Can't open %s\n". The conversions must agree
// with the arguments that callers pass, since nothing checks them at compile time.
constexpr const char* kMessages[] = {
    "Error 0",
    "Set number 0 is reserved for ISO Latin 1.\n",
    "Illegal character value for set 0 (ISO Latin 1).\n",
    "Bad token: %s.\n",
    "syntax error.\n",
    "Bad escape character: %s.\n",
    "Bad character set specification.\n",
    "%s: Too many sort items.\n",
    "%s: Too many case items.\n",
    "%s: Too many digit items.\n",
    "%s: Too many space items.\n",
    "Bad allocation syntax\n",
    "Bad expression construct\n",
    "Bad header\n",
    "Bad allocation syntax error\n",
    "%d : bad set number; must be between 0 and %d\n",
    "set %d already used by %s\n",
    "Expression error\n",
    "Range 0x%x-0x%x overlaps 0x%x-0x%x (%s)\n",
    "Range 0x%x-0x%x overlaps 0x%x-0x%x after conversion (%s)\n",
    "*** Error at line %d:\n",
    "*** Error in %s:\n",
    "Write error %d\n",
    "Can't open %s\n",
    "Can't open or read %s\n",
    "Can't find TSS characterset '%s' for locale '%s'\n",
    "Can't set NLS locale '%s'\n",
    "Bad line in %s (%s)\n",
    "Can't find locale '%s' in %s\n",
    "Can't convert EXT character 0x%x\n",
    "Can't convert TSS character 0x%x\n",
    "Can't convert intrinsic character 0x%x (set %d)\n",
    "Error in locale '%s'\n",
    "Can't open or read %s\n",
    "Error at line %d of %s\n",
    "Seek error\n",
    "Set number %d referenced in %s not available in %s\n",
    "Bad set number: %d\n",
    "Illegal switch value: %d\n",
    "Partial multibyte character at end of string\n",
    "Incomplete multibyte character\n",
    "Target string (%d) not big enough (source %d)\n",
    "Incomplete multibyte string detected\n",
    "Scanner: %s\n",
    "Can't determine weight of character 0x%x\n",
    "Too many code features (>%d)\n",
    "Bad range\n",
    "Unexpected end of string detected during conversion\n",
    "Invalid internal factor: %d\n",
    "Invalid external factor: %d\n",
    "Characterset '%s' defined but empty (locale = '%s')\n",
    "Couldn't link shared memory\n",
    "IMPLEMENTATION ERROR (%s[%d])\n",
    "Database error %d while opening rorar110 in company 000\n",
};

// Applies to what a handler receives, with the locale prefix counted in; text written straight to
// standard error is not cut.
constexpr size_t kMaxMessageLength = 511;

struct Reporting {
    TssErrorHandler handler = nullptr;
    // Empty means that nothing is saved, which differs from holding a null handler: that one was
    // saved while reports went to standard error.
    std::optional<TssErrorHandler> saved_handler;
    bool keep_handler = false;
    std::string message_locale;
    TssError last_error = TssError::kNone;
};

/// Back to no handler and no message locale when the process's state is forgotten.
Reporting& reporting() {
    static Reporting& instance = forgettable(*new Reporting);
    return instance;
}

void write_to_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Has the signature of a handler so that TSSexit_on_fatal can install it. The message arrives with
// its locale prefix already in front.
void exit_on_fatal(TssErrorKind kind, std::string_view message) {
    if (kind != TssErrorKind::kFatal) return;
    write_to_stderr(message);
    std::exit(EXIT_FAILURE);
}

// The current locale wins, then the name given to TSSset_message_locale; with neither the result
// is "(Unknown locale) ".
std::string locale_prefix() {
    std::string name = current_locale().name;
    if (name.empty()) name = reporting().message_locale;
    return "(" + (name.empty() ? "Unknown locale" : name) + ") ";
}

/// TSSABORT is read at the first report, and again after the process's state is forgotten.
void count_down_to_abort() {
    static std::optional<int8_t>& left = forgettable(*new std::optional<int8_t>);
    // An unset variable reads as "", which atoi turns into 0, and 0 turns the countdown off.
    if (!left) left = static_cast<int8_t>(std::atoi(al_getenv("TSSABORT").value_or("").c_str()));
    int8_t& reports_left = *left;
    // With TSSABORT=3 the first two reports leave 2 and 1 and return; the third reaches 0 and goes
    // on to abort.
    if (reports_left <= 0 || --reports_left > 0) return;
    std::fprintf(stderr, "%s: tss_error: aborting process...\n", log_get_progname().c_str());
    std::abort();
}

}  // namespace

void tss_error(std::string_view function, TssErrorKind kind, TssError code, ...) {
    va_list arguments;
    va_start(arguments, code);
    tss_verror(function, kind, code, arguments);
    va_end(arguments);
}

void tss_verror(std::string_view function, TssErrorKind kind, TssError code, va_list arguments) {
    // Stored before the handler runs, so that a handler can already ask tss_last_error for the
    // number.
    reporting().last_error = code;
    std::string message;
    // The view need not end in a NUL, hence the copy for %s. For function "f" the message starts
    // with "*** Error in f:\n".
    if (!function.empty()) message = formatted(tss_error_text(TssError::kErrorIn), std::string(function).c_str());
    message += vformatted(tss_error_text(code), arguments);

    if (const TssErrorHandler handler = reporting().handler) {
        // The text is a temporary that dies after this call, so a handler that wants to keep it
        // must copy it.
        handler(kind, (locale_prefix() + message).substr(0, kMaxMessageLength));
        count_down_to_abort();
        return;
    }
    write_to_stderr(message);
    // Comes before the exit, so a fatal report that uses up the count aborts instead of exiting.
    count_down_to_abort();
    if (kind == TssErrorKind::kFatal) std::exit(EXIT_FAILURE);
}

const char* tss_error_text(TssError code) {
    // A negative code becomes a huge index here, so the one comparison below catches it as well as
    // a code past the end.
    const auto index = static_cast<size_t>(code);
    return index < std::size(kMessages) ? kMessages[index] : "Unknown error code\n";
}

TssError tss_last_error() {
    return reporting().last_error;
}

void TSSset_error_handler(TssErrorHandler handler) {
    reporting().handler = handler;
}

TssErrorHandler TSSsave_error_handler() {
    Reporting& state = reporting();
    // A second save keeps the first handler, so switching TSSexit_on_fatal on twice does not save
    // exit_on_fatal over the real one.
    if (!state.saved_handler) state.saved_handler = state.handler;
    return *state.saved_handler;
}

TssErrorHandler TSSrestore_error_handler() {
    Reporting& state = reporting();
    if (!state.saved_handler) return nullptr;
    // The exchange empties the slot while its value is taken, so a second restore changes nothing.
    // A null result may also mean that the saved handler was itself null.
    state.handler = *std::exchange(state.saved_handler, std::nullopt);
    return state.handler;
}

void TSSkeep_error_handler(bool keep) {
    reporting().keep_handler = keep;
}

void TSSexit_on_fatal(bool on) {
    // Checked for both directions: if the flag is set between on and off, exit_on_fatal stays
    // installed.
    if (reporting().keep_handler) return;
    if (on) {
        TSSsave_error_handler();
        TSSset_error_handler(exit_on_fatal);
    } else {
        TSSrestore_error_handler();
    }
}

void TSSset_message_locale(std::string_view name) {
    reporting().message_locale = name;
}

}  // namespace tarv
