/*
 * Formats the display link's diagnostics, finds the keyword of the table row a text came from, and
 * writes the result in the native code page. A report goes from ds_vreport or ds_report_text to
 * ds_keyword_message, which logs the bare message, frames it with function, keyword and position,
 * and hands the frame to ds_report_write. Trace text goes straight to ds_trace_write. One
 * process-wide state holds the message buffer, its recorded keyword, the descriptor and the
 * switches. A text from format_tss_message must therefore be reported or copied before the buffer
 * is filled again.
 */
#include "display/diagnostics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "env/log/log.h"
#include "env/texts/message_texts.h"
#include "platform/descriptor.h"
#include "text/cirvant.h"

namespace tarv {
namespace {

// The limits count text bytes without the closing NUL, so buffers are declared one byte larger.
constexpr size_t kMaxMessage = 255;
constexpr size_t kMaxReport = 511;
constexpr int32_t kMaxNativeOutput = 1023;
constexpr uint8_t kFourByteLead = 0x9B;
constexpr char kHiddenPercent = 0x01;

// DsText values index this table directly, so a row added, removed or moved here needs the same
// change in the enum. The vector is never destroyed, so its rows can still be used while static
// objects are torn down.
std::vector<MessageText>& texts() {
    static auto& table = *new std::vector<MessageText>{
        {"DS_TEXT0", "Text number 0"},
        {"DS_ERRORIN", "** Error in function %s\n\t"},
        {"DS_WARNINGIN", "** Warning in function"},
        {"DS_NOCREATEFILE", "Cannot create %s\n"},
        {"DS_NOCREATEPIPE", "Failed to create pipe\n"},
        {"DS_NORESPONSE", "No response of display server\n"},
        {"DS_NOUSERDIRFILE", "Can't open session file %s/lib/user/%s\n"},
        {"DS_OPENFAILED", "Open on %s failed\n"},
        {"DS_OPENLOGFAILED", "Cannot open logfile %s\n"},
        {"DS_CONNECTFAILED", "%s failed to connect to %s\n"},
        {"DS_STARTFAILED", "Failed to start %s\n"},
        {"DS_FORKFAILED", "Fork failed\n"},
        {"DS_UNKNOWNSERVER", "Unkown display server\n"},
        {"DS_SIGTABLECORRUPT", "Signal table corrupted\n"},
        {"DS_EVTTABLECORRUPT", "Event table is corrupted\n"},
        {"DS_MESSTBLECORRUPT", "Message table is corrupted\n"},
        {"DS_REPLYNOTCURRENT", "Reply %s is not the current type %s\n"},
        {"DS_REQNOTCURRENT", "Request %s is not the current type %s\n"},
        {"DS_REQNOTSET", "Request type not set\n"},
        {"DS_REPLYNOTSET", "Reply type not set\n"},
        {"DS_NOWRITEMESS", "Unable to write message, stream is closed\n"},
        {"DS_ATTRNOTLIST", "Attribute %s not in attribute list\n"},
        {"DS_UNKNOWNMESSCLASS", "Message class %d unknown\n"},
        {"DS_UNKNOWNEVENT", "Unknown event type %d\n"},
        {"DS_UNKNOWNMESS", "Unknown message type %d\n"},
        {"DS_UNKNOWNATTR", "Attribute of unknown type %d\n"},
        {"DS_UNKNOWNOBJ", "Object of unknown type %d\n"},
        {"DS_UNKNOWNDATA", "Unknown data type : %d\n"},
        {"DS_UNKNOWNACTION", "Unknown action %s\n"},
        {"DS_UNKNOWNSIG", "Unknown signal type %d\n"},
        {"DS_NOMESS", "No message found in stream\n"},
        {"DS_ATTRNOFREE", "Previous  attribute was not freed\n"},
        {"DS_TOOLONGSTR", "Received string is too long\n"},
        {"DS_TOOMANYSTR", "Receiving too many strings\n"},
        {"DS_CANNOTALLOC", "Cannot allocate  %d bytes\n"},
        {"DS_SELECTFAILED", "Select failed on stream %d - fileno %d\n"},
        {"DS_DUBLICATETIMERS", "dublicate timer id %d in process %d\n"},
        {"DS_UNKNOWNTIMER", "unknown timer id %d in process %d\n"},
        {"DS_NOPROC", "Unknown process %d\n"},
        {"DS_NOPGRP", "Unknown process group %d\n"},
        {"DS_NOPGRPEVT", "Unknown process group %d in event type %s\n"},
        {"DS_EVTLOAD", "Event queue overloading, size=%d\n"},
        {"DS_INTERR", "Internal error\n"},
        {"DS_CONNECTMANUAL", "Debug mode - connect %s manual (hint: use the -manual option)\n"},
        {"DS_MANUALCONNECTED", "Debug mode - %s is connected\n"},
        {"DS_RECEIVER", "  receiver:%d \n"},
        {"DS_VALUE", "  value  : %d\n"},
        {"DS_ATTR", "  attribute %20s : "},
        {"DS_ELEMENTNULL", "element NULL\n"},
        {"DS_SENDSIGNAL", "sending signal %s\n"},
        {"DS_SENDEVENT", "<< Event type: %s, process: %d, object: %d\n"},
        {"DS_SENDEXTEVENT", "<< Extended event type: %s, process: %d, object: %d\n"},
        {"DS_SENDATTR", "sending attribute %s\n"},
        {"DS_RECREQ", "** Request %s received for process %ld,object %ld\n"},
        {"DS_WAITSTARTSERVER", "Waiting for server to connect "},
        {"DS_OKSTARTSERVER", "\nServer is connected\n"},
        {"DS_WAITENDSERVER", "Waiting for server to end "},
        {"DS_OKENDSERVER", "\nServer has ended\n"},
        {"DS_KEYWORDMESS", "keyword : %s\n\tmessage : %s"},
        {"DS_KEYWORDDEBUGMESS", "keyword : %s\n\tfile    : %s\n\tline    : %d\n\tmessage : %s"},
        {"DS_REQERR", "** Request Error **\n"},
        {"DS_REQERRMESS", "process terminated by display server"},
        {"DS_HELLO", "Display Server started\n"},
        {"DS_GOODBY", "Display Server ended -- %s\n"},
        {"DS_DUPLICATEATTR", "Attribute %s is already set\n"},
    };
    return table;
}

struct Diagnostics {
    char message[kMaxMessage + 1] = {};
    const char* recorded_keyword = nullptr;
    int descriptor = 2;
    bool trace = false;
    bool flush = false;
    bool synchronous = false;
};

Diagnostics& diagnostics() {
    static Diagnostics state;
    return state;
}

/// The trailing bytes of a four-byte character that look like '%' are hidden from printf, or shown again.
void swap_in_characters(char* text, size_t limit, char from, char to) {
    // Only a lead byte 0x9B opens a four-byte character, so a '%' elsewhere stays a conversion. In
    // the bytes 9B 25 41 42 the 25 becomes 01, then the step of 3 and the loop's own step reach
    // the next character. The inner bound keeps a character cut off at the limit from being
    // changed beyond it.
    for (size_t i = 0; i < limit && text[i] != '\0'; ++i) {
        if (static_cast<uint8_t>(text[i]) != kFourByteLead) continue;
        for (size_t k = 1; k <= 3 && i + k < limit && text[i + k] != '\0'; ++k) {
            if (text[i + k] == from) text[i + k] = to;
        }
        i += 3;
    }
}

/// Formats TSS-safely into `out` of `size` bytes, the result scanned for at most `limit` bytes and cut there.
[[gnu::format(printf, 1, 0)]] void format_safely(const char* format, va_list arguments, char* out, size_t size,
                                                 size_t limit) {
    out[0] = '\0';
    if (!format || !*format) return;
    // The format is copied because the swap changes bytes in place and the caller's text may be a
    // literal or a table row. Only its first 255 bytes are used, though the arguments can still
    // expand the output up to the caller's size.
    char copy[kMaxMessage + 1];
    const size_t length = std::min(std::char_traits<char>::length(format), kMaxMessage);
    std::copy_n(format, length, copy);
    copy[length] = '\0';
    swap_in_characters(copy, length, '%', kHiddenPercent);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(out, size, copy, arguments);
#pragma GCC diagnostic pop
    // For a 256-byte buffer with limit 255 the end is 255, the last element. Hidden bytes are
    // restored only now, after printf has run.
    const size_t end = std::min(limit, size - 1);
    out[end] = '\0';
    swap_in_characters(out, end, kHiddenPercent, '%');
}

[[gnu::format(printf, 1, 2)]] std::string format_to_string(const char* format, ...) {
    char buffer[kMaxReport + 1];
    va_list arguments;
    va_start(arguments, format);
    format_safely(format, arguments, buffer, sizeof buffer, kMaxReport);
    va_end(arguments);
    return buffer;
}

const MessageText* row_with_default(const char* text) {
    if (!text) return nullptr;
    // Both texts are tried because a caller may pass the built-in text or the one from ds_text,
    // which message files can replace. The first matching row in table order wins.
    for (const MessageText& row : texts()) {
        if (row.default_text == text || row.text() == text) return &row;
    }
    return nullptr;
}

void write_converted(std::string_view text) {
    std::string native(kMaxNativeOutput + 1, '\0');
    // The capacity leaves one byte of the buffer spare, and conversion stops at a NUL in the text.
    // A failed write further down is ignored, so reporting never fails for the caller.
    ConversionControl control{
        .source_length = static_cast<int32_t>(text.size()), .capacity = kMaxNativeOutput, .options = kConvertStopAtNul};
    const int32_t written = CirvantTssToNative(text.data(), native.data(), &control);
    // A text that does not convert is written as it stands: a report must not be lost.
    const std::string_view out = written >= 0 ? std::string_view(native.data(), static_cast<size_t>(written)) : text;
    (void)platform::write_all(diagnostics().descriptor, out);
}

}  // namespace

const char* ds_text(DsText row) {
    // The row is used as an index without a range check, so only enumerators may be passed.
    return texts()[row].c_str();
}

std::string_view ds_text_keyword(DsText row) {
    return texts()[row].key;
}

void ds_load_texts(char language) {
    al_load_text_hash(texts(), "ds", language);
}

const char* format_tss_message(const char* format, ...) {
    Diagnostics& state = diagnostics();
    va_list arguments;
    va_start(arguments, format);
    // No argument may point into state.message, because printf would read and write the same
    // bytes.
    format_safely(format, arguments, state.message, sizeof state.message, kMaxMessage);
    va_end(arguments);
    // The lookup uses the format, since the filled-in text no longer equals a row: "Unknown
    // process 7" is not in the table, but its format leads to DS_NOPROC.
    const MessageText* const row = row_with_default(format);
    state.recorded_keyword = row ? row->key.data() : nullptr;
    return state.message;
}

// Uses a buffer of its own, so a trace between format_tss_message and ds_report_text changes
// neither the message nor its keyword.
void format_tss_trace(const char* format, ...) {
    char buffer[kMaxMessage + 1];
    va_list arguments;
    va_start(arguments, format);
    format_safely(format, arguments, buffer, sizeof buffer, kMaxMessage);
    va_end(arguments);
    ds_trace_write(buffer);
}

void ds_keyword_message(const char* source_file, int line, const char* function, int level, const char* keyword,
                        const char* message) {
    // The default name reaches only the log area; the framed report below shows an empty keyword
    // instead.
    const char* const keyword_name = keyword ? keyword : "DS_NOKEYWORD";
    log_mesg(LogArea(keyword_name, source_file, line), 0, "%s", message ? message : "");
    // The "Error in function" heading is used at every level, warnings included. Formatting goes
    // through local buffers, so a message in the shared buffer stays intact.
    std::string report = format_to_string(ds_text(DS_ERRORIN), function ? function : "");
    const bool named = std::string_view(keyword_name) != "DS_NOKEYWORD";
    report += format_to_string(ds_text(DS_KEYWORDDEBUGMESS), named ? keyword_name : "", source_file ? source_file : "",
                               line, message ? message : "");
    // Each part may have up to 511 bytes, so the sum needs its own cut: 40 and 500 bytes make 540,
    // of which 511 remain.
    if (report.size() > kMaxReport) report.resize(kMaxReport);
    ds_report_write(level, message ? message : "", report);
}

void ds_report_text(const char* source_file, int line, const char* function, const char* message) {
    const char* keyword = nullptr;
    // This compares addresses, not characters. The shared buffer holds filled-in text that a
    // lookup could miss, so the keyword recorded at formatting time is used; any other message is
    // looked up as a row text.
    if (message == diagnostics().message) {
        keyword = diagnostics().recorded_keyword;
    } else if (const MessageText* const row = row_with_default(message)) {
        keyword = row->key.data();
    }
    ds_keyword_message(source_file, line, function, kDsLevelError, keyword, message);
}

void ds_report(const char* source_file, int line, const char* function, int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ds_vreport(source_file, line, function, level, format, arguments);
    va_end(arguments);
}

void ds_vreport(const char* source_file, int line, const char* function, int level, const char* format,
                va_list arguments) {
    Diagnostics& state = diagnostics();
    format_safely(format, arguments, state.message, sizeof state.message, kMaxMessage);
    const MessageText* row = row_with_default(format);
    // "%s" with a row's text as its argument reports that row.
    if (!row) row = row_with_default(state.message);
    ds_keyword_message(source_file, line, function, level, row ? row->key.data() : nullptr, state.message);
}

bool ds_trace_on() {
    return diagnostics().trace;
}

void ds_set_trace(bool on) {
    diagnostics().trace = on;
}

void ds_toggle_trace() {
    diagnostics().trace = !diagnostics().trace;
}

bool ds_flush_on() {
    return diagnostics().flush;
}

void ds_toggle_flush() {
    diagnostics().flush = !diagnostics().flush;
}

bool ds_synchronous_on() {
    return diagnostics().synchronous;
}

void ds_set_synchronous(bool on) {
    diagnostics().synchronous = on;
    if (ds_trace_on()) ds_trace_write(on ? "Synchronize on\n" : "Synchronize off\n");
}

void ds_trace_write(std::string_view text) {
    write_converted(text);
}

// Level and message have no effect here, as the framed report already contains the message.
void ds_report_write(int /*level*/, std::string_view /*message*/, std::string_view report) {
    write_converted(report);
}

void ds_set_diagnostics_descriptor(int descriptor) {
    // The descriptor is only stored, neither duplicated nor closed, so it must stay open as long
    // as diagnostics are written.
    diagnostics().descriptor = descriptor;
}

}  // namespace tarv
