/*
 * Answers calls to components that are absent by giving each of their names a row in one constant
 * table. Nearly every row shares a handler that returns the same negative number, one row returns
 * false, and the shell row fails the call with a message built from its arguments. The function at
 * the end hands the table over as a family.
 */
#include "builtins/unsupported/unsupported_builtins.h"

// Optional components that this runtime does not have. Programs ask, and go on without them; a shell command ends
// the program.

#include <string>

namespace tarv::builtins {
namespace {

constexpr int32_t kNotSupported = -100;

// Reads no argument, so one handler can serve rows whose real signatures would differ; that is why
// they are declared with "(...)".
BuiltinResult not_supported(BuiltinCall& call) {
    return call.return_long(kNotSupported);
}

BuiltinResult not_available(BuiltinCall& call) {
    return call.return_bool(false);
}

BuiltinResult shell(BuiltinCall& call) {
    // The copy guarantees the terminating NUL that %s needs.
    const std::string command(call.string_arg(0));
    return call.fail("Illegal shell( \"%s\", %d ) function call", command.c_str(), call.long_arg(1));
}

// Fills in everything but the name, so that the rows built with it cannot drift apart in result or
// help text.
constexpr builtin_entry unsupported(const char* name) {
    return {name, not_supported, "[long] (...)", "Not a part of this runtime: always -100."};
}

// A name that needs another answer than -100 is written out in full with its own handler, as the
// last two rows are.
constexpr builtin_entry kUnsupportedBuiltins[] = {
    unsupported("type.define"),
    unsupported("type.free"),
    unsupported("type.get.fieldnumber"),
    unsupported("container.create"),
    unsupported("container.clear"),
    unsupported("container.resize"),
    unsupported("container.set.nfields"),
    unsupported("container.set.ifields"),
    unsupported("container.set.fields"),
    unsupported("container.get.nfields"),
    unsupported("container.get.ifields"),
    unsupported("container.get.fields"),
    unsupported("container.actual.size"),
    unsupported("container.get.actual.size"),
    unsupported("container.set.actual.size"),
    unsupported("container.size"),
    unsupported("container.free"),
    unsupported("xma.process_next_event"),
    unsupported("xma.init_instance"),
    unsupported("fini.service"),
    unsupported("corba.boa.process_next_event"),
    unsupported("corba.boa.set_impl"),
    unsupported("corba.orb.string_to_object"),
    unsupported("corba.orb.release"),
    unsupported("corba.request.invoke"),
    unsupported("corba.request.send"),
    unsupported("corba.request.get_response"),
    unsupported("corba.request.object"),
    unsupported("corba.request.delete"),
    {"corba.available", not_available, "long ()", "0: there is no CORBA component."},
    {"shell", shell, "void (const string command(), long mode)",
     "Not a part of this runtime: shell(command, mode) ends the program with a fatal error that names the command "
     "and the mode."},
};

}  // namespace

BuiltinFamily unsupported_builtins() {
    return {"absent components", kUnsupportedBuiltins};
}

}  // namespace tarv::builtins
