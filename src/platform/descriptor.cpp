/*
 * Implements the owning Descriptor and the basic reads, writes and settings of descriptors.
 * Failures travel as Result or Status values, taken from errno right after the call that failed.
 * Each write_some first asks write_fault_due, which lets a test make one chosen write fail, and
 * write_all passes through the same gate once per round.
 */
#include "platform/descriptor.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "platform/system_calls.h"

namespace tarv::platform {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        (void)close();
        number_ = other.release();
    }
    return *this;
}

Result<Descriptor> Descriptor::of(int number) {
    if (number < 0) return Error::last();
    return Descriptor(number);
}

Status Descriptor::close() {
    // The number is given up before the call, so it is not closed again even when close fails.
    return *this ? Status::of(system_calls().close(release())) : Status();
}

Result<size_t> read_some(int descriptor, std::span<char> buffer) {
    const ssize_t count = uninterrupted([&] { return system_calls().read(descriptor, buffer.data(), buffer.size()); });
    if (count < 0) return Error::last();
    return static_cast<size_t>(count);
}

Result<std::string> read_to_end(int descriptor) {
    std::string contents;
    std::array<char, 16384> buffer;
    for (;;) {
        const auto count = read_some(descriptor, buffer);
        if (!count) return count.error();
        if (*count == 0) return contents;
        contents.append(buffer.data(), *count);
    }
}

namespace {

std::atomic<int> writes_before_fault{0};
std::atomic<int> write_fault_error{0};

}  // namespace

void fail_nth_write(int count, int error) {
    // The error is stored before the count, because the count is what arms the fault.
    write_fault_error = error;
    writes_before_fault = count;
}

bool write_fault_due() {
    if (writes_before_fault.load(std::memory_order_relaxed) <= 0) return false;
    // Armed with 3, the count goes to 2, then 1, and the third call brings it to 0 and fails;
    // later calls stop at the test above.
    if (--writes_before_fault != 0) return false;
    errno = write_fault_error;
    return true;
}

Result<size_t> write_some(int descriptor, std::string_view bytes) {
    if (write_fault_due()) return Error::last();
    const ssize_t count = uninterrupted([&] { return system_calls().write(descriptor, bytes.data(), bytes.size()); });
    if (count < 0) return Error::last();
    return static_cast<size_t>(count);
}

Status write_all(int descriptor, std::string_view bytes) {
    // A write may take only a part: if 4 of 10 bytes go out, the next round offers the other 6.
    while (!bytes.empty()) {
        const auto count = write_some(descriptor, bytes);
        if (!count) return count.error();
        bytes.remove_prefix(*count);
    }
    return {};
}

Result<Descriptor> duplicate(int descriptor) {
    // Takes the lowest free number from 3 up, so a copy never lands on a closed standard stream.
    return Descriptor::of(system_calls().fcntl(descriptor, F_DUPFD_CLOEXEC, kStandardError + 1));
}

bool is_open(int descriptor) {
    return system_calls().fcntl(descriptor, F_GETFD) >= 0;
}

Result<Pipe> make_pipe() {
    int ends[2];
    if (system_calls().pipe2(ends, O_CLOEXEC) < 0) return Error::last();
    return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

Status take_place(const Descriptor& target, Descriptor source) {
    if (!target || !source) return Error{EBADF};
    // dup3 closes the target's old file and puts the new one in its place in one step.
    return Status::of(uninterrupted([&] { return system_calls().dup3(source.number(), target.number(), O_CLOEXEC); }));
}

Status make_nonblocking(int descriptor) {
    const int flags = system_calls().fcntl(descriptor, F_GETFL);
    if (flags < 0) return Error::last();
    return Status::of(system_calls().fcntl(descriptor, F_SETFL, flags | O_NONBLOCK));
}

uint64_t descriptor_limit() {
    rlimit limit{};
    // A limit that cannot be read counts as none.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return limit.rlim_cur;
}

}  // namespace tarv::platform
