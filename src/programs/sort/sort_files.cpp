#include "programs/sort/sort_files.h"

#include <atomic>
#include <cstdio>

#include "env/files/directories.h"
#include "env/files/file_locks.h"
#include "env/settings/variables.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/stop_signals.h"

namespace tarv {

namespace {

// What the interrupt handler reads: the pattern of the names, how many have been made, and the output's draft.
// A path that does not fit is one that no file can have.
constexpr size_t kPathRoom = 4096;

struct Abandoned {
    char pattern[kPathRoom] = {};
    std::atomic<size_t> first{0};
    std::atomic<size_t> made{0};
    char draft[kPathRoom] = {};
    std::atomic<bool> has_draft{false};
};

Abandoned& abandoned() {
    static Abandoned state;
    return state;
}

void append(char* to, size_t& length, const char* text) {
    while (*text && length + 1 < kPathRoom + 8) to[length++] = *text++;
    to[length] = '\0';
}

void abort_sort() {
    Abandoned& state = abandoned();
    char name[kPathRoom + 8];
    for (size_t k = state.first; k < state.made; ++k) {
        size_t length = 0;
        append(name, length, state.pattern);
        const char letters[] = {static_cast<char>('a' + k / 676 % 26), static_cast<char>('a' + k % 676 / 26),
                                static_cast<char>('a' + k % 26), '\0'};
        append(name, length, letters);
        platform::remove_file_at_once(name);
    }
    if (state.has_draft) platform::remove_file_at_once(state.draft);
    platform::write_error_at_once("The process is aborted.\n");
    platform::exit_at_once(3);
}

}  // namespace

void SortTemporaries::set_draft(const std::string& path) {
    Abandoned& state = abandoned();
    state.has_draft = false;
    if (path.empty() || path.size() >= kPathRoom) return;
    path.copy(state.draft, path.size());
    state.draft[path.size()] = '\0';
    state.has_draft = true;
}

SortTemporaries::SortTemporaries(size_t first) {
    std::optional<std::string> directory = al_getenv("QRV_SORT");
    if (!directory || directory->empty()) directory = al_get_qrv_tmp();
    if (!directory) directory = platform::temporary_directory();
    char id[16];
    std::snprintf(id, sizeof id, "%010d", platform::process_id());
    pattern_ = *directory + "/srt" + id + ".";
    Abandoned& state = abandoned();
    if (pattern_.size() < kPathRoom) pattern_.copy(state.pattern, pattern_.size());
    state.first = first;
    state.made = first;
    platform::run_on_stop_signals(abort_sort);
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
    Abandoned& state = abandoned();
    if (index >= state.made) state.made = index + 1;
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
