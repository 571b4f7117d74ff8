/*
 * Collects what is written to a C stream in a heap buffer, which text() flushes and copies.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarv::test {

/// A C stream that writes to memory.
class CapturedOutput {
public:
    CapturedOutput() : file_(open_memstream(&data_, &size_)) {}
    CapturedOutput(const CapturedOutput&) = delete;
    ~CapturedOutput() {
        // Closing still writes to the buffer, so it is freed only afterwards.
        std::fclose(file_);
        std::free(data_);
    }

    std::FILE* file() const { return file_; }

    std::string text() const {
        std::fflush(file_);
        return {data_, size_};
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

}  // namespace tarv::test
