// The runtime's link to its display server, from the choice of the display by the options to CloseServer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "programs/ntvekta/command_line.h"
#include "programs/ntvekta/first_process.h"

namespace tarv {

struct mir_process;

/// Chooses the display as the options say and opens the link to it. Ends the process when there is nothing to do
/// without a user interface (exit 1), or when the link cannot be opened (exit 2).
void connect_display(const CommandLine& line, std::span<char* const> args);

/// A start-up failure that the user must see: sent to the client, who answers and gets five seconds to show it.
[[noreturn]] void refuse(const std::string& reason);

/// After the scheduler is ready: "O.K." to the client.
void acknowledge_display();

/// The display server's time-out and the session time-out, as the settings say.
void start_display_timers();

/// The start program for the display server's kind. Stops the runtime when a graphical client has none, and ends it
/// for a remote start with a client of kind 0 or 1.
FirstStart choose_start_program(const CommandLine& line);

/// The user's session file, and the display handed over to the first process.
void hand_over_display(mir_process* first, const CommandLine& line);

/// The link's fatal-error callback: logs the text and stops the runtime.
void ds_fatal_error_handler(std::string_view text);

/// CloseServer at the end of a remote start, unless there is no display server, the runtime is a special server or the
/// stop keeps the display; `always` at an emergency exit.
void close_display(bool always = false);

}  // namespace tarv
