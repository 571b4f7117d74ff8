// The requests that announce and retire 4GL processes, link objects to them, and destroy their windows.
#pragma once

#include <cstdint>
#include <string_view>

#include "vm/process/extension.h"

namespace tarv {

struct mir_process;

/// The client's objects that a process uses, inherited from its creator. When the process has gone, the client is
/// told.
struct ds_process_windows final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    explicit ds_process_windows(const mir_process& process);
    ~ds_process_windows() override;

    const int32_t pid;
    int32_t main_window = 0;
    int32_t window = 0;   // the current window
    int32_t display = 0;  // the current display
};

void ds_create_process(const mir_process& process, std::string_view name);
/// Nothing is sent while the link is not up.
void ds_destroy_process(int32_t pid);
void ds_link_object(int32_t pid, int32_t linked_pid, int32_t object);
void ds_destroy_window(int32_t pid, int32_t window);
void ds_select_event_input(int32_t pid, int32_t window, int32_t mask);
/// How a library call that the client asked for has ended: its arguments as text, what it returned or what went
/// wrong, and the outcome. Flushed at once.
void ds_recv_dll(int32_t pid, std::string_view arguments, std::string_view returned, int32_t outcome);

}  // namespace tarv
