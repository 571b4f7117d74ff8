#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/support/text_environment.h"
#include "vm/machine.h"

namespace tarv::test {

/// A machine with all built-ins inside the test's own process, for what a 4GL program cannot arrange by itself.
/// A program hands control to the test by calling `dummy`.
class BuiltinMachine : private DisplayPort {
public:
    explicit BuiltinMachine(Store store = Store::kClassic);

    /// Returns the object's path.
    std::string install(std::string_view source);
    /// Runs it to its end.
    void run(const std::string& object);

    TextEnvironment environment;
    Machine machine;
    std::function<void(BuiltinCall&)> on_dummy;
    /// What the user has been told.
    std::vector<std::string> messages;

private:
    bool connect(mir_process&) override { return true; }
    void send_message(int32_t, MessageKind, std::string_view text) override { messages.emplace_back(text); }
    void inherit_windows(mir_process&, mir_process&, std::string_view) override {}
    void take_main_window(mir_process&) override {}
    std::optional<std::string> current_field(mir_process&) override { return std::nullopt; }

    std::vector<builtin_entry> rows_;
};

}  // namespace tarv::test
