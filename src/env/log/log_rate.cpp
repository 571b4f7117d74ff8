#include "env/log/log_rate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "platform/clock.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// FNV-1a: the same in every process, so that a cause has one line in a shared file.
uint64_t digest_of(std::string_view cause) {
    uint64_t digest = 14695981039346656037ull;
    for (const char c : cause) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 1099511628211ull;
    }
    return digest;
}

}  // namespace

bool LogRate::admit_in(Counts& counts, uint64_t cause, size_t& left_out) const {
    const std::chrono::nanoseconds now = platform::monotonic_time();
    auto place = counts.find(cause);
    if (place == counts.end()) {
        if (counts.size() >= kMostCauses) {
            std::erase_if(counts, [&](const auto& entry) {
                return entry.second.left_out == 0 && now - entry.second.period_start >= period_;
            });
        }
        if (counts.size() >= kMostCauses)
            counts.erase(
                std::ranges::min_element(counts, {}, [](const auto& entry) { return entry.second.period_start; }));
        place = counts.emplace(cause, Count{}).first;
    }
    Count& count = place->second;
    // A start after now was counted before the machine started again.
    if (count.written == 0 || now - count.period_start >= period_ || now < count.period_start) {
        count.period_start = now;
        count.written = 0;
    }
    left_out = 0;
    if (count.written >= records_per_period_) {
        ++count.left_out;
        return false;
    }
    ++count.written;
    left_out = std::exchange(count.left_out, 0);
    return true;
}

bool LogRate::admit_shared(int descriptor, uint64_t cause, size_t& left_out) const {
    const platform::Result<platform::FileStatus> status = platform::file_status(descriptor);
    Counts counts;
    if (status && status->size > 0 && status->size < 1 << 20) {
        std::string text(static_cast<size_t>(status->size), '\0');
        const platform::Result<size_t> read = platform::read_at(descriptor, text, 0);
        text.resize(read ? *read : 0);
        // A line that a stopped process left unfinished is not read.
        for (const std::string_view line : split_lines(text)) {
            uint64_t key = 0;
            long long start = 0;
            size_t written = 0;
            size_t dropped = 0;
            if (std::sscanf(std::string(line).c_str(), "%" SCNx64 " %lld %zu %zu", &key, &start, &written, &dropped) ==
                4)
                counts[key] = {std::chrono::nanoseconds(start), written, dropped};
        }
    }
    const bool admitted = admit_in(counts, cause, left_out);
    std::string text;
    for (const auto& [key, count] : counts)
        text += formatted("%016" PRIx64 " %lld %zu %zu\n", key, static_cast<long long>(count.period_start.count()),
                          count.written, count.left_out);
    static_cast<void>(platform::truncate_file(descriptor, 0));
    static_cast<void>(platform::write_at(descriptor, text, 0));
    return admitted;
}

bool LogRate::admit(std::string_view cause, size_t& left_out) {
    const std::lock_guard lock(mutex_);
    const uint64_t key = digest_of(cause);
    if (!path_.empty()) {
        platform::Result<platform::Descriptor> file =
            platform::open_file(path_, {.access = platform::Access::kReadWrite, .create = true, .no_link = true});
        if (file &&
            platform::lock_region(file->number(), platform::LockType::kExclusive, {}, platform::LockWait::kWait))
            return admit_shared(file->number(), key, left_out);
    }
    return admit_in(counts_, key, left_out);
}

}  // namespace tarv
