#include "builtins/environment/environment_builtins.h"

#include <cerrno>

#include "env/files/directories.h"
#include "env/files/paths.h"
#include "env/files/temporary_files.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/system/host_names.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "ipc/asm_client.h"
#include "platform/account.h"
#include "platform/file.h"
#include "platform/process.h"
#include "vm/debug_flags.h"
#include "vm/machine.h"
#include "vm/process/session_timer.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxName = 255;

/// The debug options that a program may neither see nor change.
constexpr uint32_t kGuardedOptions =
    dbg::kCheckedLoop | dbg::kPty | dbg::kExternalCalls | dbg::kSockets | dbg::kAms | dbg::kMemory;

template <std::string (*Text)()>
BuiltinResult text_of(BuiltinCall& call) {
    return call.return_string(Text());
}

BuiltinResult temporary_directory(BuiltinCall& call) {
    return call.return_string(al_get_qrv_tmp().value_or(""));
}

BuiltinResult port_version(BuiltinCall& call) {
    return call.return_string(version_field(kVersionPortNumber));
}

BuiltinResult library_path_variable(BuiltinCall& call) {
    return call.return_string("PATH");
}

BuiltinResult current_directory(BuiltinCall& call) {
    const platform::Result<std::string> directory = platform::current_directory();
    return call.return_string(directory ? *directory : "");
}

BuiltinResult get_variable(BuiltinCall& call) {
    return call.return_string(al_getenv(call.stripped_arg(0, kMaxName)).value_or(""));
}

BuiltinResult set_variable(BuiltinCall& call) {
    constexpr size_t kMaxVariableName = 256;
    constexpr size_t kMaxValue = 1024;
    constexpr int32_t kNameTooLong = 1;
    constexpr int32_t kValueTooLong = 2;
    const std::string name = call.stripped_arg(0);
    const std::string_view value = call.string_arg(1);
    if (call.failed()) return BuiltinResult::kFailed;
    const int32_t faults =
        (name.size() > kMaxVariableName ? kNameTooLong : 0) | (value.size() > kMaxValue ? kValueTooLong : 0);
    return call.return_long(faults != 0 ? faults : al_setenv(name, value));
}

BuiltinResult get_resource(BuiltinCall& call) {
    return call.return_string(ldres_get_value_by_name(call.stripped_arg(0, kMaxName)).value_or(""));
}

BuiltinResult terminal_number(BuiltinCall& call) {
    return call.return_long(leading_long(user_record().terminal));
}

BuiltinResult terminal_name(BuiltinCall& call) {
    return call.return_string(user_record().terminal);
}

/// The argument is how the name is to begin; one that has a separator in it is the directory to use.
BuiltinResult create_temporary_file(BuiltinCall& call) {
    constexpr size_t kMaxStart = 1023;
    const std::string start = call.has_arg(0) ? call.stripped_arg(0, kMaxStart) : "";
    const std::optional<std::string> path = start.empty()                             ? creat_tmp_file()
                                            : al_first_separator(start) != start.npos ? creat_tmp_file(start)
                                                                                      : creat_tmp_file({}, start);
    if (!path) call.set_error(errno);
    return call.return_string(path.value_or(""));
}

/// The other answers are the kinds of Windows.
BuiltinResult system_type(BuiltinCall& call) {
    constexpr int32_t kOtherSystem = 0;
    return call.return_long(kOtherSystem);
}

BuiltinResult runtime_process_id(BuiltinCall& call) {
    return call.return_long(platform::process_id());
}

BuiltinResult user_exists(BuiltinCall& call) {
    return call.return_bool(platform::find_account(call.stripped_arg(0)).has_value());
}

BuiltinResult group_exists(BuiltinCall& call) {
    return call.return_bool(platform::group_exists(call.stripped_arg(0)));
}

BuiltinResult is_administrator(BuiltinCall& call) {
    return call.return_bool(platform::is_superuser());
}

BuiltinResult is_single_sign_on_user(BuiltinCall& call) {
    return call.return_long(al_user_found_by_sso() ? -1 : 0);
}

template <int kHow>
BuiltinResult change_application_locks(BuiltinCall& call) {
    ds_app_lock(kHow);
    return call.return_nothing();
}

BuiltinResult get_debug_options(BuiltinCall& call) {
    return call.return_long(static_cast<int32_t>(debug_flags() & ~kGuardedOptions));
}

BuiltinResult set_debug_options(BuiltinCall& call) {
    const uint32_t wanted = (debug_flags() & kGuardedOptions) | (call.long_arg(0) & ~kGuardedOptions);
    return call.return_long(static_cast<int32_t>(std::exchange(debug_flags(), wanted) & ~kGuardedOptions));
}

BuiltinResult is_debugging(BuiltinCall& call) {
    return call.return_bool(debug_on(dbg::kCheckedLoop));
}

/// The instance id goes to the feedback port that the service manager gave the session it started.
BuiltinResult put_instance_id(BuiltinCall& call) {
    constexpr int kRequestKind = 2;
    const std::string id = call.stripped_arg(0);
    const int32_t port = call.long_arg(1);
    if (call.failed()) return BuiltinResult::kFailed;
    return call.return_bool(asm_request_local(port, kRequestKind, id) == kAsmSuccess);
}

BuiltinResult do_nothing(BuiltinCall& call) {
    return call.return_nothing();
}

constexpr builtin_entry kEnvironmentBuiltins[] = {
    {"qrv.dir$", text_of<get_qrv_dir>, "string ()", "The root of the environment ($QRV)."},
    {"qrv.tmp.dir$", temporary_directory, "string ()", "The environment's folder for temporary files."},
    {"qrv.release$", text_of<al_version_text>, "string ()", "The release of the runtime, \"6.2\"."},
    {"qrv.vornel$", port_version, "string ()", "The port version text of the runtime, as qrv.zovudav$."},
    {"qrv.zovudav$", port_version, "string ()"},
    {"hostname$", text_of<get_host_name>, "string ()", "This host's name."},
    {"syslibpath.env.var$", library_path_variable, "string ()",
     "The name of the variable that holds the search path of the system's libraries: \"PATH\"."},
    {"getcwd", current_directory, "string ()", "The current directory."},
    {"getenv$", get_variable, "string (const string name())",
     "The value of the environment variable (in the stand-alone modes the registry's first), empty when it is not "
     "set."},
    {"setenv", set_variable, "[long] (const string name(), const string value())",
     "setenv(name, value) sets an environment variable of the runtime; 0, or -1."},
    {"get.resource$", get_resource, "string (const string name())",
     "The value of the named resource as text, empty when it is unknown."},
    {"ttyname", terminal_number, "long ()", "The number that the session's terminal name begins with."},
    {"ttyname$", terminal_name, "string ()", "The session's terminal name."},
    {"creat.tmp.file$", create_temporary_file, "string ([const string prefix()])",
     "Makes a new empty file of a unique name (the prefix, three characters and nine digits) in the temporary folder "
     "and returns its path; empty when it cannot."},
    {"ostype", system_type, "long ()", "The kind of operating system of an older platform: 0 here."},
    {"vekta.pid", runtime_process_id, "long ()", "The operating system's process id of the runtime."},
    {"user.exists", user_exists, "long (const string name())",
     "1 when an account of the name exists on this host, else 0."},
    {"group.exists", group_exists, "long (const string name())",
     "1 when a group of the name exists on this host, else 0."},
    {"is.administrator", is_administrator, "long ()",
     "1 when the runtime runs with the rights of an administrator, else 0."},
    {"is.sso.user", is_single_sign_on_user, "long ()", "-1 when the user was found by single sign-on, else 0."},
    {"app.lock.count.incr", change_application_locks<1>, "void ()",
     "Raises the application lock count, which keeps an idle session from its time-out."},
    {"app.lock.count.decr", change_application_locks<2>, "void ()", "Lowers the application lock count, not below 0."},
    {"set.debug.cpu.opts", set_debug_options, "[long] (long options)",
     "Sets the changeable bits of the runtime's debug options; their former value."},
    {"get.debug.cpu.opts", get_debug_options, "long ()", "The changeable bits of the runtime's debug options."},
    {"cpu.is.debug", is_debugging, "long ()", "1 when the interpreter runs its checked and tracing form, else 0."},
    {"asm.put.instance.id", put_instance_id, "long (const string name(), long id)",
     "asm.put.instance.id(name, id) reports the instance id `name` to the application service manager on the "
     "feedback port `id` that the manager put into this session's arguments; 1 when the manager took it, else 0."},
    {"dummy", do_nothing, "void (...)", "Does nothing."},
    {"start.mark", do_nothing, "void (...)", "Does nothing."},
    {"end.mark", do_nothing, "void (...)", "Does nothing."},
};

}  // namespace

BuiltinFamily environment_builtins() {
    return {"environment", kEnvironmentBuiltins};
}

}  // namespace tarv::builtins
