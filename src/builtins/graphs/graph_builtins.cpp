/*
 * Lets 4GL programs build directed graphs and walk them breadth-first through integer handles.
 * Each process owns its graphs and walks in an extension, and the adapters on_graph and on_walk
 * turn a handle into an object, or fail the call, before the actual function runs. A program adds
 * edges, freezes the graph, creates an iterator, gives it initial nodes and then steps through it;
 * a walk refers to its graph and has to be gone before it. With the graph debug flag on, the calls
 * are also printed as C-like statements with their observed answers as expectations.
 */
#include "builtins/graphs/graph_builtins.h"

#include <cstdarg>

#include "env/log/log.h"
#include "util/graph_iterator.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/process/owned_handles.h"

namespace tarv::builtins {
namespace {

// An iterator with what the built-ins need to know about its making.
struct Walk {
    std::unique_ptr<GraphIterator> iterator;
    // The handle the program used, kept for the trace and for the check in bfiter.destroy; the
    // iterator itself knows only the graph object.
    int32_t graph_handle;
    // Decides whether parent_caused_visit logs a name that the graph does not have.
    bool groups_cycles;
};

struct Graphs : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    // Both tables are tied to the process, so a handle is looked up only among the objects of the
    // calling process.
    explicit Graphs(mir_process& process) : graphs(process), walks(process) {}

    // Members are destroyed in reverse order of declaration, so this has to stay above `walks`.
    OwnedHandles<Graph, HandleKind::kGraph> graphs;
    OwnedHandles<Walk, HandleKind::kGraphIterator> walks;  // these must go before their graphs
};

Graphs& graphs_of(BuiltinCall& call) {
    return call.process().extension<Graphs>();
}

/// The trace reads as a program that repeats the calls.
[[gnu::format(printf, 1, 2)]] void trace(const char* format, ...) {
    // Tested before formatting, so a trace that is off costs little more than this call.
    if (!debug_on(dbg::kGraphs)) return;
    va_list arguments;
    va_start(arguments, format);
    // The leading newline makes the replacement below mark the first line too. A statement of two
    // lines, such as AddEdge, therefore gets the mark twice.
    const std::string statement = '\n' + vformatted(format, arguments);
    va_end(arguments);
    // Printed through "%s", because node names come from the program and may contain a '%'.
    trace_print("%s", replace_all(statement, "\n", "\n/* -dbggraphs */\t").c_str());
}

// Makes a traced expectation hold: an answer of false is written as EXPECT(!HasEdge(...)).
const char* negation(bool answer) {
    return answer ? "" : "!";
}

// Given to each new Graph as its way to report misuse. The message goes through "%s" so that it is
// not read as a format.
void log_misuse(const char* operation, const std::string& message) {
    log_mesg(operation, 0, "%s", message.c_str());
}

/// Makes a built-in of a function on the graph that the first argument names.
template <BuiltinResult (*Function)(BuiltinCall&, Graph&, int32_t handle)>
BuiltinResult on_graph(BuiltinCall& call) {
    const int32_t handle = call.long_arg(0);
    Graph* const graph = graphs_of(call).graphs.find(handle);
    // The function is a template argument, so each use gives a plain function that fits the table.
    // The message takes the built-in's name from its table entry, and Function can rely on a graph
    // that exists.
    return graph ? Function(call, *graph, handle) : call.fail("%s: graph %d not found", call.entry().name, handle);
}

// The same for iterators. Functions wrapped this way get a walk that exists, so they do not test
// for it.
template <BuiltinResult (*Function)(BuiltinCall&, Walk&, int32_t handle)>
BuiltinResult on_walk(BuiltinCall& call) {
    const int32_t handle = call.long_arg(0);
    Walk* const walk = graphs_of(call).walks.find(handle);
    return walk ? Function(call, *walk, handle) : call.fail("%s: iterator %d not found", call.entry().name, handle);
}

BuiltinResult create_graph(BuiltinCall& call) {
    // The table takes ownership; the program gets only the number.
    const int32_t handle = graphs_of(call).graphs.add(std::make_unique<Graph>(log_misuse));
    trace("GraphPtr\tlGraph_%08x\t= CreateGraph();", handle);
    return call.return_long(handle);
}

BuiltinResult add_edge(BuiltinCall& call, Graph& graph, int32_t handle) {
    // Tested before the names are looked up, since the lookup adds missing nodes and a refused
    // call should not change the graph.
    if (graph.is_frozen()) return call.fail("graph.add.directed.edge: graph %d is frozen", handle);
    // The true asks for a missing node to be made, which is why the result is used without a null
    // test.
    GraphNode& to = *graph.find(call.string_arg(2), true);
    GraphNode& from = *graph.find(call.string_arg(1), true);
    trace("AddEdge(CreateGraphNode(lGraph_%08x, \"%s\"),\n\tCreateGraphNode(lGraph_%08x, \"%s\"));", handle,
          from.name.c_str(), handle, to.name.c_str());
    return graph.add_edge(from, to) ? call.return_nothing() : call.fail("graph.add.directed.edge: could not add edge");
}

BuiltinResult has_edge(BuiltinCall& call, Graph& graph, int32_t handle) {
    const char* const from_name = call.c_string_arg(1);
    const char* const to_name = call.c_string_arg(2);
    // Looked up without the true that add_edge passes, so asking about an unknown name does not
    // add it. A missing node simply makes the answer false.
    const GraphNode* const from = graph.find(from_name);
    const GraphNode* const to = graph.find(to_name);
    const bool answer = from && to && Graph::has_edge(*from, *to);
    // Uses the names from the call, as either node may be null here.
    trace("EXPECT(%sHasEdge(CreateGraphNode(lGraph_%08x, \"%s\"),\n\t\tCreateGraphNode(lGraph_%08x, \"%s\")));",
          negation(answer), handle, from_name, handle, to_name);
    return call.return_bool(answer);
}

BuiltinResult freeze(BuiltinCall& call, Graph& graph, int32_t handle) {
    // From here on add_edge refuses this graph; nothing in these built-ins undoes it.
    trace("FreezeGraph(lGraph_%08x);", handle);
    graph.freeze();
    return call.return_nothing();
}

BuiltinResult destroy_graph(BuiltinCall& call, Graph& graph, int32_t handle) {
    trace("DestroyGraph(lGraph_%08x);", handle);
    // When this test fails, the graph stays and the program's variable keeps its handle.
    if (!graph.check_unused()) return call.fail("graph.destroy: Graph_Destroy failed for graph %d", handle);
    // Frees the object behind `graph`, so the reference must not be used below this line.
    graphs_of(call).graphs.remove(handle);
    // Clears the program's own variable, so that it does not go on holding the handle of a graph
    // that is gone.
    call.put_long(0, 0);
    return call.return_nothing();
}

BuiltinResult create_walk(BuiltinCall& call, Graph& graph, int32_t graph_handle) {
    // The argument means the opposite of the field: left out or 0 groups cycles, any other value
    // does not.
    const bool groups_cycles = call.long_arg_or(1, 0) == 0;
    std::unique_ptr<GraphIterator> iterator = GraphIterator::create(graph, groups_cycles);
    // A graph for which no iterator can be made ends here, before a handle is given out.
    if (!iterator) return call.fail("bfiter.create: could not create iterator");
    const int32_t handle =
        graphs_of(call).walks.add(std::make_unique<Walk>(std::move(iterator), graph_handle, groups_cycles));
    trace("IteratorPtr\tlIterator_%08x\t= CreateIterator(lGraph_%08x, %s);", handle, graph_handle,
          groups_cycles ? "true" : "false");
    return call.return_long(handle);
}

BuiltinResult add_initial(BuiltinCall& call, Walk& walk, int32_t handle) {
    GraphNode& node = *walk.iterator->graph().find(call.string_arg(1), true);
    // Printed before the attempt, so the trace also shows a call that then fails.
    trace("IterAddInitial(lIterator_%08x, CreateGraphNode(lGraph_%08x, \"%s\"));", handle, walk.graph_handle,
          node.name.c_str());
    if (!walk.iterator->add_initial(node)) return call.fail("bfiter.add.initial: could not add initial node");
    return call.return_nothing();
}

BuiltinResult skip_initials(BuiltinCall& call, Walk& walk, int32_t handle) {
    trace("IterSkipInitials(lIterator_%08x);", handle);
    if (!walk.iterator->skip_initials()) return call.fail("bfiter.skip.initials: cannot not skip initials");
    return call.return_nothing();
}

BuiltinResult to_next(BuiltinCall& call, Walk& walk, int32_t handle) {
    // The step comes before the trace, because its answer is part of the printed statement.
    const bool answer = walk.iterator->next();
    trace("EXPECT(%sIterToNext(lIterator_%08x));", negation(answer), handle);
    return call.return_bool(answer);
}

BuiltinResult get_current(BuiltinCall& call, Walk& walk, int32_t handle) {
    const GraphNode* const node = walk.iterator->current();
    // Without a current node the call fails and leaves no line in the trace, as there is no name
    // to expect.
    if (!node) return call.fail("bfiter.get.current: could not get current node name");
    trace("EXPECT_EQUAL(FindGraphNode(lGraph_%08x, \"%s\"),\n\tIterGetCurrent(lIterator_%08x));", walk.graph_handle,
          node->name.c_str(), handle);
    return call.return_string(node->name);
}

BuiltinResult skip_neighbors(BuiltinCall& call, Walk& walk, int32_t handle) {
    trace("IterSkipNeighbors(lIterator_%08x);", handle);
    if (!walk.iterator->skip_neighbors()) return call.fail("bfiter.skip.neighbors: could not skip neighbors");
    return call.return_nothing();
}

BuiltinResult require_node(BuiltinCall& call, Walk& walk, int32_t handle) {
    // Indexed by the numeric value of what require returns, so the order has to follow that
    // enumeration.
    constexpr const char* kAnswerNames[] = {"Unchanged", "Changed", "Unknown"};
    const char* const name = call.c_string_arg(1);
    GraphNode* const node = walk.iterator->graph().find(name);
    if (!node) log_mesg("bfiter_require_node", 0, "required node %s not found", name);
    // An unknown name is logged but does not fail the call: the answer is 0, the same as for a
    // walk that did not change, and the trace says Unchanged.
    const int32_t answer = node ? static_cast<int32_t>(walk.iterator->require(*node)) : 0;
    trace(
        "EXPECT_EQUAL(cIteratorRequireNode_%s,\n\tIterRequireNode(lIterator_%08x, FindGraphNode(lGraph_%08x, "
        "\"%s\")));",
        kAnswerNames[answer], handle, walk.graph_handle, name);
    return call.return_long(answer);
}

BuiltinResult parent_caused_visit(BuiltinCall& call, Walk& walk, int32_t handle) {
    const char* const name = call.c_string_arg(1);
    const GraphNode* const node = walk.iterator->graph().find(name);
    // A walk that groups cycles passes over an unknown name in silence; the answer is false in
    // both modes.
    if (!node && !walk.groups_cycles) log_mesg("bfiter_parent_caused_visit", 0, "parent node %s not found", name);
    const bool answer = node && walk.iterator->parent_caused_visit(*node);
    trace("EXPECT(%sIterParentCausedVisit(lIterator_%08x, FindGraphNode(lGraph_%08x, \"%s\")));", negation(answer),
          handle, walk.graph_handle, name);
    return call.return_bool(answer);
}

BuiltinResult destroy_walk(BuiltinCall& call, Walk& walk, int32_t handle) {
    Graphs& owned = graphs_of(call);
    trace("DestroyIterator(lIterator_%08x);", handle);
    // The graph argument is an optional cross-check. Left out, it defaults to the walk's own
    // handle and matches. For a walk made on graph 3, passing 4 fails the call and the walk stays
    // alive.
    if (const int32_t named = call.long_arg_or(1, walk.graph_handle); named != walk.graph_handle) {
        return call.fail("bfiter.destroy: iterator %p should be based on graph %p instead of %p", walk.iterator.get(),
                         owned.graphs.find(named), &walk.iterator->graph());
    }
    // Frees the walk and its iterator, so `walk` must not be used after this.
    owned.walks.remove(handle);
    call.put_long(0, 0);
    return call.return_nothing();
}

// The values index kStageNames below, so both have to keep the same order.
enum class Stage { kInitializing, kRunning, kDone };

/// An iterator that does not exist is done.
template <Stage kStage>
BuiltinResult is_at(BuiltinCall& call) {
    constexpr const char* kStageNames[] = {"Initializing", "Running", "Done"};
    // Looks the handle up itself, because on_walk would fail the call for an unknown one. Here
    // such a handle answers 1 to bfiter.is.done and 0 to the other two.
    const int32_t handle = call.long_arg(0);
    const Walk* const walk = graphs_of(call).walks.find(handle);
    // Done is the starting point and the two tests replace it, so a walk that is neither
    // initializing nor running also counts as done.
    Stage stage = Stage::kDone;
    if (walk && walk->iterator->is_initializing()) stage = Stage::kInitializing;
    if (walk && walk->iterator->is_running()) stage = Stage::kRunning;
    trace("EXPECT(%sIterIs%s(lIterator_%08x));", negation(stage == kStage), kStageNames[static_cast<int>(kStage)],
          handle);
    return call.return_bool(stage == kStage);
}

// Entries whose first argument must name a live object go through on_graph or on_walk.
// graph.create has no such argument, and the three stage questions accept an unknown handle, so
// these stand without an adapter.
constexpr builtin_entry kGraphBuiltins[] = {
    {"graph.create", create_graph, "long ()", "Makes an empty directed graph; its handle."},
    {"graph.add.directed.edge", on_graph<add_edge>, "void (long graph, const string source(), const string target())",
     "graph.add.directed.edge(graph, from, to) adds the edge, and the nodes that are missing."},
    {"graph.has.directed.edge", on_graph<has_edge>, "long (long graph, const string source(), const string target())",
     "1 when the graph has both nodes and the edge from one to the other, else 0."},
    {"graph.freeze", on_graph<freeze>, "void (long graph)",
     "Freezes the graph: no more edges, and iterators may walk it."},
    {"graph.destroy", on_graph<destroy_graph>, "void (ref long graph)", "Frees the graph and sets the variable to 0."},
    {"bfiter.create", on_graph<create_walk>, "long (long graph, [long ungrouped])",
     "Makes a breadth-first iterator over the frozen graph; its handle, or 0."},
    {"bfiter.add.initial", on_walk<add_initial>, "void (long iterator, const string node())",
     "Adds a node to start from, while the iterator has not started."},
    {"bfiter.skip.initials", on_walk<skip_initials>, "void (long iterator)", "Starts without the initial nodes."},
    {"bfiter.to.next", on_walk<to_next>, "[long] (long iterator)",
     "Moves to the next node of the walk: 1, or 0 when the walk is done."},
    {"bfiter.get.current", on_walk<get_current>, "string (long iterator)",
     "The name of the current node, empty when there is none."},
    {"bfiter.skip.neighbors", on_walk<skip_neighbors>, "void (long iterator)",
     "The current node's neighbours are not visited through it."},
    {"bfiter.require.node", on_walk<require_node>, "long (long iterator, const string node())",
     "Makes the walk visit the node before the current one goes on: 1 when that changed the walk, 0 when not."},
    {"bfiter.parent.caused.visit", on_walk<parent_caused_visit>, "long (long iterator, const string node())",
     "1 when the named parent caused the visit of the current node, else 0."},
    {"bfiter.destroy", on_walk<destroy_walk>, "void (ref long iterator, [long graph])",
     "Frees the iterator and sets the variable to 0."},
    {"bfiter.is.initializing", is_at<Stage::kInitializing>, "long (long iterator)",
     "1 when the iterator has not started yet, else 0."},
    {"bfiter.is.running", is_at<Stage::kRunning>, "long (long iterator)",
     "1 when the iterator has started and has a current node, else 0."},
    {"bfiter.is.done", is_at<Stage::kDone>, "long (long iterator)",
     "1 when the walk is over (also for an unknown iterator), else 0."},
};

}  // namespace

// One family holds both groups of names, those that begin with "graph." and those that begin with
// "bfiter.".
BuiltinFamily graph_builtins() {
    return {"graphs", kGraphBuiltins};
}

}  // namespace tarv::builtins
