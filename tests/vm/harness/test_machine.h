#pragma once

#include <string>
#include <vector>

#include "support/environment.h"
#include "vm/harness/assembler.h"
#include "vm/machine.h"

namespace tarv::test {

/// A machine in an environment of its own, where everything is permitted. Its built-ins are exit, and show(...),
/// which notes its arguments.
class TestMachine : private DisplayPort, private PermissionPort {
public:
    TestMachine();

    /// Returns the object's path.
    std::string install(std::string_view name, std::string_view image) const;
    mir_process* start(const Assembler& program);

    /// Runs all processes to their end, and returns `output`.
    const std::string& run();
    const std::string& run(const Assembler& program);

    Environment environment;
    Machine machine;
    /// What show was given, and the first of each pair of fatal messages, separated by '|'.
    std::string output;
    std::vector<std::string> messages;
    std::vector<int32_t> message_pids;  // whom each of `messages` was for
    bool permits_libraries = true;
    bool notes_ticks = false;  // show also notes how much is left of the slice

    void note(std::string_view text);

private:
    bool connect(mir_process&) override { return true; }
    void send_message(int32_t pid, MessageKind kind, std::string_view text) override;
    void inherit_windows(mir_process&, mir_process&, std::string_view) override {}
    void take_main_window(mir_process&) override {}
    std::optional<std::string> current_field(mir_process&) override { return std::nullopt; }

    bool lib_permission(std::string_view) override { return permits_libraries; }
    bool allowed_to_start_session_in_company(std::string_view, int32_t) override { return true; }
    bool chk_perm_session_record(mir_process&, std::string_view) override { return false; }
    void ams_init(mir_process&) override {}

    int programs_ = 0;
};

}  // namespace tarv::test
