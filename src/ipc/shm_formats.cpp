#include "ipc/shm_formats.h"

#include <forward_list>

#include "ipc/shm_store.h"

namespace tarv {
namespace {

struct StoredFormats {
    int64_t modified;  // first, where the directory listing looks for it
    std::string_view contents;
};

class SegmentFormats final : public SharedFormats {
public:
    std::optional<std::string_view> find(int64_t modified) override {
        const auto* stored = static_cast<const StoredFormats*>(shm_slot(ShmSlot::date_currency));
        if (!stored || stored->modified != modified) return std::nullopt;
        return copies_.emplace_front(stored->contents);
    }

    void offer(int64_t modified, std::string_view contents) override {
        if (shm_is_detached()) return;
        const ShmLock lock;
        const ScopedShmFullHandler not_fatal([] { return 1; });
        if (shm_slot(ShmSlot::date_currency)) return;
        const char* copy = shm_strsave(contents);
        StoredFormats* stored = copy ? shm_new<StoredFormats>(shm_brk) : nullptr;
        if (!stored) return;
        *stored = {modified, {copy, contents.size()}};
        shm_set_slot(ShmSlot::date_currency, stored);
    }

private:
    std::forward_list<std::string> copies_;  // what has been found must outlast the attachment
};

}  // namespace

SharedFormats& shm_formats() {
    static SegmentFormats formats;
    return formats;
}

}  // namespace tarv
