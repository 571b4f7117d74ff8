// The input is read as a label index: walked whole, and searched for the keys the walk gives and a few others,
// through the reader the runtime uses. Neither may loop, read outside the file or allocate what it does not hold.
#include <cstdio>
#include <string>
#include <vector>

#include "builtins/labels/index_lookup.h"
#include "builtins/labels/index_walk.h"
#include "env/streams/memory_stream.h"
#include "text/support/text_environment.h"
#include "util/lookup_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const test::TextEnvironment environment;
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    std::string bytes(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> keys = {label_lookupkey_hash("one", 1), label_lookupkey_hash("code1", 1), "@", "_"};
    {
        const StreamPtr stream = smemopen_fixed(bytes, "r");
        smem_end_quietly(*stream);
        IndexWalkCallbacks callbacks;
        callbacks.header = [](const FileHeader&) { return true; };
        callbacks.vrc = [](const VrcRecord&, std::string_view) { return true; };
        callbacks.label = [&](const IndexLabel& label) {
            if (keys.size() < 64) keys.push_back(label.lookup_key);
            return true;
        };
        ixlor_read_index_from_stream(*stream, callbacks, true);
    }

    std::string copy = bytes;
    StreamPtr stream = smemopen_fixed(copy, "r");
    smem_end_quietly(*stream);
    LabelIndexLookup index(std::move(stream), "/nonexistent");
    if (!index.ReadIdxdRootItem()) return 0;
    std::vector<std::string> texts(keys.size(), std::string(20, ' '));
    std::vector<int32_t> heights(keys.size()), widths(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        index.idx_find_label(
            keys[i], {static_cast<int32_t>(1 + i % 3), static_cast<int32_t>(i * 7 % 80), static_cast<uint32_t>(i % 32)},
            {texts[i], &heights[i], &widths[i]});
    }
    index.read_labels_from_dump();
    return 0;
}
