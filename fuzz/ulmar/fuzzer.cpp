// The input is what a client sends the remote file server: requests, one after another. Every request is read; those
// that name paths are carried out only when the paths are plain names, in a folder of the fuzzer's own, so that no
// input reaches other files. Requests on handles and listings are always carried out, for only those that the
// server opened may be served.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "env/streams/memory_stream.h"
#include "programs/ulmar/file_server.h"
#include "support/environment.h"

namespace {

bool is_plain(const std::optional<std::string>& text) {
    if (!text) return true;
    if (text->empty() || text->size() > 32 || text->front() == '.') return false;
    for (const char c : *text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

const std::string& scratch() {
    static tarv::test::Environment environment;
    static const std::string folder = [] {
        std::string path = environment.path("scratch");
        std::filesystem::create_directories(path);
        if (::chdir(path.c_str()) != 0) std::abort();
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    const std::string& folder = scratch();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    StreamPtr input = smemopen_fixed(bytes, "r");
    StreamPtr output = smemopen("w+");
    {
        ulmar::FileServer server(*input, *output);
        for (int count = 0; count < 256; ++count) {
            const std::optional<ulmar::Request> request = ulmar::read_request(*input, false);
            if (!request) break;
            // The owner and group of a chown are names, not paths.
            const bool paths_plain =
                is_plain(request->texts[0]) && (request->code == kFileChangeOwner || is_plain(request->texts[1]));
            if (paths_plain && !server.serve(*request)) break;
        }
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return 0;
}
