#include "builtins/display/event_attributes.h"

#include "builtins/display/objects.h"
#include "display/dispatch.h"
#include "display/vocabulary.h"
#include "vm/builtin.h"

namespace tarv::builtins {
namespace {

BuiltinResult event_attribute(BuiltinCall& call) {
    const int32_t attribute = call.long_arg(0);
    // The store reports an attribute that the table does not know; asking the table here reports nothing.
    const DsAttributeRow* const row = ds_attribute_row(attribute);
    const int32_t type = row ? row->type : DS_TYPE_NONE;
    const int32_t stored = gfx_store_attribute(call, call.arg(1), attribute, event_source(call.process()));
    if (call.failed()) return BuiltinResult::kFailed;
    const bool counted = type == DS_TYPE_DATA || type == DS_TYPE_LONG_ARRAY || type == DS_TYPE_POINT_ARRAY;
    if (counted && call.argc() >= 3 && stored >= 0) call.put_long(2, stored);
    return call.return_bool(stored != -1);
}

BuiltinResult event_attribute_size(BuiltinCall& call) {
    const AttributeSource source = event_source(call.process());
    const DsAttribute* const attribute = source.find(call.long_arg(0));
    return call.return_long(attribute ? attribute->length : 0);
}

/// As if the client had sent it.
BuiltinResult send_signal(BuiltinCall& call) {
    static_cast<void>(DsReadSignal(call.long_arg(0), call.long_arg(1), call.long_arg(2)));
    return call.return_nothing();
}

constexpr builtin_entry kEventAttributeBuiltins[] = {
    {"get.event.attribute", event_attribute, "[long] (long attribute, void variable, [long count])",
     "Stores the attribute of the process's last event into the variable, and for data and array attributes its size "
     "or count into the third argument; 1, or 0 when the event has no such attribute. A variable of the wrong kind for "
     "an array ends the process."},
    {"get.event.attribute.size", event_attribute_size, "long (long attribute)",
     "The size of the attribute in the process's last event, 0 when it has none."},
    {"send.signal", send_signal, "void (long signal, long argument, long value)",
     "Carries out a display server's signal as if the client had sent it: 0 trace, 1 end a process, 2 end a group, 3 "
     "break, 4 synchronise, 5 stop the runtime, 6 a shell, 7 read the key maps again, 8 wake a process, 10 help."},
};

}  // namespace

BuiltinFamily event_attribute_builtins() {
    return {"display events", kEventAttributeBuiltins};
}

}  // namespace tarv::builtins
