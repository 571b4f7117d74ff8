// Stands in for libFuzzer's main: feeds each file of a folder to the target once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Runs the fuzz target over the entries of a folder given on the command line, one call each,
// after the target's own initialisation.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    // Checked after the initialisation, which receives pointers to both values and may change
    // them.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED-FOLDER\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> seed(std::istreambuf_iterator<char>(file), {});
        std::printf("%s\n", entry.path().c_str());
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++replayed;
    }
    // A folder without entries fails, so a wrong or empty seed folder cannot pass as a successful
    // replay.
    return replayed > 0 ? 0 : 1;
}
