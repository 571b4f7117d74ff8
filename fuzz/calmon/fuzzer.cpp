// The input is what a client sends the shell server: requests, one after another. Each is read within the limits of
// its fields, and its argument line taken apart into the words that a command would get; nothing is started.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "env/streams/memory_stream.h"
#include "programs/calmon/shell_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    StreamPtr input = smemopen_fixed(bytes, "r");
    for (int count = 0; count < 256 && !input->failed() && !input->at_end(); ++count) {
        const calmon::Request request = calmon::read_request(*input);
        if (request.command.size() > calmon::kMaxCommand || request.arguments.size() > calmon::kMaxArguments ||
            request.input.size() > calmon::kMaxFileName || request.output.size() > calmon::kMaxFileName ||
            request.errors.size() > calmon::kMaxFileName)
            std::abort();
        size_t characters = 0;
        for (const std::string& word : calmon::argument_words(request.arguments)) characters += word.size();
        if (characters > request.arguments.size()) std::abort();
    }
    return 0;
}
