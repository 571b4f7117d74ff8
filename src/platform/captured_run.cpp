#include "platform/captured_run.h"

#include <array>

#include "platform/wait.h"

namespace tarv::platform {
namespace {

/// Reads what is there into `into`; false at the end of the stream or on an error.
bool read_available(const Descriptor& from, std::string& into) {
    std::array<char, 8192> buffer;
    const Result<size_t> count = read_some(from.number(), buffer);
    if (!count || *count == 0) return false;
    into.append(buffer.data(), *count);
    return true;
}

}  // namespace

Result<CapturedRun> run_capturing(Command command) {
    Result<Pipe> output = make_pipe();
    if (!output) return output.error();
    Result<Pipe> errors = make_pipe();
    if (!errors) return errors.error();
    command.input = Command::kNowhere;
    command.output = output->write_end.number();
    command.errors = errors->write_end.number();
    Result<ChildProcess> child = ChildProcess::start(command);
    (void)output->write_end.close();
    (void)errors->write_end.close();
    if (!child) return child.error();

    CapturedRun run;
    std::array<Descriptor*, 2> open = {&output->read_end, &errors->read_end};
    std::array<std::string*, 2> into = {&run.output, &run.errors};
    while (open[0] || open[1]) {
        std::array<Watch, 2> watches = {Watch{open[0] ? open[0]->number() : -1},
                                        Watch{open[1] ? open[1]->number() : -1}};
        const Result<int> ready = wait_for_any(watches, Timeout());
        if (!ready && ready.error().number != EINTR) break;
        for (size_t i = 0; i < open.size(); ++i) {
            if (!open[i] || !(watches[i].ready || watches[i].hung_up)) continue;
            if (!read_available(*open[i], *into[i])) open[i] = nullptr;
        }
    }
    (void)output->read_end.close();
    (void)errors->read_end.close();
    run.status = child->wait();
    return run;
}

}  // namespace tarv::platform
