#include "platform/process_mutex.h"

#include <pthread.h>

#include <cerrno>
#include <new>

namespace tarv::platform {
namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(ProcessMutex::storage));
static_assert(alignof(pthread_mutex_t) <= alignof(ProcessMutex));

pthread_mutex_t* native(ProcessMutex& mutex) {
    return std::launder(reinterpret_cast<pthread_mutex_t*>(mutex.storage.data()));
}

}  // namespace

Status initialise_process_mutex(ProcessMutex& mutex) {
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int error = ::pthread_mutex_init(new (mutex.storage.data()) pthread_mutex_t, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    return error == 0 ? Status() : Status(Error{error});
}

Status lock_process_mutex(ProcessMutex& mutex) {
    int error = ::pthread_mutex_lock(native(mutex));
    // What the dead holder guarded is one store of plain numbers, each whole, so it is consistent as it is.
    if (error == EOWNERDEAD) error = ::pthread_mutex_consistent(native(mutex));
    return error == 0 ? Status() : Status(Error{error});
}

Status unlock_process_mutex(ProcessMutex& mutex) {
    const int error = ::pthread_mutex_unlock(native(mutex));
    return error == 0 ? Status() : Status(Error{error});
}

}  // namespace tarv::platform
