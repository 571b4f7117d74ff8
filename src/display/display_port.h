// The link as the machine sees it: the port that the runtime plugs in once the link to a display server is open.
#pragma once

#include "vm/ports.h"

namespace tarv {

class DsDisplayPort final : public DisplayPort {
public:
    /// The handshake; then the initial process's main window, unless the runtime is a special server.
    bool connect(mir_process& root) override;
    void send_message(int32_t pid, MessageKind kind, std::string_view text) override;
    void inherit_windows(mir_process& process, mir_process& creator, std::string_view name) override;
    void take_main_window(mir_process& process) override;
    std::optional<std::string> current_field(mir_process& process) override;
    void flush() override;
    bool read_input() override;
    bool input_buffered() override;
    bool has_reply(mir_process& process) override;
    /// The current process's main window, as text.
    void screen_dump() override;
    std::optional<WindowsClient> windows_client() override;
    /// As one PrintPrimitive into the process's current window; nothing without one.
    void print(mir_process& process, std::string_view text) override;
    void grab_main_window(int32_t pid, int32_t window, int32_t group) override;
    void execute_session_file(mir_process& process) override;
    mir_process* start_in_new_window(mir_process& process, std::string_view title,
                                     const std::function<mir_process*()>& start) override;
    void close_link() override;
};

/// Gives the first process the display: the main window takes its name, the root's window goes, and the process
/// leads a group of its own, which gets the main window.
void ds_hand_over_display(mir_process& first, mir_process& root);

}  // namespace tarv
