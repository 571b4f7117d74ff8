#include "builtins/directory_service/directory_service_builtins.h"

#include "directory/directory.h"
#include "env/log/log.h"
#include "util/calendar.h"
#include "vm/builtin.h"
#include "vm/objects/quick_access.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxText = 4096;  // 4095 bytes and the NUL
constexpr int32_t kSecondsPerHour = 3600;

/// The directory status of a process: the last result of its directory calls. Ending the process frees the objects
/// and searches that it made.
class DirectoryStatus : public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kDirectoryObjects;

    explicit DirectoryStatus(mir_process& process) : pid(process.pid) {}
    ~DirectoryStatus() override { dir_release_owned(pid); }

    const int32_t pid;
    int32_t status = 0;
};

constexpr size_t kLastErrorSlot = quick_slot("dir.last.error");

/// A program that has the variable dir.last.error sees the status there, and may change it.
void install_hooks() {
    dir_set_callbacks({
        .owner = [] { return current_process() ? current_process()->extension<DirectoryStatus>().pid : 0; },
        .keep =
            [](int32_t result) {
                mir_process* const process = current_process();
                if (!process) return;
                process->extension<DirectoryStatus>().status = result;
                mir_set_predefined_long(*process, kLastErrorSlot, result);
            },
        .last =
            [] {
                const mir_process* const process = current_process();
                if (!process) return 0;
                if (const mir_symbol* const variable = process->quick_access[kLastErrorSlot])
                    return get_lval(*variable);
                const auto* const status = process->extensions.find<DirectoryStatus>();
                return status ? status->status : 0;
            },
    });
}

DirTime time_of(int32_t seconds, int32_t day) {
    DirTime time;
    if (day > 0) {
        if (auto date = al_days_to_date(day)) {
            time.year = static_cast<uint16_t>(date->year);
            time.month = static_cast<uint16_t>(date->month);
            time.day = static_cast<uint16_t>(date->day);
        }
    }
    time.hour = static_cast<uint16_t>(seconds / kSecondsPerHour);
    time.minute = static_cast<uint16_t>(seconds % kSecondsPerHour / 60);
    time.second = static_cast<uint16_t>(seconds % 60);
    return time;
}

BuiltinResult is_available(BuiltinCall& call) {
    if (!dir_loaded()) {
        install_hooks();
        if (int32_t result = dir_load(); result != 0) {
            log_mesg("DS timeout", 0, "Initialization of Directory Services failed (error %d)", result);
            return call.return_long(0);
        }
    }
    return call.return_long(dir_available(false));
}

BuiltinResult set_server(BuiltinCall& call) {
    if (dir_set_server(call.stripped_arg(0), call.stripped_arg(1), call.stripped_arg(2), call.string_arg(3)) != 0)
        log_mesg("dir.set.server", kLogWarning, "Directory server, base, user or password too long; nothing changed");
    return call.return_nothing();
}

BuiltinResult get_last_error(BuiltinCall& call) {
    int32_t result = dir_last_result();
    call.put_string(0, dir_error_text().substr(0, kMaxText - 1));
    return call.return_long(result);
}

BuiltinResult init_object(BuiltinCall& call) {
    int32_t object = 0, elements = 0;
    int32_t result = dir_init_object(object, elements);
    call.put_long(0, object);
    call.put_long(1, elements);
    return call.return_long(result);
}

BuiltinResult init_search(BuiltinCall& call) {
    int32_t search = 0, elements = 0;
    int32_t result = dir_init_search(search, elements);
    call.put_long(0, search);
    call.put_long(1, elements);
    return call.return_long(result);
}

template <int32_t (*kOperation)(int32_t)>
BuiltinResult on_handle(BuiltinCall& call) {
    return call.return_long(kOperation(call.long_arg(0)));
}

template <int32_t (*kOperation)(int32_t, int32_t)>
BuiltinResult on_element(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(kOperation(call.long_arg(0), call.long_arg(1)));
}

BuiltinResult element_count(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(dir_element_count(call.long_arg(0)));
}

BuiltinResult create_object(BuiltinCall& call) {
    return call.return_long(dir_create_object(call.long_arg(0), call.stripped_arg(1), call.stripped_arg(2)));
}

BuiltinResult get_object(BuiltinCall& call) {
    return call.return_long(dir_get_object(call.long_arg(0), call.stripped_arg(1)));
}

BuiltinResult remove_object(BuiltinCall& call) {
    return call.return_long(dir_remove_object(call.stripped_arg(0)));
}

BuiltinResult execute_search(BuiltinCall& call) {
    return call.return_long(dir_execute_search(call.long_arg(0), call.stripped_arg(1), call.string_arg(2),
                                               call.stripped_arg(3), call.long_arg(4)));
}

BuiltinResult element_name(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    std::string name;
    int32_t result = dir_element_name(call.long_arg(0), call.long_arg(1), name);
    if (result >= 0) call.put_string(2, name);
    return call.return_long(result);
}

BuiltinResult find_element(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(dir_find_element(call.long_arg(0), call.stripped_arg(1)));
}

BuiltinResult add_element(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(dir_add_element(call.long_arg(0), call.stripped_arg(1), call.long_arg(2)));
}

BuiltinResult add_element_int(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(
        dir_add_element_int(call.long_arg(0), call.stripped_arg(1), call.long_arg(2), call.long_arg(3)));
}

BuiltinResult add_element_str(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    int32_t list = call.long_arg(0);
    int32_t index = dir_add_element(list, call.stripped_arg(1), call.long_arg(2));
    if (index < 0) return call.return_long(index);
    // On purpose the value's result, 0, and not the new index that dir.add.element gives.
    return call.return_long(dir_set_value_str(list, index, 0, call.string_arg(3)));
}

BuiltinResult add_element_time(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(dir_add_element_time(call.long_arg(0), call.stripped_arg(1), call.long_arg(2),
                                                 time_of(call.long_arg(3), call.long_arg(4))));
}

BuiltinResult get_value_int(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    int32_t value = 0;
    int32_t result = dir_get_value_int(call.long_arg(0), call.long_arg(1), call.long_arg(2), value);
    if (result == 0) call.put_long(3, value);
    return call.return_long(result);
}

BuiltinResult get_value_str(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    std::string value;
    int32_t result = dir_get_value_str(call.long_arg(0), call.long_arg(1), call.long_arg(2), value, kMaxText);
    if (result >= 0) call.put_string(3, value);
    return call.return_long(result);
}

BuiltinResult get_value_time(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    DirTime time;
    int32_t result = dir_get_value_time(call.long_arg(0), call.long_arg(1), call.long_arg(2), time);
    if (result != 0) return call.return_long(result);
    call.put_long(3, time.hour * kSecondsPerHour + time.minute * 60 + time.second);
    bool valid =
        time.month >= 1 && time.month <= 12 && time.day >= 1 && time.day <= days_in_month(time.year, time.month);
    call.put_long(4, valid ? al_date_to_days(time.year, time.month, time.day) : -1);
    return call.return_long(0);
}

BuiltinResult get_value_named_str(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    std::string value;
    int32_t result = dir_get_value_named_str(call.long_arg(0), call.long_arg(1), call.stripped_arg(2), value, kMaxText);
    if (result >= 0) call.put_string(3, value);
    return call.return_long(result);
}

BuiltinResult set_value_int(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(dir_set_value_int(call.long_arg(0), call.long_arg(1), call.long_arg(2), call.long_arg(3)));
}

BuiltinResult set_value_str(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(
        dir_set_value_str(call.long_arg(0), call.long_arg(1), call.long_arg(2), call.string_arg(3)));
}

BuiltinResult set_value_time(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(dir_set_value_time(call.long_arg(0), call.long_arg(1), call.long_arg(2),
                                               time_of(call.long_arg(3), call.long_arg(4))));
}

BuiltinResult set_value_named_str(BuiltinCall& call) {
    if (!dir_loaded()) return call.return_long(kDirNotLoaded);
    return call.return_long(
        dir_set_value_named_str(call.long_arg(0), call.long_arg(1), call.stripped_arg(2), call.string_arg(3)));
}

constexpr builtin_entry kRows[] = {
    {"dir.is.available", is_available, "long ()",
     "Loads the directory layer on its first call, then reads cn=Services,cn=Configuration: 1 when that succeeds, "
     "else 0."},
    {"dir.set.server", set_server,
     "void (const string server(), const string base(), const string user(), const string password())",
     "Sets the server (host[:port]), the base DN and the credentials of the following calls; without a user the "
     "caller's Kerberos ticket binds, and a user without a password cannot bind."},
    {"dir.get.last.error", get_last_error, "long (ref void text)",
     "Puts the name of the process's last directory result, such as LDAP_NO_SUCH_OBJECT, into the variable and "
     "returns that result."},
    {"dir.init.object", init_object, "long (ref long object, ref long elements)",
     "Makes a new object handle and its element list; 0, -1 without a free slot, -11 before dir.is.available."},
    {"dir.free.object", on_handle<dir_free_object>, "long (long object)",
     "Frees the object and its element list; 0 or -2."},
    {"dir.clear.object", on_handle<dir_clear_object>, "long (long object)",
     "Empties the object's element list and forgets its path; 0, -2 or -5."},
    {"dir.create.object", create_object, "long (long object, const string container(), const string relative_name())",
     "Creates the entry relative_name (such as cn=Env1) in the container, with the object's elements as its "
     "attributes; 0, -3 when the container cannot be reached, -4 when the directory refuses."},
    {"dir.get.object", get_object, "long (long object, const string path())",
     "Reads all attributes of the entry into the object's element list and remembers its path; 0, -3 or -4."},
    {"dir.remove.object", remove_object, "long (const string path())", "Deletes the entry; 0, -3 or -4."},
    {"dir.update.object", on_handle<dir_update_object>, "long (long object)",
     "Writes the changed elements back to the entry that was read; 0, -3 without a path, -4 when refused."},
    {"dir.init.search", init_search, "long (ref long search, ref long elements)",
     "Makes a new search handle and the element list of its rows; 0, -1 or -11."},
    {"dir.free.search", on_handle<dir_free_search>, "long (long search)",
     "Ends a running search and frees the search and its element list; 0 or -2."},
    {"dir.execute.search", execute_search,
     "long (long search, const string base(), const string filter(), const string attributes(), long preferences)",
     "Starts an LDAP search below the base with the filter, for the comma-separated attributes (all when empty); "
     "preferences: 1 asynchronous, 2 no aliases, 4 no referrals, 8 sorted, 0x10000/0x20000/0x30000 base, one level "
     "or subtree. 0, -3, -4."},
    {"dir.abandon.search", on_handle<dir_abandon_search>, "long (long search)",
     "Stops the running search; 0, -4, -5 when none runs."},
    {"dir.get.first.row", on_handle<dir_get_first_row>, "long (long search)",
     "Loads the first row of the search into its element list; 0, -12 without rows, -4, -5."},
    {"dir.get.next.row", on_handle<dir_get_next_row>, "long (long search)",
     "Loads the next row; 0, -12 after the last, -4, -5."},
    {"dir.get.prev.row", on_handle<dir_get_previous_row>, "long (long search)",
     "Loads the previous row; 0, -12 before the first, -4, -5."},
    {"dir.get.element.count", element_count, "long (long elements)", "The number of elements of the list, or -2."},
    {"dir.get.element.name", element_name, "long (long elements, long index, ref string name())",
     "Puts the element's name into the variable and returns its length; -6 for a bad index."},
    {"dir.get.element.type", on_element<dir_element_type>, "long (long elements, long index)",
     "The element's type: 1-6 texts, 7 boolean, 8 integer, 9 time, 10 octets, 12 other bytes, 0 unknown; -6."},
    {"dir.get.value.count", on_element<dir_value_count>, "long (long elements, long index)",
     "The number of values of the element; -6."},
    {"dir.find.element", find_element, "long (long elements, const string name())",
     "The index of the first element with exactly that name; -8 when none."},
    {"dir.add.element", add_element, "long (long elements, const string name(), long type)",
     "Appends an element without values and returns its index; -2 for a name of 64 or more, -7 when full."},
    {"dir.add.element.int", add_element_int, "long (long elements, const string name(), long type, long value)",
     "Appends a boolean or integer element with one value and returns its index; -9 for another type."},
    {"dir.add.element.str", add_element_str,
     "long (long elements, const string name(), long type, const string value())",
     "Appends an element with one text value; 0, not the index, on success."},
    {"dir.add.element.time", add_element_time,
     "long (long elements, const string name(), long type, long seconds, long day)",
     "Appends a time element (type 9) with one value: seconds since midnight and a day number; its index, -9."},
    {"dir.remove.element", on_element<dir_remove_element>, "long (long elements, long index)",
     "Removes the element; later ones move down by one. 0, -6."},
    {"dir.get.value.int", get_value_int, "long (long elements, long index, long value_index, ref long value)",
     "Reads a value of a boolean or integer element; 0, -9 for another type, -6 for a bad index."},
    {"dir.get.value.str", get_value_str, "long (long elements, long index, long value_index, ref string value())",
     "Reads a value of a text element (up to 4095 bytes) and returns its length; -9, -6."},
    {"dir.get.value.time", get_value_time,
     "long (long elements, long index, long value_index, ref long seconds, ref long day)",
     "Reads a value of a time element as seconds since midnight and a day number (-1 for no valid date); 0, -9, "
     "-6."},
    {"dir.get.value.named.str", get_value_named_str,
     "long (long elements, long index, const string name(), ref string value())",
     "Reads the text after \"name=\" of the first value that starts so, without regard to case; its length, -8, -9."},
    {"dir.set.value.int", set_value_int, "long (long elements, long index, long value_index, long value)",
     "Sets or, at the value count, appends a value (at most 32); 0, -6, -9."},
    {"dir.set.value.str", set_value_str, "long (long elements, long index, long value_index, const string value())",
     "Sets or appends a text value; 0, -6, -9."},
    {"dir.set.value.time", set_value_time, "long (long elements, long index, long value_index, long seconds, long day)",
     "Sets or appends a time value from seconds since midnight and a day number; 0, -6, -9."},
    {"dir.set.value.named.str", set_value_named_str,
     "long (long elements, long index, const string name(), const string value())",
     "Replaces the value \"name=...\" of a text element by \"name=value\", or appends it; 0, -6, -9."},
};

}  // namespace

BuiltinFamily directory_service_builtins() {
    return {"dir", kRows};
}

}  // namespace tarv::builtins
