/*
 * Keeps the trail files of audited tables open between commits, in one process-wide list ordered
 * by last use. The list owns the handlers; a table's record merely points at its own, and both
 * sides are set and cleared together. attach_handler gives a table an empty handler or moves its
 * present one to the front, and open_aud_file fills a descriptor that its caller passes. When an
 * open finds no descriptor left, the files of another table are closed and the open is tried once
 * more.
 */
#include "driver/audit/file_handlers.h"

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "driver/audit/audit_log.h"
#include "driver/audit/trail_files.h"
#include "driver/audit/trail_io.h"
#include "driver/common/errors.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

using trail_io::cstr;

struct Handlers {
    std::list<std::unique_ptr<FileHandler>> used;  // the most recently used first
    // Emptied handlers, without files or owner; attach_handler takes one of these before it
    // allocates another.
    std::vector<std::unique_ptr<FileHandler>> free;
};

Handlers& handlers() {
    static Handlers lists;
    return lists;
}

// A linear search by address. A handler is in the used list for as long as its table points at it,
// and the callers that splice the result depend on that.
std::list<std::unique_ptr<FileHandler>>::iterator place_of(FileHandler* handler) {
    return std::ranges::find_if(handlers().used, [&](const auto& used) { return used.get() == handler; });
}

/// Closes the oldest table's files that holds no locks: those of a table in the middle of a commit stay.
bool close_lru_handler() {
    auto& used = handlers().used;
    if (used.empty()) {
        audit_trace("In close_lru_handler no used handler ! ERROR !!\n");
        log_mesg("close_lru_handler", 1, "Error !! No used handlers !!!\n");
        return false;
    }
    // Walks from the least recently used end. The front entry is passed over even without locks,
    // as it belongs to the table attached last. With A in front, B locked and C unlocked, C gives
    // up its files; with A and B alone nothing can go and the result is false.
    for (auto place = std::prev(used.end());; --place) {
        FileHandler& handler = **place;
        if (!(handler.flags & kAnyLock) && place != used.begin()) {
            audit_trace("In close_lru_handler handler %p Table %s Info %d Seq %d\n", static_cast<void*>(&handler),
                        cstr(handler.owner->name()), handler.info.number(), handler.seq.number());
            // The owner's pointer has to be cleared first, because the reset on the next line
            // wipes `owner` as well.
            handler.owner->handler = nullptr;
            handler = {};
            handlers().free.push_back(std::move(*place));
            used.erase(place);
            return true;
        }
        if (place == used.begin()) break;
    }
    log_mesg("close_lru_handler", 1, "Error !! Current is Also LRU !!!\n");
    audit_trace("In close_lru_handler current handler is also LRU! ERROR !!\n");
    return false;
}

/// An open that gives up the files of the oldest unlocked table when the process has no descriptor left.
platform::Result<platform::Descriptor> open_lru(const std::string& path, const platform::OpenOptions& options) {
    platform::Result<platform::Descriptor> opened = platform::open_file(path, options);
    // Only a shortage of descriptors, in the process (EMFILE) or in the whole system (ENFILE), is
    // worth a retry. Other errors go back to the caller at once.
    if (opened || (opened.error().number != EMFILE && opened.error().number != ENFILE)) {
        if (!opened) log_mesg("AUD_LRU_OPEN", 1, "Open failed for %s Error %d.\n", cstr(path), opened.error().number);
        return opened;
    }
    audit_trace("Open failed for %s. Error %d. Going to LRU_RETRY ...\n", cstr(path), opened.error().number);
    if (!close_lru_handler()) return platform::Error{EMFILE};
    opened = platform::open_file(path, options);
    if (!opened) {
        log_mesg("LRU_RETRY_FAIL", 1, "Retry Open failed for %s. Error %d.\n", cstr(path), opened.error().number);
    } else {
        dbs_errno = 0;
    }
    return opened;
}

}  // namespace

/// Opens a trail file: read-write, created when missing; a new one is the group's.
bool open_aud_file(const std::string& path, bool create, platform::Descriptor& into, bool& existed) {
    // Asked before the open, since afterwards a file that the open has just created would be there
    // too.
    existed = platform::file_exists(path);
    platform::Result<platform::Descriptor> file = open_lru(path, {.access = platform::Access::kReadWrite,
                                                                  .create = create,
                                                                  .no_link = true,
                                                                  .permissions = platform::kFilePermissions});
    audit_trace("aud_open_file():\n Path = <%s>, fd = <%d>\n", cstr(path), file ? file->number() : -1);
    if (!file) {
        dbs_errno = file.error().number;
        return false;
    }
    if (!existed) share_new_file(file->number(), false);
    into = std::move(*file);
    return true;
}

bool attach_handler(AuditDd& dd) {
    Handlers& lists = handlers();
    audit_trace("In attach_handler --> ");
    if (dd.handler) {
        audit_trace("handler %p already attached, info %d seq %d\n", static_cast<void*>(dd.handler),
                    dd.handler->info.number(), dd.handler->seq.number());
        // splice relinks the list node without moving the handler, so the pointer in `dd` stays
        // valid.
        lists.used.splice(lists.used.begin(), lists.used, place_of(dd.handler));
        return true;
    }
    std::unique_ptr<FileHandler> handler;
    if (!lists.free.empty()) {
        handler = std::move(lists.free.back());
        lists.free.pop_back();
        audit_trace("Got free handler %p\n", static_cast<void*>(handler.get()));
    } else {
        handler = std::make_unique<FileHandler>();
        audit_trace("Allocated handler %p\n", static_cast<void*>(handler.get()));
    }
    *handler = {};
    handler->owner = &dd;
    dd.handler = handler.get();
    lists.used.push_front(std::move(handler));
    return true;
}

void make_handler_lru(AuditDd& dd) {
    if (!dd.handler) return;
    audit_trace("In detach_cursor, making handler LRU\n");
    Handlers& lists = handlers();
    // The files stay open, but the walk in close_lru_handler now meets this table first.
    lists.used.splice(lists.used.end(), lists.used, place_of(dd.handler));
}

void release_handler(AuditDd& dd) {
    if (!dd.handler) return;
    Handlers& lists = handlers();
    const auto place = place_of(dd.handler);
    dd.handler = nullptr;
    if (place == lists.used.end()) return;
    **place = {};
    lists.free.push_back(std::move(*place));
    lists.used.erase(place);
}

// Unlike release_handler, this leaves the handler attached and in its place in the list. The flags
// are cleared with the descriptors: a lock flag left behind would keep close_lru_handler from
// choosing this table.
void close_trail_files(AuditDd& dd) {
    if (!dd.handler) return;
    dd.handler->info = {};
    dd.handler->seq = {};
    dd.handler->flags = 0;
}

}  // namespace tarv::driver
