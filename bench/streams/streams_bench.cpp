/*
 * Times reading and writing 1 MiB one byte at a time, through the program's own streams and
 * through the unlocked stdio calls. Two wrappers give both sides the same get and put, so one
 * template loop serves either and a pair differs only in its wrapper. Each iteration constructs
 * its own wrapper, so opening and closing the file fall inside the measured time.
 */
#include <benchmark/benchmark.h>

#include <cstdio>

#include "env/streams/stream.h"
#include "support/files.h"

namespace tarv {
namespace {

constexpr int kBytes = 1 << 20;

struct TarvFile {
    TarvFile(const std::string& path, const char* mode) : stream(sopen_path(path, mode)) {}
    int get() { return sgetc(*stream); }
    void put(int byte) { sputc(byte, *stream); }

    const StreamPtr stream;
};

struct StdioFile {
    StdioFile(const std::string& path, const char* mode) : file(std::fopen(path.c_str(), mode)) {}
    ~StdioFile() { std::fclose(file); }
    int get() { return getc_unlocked(file); }
    void put(int byte) { putc_unlocked(byte, file); }

    std::FILE* const file;
};

template <class File>
void read_bytes(benchmark::State& state) {
    const test::TemporaryDirectory directory;
    const std::string path = directory.write("data", std::string(kBytes, 'x'));
    for (auto _ : state) {
        File file(path, "r");
        int sum = 0;
        // Ends at the first negative value, which is EOF for stdio; the sum gives each byte read a
        // use.
        for (int byte; (byte = file.get()) >= 0;) sum += byte;
        benchmark::DoNotOptimize(sum);
    }
}

template <class File>
void write_bytes(benchmark::State& state) {
    for (auto _ : state) {
        File file("/dev/null", "w");
        for (int byte = 0; byte < kBytes; ++byte) file.put(byte);
    }
}

BENCHMARK(read_bytes<TarvFile>)->Name("read_bytes/tarv");
BENCHMARK(read_bytes<StdioFile>)->Name("read_bytes/getc_unlocked");
BENCHMARK(write_bytes<TarvFile>)->Name("write_bytes/tarv");
BENCHMARK(write_bytes<StdioFile>)->Name("write_bytes/putc_unlocked");

}  // namespace
}  // namespace tarv
