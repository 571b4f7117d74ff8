// Each line of the input is a command typed at a process that the debugger has stopped at its first line; when the
// lines have run out, the debugger's window is closed. No command may crash the runtime, loop or leave the process
// stopped for ever.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "debug/debugger/harness/debugger_machine.h"
#include "env/log/log.h"

namespace {

using namespace tarv;

constexpr size_t kMaxCommands = 40;
constexpr size_t kMaxCommandLength = 300;

constexpr std::string_view kProgram = R"(function long twice(long a)
{
	long r
	string s(30)

	s = "twice " & str$(a)
	r = a * 2
	return(r)
}

function main()
{
	long x
	long y
	long a(3)
	string t(300)
	double d
	boolean b

	x = 5
	y = twice(x)
	a(2) = y
	t = "a" & chr$(9) & "b"
	d = x / 3
	b = true
	x = 7
	message("x=" & str$(x))
}
)";

/// The output files of the stops, which no viewer takes.
void remove_listings(const std::string& directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().filename().string().starts_with("dbg")) std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool skips_pauses = ::setenv("TARV_SKIP_PAUSES", "1", 1) == 0;
    static test::DebuggerMachine machine;
    static const std::string object = machine.install("program", kProgram);
    (void)skips_pauses;
    const QuietLog quiet;
    machine.screen.lines.clear();
    machine.screen.transcript.clear();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty() && machine.screen.lines.size() < kMaxCommands) {
        const size_t end = input.find('\n');
        machine.screen.lines.emplace_back(input.substr(0, std::min({end, input.size(), kMaxCommandLength})));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    machine.run(object);
    remove_listings(machine.environment.path("tmp"));
    return 0;
}
