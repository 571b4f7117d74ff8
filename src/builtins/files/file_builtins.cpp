/*
 * Carries out the built-ins that take a file by its path: finding, describing, copying, moving and
 * removing files, making paths absolute, and keeping a process's path elements. A handler takes
 * its arguments from the BuiltinCall, passes them to a stream or path function and turns the
 * outcome into the number the program sees. Two ways of reporting live side by side: changes to
 * files give -1 with the reason in e, while the status and search functions return the error
 * number itself. The table near the end ties program names to handlers, and the family is made
 * from it.
 */
#include "builtins/files/file_builtins.h"

#include <utility>

#include "builtins/files/path_names.h"
#include "builtins/files/results.h"
#include "platform/file.h"
#include "vm/process/scheduler.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxPath = 1022;
constexpr size_t kMaxName = 255;

/// The result, with the last error in `e` when it is negative and 0 otherwise.
BuiltinResult return_with_error(BuiltinCall& call, int result) {
    if (result < 0) return return_failure(call);
    // Success resets e here, whereas return_zero_or_failure leaves the old value standing.
    // Programs can see the difference, so the two are not interchangeable.
    call.set_error(0);
    return call.return_long(result);
}

BuiltinResult path_of_component(BuiltinCall& call) {
    const std::string name = call.stripped_arg(0, kMaxName);
    const std::string_view kind = call.string_arg(1);
    // An empty kind becomes '\0', which matches no letter in the table of kinds, so it ends like
    // any unknown kind: -1, with the name itself as the path.
    const std::optional<std::string> names = component_template(name, kind.empty() ? '\0' : kind.front());
    const bool quiet = call.long_arg_or(3, 0) != 0;
    constexpr size_t kMaxNames = 255;
    // The limit covers the prefix too: "{nolog}" takes 7 characters, so a quiet search keeps 248
    // characters of the template and a logged one 255.
    const PathSearch search =
        names ? find_readable(((quiet ? "{nolog}" : "") + *names).substr(0, kMaxNames)) : PathSearch{name, -1};
    call.put_string(2, search.path);
    return call.return_long(search.error);
}

// The order must follow the parameters of file.stat, because put_facts assigns by position: size
// to argument 1, the times to arguments 2 to 4.
void put_size_and_times(BuiltinCall& call, const FileStatus& status) {
    const int64_t facts[] = {status.size, status.changed, status.modified, status.accessed};
    put_facts(call, facts);
}

/// `Put` assigns the three times from the argument `kFirstTime` on; with more arguments than that, nothing is
/// assigned and no time is checked.
template <void (*Put)(BuiltinCall&, const FileStatus&), int kFirstTime>
BuiltinResult file_status(BuiltinCall& call) {
    const std::optional<FileStatus> status = stream_stat(call.stripped_arg(0, kMaxName));
    if (!status) return call.return_long(last_error());
    // The path counts as well: file.stat takes up to 2 + 3 = 5 arguments, stat.info up to 8 + 3 =
    // 11.
    if (call.argc() > kFirstTime + 3) return call.return_long(0);
    Put(call, *status);
    for (int index = kFirstTime; const int64_t time : {status->changed, status->modified, status->accessed}) {
        // The index moves on for an omitted argument too, since has_arg is evaluated first;
        // otherwise later times would be checked against the wrong argument. The check follows
        // Put, so with EINVAL the variables already hold the values cut to 32 bits.
        if (call.has_arg(index++) && !std::in_range<int32_t>(time)) return call.return_long(EINVAL);
    }
    return call.return_long(0);
}

BuiltinResult disk_info(BuiltinCall& call) {
    const std::optional<VolumeInfo> volume = stream_dirinfo(call.stripped_arg(0, kMaxName));
    if (!volume) return call.return_long(last_error());
    call.put_long(1, static_cast<int32_t>(volume->type));
    if (call.has_arg(2)) call.put_string(2, volume->name.substr(0, kMaxName));
    // The cast keeps 32 bits, so a serial number of 0x80000001 reaches the program as -2147483647.
    if (call.has_arg(3)) call.put_long(3, static_cast<int32_t>(volume->serial));
    return call.return_long(0);
}

BuiltinResult make_directories(BuiltinCall& call) {
    const int result = stream_mkdirs(call.stripped_arg(0, kMaxName - 1));
    // A result of 0 bypasses return_with_error and so leaves e as it was; a positive one resets e,
    // and a negative one becomes -1 with the reason.
    return result == 0 ? call.return_long(0) : return_with_error(call, result);
}

BuiltinResult remove_directory(BuiltinCall& call) {
    return return_with_error(call, stream_rmdir(call.stripped_arg(0, kMaxPath)));
}

BuiltinResult make_link(BuiltinCall& call) {
    // The outcome does not depend on the arguments: they are fetched and dropped, then ENOTSUP
    // goes into e.
    call.string_arg(0);
    call.string_arg(1);
    call.set_error(ENOTSUP);
    return call.return_long(-1);
}

BuiltinResult is_absolute(BuiltinCall& call) {
    return call.return_bool(is_absolute_path(call.string_arg(0)));
}

BuiltinResult make_absolute(BuiltinCall& call) {
    constexpr size_t kTooLong = 1024;
    const std::string path = call.stripped_arg(0);
    const platform::Result<std::string> directory = platform::current_directory();
    // The limit is tested before it is known whether the directory is needed, so it holds for
    // absolute paths too. A directory of 1000 characters and a path of 23 pass, and joined by the
    // slash they make 1024; a path of 24 gives -1 and leaves the variable alone.
    if (!directory || directory->size() + path.size() >= kTooLong) return call.return_long(-1);
    const SimplifiedPath simple = simplify_path(is_absolute_path(path) ? path : *directory + '/' + path);
    // Cut to the variable's length, it would name another file.
    if (simple.path.size() > call.buffer_arg(0).size()) return call.return_long(-1);
    // A path that climbs above the root is still stored as far as it got: "/a/../../b" leaves "/"
    // in the variable, and the result is -1.
    call.put_string(0, simple.path);
    return call.return_long(simple.complete ? 0 : -1);
}

BuiltinResult copy(BuiltinCall& call) {
    const int result = stream_copy_file(call.stripped_arg(0, kMaxPath), call.stripped_arg(1, kMaxPath));
    // Whatever stream_copy_file returns on success, the program gets 1, and e is reset.
    return return_with_error(call, result < 0 ? -1 : 1);
}

BuiltinResult move(BuiltinCall& call) {
    return return_zero_or_failure(call,
                                  stream_move_file(call.stripped_arg(0, kMaxPath), call.stripped_arg(1, kMaxPath)));
}

BuiltinResult remove_file(BuiltinCall& call) {
    return return_with_error(call, stream_unlink(call.stripped_arg(0, kMaxPath)));
}

BuiltinResult change_mode(BuiltinCall& call) {
    const std::string path = call.stripped_arg(0, kMaxPath);
    const int32_t mode = call.long_arg(1);
    // The mode is fetched before this test, so a call that has failed by then does not reach
    // stream_chmod and changes no file.
    return call.failed() ? BuiltinResult::kFailed : return_zero_or_failure(call, stream_chmod(path, mode));
}

BuiltinResult change_owner(BuiltinCall& call) {
    const std::string path = call.stripped_arg(0, kMaxPath);
    return return_zero_or_failure(call,
                                  stream_chown(path, call.stripped_arg(1, kMaxName), call.stripped_arg(2, kMaxPath)));
}

/// Null for a process that does not exist.
mir_process* process_arg(BuiltinCall& call) {
    // Both callers have the process as their second argument; without it, the calling process is
    // meant.
    return call.has_arg(1) ? find_process(call.long_arg(1)) : &call.process();
}

BuiltinResult set_path_elements(BuiltinCall& call) {
    constexpr size_t kMaxElements = 510;
    const std::string elements = call.stripped_arg(0, kMaxElements);
    mir_process* const process = process_arg(call);
    // An empty text is stored as no value at all. get_path_elements turns that back into an empty
    // text, so programs see no difference between removed and never set.
    if (process) process->dyn_path_elems = elements.empty() ? std::nullopt : std::optional(elements);
    return call.return_long(process ? 0 : -1);
}

BuiltinResult get_path_elements(BuiltinCall& call) {
    const mir_process* const process = process_arg(call);
    // For an unknown process the variable keeps its content, and only the -1 tells.
    if (process) call.put_string(0, process->dyn_path_elems.value_or(""));
    return call.return_long(process ? 0 : -1);
}

constexpr std::string_view kOnPath = "[long] (const string path())";
constexpr std::string_view kOnTwoPaths = "[long] (const string source(), const string target())";

// A row holds the program's name for the function, its handler, the parameter list and the help
// text. Handlers fetch arguments by position, so a changed parameter list needs a changed handler;
// for the status functions that includes the template argument, 2 or 8, where the times begin.
constexpr builtin_entry kFileBuiltins[] = {
    {"pathname", path_of_component,
     "[long] (const string name(), const string kind(), ref string path(), [long quiet])",
     "pathname(name, kind, path, [quiet]) finds the file of an application name through the file-device tables: kind "
     "B, D, M, O, P or S (its first letter); the first path that opens goes into path, and the result is 0, or the "
     "error number when none opens (not logged with quiet). Another kind gives -1 and the name as the path."},
    {"file.stat", file_status<put_size_and_times, 2>,
     "[long] (const string path(), ref long size, [ref long created, ref long modified, ref long accessed])",
     "file.stat(path, size, [created, modified, accessed]) puts the file's size and times into the variables; 0, the "
     "error number when the file cannot be read, 22 when a time does not fit in 32 bits."},
    {"stat.info", file_status<put_file_status, 8>, "[long] (const string path(), ref long size, ...)",
     "stat.info(path, size, mode, inode, device, user, group, links, changed, modified, accessed) fills the variables "
     "given with the file's status; results as file.stat."},
    {"disk.info", disk_info, "[long] (const string path(), ref long type, [ref string volume(), ref long serial])",
     "disk.info(root, type, [volume, serial]) tells the drive type, volume name and serial number of the disk that "
     "holds the path; 0 or an error number."},
    {"mkdir", make_directories, kOnPath,
     "Makes the directory: 1 made, 0 when it existed already, -1 on an error (its reason in e)."},
    {"rmdir", remove_directory, kOnPath, "Removes the empty directory: 1, or -1 with the reason in e."},
    {"symlink", make_link, "[long] (const string target(), const string name())", "Not available: -1."},
    {"path.is.absolute", is_absolute, "long (const string path())", "1 when the path is absolute, else 0."},
    {"make.path.absolute", make_absolute, "[long] (ref string path())",
     "Makes the path in the variable absolute, from the working directory; 0, or -1."},
    {"file.cp", copy, kOnTwoPaths,
     "file.cp(source, target) copies the file (a remote one too); 1, or -1 with the reason in e."},
    {"file.mv", move, kOnTwoPaths,
     "file.mv(source, target) moves or renames the file, across hosts by copying; 0, or -1 with the reason in e."},
    {"file.rm", remove_file, kOnPath, "Removes the file: 1, or -1 with the reason in e."},
    {"file.chmod", change_mode, "[long] (const string path(), long mode)",
     "file.chmod(path, mode) sets the file's permission bits; 0, or -1 with the reason in e."},
    {"file.chown", change_owner, "[long] (const string path(), const string user(), const string group())",
     "file.chown(path, user, group) gives the file to the user and group; 0, or -1 with the reason in e."},
    {"set.dynamic.file.path.elements", set_path_elements, "[long] (const string elements(), [long process])",
     "Sets the dynamic path elements that file names of this process (or of the process given) expand with; an empty "
     "text removes them. 0."},
    {"get.dynamic.file.path.elements", get_path_elements, "[long] (ref string elements(), [long process])",
     "Puts the dynamic path elements of this process (or of the process given) into the variable, empty when it has "
     "none. 0."},
};

}  // namespace

BuiltinFamily file_builtins() {
    return {"files", kFileBuiltins};
}

}  // namespace tarv::builtins
