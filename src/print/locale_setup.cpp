/*
 * Routes the diagnostics of the text support into a message sink and switches the print program's
 * locale. The sink pointer and the locale name are shared state of the process, so the latest call
 * decides both. InitLocaleAndFonts installs the sink before it changes the locale, so that
 * diagnostics raised by the change itself already reach the caller's messages.
 */
#include "print/locale_setup.h"

#include "text/cirvant.h"
#include "text/locale.h"
#include "text/store_mode.h"

namespace tarv::print {

namespace {

// Not owned: the sink must live as long as callbacks can arrive, or be replaced first.
MessageSink* tss_messages = nullptr;
std::string print_locale;

}  // namespace

void set_tss_messages(MessageSink* messages) {
    tss_messages = messages;
}

// Trailing line ends are cut, so "abc\r\n" is reported as "abc".
void ViewTssCallback(TssErrorKind kind, std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const std::u16string wide = from_utf8(text);
    // A default sink is silent and has no boxes, so text that arrives before set_tss_messages goes
    // to the log.
    MessageSink silent;
    MessageSink& sink = tss_messages != nullptr ? *tss_messages : silent;
    switch (kind) {
        case TssErrorKind::kFatal:
            sink.report({u"TSS fatal error: %1", "TSS fatal error: %s"}, BoxKind::kError, wide);
            break;
        case TssErrorKind::kWarning:
            sink.report({u"TSS warning: %1", "TSS warning: %s"}, BoxKind::kInformation, wide);
            break;
        default: sink.report({u"TSS unknown: %1", "TSS unknown: %s"}, BoxKind::kInformation, wide); break;
    }
}

void initialise_text_support() {
    TSSinitialize(ViewTssCallback);
    TSSset_char_limits();
    TssSetCurrentConverterIndex(TssGetCurrentConverterIndex());
    TSSmbstore_mode_cached();  // the expansion factors of the store mode
}

void InitLocaleAndFonts(const std::string& code_set, PrintSettings& settings, FontVariants& fonts,
                        MessageSink& messages) {
    set_tss_messages(&messages);
    if (TSSchange_locale(code_set, ViewTssCallback) != 0)
        messages.report({u"Failed to initialize locale \"%1\".", "Failed to initialize locale %s."}, BoxKind::kError,
                        from_utf8(code_set));
    print_locale = code_set;
    const char* converter = TssGetCurrentConverterName();
    settings.set_locale_charset(charset_of_converter(converter != nullptr ? converter : ""));
    // The character set has to be set before the fonts are reloaded, since the new table is built
    // in it.
    settings.reload_fonts();
    fonts.delete_all();
}

const std::string& current_print_locale() {
    return print_locale;
}

}  // namespace tarv::print
