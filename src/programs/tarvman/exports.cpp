#include "programs/tarvman/tarvman.h"

#include "console/guard.h"
#include "console/module.h"
#include "platform/library.h"
#include "platform/process.h"

using namespace tarv::console;

namespace {

template <class Body>
Result guard(std::string_view name, Body&& body) {
    return guarded(plain_reporter(), function_text(name), std::forward<Body>(body));
}

}  // namespace

Result DllCanUnloadNow() {
    return guard("DllCanUnloadNow", [] { return can_unload_now(); });
}

Result DllGetClassObject(const Guid& class_id, ClassObject** out) {
    return guard("DllGetClassObject", [&] { return get_class_object(class_id, out); });
}

Result DllRegisterServer() {
    return guard("DllRegisterServer", [] {
        if (tarv::platform::get_variable(kTriggerCrashVariable)) trigger_crash(kTriggerCrashDepth);
        return register_server(tarv::platform::module_path());
    });
}

Result DllUnregisterServer() {
    return guard("DllUnregisterServer", [] { return unregister_server(); });
}

void SetDesktop(Desktop* desktop) {
    set_desktop(desktop);
}
