/*
 * Keeps message texts by the pid of the process they are about, and turns them into XML only on
 * request. Texts come in through xml_log_message, from a builtin or from the fatal error observer,
 * and are dropped when nobody listens to that pid. get_log builds new elements from the stored
 * texts in the caller's current context, so fetching does not empty the log. The functions share
 * one map, whose entries go by an explicit deinstall or with the process that installed them.
 */
#include "builtins/xml/message_log.h"

#include <map>
#include <vector>

#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "text/encoding.h"
#include "vm/process/scheduler.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

// Only a text from put_string is cut to this; the text of a fatal error is stored at full length.
constexpr size_t kMaxProgramText = 1022;

/// The messages become nodes only when they are fetched, so that they outlast the process that they are about.
struct xml_log_listener {
    // Pid of the installing process, which need not be the one listened to.
    int32_t owner = 0;
    int32_t session = 0;  // counts the times that a message came into an empty log
    std::vector<std::string> messages;
};

/// By the process that is listened to.
std::map<int32_t, xml_log_listener>& listeners() {
    static auto& all = *new std::map<int32_t, xml_log_listener>;  // messages still come while the program ends
    return all;
}

// A std::map does not move its entries, so the pointer stays good until this pid's own entry is
// erased.
xml_log_listener* listener_to(int32_t pid) {
    const auto found = listeners().find(pid);
    return found == listeners().end() ? nullptr : &found->second;
}

struct OwnedListeners : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kLogListeners;

    explicit OwnedListeners(const mir_process& process) : owner(process.pid) {}
    ~OwnedListeners() override {
        // The map is keyed by the process listened to, so finding what this owner installed takes
        // a pass over the whole map.
        std::erase_if(listeners(), [this](const auto& entry) { return entry.second.owner == owner; });
    }

    const int32_t owner;
};

BuiltinResult install_listener(BuiltinCall& call) {
    // A second install changes nothing, on purpose: the listener stays with the process that installed it first.
    listeners().try_emplace(call.long_arg(0), xml_log_listener{call.process().extension<OwnedListeners>().owner});
    return call.return_long(0);
}

BuiltinResult deinstall_listener(BuiltinCall& call) {
    // The session count goes with the entry, so a later install counts from 0 again.
    listeners().erase(call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult put_string(BuiltinCall& call) {
    if (const mir_process* const process = find_process(call.long_arg(0))) {
        xml_log_message(process->pid, TSSmbs_whole_prefix(call.string_arg(1), kMaxProgramText));
    }
    return call.return_nothing();
}

BuiltinResult get_log(BuiltinCall& call) {
    const xml_log_listener* const listener = listener_to(call.long_arg(0));
    if (!listener) return call.return_long(0);
    xml_context& context = current_xml_context(call.process());
    XmlRange log;
    // The number rises even when an element cannot be made, so such a message leaves a gap in the
    // names. In session 2, three messages are named mesg(2.1), mesg(2.2) and mesg(2.3).
    for (int32_t number = 0; const std::string& message : listener->messages) {
        const std::string name = formatted("mesg(%d.%d)", listener->session, ++number);
        xml_node* const element = xmlNewDataElement(name, message, nullptr, context);
        if (!element) continue;
        // Each element is made without a parent and then moved behind the last one, which keeps
        // the order in which the messages came.
        if (log.last) xmlMoveList(XmlPlace::kAfter, XmlRange::only(element), log.last);
        log = {log.first ? log.first : element, element};
    }
    return return_node(call, log.first);
}

BuiltinResult clean_up_log(BuiltinCall& call) {
    // The session count stays, so the next message opens a session with a new number.
    if (xml_log_listener* const listener = listener_to(call.long_arg(0))) listener->messages.clear();
    return call.return_nothing();
}

constexpr builtin_entry kLogBuiltins[] = {
    {"xmlinstallloglistener", install_listener, "[long] (long process)",
     "Starts keeping a log of XML texts for the process; 0, or -1 when out of memory."},
    {"xmldeinstallloglistener", deinstall_listener, "void (long process)", "Stops the process's log and drops it."},
    {"xmlputstringtolog", put_string, "void (long process, const string text())",
     "Adds the text to the process's log, when it keeps one."},
    {"xmlgetlog", get_log, "long (long process)",
     "A copy of the process's log in the current context, or 0 when it has none."},
    {"xmlcleanuplog", clean_up_log, "void (long process)", "Empties the process's log; it goes on being kept."},
};

}  // namespace

void xml_log_message(int32_t pid, std::string_view text) {
    xml_log_listener* const listener = listener_to(pid);
    if (!listener) return;
    // This must come before the message is added, while the log still shows whether it was empty.
    // The first message makes the session 1, and the first one after a clean-up makes it 2.
    if (listener->messages.empty()) ++listener->session;
    listener->messages.emplace_back(text);
}

ProcessObserver& xml_fatal_error_log() {
    /// A fatal error that ends a process is in its log too.
    struct FatalErrorLog : ProcessObserver {
        void fatal_error(mir_process& process, std::string_view text) override { xml_log_message(process.pid, text); }
    };
    static FatalErrorLog log;
    return log;
}

BuiltinFamily xml_log_builtins() {
    return {"XML message log", kLogBuiltins};
}

}  // namespace tarv::builtins
