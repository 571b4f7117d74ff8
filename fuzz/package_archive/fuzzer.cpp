// The input is unpacked as a package archive into a scratch folder, which must then hold nothing but the archive and
// the target directory: no name may lead out of the target.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "builtins/archive/package_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path scratch = [] {
        std::freopen("/dev/null", "w", stdout);
        const fs::path root = fs::temp_directory_path() / ("package_archive_fuzzer." + std::to_string(getpid()));
        fs::create_directories(root);
        std::atexit([] { fs::remove_all(scratch); });
        return root;
    }();
    const fs::path archive = scratch / "in.tolk", target = scratch / "target";
    fs::remove_all(target);
    fs::create_directories(target);
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::vector<std::string> words = {"tolkpack", "-u", "-f", "-i", archive.string(), "-o", target.string()};
    if (size > 0 && data[0] % 3 == 1) words.insert(words.end(), {"-m", "a/b"});
    if (size > 0 && data[0] % 3 == 2) words.insert(words.end(), {"-s", "a"});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    tarv::tolk_main(static_cast<int>(words.size()), argv.data());

    for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
        if (entry.path() != archive && entry.path() != target) std::abort();
    }
    return 0;
}
