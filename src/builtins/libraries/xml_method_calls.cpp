#include "builtins/libraries/xml_method_calls.h"

#include "builtins/libraries/external_calls.h"
#include "builtins/libraries/libraries.h"
#include "builtins/libraries/method_arguments.h"
#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "builtins/xml/typed_values.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "xml/tree.h"
#include "xml/writer.h"

// The answer to a request (method_request.h) is put to the right of it. It is one of
//
//     <tuple><old><split><split>3</split><head>a</head></split></old></tuple>
//     <error TYPE="Enumeration"><elem>what went wrong</elem></error>

namespace tarv::builtins {
namespace {

constexpr int32_t kCallerNotAllowed = -13;
constexpr size_t kMaxErrorText = 2047;

/// Only the objects of the tools may make such calls.
bool is_allowed_caller(std::string_view object) {
    return object.size() >= 3 && object[1] == 't' && (object[2] == 't' || object[2] == 'm');
}

void xdTraceXML(xml_node& node, const char* title) {
    if (!xml_debug_mode() || trace_level() < 3) return;
    std::string document;
    if (const int64_t result = xml_write_string(document, XmlRange::only(&node), XmlLayout::kCompact); result < 0) {
        trace_print("ERROR: xdTraceXML(%p, %s): xmlWriteBufferExt() returned %d\n", &node, title,
                    static_cast<int>(result));
    } else {
        trace_print("%s:\n%s\n", title, document.c_str());
    }
}

/// Returns the outcome that it is given.
CallOutcome xdAddError(xml_node& request, CallOutcome outcome, std::string_view text) {
    xml_context& context = current_xml_context(*current_process());
    xml_node* const errors = xmlNewElement("error", nullptr, context);
    if (!xmlMoveList(XmlPlace::kAfter, XmlRange::only(errors), &request)) return outcome;
    xmlSetAttribute(errors, "TYPE", "Enumeration");
    if (text.empty()) text = "Undocumented error (can be a result of other errors)";
    xmlNewDataElement("elem", text.substr(0, kMaxErrorText), errors, context);
    return outcome;
}

/// The nodes that were made for the arguments in the stack entries from `first_entry` on.
std::vector<xml_node*> nodes_of_arguments(const MethodRequest& request, int32_t first_entry, size_t count) {
    std::vector<xml_node*> lists;
    for (size_t index = 0; index < std::min(count, request.parameters.size()); ++index) {
        const mir_symbol& argument = current_cpu().stack.symbol(first_entry + static_cast<int32_t>(index));
        if (xml_node* const first = nodes_of_argument(request.parameters[index], argument)) lists.push_back(first);
    }
    return lists;
}

/// What has been put into a tree, such as the answer, belongs to that.
void delete_unattached(const std::vector<xml_node*>& lists) {
    for (xml_node* const first : lists) {
        if (xml_node_is_valid(first) && !first->parent) delete_nodes({first});
    }
}

struct Answer {
    xml_node* tuple = nullptr;
    std::optional<std::string> problem;
    int failed_parameter = 0;  // from 1
};

Answer write_answer(const MethodRequest& request, const FunctionReturn& returned) {
    xml_context& context = current_xml_context(returned.process());
    xml_node* const tuple = xmlNewElement("tuple", nullptr, context);
    xml_node* const old = tuple ? xmlNewElement("old", tuple, context) : nullptr;
    xml_node* const method = old ? xmlNewElement(request.method, old, context) : nullptr;
    if (!method) return {tuple, "Failed to create XML element"};

    if (returned.value() && request.result.comes_back) {
        XmlConversion conversion{request.result.dt, context};
        // A result that cannot be written is just absent, as is one that is empty.
        symbol_to_xml(*method, nullptr, request.method, request.result.ct, *returned.value(), conversion);
    }
    for (int index = 0; index < std::min<int64_t>(returned.argc(), std::ssize(request.parameters)); ++index) {
        const ValueDescription& given = request.parameters[index];
        XmlConversion conversion{given.dt, context};
        if (given.comes_back &&
            !symbol_to_xml(*method, given.element, given.name, given.ct, returned.arg(index), conversion)) {
            return {tuple, conversion.message, index + 1};
        }
    }
    return {tuple};
}

/// The request is read again, since the function may have changed or deleted it.
CallOutcome answer_request(const FunctionReturn& returned) {
    xml_node* const document = xmlNodeByHashId(returned.frame().hook_data);
    if (!xml_node_is_valid(document)) return kBadCall;
    const MethodRequest request = xdParseConstructor(*document);
    // Before any node is made, which could take the handle of one that the function has deleted.
    const std::vector<xml_node*> lists =
        nodes_of_arguments(request, returned.frame().first_argument(), returned.argc());
    const Answer answer = write_answer(request, returned);
    if (answer.problem) {
        delete_nodes(XmlRange::only(answer.tuple));
        delete_unattached(lists);
        return xdAddError(*document, kBadCall,
                          formatted("error with return argument %d in '%s'.'%s': %s", answer.failed_parameter,
                                    request.library.c_str(), request.method.c_str(), answer.problem->c_str()));
    }
    xmlMoveList(XmlPlace::kAfter, XmlRange::only(answer.tuple), document);
    xdTraceXML(*answer.tuple, "xmlexecutedllmethod() outgoing XML document");
    delete_unattached(lists);
    return kCallStarted;
}

void xdMethodReturn(const FunctionReturn& returned) {
    returned.builtin_arg(0).become_long(answer_request(returned));
    free_based_arguments(returned);
}

/// After a failure nothing is left of the arguments that were made.
CallOutcome push_arguments(BuiltinCall& call, xml_node& document, const MethodRequest& request,
                           const FunctionEntry& function) {
    const char* const library = request.library.c_str();
    const char* const method = request.method.c_str();
    const size_t wanted = function.routine->link.arguments.size();
    if (request.parameters.size() != wanted) {
        return xdAddError(document, kNoFunction,
                          formatted("Illegal number of args (%zu) for '%s'.'%s' expected %zu",
                                    request.parameters.size(), library, method, wanted));
    }
    const int32_t top = call.process().cpu.stack.top();
    for (size_t index = 0; index < wanted; ++index) {
        const ValueDescription& given = request.parameters[index];
        const std::optional<std::string> problem = xdXmlDeToSymbolStack(call, given, function, index);
        if (!problem) continue;
        delete_unattached(nodes_of_arguments(request, top + 1, index));
        free_based_arguments(call.process(), top + 1, call.process().cpu.stack.top() - top);
        return xdAddError(document, kBadCall,
                          formatted("error with argument '%s' in '%s'.'%s': %s", given.name.c_str(), library, method,
                                    problem->c_str()));
    }
    return kCallStarted;
}

BuiltinResult execute_method(BuiltinCall& call) {
    if (!is_allowed_caller(call.process().cpu.instance->name())) return call.return_long(kCallerNotAllowed);
    xml_node* const document = node_arg(call, 0);
    if (!xml_node_is_valid(document)) return call.return_long(kBadCall);
    xdTraceXML(*document, "xmlexecutedllmethod() incoming XML document");
    const auto refuse = [&](CallOutcome outcome, std::string_view text) {
        return call.return_long(xdAddError(*document, outcome, text));
    };

    const MethodRequest request = xdParseConstructor(*document);
    if (!request.error.empty()) return refuse(kBadCall, request.error);
    const char* const name = request.library.c_str();
    const char* const method = request.method.c_str();
    oic_instance* const library = dll_find_library(call, name, Quiet::kYes);
    if (!library) return refuse(kNoLibrary, formatted("can't load dll '%s'", name));
    dll_attach(call, *library);
    FunctionEntry* const function = dll_lookup_export(*library, method);
    if (!function) return refuse(kNoFunction, formatted("methodName '%s' unknown in dll '%s'", method, name));
    if (function->external) return refuse(kNoFunction, formatted("internal error in '%s'.'%s'", name, method));

    const CallOutcome outcome = push_arguments(call, *document, request, *function);
    if (outcome != kCallStarted) return call.return_long(outcome);
    return call.call_then_return(*function, kCallStarted, xdMethodReturn, document->id);
}

constexpr builtin_entry kMethodBuiltins[] = {
    {"xmlexecutedllmethod", execute_method, "[long] (long request)",
     "Calls the library method that the XML document describes and writes its results into the document; 0, -1 library "
     "not loaded, -2 unknown method or wrong argument count, -3 bad document."},
};

}  // namespace

BuiltinFamily xml_method_builtins() {
    return {"libraries called by XML", kMethodBuiltins};
}

}  // namespace tarv::builtins
