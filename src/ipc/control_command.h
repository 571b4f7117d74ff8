// What a tool sends on a process's message pipe, and gets back with the answer in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

/// What a runtime can be asked to do. A driver knows those that are not about 4GL processes.
enum RuntimeCommand : int32_t {
    kListProcesses = 1,
    kReportMemory,
    kSetDebugLevel,
    kKillProcess,
    kKillAllProcesses,
    kShowMessage,
    kUpdateResources,
};

struct ControlCommand {
    static constexpr int32_t kVersion = 10;
    static constexpr int32_t kTaken = 0;
    static constexpr int32_t kForComboDriver = 0x100;  // in `number`: for the driver inside the process

    int32_t version = kVersion;
    int32_t status = kTaken;  // on the way in: the process that it is meant for
    std::string user;         // who issued it
    bool check_user = false;  // that is no administrator
    int32_t number = 0;
    std::string text;  // the argument, and then the answer
    bool done = false;

    /// Sets `user` and `check_user` for that account.
    void set_sender(uint32_t user_id);

    /// The record has kMaxPipeMessageData bytes, with its numbers in this machine's form. Long texts are cut.
    static ControlCommand from_record(std::string_view record);
    std::string to_record() const;
};

}  // namespace tarv
