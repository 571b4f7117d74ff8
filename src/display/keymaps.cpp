/*
 * Keeps one process-wide table from key codes to bindings and carries out a binding when its key
 * is pressed: it queues key presses, signals processes, starts programs or loads another key map.
 * The table starts with a few defaults, and a key-map file that can be opened replaces it as a
 * whole. The session file is read here too, and each of its programs starts in a new main window.
 * Both ways of starting a program in a window go through ds_start_in_window, which lends the
 * window to an existing process until the child takes it over. Nothing runs by itself:
 * ds_install_key_maps hands the entry points to the startup and dispatch hooks.
 */
#include "display/keymaps.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "env/files/directories.h"
#include "env/settings/registry.h"
#include "env/streams/stream.h"
#include "env/users/user_record.h"
#include "text/char_tables.h"
#include "util/escapes.h"
#include "vm/events/event.h"
#include "vm/events/event_queues.h"
#include "vm/machine.h"
#include "vm/process/creation.h"
#include "vm/process/groups.h"
#include "vm/process/process.h"
#include "vm/settings.h"

namespace tarv {
namespace {

constexpr size_t kLongestLine = 510;
// A key-map line with this many fields or more is skipped, so 29 is the most that is accepted.
constexpr size_t kMostFields = 30;
// Counted in bytes after the escapes are decoded, not as written in the file.
constexpr size_t kLongestString = 223;
// The bit of exec_perms without which ds_start_in_main_window and ds_start_subprocess return
// silently, starting nothing.
constexpr uint8_t kExecInMainWindow = 0x4;
constexpr int32_t kCharacterMode = 1;
constexpr int32_t kWindowFlags = 1;
constexpr uint8_t kFourByteLead = 0x9B;
/// The source that the reports of the session file and the key maps name.
constexpr char kSource[] = "li_init";

// The map is built at first use, so it does not depend on the order in which static objects are
// initialised. Pointers to its entries survive insertions but not the entry's removal or a
// clear().
std::unordered_map<int32_t, ds_keymap_entry>& table() {
    static std::unordered_map<int32_t, ds_keymap_entry> bindings;
    return bindings;
}

struct ActionName {
    std::string_view name;
    int32_t code;
};
// Names are matched exactly, including case. The codes must not be 0, because keymap_line takes 0
// for an unknown action.
constexpr std::array<ActionName, 4> kActions{{
    {"kill", kDsActionKill},
    {"abort", kDsActionAbort},
    {"debug", kDsActionDebug},
    {"restart", kDsActionRestart},
}};

/// Fields at ':', '(' and ')', with blanks and tabs around them skipped.
std::vector<std::string> keymap_fields(std::string_view line) {
    // A line such as ~p:process(shell) gives "~p", "process" and "shell". Blanks end a field as
    // well, and quotes mean nothing here, so a quoted text with blanks falls into several fields.
    // Empty fields are dropped: "a::b" gives two.
    std::vector<std::string> fields;
    std::string field;
    bool in_field = false;
    for (const char c : line) {
        if (c == ':' || c == '(' || c == ')') {
            if (in_field) fields.push_back(field);
            field.clear();
            in_field = false;
        } else if (c == ' ' || c == '\t') {
            if (in_field) {
                fields.push_back(field);
                field.clear();
                in_field = false;
            }
        } else {
            field += c;
            in_field = true;
        }
    }
    if (in_field) fields.push_back(field);
    return fields;
}

/// The binding that a line of the key-map file gives; none for a line that binds nothing.
std::optional<ds_keymap_entry> keymap_line(std::string_view line, const std::vector<std::string>& fields) {
    // The caller must pass at least two fields, and it fills in entry.key itself.
    ds_keymap_entry entry;
    const std::string& type = fields[1];
    if (type == "string") {
        // The text is cut from the raw line, since the fields have lost its blanks: for "x y" in
        // quotes they hold two pieces. It runs from the first quote of the line to the next one;
        // without both, the line binds nothing.
        const size_t open = line.find('"');
        const size_t close = open == line.npos ? line.npos : line.find('"', open + 1);
        if (close == line.npos) return std::nullopt;
        entry.type = DsKeymapType::kString;
        entry.text = ds_keymap_string(line.substr(open + 1, close - open - 1));
        return entry;
    }
    // A string binding gets by with two fields; the types below need the third, and any later ones
    // are ignored.
    if (fields.size() < 3) return std::nullopt;
    if (type == "action") {
        entry.type = DsKeymapType::kAction;
        entry.action = ds_action_value(fields[2]);
        // ds_action_value has already reported the unknown name.
        if (entry.action == 0) return std::nullopt;
        return entry;
    }
    if (type == "process") {
        entry.type = DsKeymapType::kProcess;
    } else if (type == "subprocess") {
        entry.type = DsKeymapType::kSubprocess;
    } else if (type == "keymap") {
        entry.type = DsKeymapType::kKeymap;
    } else {
        return std::nullopt;
    }
    entry.text = fields[2];
    return entry;
}

/// The first process, running ones first, of the key's group or whose debugger's window is in it.
mir_process* target_process(int32_t group, bool with_debugger_only) {
    SchedulerState& scheduler = machine().scheduler;
    // All running processes are tried before any blocked one, so a running match wins even if a
    // blocked one was queued earlier.
    for (const ProcessState state : {ProcessState::kRun, ProcessState::kBlock}) {
        for (ProcessLink* link = scheduler.queue(state).first(); link; link = link->next) {
            mir_process& process = link->process;
            const bool debugged = process.debugger && process.debugger->active();
            if (with_debugger_only && !debugged) continue;
            // A process that is being debugged can match in two ways, through its own group or
            // through the group of its debugger's window; any other matches through its own group
            // alone.
            if (process.group == group || (debugged && process.debugger->window_group() == group)) return &process;
        }
    }
    return nullptr;
}

/// The characters of a string binding as key presses: a byte, or 0x9B and three more as one code.
void type_text(DsEvent& event, std::string_view text) {
    // An empty text still queues one event, with code 0.
    if (text.empty()) {
        event.data[1] = 0;
        DsAppendToEventQueue(event);
        return;
    }
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<uint8_t>(text[i]);
        int32_t code = byte;
        size_t width = 1;
        bool broken = false;
        // The bytes 9B 41 42 43 become the single code 0x9B414243, which is negative as an
        // int32_t; the shift is done unsigned for that reason.
        if (byte == kFourByteLead) {
            width = 4;
            code = byte;
            for (size_t k = 1; k < 4; ++k) {
                // A group cut short by the end of the text reads as if padded with zero bytes, and
                // a zero byte makes the group broken.
                const auto next = i + k < text.size() ? static_cast<uint8_t>(text[i + k]) : uint8_t{0};
                if (next == 0) broken = true;
                code = static_cast<int32_t>(static_cast<uint32_t>(code) << 8 | next);
            }
            if (broken) {
                ds_report(kSource, __LINE__, "TSSmbs2wc", kDsLevelError, "%s", "Conversion error\n");
                code = 0;
            }
        }
        // Each press is a copy, so it keeps the other data of the original event.
        DsEvent press = event;
        press.data[1] = code;
        DsAppendToEventQueue(press);
        // A broken group is queued as one press with code 0, and the rest of the text is dropped.
        if (broken) return;
        i += width;
    }
}

}  // namespace

// The pointer leads into the table, so a caller that may load a key map or remove the binding must
// copy the entry first, as ds_run_key_binding does.
const ds_keymap_entry* ds_keymap_find(int32_t key) {
    const auto found = table().find(key);
    return found == table().end() ? nullptr : &found->second;
}

std::string ds_keymap_string(std::string_view text) {
    std::string decoded = al_unescape(text);
    if (decoded.size() > kLongestString) decoded.resize(kLongestString);
    return decoded;
}

// A reference obtained from ds_keymap_find dangles after this call, because it names the erased
// entry itself.
void ds_keymap_remove(const ds_keymap_entry& binding) {
    table().erase(binding.key);
}

size_t ds_keymap_size() {
    return table().size();
}

// Each entry repeats its map key in its own key field; the two must agree, since ds_keymap_remove
// erases by that field.
void ds_keymap_defaults() {
    table().clear();
    table()[al_key_code("~p")] = {al_key_code("~p"), DsKeymapType::kProcess, "ottstpshell", 0};
    table()[al_key_code("~r")] = {al_key_code("~r"), DsKeymapType::kAction, {}, kDsActionRestart};
    table()[al_key_code("~d")] = {al_key_code("~d"), DsKeymapType::kAction, {}, kDsActionDebug};
}

// An empty name stands for the key map of the settings; if that is empty too, nothing changes.
void ds_load_keymap(std::string_view name) {
    const std::string file(name.empty() ? std::string_view(settings().keymap) : name);
    if (file.empty()) return;
    const StreamPtr stream = al_qrv_path_list("lib/user/" + file);
    if (!stream) return;
    // Cleared once the file is open, so a file that cannot be opened leaves the present bindings
    // in force. From here on the defaults are gone as well, unless the file repeats them.
    table().clear();
    std::string line;
    while (sgets(line, *stream, kLongestLine)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = keymap_fields(line);
        // Lines skipped here leave an earlier binding of the same key untouched, unlike those that
        // fail in keymap_line.
        if (fields.size() >= kMostFields || fields.size() < 2) continue;
        const int32_t key = al_key_code(fields[0]);
        // Also when this line proves bogus below, on purpose: the key's last line decides, and it binds nothing then.
        if (const ds_keymap_entry* const earlier = ds_keymap_find(key)) ds_keymap_remove(*earlier);
        if (std::optional<ds_keymap_entry> entry = keymap_line(line, fields)) {
            entry->key = key;
            table()[key] = std::move(*entry);
        }
    }
}

int32_t ds_action_value(std::string_view name) {
    for (const ActionName& action : kActions) {
        if (action.name == name) return action.code;
    }
    ds_report(kSource, __LINE__, "ds_action_value", kDsLevelError, ds_text(DS_UNKNOWNACTION),
              std::string(name).c_str());
    return 0;
}

// The wording is for display: "restart actions" is not a name that ds_action_value accepts.
std::string ds_action_name(int32_t action) {
    switch (action) {
        case kDsActionKill: return "kill";
        case kDsActionAbort: return "abort";
        case kDsActionDebug: return "debug";
        case kDsActionRestart: return "restart actions";
        default: return "unknown";
    }
}

// True means that the key is bound, not that something happened: a missing target process or a
// missing permission still gives true.
bool ds_run_key_binding(DsEvent& event, int32_t key) {
    const ds_keymap_entry* const found = ds_keymap_find(key);
    if (!found) return false;
    // The binding may replace the table.
    const ds_keymap_entry binding = *found;
    switch (binding.type) {
        case DsKeymapType::kString: type_text(event, binding.text); break;
        case DsKeymapType::kProcess: ds_start_in_main_window(binding.text, *machine().root); break;
        case DsKeymapType::kSubprocess:
            // The receiver of the event is taken as the group to look for, and a process counts
            // here only while its debugger is active.
            if (mir_process* const target = target_process(event.receiver, true)) {
                ds_start_subprocess(binding.text, *target);
            }
            break;
        case DsKeymapType::kAction: {
            mir_process* const target = target_process(event.receiver, false);
            // Kill and debug need a target and do nothing without one; abort and restart pass pid
            // 0 and ignore the target.
            switch (binding.action) {
                case kDsActionKill:
                    if (target) DsReadSignal(1, target->pid, 0);
                    break;
                case kDsActionAbort: DsReadSignal(5, 0, 0); break;
                case kDsActionDebug:
                    if (target) DsReadSignal(3, target->pid, 0);
                    break;
                case kDsActionRestart: DsReadSignal(7, 0, 0); break;
                default: break;
            }
            break;
        }
        case DsKeymapType::kKeymap: ds_load_keymap(binding.text); break;
    }
    return true;
}

// While start() runs, the given process is the current one and the new window is its main window;
// afterwards both are put back. A null result from start() is passed on to the caller.
mir_process* ds_start_in_window(mir_process& process, std::string_view title, const ds_mwindow_geometry* placement,
                                const std::function<mir_process*()>& start) {
    mir_process* const former = current_process();
    ds_process_windows& windows = process.extension<ds_process_windows>();
    const int32_t former_window = windows.main_window;
    const int32_t window =
        ds_create_main_window(process.pid, process.group, title, kCharacterMode, kWindowFlags, placement);
    windows.main_window = window;
    make_current(&process);
    mir_process* const child = start();
    if (child) {
        // It leads a group of its own, which takes over the window.
        set_process_group(*child, child->pid);
        ds_grab_main_window(child->pid, window, child->pid);
    }
    // Sent in the parent's name whether or not a child was started. The grab has to come before
    // it, so that a child already holds the window.
    ds_destroy_window(process.pid, window);
    windows.main_window = former_window;
    make_current(former);
    return child;
}

void ds_start_in_main_window(std::string_view program, mir_process& process) {
    if (!(user_record().exec_perms & kExecInMainWindow)) return;
    std::string name(program);
    if (program.starts_with('m') && ds_server_type() != kDsServerKa) {
        const std::string& gui = user_record().startprogram_gui;
        // The first word of startprogram_gui becomes the program, and the requested one goes into
        // its argument: with "gui -x" and the program "menu" the name is "gui -mmenu". The window
        // title stays "menu".
        name = gui.substr(0, gui.find(' ')) + " -m" + std::string(program);
    }
    ds_start_in_window(process, program, nullptr, [&] {
        const size_t blank = name.find(' ');
        mir_process* const child = exec_process_ext(name.substr(0, blank), StartState::kRunning);
        // A name without a blank keeps the argv that exec_process_ext gave the child.
        if (!child || blank == name.npos) return child;
        child->argv.clear();
        std::string_view rest = std::string_view(name).substr(blank + 1);
        while (!rest.empty()) {
            const size_t end = rest.find(' ');
            // A blank at the front means a run of blanks, which yields no empty argument: "x  y"
            // gives "x" and "y".
            if (end != 0) child->argv.emplace_back(rest.substr(0, end));
            rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
        }
        return child;
    });
}

// The program text is handed over whole, with no arguments split off, and the result is not looked
// at, so a failed start goes unnoticed here.
void ds_start_subprocess(std::string_view program, mir_process& process) {
    if (!(user_record().exec_perms & kExecInMainWindow)) return;
    mir_process* const former = current_process();
    make_current(&process);
    exec_process_ext(program, StartState::kRunning);
    make_current(former);
}

// Given "clock -geom 10 20 -iconic a b", the result is program "clock", position (10, 20), iconic
// 1 and the arguments "a" and "b". The whole line is lowered first, so program and arguments come
// out in lower case too. Blank lines and comment lines give none.
std::optional<DsSessionLine> ds_parse_session_line(std::string_view raw) {
    std::string line(raw);
    for (char& c : line) c = static_cast<char>(TSSsb_tolower(static_cast<unsigned char>(c)));
    size_t at = line.find_first_not_of(" \t");
    if (at == line.npos || line[at] == '#' || line[at] == '\n') return std::nullopt;
    DsSessionLine result;
    const size_t end = line.find_first_of(" \t\n#", at);
    result.program = line.substr(at, end - at);
    at = end == line.npos ? line.size() : end + (line[end] == '#' ? 1 : 0);
    const auto next_word = [&](size_t from, size_t& word_end) {
        const size_t begin = line.find_first_not_of(" \t", from);
        if (begin == line.npos) {
            word_end = line.size();
            return std::string();
        }
        word_end = line.find_first_of(" \t\n", begin);
        if (word_end == line.npos) word_end = line.size();
        return line.substr(begin, word_end - begin);
    };
    size_t rest = at;
    // Unknown options are passed over. Each round moves `rest` behind the option just read, so the
    // arguments are what follows the last one.
    for (size_t dash = line.find('-', at); dash != line.npos; dash = line.find('-', at)) {
        size_t option_end = line.find_first_of(" -\n\t", dash + 1);
        if (option_end == line.npos) option_end = line.size();
        const std::string option = line.substr(dash + 1, option_end - dash - 1);
        at = option_end;
        if (option == "geom") {
            size_t word_end = at;
            // The coordinates are taken as whole words and `at` moves past them, so the dash of a
            // negative value such as -5 is not mistaken for an option.
            const std::string x = next_word(at, word_end);
            // Passing word_end twice works because the start is taken by value before the
            // reference is written.
            const std::string y = next_word(word_end, word_end);
            // A missing or non-numeric word counts as 0, so a bare -geom still sets the position,
            // to (0, 0).
            result.placement.position = std::pair{std::atoi(x.c_str()), std::atoi(y.c_str())};
            at = word_end;
        } else if (option == "iconic") {
            result.placement.iconic = 1;
        }
        rest = at;
    }
    std::string_view arguments = std::string_view(line).substr(std::min(rest, line.size()));
    while (!arguments.empty()) {
        const size_t begin = arguments.find_first_not_of(" \t\n");
        if (begin == arguments.npos) break;
        arguments.remove_prefix(begin);
        const size_t end = arguments.find_first_of(" \t\n");
        result.arguments.emplace_back(arguments.substr(0, end));
        arguments = end == arguments.npos ? std::string_view() : arguments.substr(end);
    }
    return result;
}

// Without a session file name in the settings this does nothing; a named file that cannot be
// opened is reported. A program that fails to start does not keep the following lines from being
// run.
void ds_execute_session_file(mir_process& process) {
    const std::string& name = settings().sessions;
    if (name.empty()) return;
    const StreamPtr stream = al_qrv_path_list("lib/user/" + name);
    if (!stream) {
        ds_report(kSource, __LINE__, "ds_execute_session_file", kDsLevelError, ds_text(DS_NOUSERDIRFILE),
                  al_get_qrv().c_str(), name.c_str());
        return;
    }
    std::string text;
    while (sgets(text, *stream, kLongestLine)) {
        const std::optional<DsSessionLine> line = ds_parse_session_line(text);
        if (!line) continue;
        // The lambda refers to `line` directly, which holds because ds_start_in_window calls it
        // before returning.
        ds_start_in_window(process, line->program, &line->placement, [&] {
            mir_process* const child = exec_process_ext(line->program, StartState::kRunning);
            // The argv is replaced even when the line has no arguments, leaving it empty then.
            if (child) child->argv = line->arguments;
            return child;
        });
    }
}

void ds_install_key_maps() {
    ds_startup().set_up_key_maps = [] {
        // The defaults go in first, so they remain if the file of the settings cannot be opened.
        ds_keymap_defaults();
        if (!settings().keymap.empty()) ds_load_keymap(settings().keymap);
    };
    DsDispatchHooks& hooks = ds_dispatch_hooks();
    hooks.run_key_binding = ds_run_key_binding;
    // Called without a name, it reads the key map that the settings name at that moment.
    hooks.reload_key_maps = [] { ds_load_keymap(); };
    hooks.start_in_main_window = [](std::string_view program) { ds_start_in_main_window(program, *machine().root); };
}

}  // namespace tarv
