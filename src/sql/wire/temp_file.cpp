#include "sql/wire/temp_file.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "platform/file.h"
#include "platform/process.h"
#include "sql/base/exceptions.h"
#include "util/process_state.h"

namespace tarv {

namespace {

constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

/// 0 to 32767, from a generator seeded with the time when the process first needs it.
uint32_t next_random() {
    static std::mutex guard;
    static std::optional<std::minstd_rand>& generator = forgettable(*new std::optional<std::minstd_rand>);
    const std::lock_guard lock(guard);
    if (!generator) generator.emplace(static_cast<uint32_t>(std::time(nullptr)));
    return static_cast<uint32_t>((*generator)() % 32768);
}

std::string next_name() {
    std::string directory = al_get_qrv_tmp().value_or("");
    const uint64_t number = next_random() | (static_cast<uint64_t>(platform::process_id()) << 16);
    if (!directory.empty()) directory += '/';
    return directory + "sql" + sql_temp_file_letters(number);
}

}  // namespace

std::string sql_temp_file_letters(uint64_t number) {
    std::string letters;
    do {
        letters += kDigits[number % kDigits.size()];
        number /= kDigits.size();
    } while (number != 0);
    return letters;
}

std::unique_ptr<SQLTempFile> SQLTempFile::Create() {
    for (;;) {
        std::string path = next_name();
        auto file = platform::open_file(
            path, {.access = platform::Access::kReadWrite, .create = true, .exclusive = true, .truncate = false});
        if (!file) {
            if (file.error().number == EEXIST) continue;
            throw SQLExFileIOError();
        }
        StreamPtr stream = sdopen(file->number(), "wb+");
        if (!stream) {
            std::ignore = platform::remove_file(path);
            throw SQLExFileIOError();
        }
        file->release();
        return std::unique_ptr<SQLTempFile>(new SQLTempFile(std::move(path), std::move(stream)));
    }
}

SQLTempFile::~SQLTempFile() {
    if (sclose(stream_) != 0) log_mesg("SQL", 0, "Failed to close temporary file '%s'", path_.c_str());
    if (!platform::remove_file(path_)) log_mesg("SQL", 0, "Failed to remove temporary file '%s'", path_.c_str());
}

int64_t SQLTempFile::Seek(int64_t offset) {
    const int64_t position = sseek(*stream_, offset, SEEK_SET);
    if (position != offset) throw SQLExFileIOError();
    return position;
}

int64_t SQLTempFile::Tell() {
    const int64_t position = stell(*stream_);
    if (position < 0) throw SQLExFileIOError();
    return position;
}

void SQLTempFile::Read(void* destination, size_t length) {
    if (sread(destination, length, *stream_) != static_cast<int64_t>(length)) throw SQLExFileIOError();
}

void SQLTempFile::Write(const void* source, size_t length) {
    if (swrite(source, length, *stream_) != static_cast<int64_t>(length) || stream_->failed()) throw SQLExFileIOError();
}

}  // namespace tarv
