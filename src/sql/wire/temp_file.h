#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "env/streams/stream.h"

// A temporary file of the process, in the runtime's temporary directory: "sql" and letters that no other process
// uses at the same time. It is removed when it is destroyed. Every failure of creating, positioning, reading or
// writing raises SQLExFileIOError ("QP020").

namespace tarv {

class SQLTempFile {
public:
    /// Creates and opens a new file.
    static std::unique_ptr<SQLTempFile> Create();
    /// Closes and removes the file; a failure of either is logged, not thrown.
    ~SQLTempFile();
    SQLTempFile(const SQLTempFile&) = delete;
    SQLTempFile& operator=(const SQLTempFile&) = delete;

    /// Sets the position from the start of the file and returns it.
    int64_t Seek(int64_t offset);
    int64_t Tell();
    /// Exactly `length` bytes, or the error.
    void Read(void* destination, size_t length);
    void Write(const void* source, size_t length);

    const std::string& Path() const { return path_; }

private:
    SQLTempFile(std::string path, StreamPtr stream) : path_(std::move(path)), stream_(std::move(stream)) {}

    std::string path_;
    StreamPtr stream_;
};

/// The letters of a temporary file's name: `number` in base 52, least significant digit first, with the digits
/// "a" to "z" and "A" to "Z".
std::string sql_temp_file_letters(uint64_t number);

}  // namespace tarv
