// Any text gives an object that passes the verifier, or messages. Its length picks the options.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compiler/compile_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv::compiler;
    using tarv::object::Release;
    static const DictionaryEnvironment environment;

    const std::string source(reinterpret_cast<const char*>(data), size);
    // What the compiler says when its own object fails the verifier.
    constexpr std::string_view kUnsound = "ERROR IN OBJECT CODE";
    // The list of DLL's names files, and those are not ours to open.
    if (source.find("dll") != std::string::npos && source.find("used") != std::string::npos) return -1;
    // A message may quote the source, and "#pragma fatal" says what it is given.
    if (source.find(kUnsound) != std::string::npos) return -1;
    const Compiled compiled(
        source, {.output = size % 7 == 0 ? CompileOptions::Output::kListing : CompileOptions::Output::kObject,
                 .format = size % 5 == 0 ? Release::k61 : Release::k72,
                 .debug = size % 3 == 0,
                 .where_used_levels = kAllLevels});
    const bool is_unsound = compiled.messages.find(kUnsound) != std::string::npos;
    if (is_unsound || (compiled.output.empty() && compiled.messages.empty())) std::abort();
    return 0;
}
