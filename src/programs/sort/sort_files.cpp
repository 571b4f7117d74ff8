#include "programs/sort/sort_files.h"

#include <cstdio>

#include "env/directories.h"
#include "env/file_locks.h"
#include "env/variables.h"
#include "platform/file.h"
#include "platform/process.h"

namespace tarv {

SortTemporaries::SortTemporaries() {
    std::optional<std::string> directory = al_getenv("QRV_SORT");
    if (!directory || directory->empty()) directory = al_get_qrv_tmp();
    if (!directory) directory = platform::temporary_directory();
    char id[16];
    std::snprintf(id, sizeof id, "%010d", platform::process_id());
    pattern_ = *directory + "/srt" + id + ".";
}

std::string SortTemporaries::name(size_t index) const {
    const char letters[] = {static_cast<char>('a' + index / 676 % 26), static_cast<char>('a' + index % 676 / 26),
                            static_cast<char>('a' + index % 26), '\0'};
    return pattern_ + letters;
}

std::optional<platform::Descriptor> SortTemporaries::create(size_t index) {
    platform::Result<platform::Descriptor> file = platform::open_file(
        name(index), {.access = platform::Access::kWrite, .create = true, .exclusive = true, .permissions = 0600});
    if (!file) return std::nullopt;
    created_.push_back(index);
    return std::move(*file);
}

void SortTemporaries::remove(size_t index) {
    std::erase(created_, index);
    (void)platform::remove_file(name(index));
}

void SortTemporaries::remove_all() {
    for (const size_t index : created_) (void)platform::remove_file(name(index));
    created_.clear();
}

void SortOutput::write(std::string_view line) {
    if (block_.size() + line.size() > kSortBlockSize) flush();
    if (line.size() > kSortBlockSize) {
        failed_ |= !platform::write_all(descriptor_, line);
        return;
    }
    block_ += line;
}

bool SortOutput::flush() {
    if (!block_.empty()) failed_ |= !platform::write_all(descriptor_, block_);
    block_.clear();
    return !failed_;
}

bool SortOutput::close() {
    flush();
    if (al_close(descriptor_) != 0) failed_ = true;
    descriptor_ = -1;
    return !failed_;
}

LineReader::LineReader(LineReader&& other) noexcept
    : line(std::move(other.line)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(other.owned_),
      block_(std::move(other.block_)),
      position_(other.position_),
      ended_(other.ended_),
      read_failed_(other.read_failed_) {}

bool LineReader::next() {
    line.clear();
    while (true) {
        if (position_ == block_.size()) {
            if (ended_) break;
            block_.resize(kSortBlockSize);
            const platform::Result<size_t> got = platform::read_some(descriptor_, block_);
            if (!got || *got == 0) {
                read_failed_ |= !got;
                ended_ = true;
                block_.clear();
                position_ = 0;
                break;
            }
            block_.resize(*got);
            position_ = 0;
        }
        const size_t newline = block_.find('\n', position_);
        const size_t end = newline == std::string::npos ? block_.size() : newline + 1;
        line.append(block_, position_, end - position_);
        position_ = end;
        if (newline != std::string::npos) return true;
    }
    if (line.empty()) {
        close();
        return false;
    }
    line += '\n';  // the last line of a file keeps its text
    return true;
}

void LineReader::close() {
    if (descriptor_ >= 0 && owned_) al_close(descriptor_);
    descriptor_ = -1;
}

}  // namespace tarv
