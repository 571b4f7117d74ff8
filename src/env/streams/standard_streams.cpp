/*
 * Puts files in the place of standard input, output and error by opening a path and redirecting
 * the descriptor's number to it. A letter's index in "ioe" is both that number, 0 to 2, and the
 * index into `redirected`, which the two redirect functions set and std_stream_redirected reads.
 */
#include "env/streams/standard_streams.h"

#include <array>
#include <cstdio>

#include "env/streams/stream_mode.h"
#include "env/system/errno_results.h"
#include "platform/system.h"

namespace tarv {

namespace {

// In the order of their descriptors.
constexpr std::string_view kStreamLetters = "ioe";

std::array<bool, kStreamLetters.size()> redirected{};

}  // namespace

int reopen_std_descriptor(int descriptor, const std::string& path, std::string_view mode) {
    const auto found = find_stream_mode(mode);
    auto file = found ? value_or_fail(platform::open_file(path, mode_open_flags(found->open_bits))) : std::nullopt;
    if (!file) return -1;
    // Text still held in stdio's buffers must reach the old target before the number changes its
    // meaning.
    std::fflush(nullptr);
    // The file takes the number itself when that was closed.
    const int opened = file->number() == descriptor ? file->release() : file->number();
    return zero_or_fail(platform::redirect(descriptor, opened));
}

int redirect_std_stream(char which, const std::string& path) {
    const size_t descriptor = kStreamLetters.find(which);
    if (descriptor == std::string_view::npos) return fail_with(EINVAL);
    redirected[descriptor] = true;
    return reopen_std_descriptor(static_cast<int>(descriptor), path, which == 'i' ? "r" : "w");
}

int redirect_std_streams(const std::string& path) {
    redirected[platform::kStandardError] = true;
    // Output has to be on the file first, since standard error is then made a second name for it.
    if (redirect_std_stream('o', path) < 0) return -1;
    // Sharing the open file keeps the two from overwriting each other.
    return zero_or_fail(platform::redirect(platform::kStandardError, platform::kStandardOutput));
}

bool std_stream_redirected(char which) {
    const size_t descriptor = kStreamLetters.find(which);
    return descriptor != std::string_view::npos && redirected[descriptor];
}

}  // namespace tarv
