/*
 * Waits for descriptors with poll or ppoll, and makes eventfd descriptors that other threads can
 * raise to end such a wait. wait_for_any builds its poll array in the order of the watches and
 * writes the results back by the same index; wait_readable repeats it when a signal interrupts.
 */
#include "platform/wait.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <vector>

namespace tarv::platform {
namespace {

using namespace std::chrono;

short poll_events(Interest interest) {
    switch (interest) {
        case Interest::read: return POLLIN | POLLRDHUP;
        case Interest::write: return POLLOUT;
        case Interest::exception: return POLLPRI;
    }
    return 0;
}

int poll_for(std::vector<pollfd>& polled, Timeout timeout) {
    if (!timeout) return ::poll(polled.data(), polled.size(), -1);
    // A negative time counts as 0 and looks just once. 1,500,000 µs become 1 s and 500,000,000 ns.
    const nanoseconds length = std::max(*timeout, 0us);
    const timespec limit{.tv_sec = length / 1s, .tv_nsec = (length % 1s).count()};
    return ::ppoll(polled.data(), polled.size(), &limit, nullptr);
}

}  // namespace

Result<int> wait_for_any(std::span<Watch> watches, Timeout timeout) {
    // Kept for each thread, so that later calls reuse its storage.
    thread_local std::vector<pollfd> polled;
    polled.clear();
    for (const Watch& watch : watches) polled.push_back({watch.descriptor, poll_events(watch.interest), 0});

    const int count = poll_for(polled, timeout);
    if (count < 0) return Error::last();
    for (size_t i = 0; i < watches.size(); ++i) {
        const short events = polled[i].revents;
        if (events & POLLNVAL) return Error{EBADF};
        watches[i].ready = events != 0;
        watches[i].hung_up = events & (POLLHUP | POLLRDHUP | POLLERR);
    }
    return count;
}

bool wait_readable(int descriptor, Timeout timeout) {
    const auto start = steady_clock::now();
    Watch watch{descriptor};
    for (Timeout left = timeout;;) {
        const Result<int> ready = wait_for_any({&watch, 1}, left);
        if (ready || ready.error().number != EINTR) return watch.ready;
        // Counted from the first start, so repeated signals do not lengthen the wait.
        if (timeout) left = *timeout - duration_cast<microseconds>(steady_clock::now() - start);
    }
}

Result<Event> Event::create() {
    Result<Descriptor> descriptor = Descriptor::of(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!descriptor) return descriptor.error();
    return Event(std::move(*descriptor));
}

void Event::signal() const {
    ::eventfd_write(descriptor(), 1);
}

// One read takes the whole count: after three signals a single reset makes the descriptor
// unreadable.
void Event::reset() const {
    eventfd_t count;
    ::eventfd_read(descriptor(), &count);
}

Result<CountingEvent> CountingEvent::create() {
    Result<Descriptor> descriptor = Descriptor::of(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE));
    if (!descriptor) return descriptor.error();
    return CountingEvent(std::move(*descriptor));
}

void CountingEvent::release() const {
    ::eventfd_write(descriptor(), 1);
}

// With EFD_SEMAPHORE a read takes 1, and at 0 the non-blocking read fails instead of waiting.
bool CountingEvent::try_acquire() const {
    eventfd_t count;
    return ::eventfd_read(descriptor(), &count) == 0;
}

}  // namespace tarv::platform
