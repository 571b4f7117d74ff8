#include "platform/shared_mutex.h"

#include <pthread.h>

#include <atomic>

namespace tarv::platform {
namespace {

struct MutexRecord {
    pthread_mutex_t mutex;
    std::atomic<bool> initialised;
};

MutexRecord& record_in(const MappedView& view) {
    return *reinterpret_cast<MutexRecord*>(view.base());
}

Status status_of(int error) {
    return Error{error};
}

Status initialise(MutexRecord& record) {
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int error = ::pthread_mutex_init(&record.mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    record.initialised = error == 0;
    return status_of(error);
}

Result<SharedObject> create_or_open(const SharedName& name) {
    Result<SharedObject> created = SharedObject::create(name);
    if (created.error().number == EEXIST) return SharedObject::open(name);
    return created;
}

}  // namespace

Result<SharedMutex> SharedMutex::provide(const SharedName& name) {
    Result<SharedObject> object = create_or_open(name);
    if (!object) return object.error();
    Status prepared = object->claim();
    if (prepared) prepared = object->resize(sizeof(MutexRecord));
    if (prepared) prepared = commit_pages(*object, 0, sizeof(MutexRecord));
    if (!prepared) return prepared.error();

    Result<MappedView> view = MappedView::map(*object, nullptr);
    if (!view) return view.error();
    if (!record_in(*view).initialised) {
        if (const Status initialised = initialise(record_in(*view)); !initialised) return initialised.error();
    }
    return SharedMutex(std::move(*object), std::move(*view));
}

Result<SharedMutex> SharedMutex::open(const SharedName& name) {
    Result<SharedObject> object = SharedObject::open(name);
    if (!object) return object.error();
    if (!object->has_owner() || object->size().value_or(0) != sizeof(MutexRecord)) return Error{ENOENT};

    Result<MappedView> view = MappedView::map(*object, nullptr);
    if (!view) return view.error();
    if (!record_in(*view).initialised) return Error{ENOENT};
    return SharedMutex(std::move(*object), std::move(*view));
}

Status SharedMutex::lock() {
    pthread_mutex_t* mutex = &record_in(view_).mutex;
    const int error = ::pthread_mutex_lock(mutex);
    return status_of(error == EOWNERDEAD ? ::pthread_mutex_consistent(mutex) : error);
}

Status SharedMutex::unlock() {
    return status_of(::pthread_mutex_unlock(&record_in(view_).mutex));
}

}  // namespace tarv::platform
