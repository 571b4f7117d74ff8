// The link's own diagnostics: the keyword messages of the "ds" module, the report routine and the trace output. A
// report always reaches the runtime's log and the standard error stream, and processing goes on after it.
//
// Internal text may hold four-byte characters (a lead byte 0x9B and three more), whose trailing bytes may have the
// value of '%'. Every formatter here copes with that: such a byte is never taken for a conversion.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "vm/keyword_messages.h"

namespace tarv {

/// The rows of the keyword-message table, in its order.
enum DsText : int32_t {
    DS_TEXT0,
    DS_ERRORIN,
    DS_WARNINGIN,
    DS_NOCREATEFILE,
    DS_NOCREATEPIPE,
    DS_NORESPONSE,
    DS_NOUSERDIRFILE,
    DS_OPENFAILED,
    DS_OPENLOGFAILED,
    DS_CONNECTFAILED,
    DS_STARTFAILED,
    DS_FORKFAILED,
    DS_UNKNOWNSERVER,
    DS_SIGTABLECORRUPT,
    DS_EVTTABLECORRUPT,
    DS_MESSTBLECORRUPT,
    DS_REPLYNOTCURRENT,
    DS_REQNOTCURRENT,
    DS_REQNOTSET,
    DS_REPLYNOTSET,
    DS_NOWRITEMESS,
    DS_ATTRNOTLIST,
    DS_UNKNOWNMESSCLASS,
    DS_UNKNOWNEVENT,
    DS_UNKNOWNMESS,
    DS_UNKNOWNATTR,
    DS_UNKNOWNOBJ,
    DS_UNKNOWNDATA,
    DS_UNKNOWNACTION,
    DS_UNKNOWNSIG,
    DS_NOMESS,
    DS_ATTRNOFREE,
    DS_TOOLONGSTR,
    DS_TOOMANYSTR,
    DS_CANNOTALLOC,
    DS_SELECTFAILED,
    DS_DUBLICATETIMERS,
    DS_UNKNOWNTIMER,
    DS_NOPROC,
    DS_NOPGRP,
    DS_NOPGRPEVT,
    DS_EVTLOAD,
    DS_INTERR,
    DS_CONNECTMANUAL,
    DS_MANUALCONNECTED,
    DS_RECEIVER,
    DS_VALUE,
    DS_ATTR,
    DS_ELEMENTNULL,
    DS_SENDSIGNAL,
    DS_SENDEVENT,
    DS_SENDEXTEVENT,
    DS_SENDATTR,
    DS_RECREQ,
    DS_WAITSTARTSERVER,
    DS_OKSTARTSERVER,
    DS_WAITENDSERVER,
    DS_OKENDSERVER,
    DS_KEYWORDMESS,
    DS_KEYWORDDEBUGMESS,
    DS_REQERR,
    DS_REQERRMESS,
    DS_HELLO,
    DS_GOODBY,
    DS_DUPLICATEATTR,
};
inline constexpr int32_t kDsTextCount = 65;

inline constexpr int kDsLevelError = 3;
inline constexpr int kDsLevelWarning = 4;

/// The active text of a row: its default text with the escapes decoded, or the text that the loaded message files
/// give for its keyword.
const char* ds_text(DsText row);
std::string_view ds_text_keyword(DsText row);
/// Takes the texts of the "ds" module's message files of the language for the keywords that they name.
void ds_load_texts(char language);

/// Formats into the module's one message buffer and returns it, overwriting the previous text; at most 255 bytes.
/// Remembers which row has `format` as its default text, for the report that follows.
[[gnu::format(printf, 1, 2)]] const char* format_tss_message(const char* format, ...);
/// Formats and hands the text to the trace hook.
[[gnu::format(printf, 1, 2)]] void format_tss_trace(const char* format, ...);

/// The report routine. The keyword may be null: the report then names "DS_NOKEYWORD".
void ds_keyword_message(const char* source_file, int line, const char* function, int level, const char* keyword,
                        const char* message);
/// Reports `message` at level 3 under the keyword of the row that it belongs to (see format_tss_message), if any.
void ds_report_text(const char* source_file, int line, const char* function, const char* message);
/// The same at any level, for the common case of one row formatted with its arguments.
[[gnu::format(printf, 5, 6)]] void ds_report(const char* source_file, int line, const char* function, int level,
                                             const char* format, ...);
[[gnu::format(printf, 5, 0)]] void ds_vreport(const char* source_file, int line, const char* function, int level,
                                              const char* format, va_list arguments);
#define DS_REPORT(function, level, ...) ::tarv::ds_report(__FILE__, __LINE__, function, level, __VA_ARGS__)

// ds_trace_line, the numbered trace line, is the machine's (vm/keyword_messages.h).

// The module switches, process-wide and off at start.
bool ds_trace_on();
void ds_set_trace(bool on);
void ds_toggle_trace();
bool ds_flush_on();
void ds_toggle_flush();
bool ds_synchronous_on();
/// Sets the synchronous-mode switch and traces "Synchronize on" or "Synchronize off" by the new value, when tracing.
void ds_set_synchronous(bool on);

/// Writes through the trace hook: the text converted to the native code page, in one write to standard error.
void ds_trace_write(std::string_view text);
/// The same for a framed report.
void ds_report_write(int level, std::string_view message, std::string_view report);

/// Where the hooks write; standard error unless a test sets another descriptor.
void ds_set_diagnostics_descriptor(int descriptor);

}  // namespace tarv
