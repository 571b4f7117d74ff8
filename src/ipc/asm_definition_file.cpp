#include "ipc/asm_definition_file.h"

#include <cerrno>

#include "env/files/file_operations.h"
#include "env/streams/stream.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr uint32_t kUnsizedStreams = kStreamNoSeek | kStreamMemory | kStreamBlob;
constexpr uint32_t kPermissionBits = 0777;

int fail(std::string& message, std::string text) {
    message = std::move(text);
    return -1;
}

}  // namespace

int asm_read_definition_file(std::string_view path, std::string& text, std::string& message) {
    StreamPtr stream = sopen(path, "r");
    if (!stream) return fail(message, formatted("Cannot open Definition file: %s", std::string(path).c_str()));
    const std::optional<FileStatus> status = (stream->flags() & kUnsizedStreams) ? std::nullopt : sfstat(*stream);
    if (!status) {
        sclose(stream);
        return fail(message, formatted("Cannot stat() Definition file: %s", std::string(path).c_str()));
    }
    std::string content(static_cast<size_t>(status->size), '\0');
    const int64_t read = sread(content.data(), content.size(), *stream);
    sclose(stream);
    if (read != status->size)
        return fail(message, formatted("Error reading Definition file: %s", std::string(path).c_str()));
    text = std::move(content);
    return 0;
}

int asm_write_definition_file(std::string_view path, std::string_view text, std::string& message) {
    errno = 0;
    const std::optional<FileStatus> old = stream_stat(path);
    if (!old && errno != ENOENT)
        return fail(message, formatted("Cannot stat() Definition file: %s", std::string(path).c_str()));
    if (old) {
        // The copy gets the old file's permission bits afterwards: the process's file mask is shared by its
        // threads, so it is not the place to set them.
        const std::string backup = std::string(path) + "-";
        if (stream_copy_file(path, backup) != 0 || stream_chmod(backup, old->mode & kPermissionBits) != 0) {
            return fail(message, formatted("Cannot create backup of Definition file: %s", std::string(path).c_str()));
        }
    }
    StreamPtr stream = sopen(path, "w");
    if (!stream) return fail(message, formatted("Cannot open Definition file: %s", std::string(path).c_str()));
    const int64_t written = swrite(text.data(), text.size(), *stream);
    if (sclose(stream) != 0 || written != static_cast<int64_t>(text.size())) {
        return fail(message, formatted("Cannot write Defnition file: %s", std::string(path).c_str()));
    }
    return 0;
}

}  // namespace tarv
