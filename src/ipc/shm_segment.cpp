/*
 * Creates, finds, empties and moves one shared memory segment whose header holds plain addresses,
 * so that a process has to map it where its creator did. A creator sizes the object, maps it,
 * commits the header's pages and stores creator_base last; open and clear_and_move first map the
 * object anywhere to read that field, then map it again. Allocation pushes piece 0's next_free
 * forward from behind the header, and memory comes back only all at once, through clear. Callers
 * have to keep concurrent allocations and clears apart themselves.
 */
#include "ipc/shm_segment.h"

#include <cinttypes>
#include <cstring>

#include "env/log/log.h"
#include "ipc/shm_names.h"

namespace tarv {
namespace {

constexpr const char* kArea = "shm";
// Twice the header, so that even the smallest segment has sizeof(ShmHeader) bytes to allocate.
constexpr uint64_t kMinSize = 2 * sizeof(ShmHeader);
constexpr uint64_t kPageSize = 4096;
constexpr int32_t kFirstPieceId = 1;

std::optional<platform::MappedView> shm_map_view(const platform::SharedObject& object, void* address) {
    platform::Result<platform::MappedView> view = platform::MappedView::map(object, address);
    if (!view) {
        errno = view.error().number;
        log_mesg(kArea, 0,
                 "Attaching shared memory to address %p failed, error %d. Change shared memory attach address in the "
                 "management snap-in.",
                 address, errno);
        return std::nullopt;
    }
    // A view elsewhere is refused, because the addresses stored in the segment would not hold
    // there. Null accepts any place.
    if (address && view->base() != address) {
        errno = EADDRNOTAVAIL;
        log_mesg(kArea, 0,
                 "Shared memory mapped to wrong address (%p requested, %p assigned). Change shared memory attach "
                 "address in the management snap-in.",
                 address, static_cast<void*>(view->base()));
        return std::nullopt;
    }
    return std::move(*view);
}

std::optional<platform::SharedObject> shm_create_mapping(uint64_t size) {
    const platform::SharedName name = shm_segment_name();
    platform::Result<platform::SharedObject> object = platform::SharedObject::create(name);
    // The resize runs only after a successful create; otherwise the creation error lands in the
    // same Status, and both failures share the path below.
    const platform::Status made = object ? object->resize(size) : object.error();
    if (made) return std::move(*object);

    errno = made.error().number;
    log_mesg(kArea, 0, "CreateFileMapping for piece \"%s\" failed: error %d", name.name.c_str(), errno);
    log_mesg("shared memory", kLogErrno, "shmget failed");
    return std::nullopt;
}

/// Null while the creator has not finished the header.
void* creator_base_of(const platform::SharedObject& object) {
    // Preset for the two cases that set nothing themselves: an object still too small and a
    // creator_base still null. A failed mapping replaces it.
    errno = EAGAIN;
    // create raises every size to kMinSize, so a smaller object has not been resized yet and has
    // no header to read. A failed size query counts as 0.
    if (object.size().value_or(0) < kMinSize) return nullptr;
    const std::optional<platform::MappedView> view = shm_map_view(object, nullptr);
    return view ? reinterpret_cast<ShmHeader*>(view->base())->creator_base.load() : nullptr;
}

}  // namespace

bool ShmSegment::exists() {
    return static_cast<bool>(platform::SharedObject::open(shm_segment_name()));
}

std::optional<ShmSegment> ShmSegment::create(uint64_t size, int32_t pieces, void* address, void* host_data) {
    if (size < kMinSize) {
        log_mesg(kArea, kLogInfo,
                 "Requested size (%" PRIu64 " bytes) of a shared memory segment is too small, set to %" PRIu64 " bytes",
                 size, kMinSize);
        size = kMinSize;
    }
    std::optional<platform::SharedObject> object = shm_create_mapping(size);
    if (!object) return std::nullopt;
    std::optional<platform::MappedView> view = shm_map_view(*object, address);
    if (!view) return std::nullopt;
    // Only the header gets memory now, before its first write; allocate commits further pages as
    // it reaches them.
    if (!platform::commit_pages(*object, 0, sizeof(ShmHeader))) {
        log_mesg(kArea, 0, "Failed to commit memory at address %p.", static_cast<void*>(view->base()));
        return std::nullopt;
    }

    ShmSegment segment(std::move(*object), std::move(*view));
    ShmHeader& header = segment.header();
    // These fields have to be complete before start_empty stores creator_base, which is what other
    // processes test.
    header.size = size;
    header.piece_count = pieces;
    header.host_data = host_data;
    segment.start_empty();
    return segment;
}

std::optional<ShmSegment> ShmSegment::open() {
    platform::Result<platform::SharedObject> object = platform::SharedObject::open(shm_segment_name());
    if (!object) {
        errno = object.error().number;
        return std::nullopt;
    }
    void* base = creator_base_of(*object);
    if (!base) return std::nullopt;
    // There is no second choice of address here: when this one is taken in the calling process,
    // the open fails.
    std::optional<platform::MappedView> view = shm_map_view(*object, base);
    if (!view) return std::nullopt;
    return ShmSegment(std::move(*object), std::move(*view));
}

void ShmSegment::clear_and_move(void* address) {
    platform::Result<platform::SharedObject> object = platform::SharedObject::open(shm_segment_name());
    void* old_address = object ? creator_base_of(*object) : nullptr;
    if (!old_address) return;
    // The first address that maps wins. Any will do, since clear rewrites the header's addresses
    // for the view it is given.
    for (void* candidate : {address, old_address, static_cast<void*>(nullptr)}) {
        if (std::optional<platform::MappedView> view = shm_map_view(*object, candidate)) {
            ShmSegment(std::move(*object), std::move(*view)).clear();
            return;
        }
    }
}

void* ShmSegment::allocate(size_t size) {
    ShmPiece& piece = header().pieces[0];
    std::byte* block = piece.next_free;
    const uint64_t offset = used();
    // Compares the page of the last used byte with that of the new last byte. At offset 4000, 96
    // more bytes end at 4095 and stay in page 0; 104 end at 4103 and need page 1.
    const bool needs_pages = (offset - 1) / kPageSize != (offset + size - 1) / kPageSize;
    if (needs_pages && !platform::commit_pages(object_, offset, size)) {
        log_mesg("SHM", 0, "shm_brk errno: Failed to commit memory of size %zu on address %p\n", size,
                 static_cast<void*>(block));
        // next_free has not moved, so a failed allocation leaves the segment as it was.
        return nullptr;
    }
    // Only next_free decides, so that a process may die between these two stores.
    piece.next_free = block + size;
    piece.remaining = remaining();
    return std::memset(block, 0, size);
}

void ShmSegment::clear() {
    // The slots go first, so that a later lookup finds null and not a pointer into memory about to
    // be given back.
    for (std::atomic<void*>& slot : header().directory) slot = nullptr;
    (void)platform::decommit_pages(object_, sizeof(ShmHeader), view_.size() - sizeof(ShmHeader));
    start_empty();
}

void ShmSegment::start_empty() {
    // next_free starts behind the header, so used() counts the header too and is never 0, which
    // the page arithmetic in allocate relies on.
    header().pieces[0] = {.base = view_.base(),
                          .next_free = view_.base() + sizeof(ShmHeader),
                          .remaining = view_.size() - sizeof(ShmHeader),
                          .id = kFirstPieceId};
    header().creator_base = view_.base();
}

}  // namespace tarv
