// The input is read as a label dump. Every label it accepts has its text at the offset it names.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "builtins/labels/label_dump.h"
#include "env/streams/memory_stream.h"
#include "text/support/text_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const test::TextEnvironment environment;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const StreamPtr stream = smemopen_fixed(bytes, "r");
    smem_end_quietly(*stream);
    const auto header = [](const DumpHeader& h) { return h.vrc.size() <= 12 && h.locale.size() <= 14; };
    const auto label = [&](const DumpLabel& l) {
        if (l.label_code.size() > 17 || l.text.size() > kLabelTextMaxSize || l.size != l.text.size() ||
            bytes.compare(l.offset, l.size, l.text) != 0 || l.lookup_key.empty()) {
            std::abort();
        }
        return true;
    };
    ixlor_read_labeldump_from_stream(*stream, header, label);
    return 0;
}
