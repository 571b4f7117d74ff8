#pragma once

#include <string>
#include <string_view>

#include "print/fonts.h"
#include "print/messages.h"
#include "print/settings_tables.h"
#include "text/errors.h"

// The text support's locale of the print program: set from the document's code set, with the character set of the
// current converter made that of every font.

namespace tarv::print {

/// Where the messages of the text support go; the view's sink.
void set_tss_messages(MessageSink* messages);
/// The text support's message handler: "TSS fatal error", "TSS warning" or "TSS unknown", as a box or a log line.
void ViewTssCallback(TssErrorKind kind, std::string_view text);

/// Starts the text support for the process, as a document's construction does.
void initialise_text_support();

/// Switches to the locale `code_set` and rebuilds the font table in its character set; the variants are deleted.
void InitLocaleAndFonts(const std::string& code_set, PrintSettings& settings, FontVariants& fonts,
                        MessageSink& messages);

/// The locale that was last set up.
const std::string& current_print_locale();

}  // namespace tarv::print
