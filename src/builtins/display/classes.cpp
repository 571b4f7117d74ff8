#include "builtins/display/classes.h"

#include <algorithm>
#include <initializer_list>

#include "builtins/display/objects.h"
#include "display/codec.h"
#include "display/startup.h"
#include "display/vocabulary.h"
#include "display/waits.h"
#include "vm/builtin.h"
#include "vm/machine.h"
#include "vm/messages.h"

namespace tarv::builtins {
namespace {

using namespace ds_attr;

enum class Receive { kNumber, kName, kList };

struct Received {
    int32_t attribute;
    int argument;  // that receives it
    Receive kind;
};

int32_t link_pid(const mir_process& process) {
    return &process == machine().root.get() ? 0 : process.pid;
}

void copy_list(BuiltinCall& call, int argument, const DsAttribute* attribute) {
    mir_symbol& array = call.arg(argument);
    if (!array.has(sym::ARRAY)) return static_cast<void>(call.fail("%s", MR_NOTARRAY));
    if (!array.has(sym::LONG) || array.dims != 1 || !array.contents) {
        return static_cast<void>(call.fail("%s", MR_TYPEMIS));
    }
    if (!attribute) return;
    const std::span<int32_t> values = call.longs_arg(argument);
    const std::span<const int32_t> received = attribute->longs();
    std::copy_n(received.begin(), std::min(values.size(), received.size()), values.begin());
}

/// The query cycle of the object requests, for a request of no values but `sub_class`.
BuiltinResult query(BuiltinCall& call, DsMessageType type, int arguments, std::initializer_list<Received> receives,
                    bool object_from_argument = true, bool sub_class = false) {
    mir_process& process = call.process();
    if (!call.is_reentry() && (call.argc() != arguments || !ds_link_up())) return call.return_long(0);
    const int32_t status = ds_await_reply(link_pid(process), process, [&] {
        DsBeginRequest(type, link_pid(process), object_from_argument ? call.long_arg(0) : 0);
        if (sub_class) DsSetAttribute(DsNsubObjectClass, call.long_arg(1));
        DsSendMessage();
    });
    if (status == 0) return call.repeat();
    if (status != 1) return call.return_long(0);
    const AttributeSource source = reply_source(process);
    for (const Received& receive : receives) {
        const DsAttribute* const attribute = source.find(receive.attribute);
        switch (receive.kind) {
            case Receive::kNumber: call.put_long(receive.argument, attribute ? attribute->number : 0); break;
            case Receive::kName:
                call.put_string(receive.argument, attribute ? attribute->text() : std::string_view());
                break;
            case Receive::kList: copy_list(call, receive.argument, attribute); break;
        }
        if (call.failed()) return BuiltinResult::kFailed;
    }
    return call.return_long(1);
}

BuiltinResult object_class_list(BuiltinCall& call) {
    return query(call, DsMessageType::GetObjectClassList, 2,
                 {{DsNnumObjectClasses, 0, Receive::kNumber}, {DsNobjectClassList, 1, Receive::kList}}, false);
}

BuiltinResult object_class(BuiltinCall& call) {
    return query(call, DsMessageType::GetObjectClass, 9,
                 {{DsNobjectClassName, 1, Receive::kName},
                  {DsNnumResources, 2, Receive::kNumber},
                  {DsNresourceList, 3, Receive::kList},
                  {DsNresourceAccessList, 4, Receive::kList},
                  {DsNnumSubObjectClasses, 5, Receive::kNumber},
                  {DsNsubObjectClassList, 6, Receive::kList},
                  {DsNnumEvents, 7, Receive::kNumber},
                  {DsNeventList, 8, Receive::kList}});
}

BuiltinResult sub_object_class(BuiltinCall& call) {
    return query(call, DsMessageType::GetSubObjectClass, 6,
                 {{DsNsubObjectClassName, 2, Receive::kName},
                  {DsNnumResources, 3, Receive::kNumber},
                  {DsNresourceList, 4, Receive::kList},
                  {DsNresourceAccessList, 5, Receive::kList}},
                 true, true);
}

BuiltinResult resource_class(BuiltinCall& call) {
    return query(call, DsMessageType::GetResource, 3,
                 {{DsNresourceName, 1, Receive::kName}, {DsNresourceType, 2, Receive::kNumber}});
}

BuiltinResult event_class(BuiltinCall& call) {
    return query(call, DsMessageType::GetEventClass, 4,
                 {{DsNeventName, 1, Receive::kName},
                  {DsNeventMaskName, 2, Receive::kName},
                  {DsNeventMask, 3, Receive::kNumber}});
}

BuiltinResult class_name(BuiltinCall& call) {
    const std::optional<std::string>& program_id = ds_startup().program_id;
    return call.return_string(program_id ? *program_id : "Tarv.Application");
}

constexpr builtin_entry kClassBuiltins[] = {
    {"get.object.class.list", object_class_list, "[long] (...)",
     "get.object.class.list(count, classes) asks the display server for its object classes: their number into count, "
     "the first ids into the LONG array; 1, or 0 for an error reply or another argument count."},
    {"get.object.class", object_class, "[long] (...)",
     "get.object.class(class, name, resource.count, resources, access, sub.class.count, sub.classes, event.count, "
     "events) reads the description of an object class into the nine arguments; 1, or 0 for an error reply or another "
     "argument count."},
    {"get.sub.object.class", sub_object_class, "[long] (...)",
     "get.sub.object.class(class, sub.class, name, resource.count, resources, access) reads the description of a "
     "sub-object class; 1, or 0 for an error reply or another argument count."},
    {"get.resource.class", resource_class, "[long] (...)",
     "get.resource.class(resource, name, type) reads a resource's name and data type; 1, or 0 for an error reply or "
     "another argument count."},
    {"get.event.class", event_class, "[long] (...)",
     "get.event.class(event, name, mask.name, mask) reads an event kind's name and its input mask; 1, or 0 for an "
     "error reply or another argument count."},
    {"get.class.name$", class_name, "string ()",
     "The application class name that the display server reported at the handshake, or \"Tarv.Application\" when it "
     "reported none."},
};

}  // namespace

BuiltinFamily class_builtins() {
    return {"display classes", kClassBuiltins};
}

}  // namespace tarv::builtins
