#pragma once

// The library that keeps the login service's switches, port and desktop size in the registry.

#include "ipc/login_parameters.h"
#include "platform/export.h"

extern "C" {

/// 1 when a port value was found or the default port was stored; 0 when storing it failed, or without a record.
/// `name` may be null.
/// `flags`: 2 the 64-bit view, 4 the 32-bit view, 1 the current user's values first.
TARV_EXPORT int TarvLoginGetParametersEx2(const char* name, tarv::TarvLoginParameters* parameters, int flags);
TARV_EXPORT int TarvLoginGetParametersEx(const char* name, tarv::TarvLoginParameters* parameters);
TARV_EXPORT int TarvLoginGetParameters(tarv::TarvLoginParameters* parameters);

/// 0, or the error number of the failing store of a port; EINVAL without a record.
TARV_EXPORT int TarvLoginSetParametersEx2(const char* name, const tarv::TarvLoginParameters* parameters, int flags);
TARV_EXPORT int TarvLoginSetParametersEx(const char* name, const tarv::TarvLoginParameters* parameters);
TARV_EXPORT int TarvLoginSetParameters(const tarv::TarvLoginParameters* parameters);

/// The port that the getter yields for "Rexec".
TARV_EXPORT int GetDaemonPortFromRegistry();
}
