#include "ipc/shared_memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "env/log/log.h"
#include "env/time/clock.h"
#include "ipc/shm_directory.h"
#include "ipc/shm_formats.h"
#include "ipc/shm_segment.h"
#include "ipc/shm_server.h"
#include "ipc/shm_sync.h"
#include "platform/process.h"

namespace tarv {
namespace {

constexpr const char* kArea = "shared memory";
constexpr size_t kAlignment = 8;
/// The server sets its clock every second.
constexpr int64_t kMaxClockLag = 1;

struct Attachment {
    ShmSync sync;
    ShmSegment segment;
    int links = 1;
    int32_t process_id = platform::process_id();  // a forked copy of the process has no say
};

/// Never destroyed: records in the segment may be used until the process is gone.
std::optional<Attachment>& attachment() {
    static auto& instance = *new std::optional<Attachment>;
    return instance;
}

thread_local ShmFullHandler full_handler = nullptr;

/// Lets the layers below use what is kept in the segment.
void offer_shared_data() {
    al_set_shared_clock(shm_clock_time);
    al_set_shared_formats(&shm_formats());
}

/// The last user takes the segment with it, even when it exits without detaching.
void leave_at_exit() {
    if (!attachment() || attachment()->process_id != platform::process_id()) return;
    attachment()->segment.leave();
    attachment()->sync.leave();
}

void attach(ShmSync sync, ShmSegment segment) {
    [[maybe_unused]] static const int registered = std::atexit(leave_at_exit);
    attachment().emplace(std::move(sync), std::move(segment));
    offer_shared_data();
}

void tell_server(ShmCommandCode code) {
    Attachment& attached = *attachment();
    if (!attached.sync.is_server()) attached.sync.send(attached.segment.header(), {code, platform::process_id()});
}

void note_reuse() {
    std::fprintf(stderr, "Note: Shared memory was already created before (attached at %p) and will be reused.\n",
                 static_cast<void*>(&attachment()->segment.header()));
}

void* on_full_segment() {
    if (full_handler && full_handler() != 0) return nullptr;
    log_mesg("SHM", 0, "shm_brk errno: most possible no more shared memory space\n");
    std::abort();
}

// The operations on this module's own attachment.
namespace own {

int link() {
    if (attachment()) {
        ++attachment()->links;
        return 0;
    }
    std::optional<ShmSync> sync = ShmSync::open();
    if (!sync) return -1;
    std::optional<ShmSegment> segment = ShmSegment::open();
    if (!segment) {
        log_mesg(kArea, 0,
                 "Cannot link to shared memory (errno %d). Check whether shared memory is loaded and accesible. Note "
                 "that mixing 32-bit and 64-bit binaries is not possible.",
                 errno);
        return 1;
    }
    attach(std::move(*sync), std::move(*segment));
    tell_server(ShmCommandCode::attach);
    return 0;
}

int relink() {
    const QuietLog quiet;
    return link();
}

int unlink() {
    if (!attachment()) {
        log_mesg(kArea, 0, "unlink_shm: Shared memory not attached\n");
        return 1;
    }
    if (--attachment()->links > 0) return 1;
    tell_server(ShmCommandCode::detach);
    attachment().reset();
    return 0;
}

bool create(uint64_t size, int32_t pieces, void* address, void* host_data) {
    if (attachment()) {
        ++attachment()->links;
        note_reuse();
        return true;
    }
    std::optional<ShmSync> sync = ShmSync::create();
    if (!sync) return false;
    if (std::optional<ShmSegment> kept = ShmSegment::open()) {
        attach(std::move(*sync), std::move(*kept));
        note_reuse();
    } else if (std::optional<ShmSegment> fresh = ShmSegment::create(size, pieces, address, host_data)) {
        attach(std::move(*sync), std::move(*fresh));
    }
    return attachment().has_value();
}

void* brk(size_t requested) {
    if (!attachment() && link() != 0) return nullptr;
    ShmSegment& segment = attachment()->segment;
    const size_t size =
        requested > segment.header().size ? requested : (requested + kAlignment - 1) & ~(kAlignment - 1);
    if (size > segment.header().size) {
        errno = EDOM;
        log_mesg(kArea, 0, "Requested size > buffersize: %zu > %" PRIu64 "\n", size, segment.header().size);
        return nullptr;
    }
    if (const std::lock_guard guard(attachment()->sync); size <= segment.remaining()) return segment.allocate(size);
    return on_full_segment();
}

int clear() {
    if (link() != 0) return -1;
    {
        const std::lock_guard guard(attachment()->sync);
        attachment()->segment.clear();
    }
    unlink();
    return 0;
}

int remove() {
    if (!attachment() && link() != 0) return 0;
    const int32_t attach_count = attachment()->segment.header().attach_count;
    std::fprintf(stderr, "# of attaches = %d\n", std::max(attach_count - 1, 0));
    if (attach_count > 1) {
        std::fputs("Cannot remove ..# of attaches not eq 0\n ", stderr);
        return -1;
    }
    attachment()->links = 1;
    return unlink();
}

ShmHeader* get_header() {
    return attachment() ? &attachment()->segment.header() : nullptr;
}

std::optional<ShmInfo> get_info() {
    const ShmHeader* header = get_header();
    if (!header) return std::nullopt;
    return ShmInfo{header->creator_base, header->piece_count * header->size, header->pieces[0].remaining,
                   header->attach_count};
}

int print_directory(const ShmPrinter& print) {
    if (link() != 0) return 1;
    const std::string listing = shm_directory_listing(*get_header());
    unlink();
    if (print) {
        print(listing);
    } else {
        std::fputs(listing.c_str(), stderr);
    }
    return 0;
}

}  // namespace own

constinit ShmOperations operations{
    .get_info = own::get_info,
    .brk = own::brk,
    .create = own::create,
    .print_directory = own::print_directory,
    .remove = own::remove,
    .unlink = own::unlink,
    .link_count = [] { return attachment() ? attachment()->links : 0; },
    .link = own::link,
    .relink = own::relink,
    .lock = [] { return attachment() ? attachment()->sync.lock() : -1; },
    .unlock = [] { return attachment() ? attachment()->sync.unlock() : -1; },
    .clear = own::clear,
    .set_full_handler = [](ShmFullHandler handler) { return std::exchange(full_handler, handler); },
    .get_header = own::get_header,
    .is_detached = [] { return !attachment(); },
};

}  // namespace

const ShmOperations& shm_operations() {
    return operations;
}

void AlShmSetCombo(const ShmOperations* host) {
    operations = *host;
    offer_shared_data();
}

int link_shm() {
    return operations.link();
}

int shm_relink() {
    return operations.relink();
}

int unlink_shm() {
    return operations.unlink();
}

int shm_link_count() {
    return operations.link_count();
}

bool shm_is_detached() {
    return operations.is_detached();
}

ShmHeader* shm_get_header() {
    return operations.get_header();
}

void* shm_brk(size_t size) {
    return operations.brk(size);
}

ShmFullHandler shm_set_full_handler(ShmFullHandler handler) {
    return operations.set_full_handler(handler);
}

int shm_lock() {
    return operations.lock();
}

int shm_unlock() {
    return operations.unlock();
}

std::optional<ShmInfo> shm_get_info() {
    return operations.get_info();
}

int shm_clear() {
    return operations.clear();
}

int shm_remove() {
    return operations.remove();
}

int ShmPrintDirectory(const ShmPrinter& print) {
    return operations.print_directory(print);
}

bool shm_create(uint64_t size, int32_t pieces, void* address, void* host_data) {
    return operations.create(size, pieces, address, host_data);
}

void* shm_slot(ShmSlot slot) {
    const ShmHeader* header = shm_get_header();
    return header ? header->directory[static_cast<size_t>(slot)].load() : nullptr;
}

void shm_set_slot(ShmSlot slot, void* record) {
    shm_get_header()->directory[static_cast<size_t>(slot)] = record;
}

char* shm_strsave(std::string_view text) {
    auto* copy = static_cast<char*>(shm_brk(text.size() + 1));
    if (copy) text.copy(copy, text.size());
    return copy;
}

bool shm_has_room(size_t size) {
    const std::optional<ShmInfo> info = shm_get_info();
    return info && info->remaining >= size;
}

int shm_set_host_data(void* data) {
    ShmHeader* header = shm_get_header();
    if (!header) return -1;
    header->host_data = data;
    return 0;
}

std::optional<int64_t> shm_clock_time() {
    const auto* clock = static_cast<const ShmClock*>(shm_slot(ShmSlot::clock));
    if (!clock || clock->keeper == 0) return std::nullopt;
    // A server that was killed has left its process id behind, and a time that stands still.
    const int64_t seconds = clock->seconds;
    if (std::abs(al_time() - seconds) > kMaxClockLag) return std::nullopt;
    return seconds;
}

int shm_request_load(int32_t report_level) {
    ShmHeader* header = shm_get_header();
    std::optional<ShmSync> sync = header ? ShmSync::open() : std::nullopt;
    return sync ? sync->send(*header, {ShmCommandCode::load, report_level}) : -1;
}

bool shm_server_running() {
    return ShmSync::server_running();
}

bool shm_open_and_attach(bool clear, void* address) {
    if (!ShmSegment::exists()) return false;
    if (clear) ShmSegment::clear_and_move(address);
    return true;
}

int shm_command_semaphore() {
    return attachment() && attachment()->sync.is_server() ? attachment()->sync.command_descriptor() : -1;
}

std::optional<ShmCommand> shm_receive_command() {
    std::optional<ShmCommand> command;
    if (shm_command_semaphore() >= 0) command = attachment()->sync.receive(attachment()->segment.header());
    if (!command) log_mesg(kArea, 0, "Failed to get command for LUMRIN");
    return command;
}

}  // namespace tarv
