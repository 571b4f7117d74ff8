#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builtins/database/runtime_database.h"
#include "debug/debugger/harness/scripted_screen.h"
#include "support/environment.h"
#include "vm/machine.h"

namespace tarv::test {

/// A machine with all built-ins in the test's own process, whose processes come to the debugger through a scripted
/// screen. What the programs tell the user goes into the screen's transcript as "| text" lines.
class DebuggerMachine : private DisplayPort {
public:
    DebuggerMachine();
    ~DebuggerMachine() override;

    /// Compiles the source with lines as NAME.src; returns the object's path.
    std::string install(const std::string& name, std::string_view source);
    /// Runs it to its end.
    void run(const std::string& object);

    Environment environment;
    Machine machine;
    builtins::RuntimeDatabase database;
    ScriptedScreen screen;
    std::vector<std::string> messages;

private:
    bool connect(mir_process&) override { return true; }
    void send_message(int32_t, MessageKind, std::string_view text) override;
    void inherit_windows(mir_process&, mir_process&, std::string_view) override {}
    void take_main_window(mir_process&) override {}
    std::optional<std::string> current_field(mir_process&) override { return std::nullopt; }

    std::vector<builtin_entry> rows_;
};

}  // namespace tarv::test
