#pragma once

// The service manager's module, which the console host loads: its four exports, each guarded (console/guard.h), and
// the host's desktop for the boxes that no window owns.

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
/// Where the module shows what no console asks for; nothing before the host's desktop goes.
TARV_EXPORT void SetDesktop(tarv::console::Desktop* desktop);
}
