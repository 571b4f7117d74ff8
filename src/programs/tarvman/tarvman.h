#pragma once

// The service manager's module, which the console host loads: its four exports, each guarded (console/guard.h).

#include "console/host.h"
#include "platform/export.h"

extern "C" {

/// `ok` when nothing of the module is held any more.
TARV_EXPORT tarv::console::Result DllCanUnloadNow();
TARV_EXPORT tarv::console::Result DllGetClassObject(const tarv::console::Guid& class_id,
                                                    tarv::console::ClassObject** out);
/// Writes and removes the keys by which the host finds the module.
TARV_EXPORT tarv::console::Result DllRegisterServer();
TARV_EXPORT tarv::console::Result DllUnregisterServer();
}
