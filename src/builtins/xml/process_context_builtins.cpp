/*
 * Lets processes reach and copy each other's XML. A process makes its nodes in its current
 * context, which is its own until set_context_to_process links it to that of another. Apart from
 * that, a process can keep one "processcontext" element, made when it is first asked for and
 * remembered in an extension. The observer copies that element when a process is created, so
 * creator and child each have their own from then on.
 */
#include "builtins/xml/process_context_builtins.h"

#include <utility>

#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "vm/process/scheduler.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

/// A program may delete the element, and so may the end of the process whose context it was made in.
class ProcessContextNode : public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kXml;

    // The validity test comes first, because the id may be read only through a valid pointer. The
    // id is compared as well, since the same address may by now hold a different node.
    xml_node* get() const { return xml_node_is_valid(node_) && node_->id == id_ ? node_ : nullptr; }

    void set(xml_node* node) {
        node_ = node;
        id_ = handle_of(node);
    }

private:
    xml_node* node_ = nullptr;
    int32_t id_ = 0;
};

class Inheritance : public ProcessObserver {
    void process_created(mir_process& process, mir_process& creator) override {
        // find does not add the extension to a creator that has none; such a creator passes
        // nothing on.
        const auto* const kept = creator.extensions.find<ProcessContextNode>();
        if (xml_node* const original = kept ? kept->get() : nullptr) {
            // The copy is made in the new process's context, so it does not hang on the life of
            // the creator's.
            process.extension<ProcessContextNode>().set(
                xmlDuplicateList(XmlRange::only(original), current_xml_context(process)));
        }
    }
};

BuiltinResult get_process_context(BuiltinCall& call) {
    mir_process* const process = call.argc() == 1 ? find_process(call.long_arg(0)) : &call.process();
    if (!process) return call.return_long(-1);
    auto& kept = process->extension<ProcessContextNode>();
    // Makes the element on the first request, and again when the kept one has been deleted since.
    if (!kept.get()) kept.set(xmlNewElement("processcontext", nullptr, current_xml_context(*process)));
    return return_node(call, kept.get());
}

BuiltinResult set_context_to_process(BuiltinCall& call) {
    mir_process* const other = find_process(call.long_arg(0));
    if (!other) return call.return_long(0);
    auto& own = call.process().extension<ProcessXmlContexts>();
    // Naming itself takes a process back to its own context. Naming another takes that one's
    // current context, which may in turn belong to a third process.
    const XmlContextLink& target =
        other == &call.process() ? own.xml_own_context : other->extension<ProcessXmlContexts>().xml_current_context;
    // Nothing is relinked when the context is current already; the owner on record is the answer.
    if (target == own.xml_current_context) return call.return_long(own.xml_context_owner);
    UnlinkContext(own.xml_current_context);
    own.xml_current_context = LinkContext(target);
    // Returns the old owner while storing the new one, so the program can switch back with the
    // result. When process 5 names 7 it gets 5, and when it then names 5 it gets 7 and is back in
    // its own context.
    return call.return_long(std::exchange(own.xml_context_owner, other->pid));
}

BuiltinResult duplicate_to_process(BuiltinCall& call) {
    mir_process* const process = find_process(call.long_arg(0));
    const XmlRange range = range_arg(call, 1);
    // The nodes are copied and the originals stay where they are; it is the other process's
    // context that receives the copy, not the caller's.
    return return_node(call, process ? xmlDuplicateList(range, current_xml_context(*process)) : nullptr);
}

constexpr builtin_entry kContextBuiltins[] = {
    {"get.process.context", get_process_context, "long ([long process])",
     "The \"processcontext\" element of the process (by default this one); -1 when the process does not exist, 0 when "
     "it cannot be made."},
    {"xmlsetcontexttoprocess", set_context_to_process, "[long] (long process)",
     "Makes the process's context this process's current one; the process whose context was current before, 0 when the "
     "process does not exist."},
    {"xmlduplicatetoprocess", duplicate_to_process, "long (long process, long first.node, [long last.node])",
     "xmlduplicatetoprocess(process, first, [last]) copies the nodes into the process's current context; the copy, 0 "
     "when the process does not exist."},
};

}  // namespace

BuiltinFamily xml_context_builtins() {
    return {"XML between processes", kContextBuiltins};
}

ProcessObserver& process_context_inheritance() {
    static Inheritance inheritance;
    return inheritance;
}

}  // namespace tarv::builtins
