#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The debugger's message catalogue, and its output into the windows of the current record.

namespace tarv::debugger {

struct DebugRecord;

/// The codes of the catalogue that callers name.
enum Message : int32_t {
    kUnknownFile = 1,
    kUnknownIdentifier = 2,
    kIndexError = 3,
    kUnknownFunction = 4,
    kAllBreakpointsDeleted = 5,
    kIllegalFormat = 6,
    kPatternNotFound = 7,
    kNoStatement = 8,
    kAlreadyTraced = 9,
    kNoLine = 10,
    kBreakpointSet = 11,
    kBreakpointDeleted = 12,
    kNoBreakpoint = 13,
    kBreakpointAlreadySet = 14,
    kBreakpointHit = 15,
    kNoBreakpoints = 16,
    kTracingStarted = 17,
    kIncompatibleType = 18,
    kTracingStopped = 19,
    kPrintError = 20,
    kSourceNotFound = 21,
    kSourceNewer = 23,
    kNotTraced = 24,
    kSlowdownRange = 25,
    kSlowdownFactor = 26,
    kTraceStartError = 27,
    kOutputFileError = 28,
    kStartingHelp = 29,
    kCannotContinue = 30,
    kStopIfEntry = 31,
    kTraceEntry = 32,
    kEntryDeleted = 33,
    kStoppedOnCondition = 34,
    kStoppedOnVariable = 35,
    kIllegalExpression = 36,
    kCannotTraceTwice = 37,
    kUnknownEntry = 38,
    kStopInEntry = 42,
    kStoppedIn = 43,
    kNotFound = 44,
    kStopInUnresolved = 46,
    kBreakpointPending = 47,
    kPendingBreakpoint = 48,
    kPendingCancelledAll = 49,
    kPendingCancelledFor = 50,
    kObjectNotLoaded = 51,
};

/// The text of a code, as a printf format; "\aMessage not found" for a code that has none.
const char* debug_message_text(int32_t code);

/// "\n\r " and the text in the message window, which is then flushed. Nothing without windows.
void debug_message(std::string_view text, int32_t number, int32_t code);
/// The same, but nothing for a remote-debugged process.
void debug_message_local(std::string_view text, int32_t number, int32_t code);

/// The catalogue's text filled in: the number and the text in the order that its format wants them.
std::string debug_message_format(int32_t code, std::string_view text, int32_t number);

/// Writes into the message window of the current record and flushes it; nothing for a remote one.
void debug_write(std::string_view text);
/// Into the window where listings go: the stack window's when separate, else the message window.
void debug_write_output(std::string_view text);
int32_t debug_output_window();
int32_t debug_output_title();

}  // namespace tarv::debugger
