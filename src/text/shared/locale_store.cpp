/*
 * Keeps locale tables as named objects in the shared memory object cache. Registering the store
 * lets the locale code look tables up, allocate space and publish through it.
 */
#include "text/shared/locale_store.h"

#include "env/streams/stream.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "text/locale_table.h"

namespace tarv {

namespace {

class ObjectCacheLocales : public SharedLocaleStore {
public:
    bool attached() override { return !shm_is_detached(); }

    LocaleTable* find(const std::string& name, al_stream& file) override {
        ShmInitGlobals();
        return static_cast<LocaleTable*>(ShmSearchTssObject(name, file));
    }

    void* allocate(size_t size) override { return shm_brk(size); }

    bool publish(const std::string& name, al_stream& file, LocaleTable& table) override {
        // Without the file's status nothing is published and the result is false.
        const std::optional<FileStatus> status = sfstat(file);
        return status && ShmAddOrReplaceObject("", name, "", ShmObjectKind::text_support, &table, *status) >= 0;
    }
};

}  // namespace

void use_shared_locales() {
    // Static, because the registered pointer is used after this function returns.
    static ObjectCacheLocales store;
    set_shared_locale_store(&store);
}

}  // namespace tarv
