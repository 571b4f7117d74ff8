#pragma once

#include "db/common/result.h"
#include "driver/common/errors.h"

// Inside the framework a failure travels as a `DbStatus` or a `DbResult`. `dbs_errno` is read where a call that
// answers 0, or -1 with `dbs_errno` set, returns (an operation of the layer, a function of driver/common), and set
// where the framework answers so itself (an executor, an operation that the layer calls back).

namespace tarv::driver {

/// The status of a call that answered `result`, read at once.
inline DbStatus dbs_status(int result) {
    return result < 0 ? DbStatus(DbFailure{dbs_errno}) : DbStatus();
}

/// The failure of a call that answered null or nothing, read at once.
inline DbFailure dbs_last_failure() {
    return DbFailure{dbs_errno};
}

/// Success in place of a failure that is tolerated. `dbs_errno` is cleared too: a later call of the layer that fails
/// without setting it must not pass on the tolerated number, or have it tolerated again.
inline DbStatus dbs_tolerated() {
    dbs_errno = 0;
    return {};
}

/// 0, or -1 with `dbs_errno` set to the failure's number.
inline int dbs_return(DbStatus status) {
    if (status) return 0;
    dbs_errno = status.error();
    return -1;
}

/// The pointer, or null with `dbs_errno` set to the failure's number.
template <class T>
T* dbs_pointer(const DbResult<T*>& result) {
    if (result) return *result;
    dbs_errno = result.error();
    return nullptr;
}

}  // namespace tarv::driver
