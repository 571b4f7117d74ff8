#pragma once

#include <memory>

namespace tarv::platform {

bool is_terminal(int descriptor);

/// While it exists, a terminal on standard input hands over each key at once, and does not show it.
class HiddenInput {
public:
    HiddenInput();
    ~HiddenInput();

private:
    struct Settings;
    std::unique_ptr<Settings> earlier_;
};

}  // namespace tarv::platform
