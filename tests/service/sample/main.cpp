// A service that writes its arguments and the variable GREETING to $QRV/started, fails with the argument "fail" and
// throws with "throw".

#include <cstdio>
#include <stdexcept>

#include "env/settings/variables.h"
#include "platform/file.h"
#include "platform/stop_signals.h"
#include "service/framework.h"
#include "util/strings.h"

int main(int argc, char** argv) {
    using namespace tarv;
    const auto init = [](std::span<const std::string> arguments) {
        const std::string text = join(arguments, ",") + ' ' + al_getenv("GREETING").value_or("");
        if (arguments.back() == "throw") throw std::runtime_error("thrown by the sample");
        return platform::replace_file(al_getenv("QRV").value() + "/started", text) && arguments.back() != "fail";
    };
    const auto run = [] { platform::wait_readable(platform::stop_event()->descriptor(), {}); };
    const ServiceProgram program{"Sample", "A Sample", ServiceScope::per_environment, ~0u, init, run};
    return SvcMainEx2(program, {argv, static_cast<size_t>(argc)}, [](auto args) {
        std::printf("own %s", args[1]);
        return 0;
    });
}
