/*
 * Checks the statements that the graph built-ins print under the graph trace, and the messages
 * that end a process after a wrong call. traced() wraps a few 4GL statements in a program, runs it
 * with the trace flag on and returns the captured output. The tests then look in that text, in the
 * environment's logs or in the machine's messages.
 */
#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"
#include "vm/debug_flags.h"

namespace tarv::test {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

/// Runs the statements with the graph trace on; returns what it printed.
std::string traced(BuiltinMachine& machine, std::string_view statements) {
    // debug_flags() gives access to shared state, so the old value is put back after the run;
    // otherwise the tests that follow would print traces too.
    const uint32_t flags = debug_flags();
    debug_flags() |= dbg::kGraphs;
    testing::internal::CaptureStderr();
    // graph, walk and copy are declared here, so the statements can use these three without
    // declaring them.
    machine.run(machine.install("long graph, walk, copy\nfunction main()\n{\n" + std::string(statements) + "\n}\n"));
    const std::string trace = testing::internal::GetCapturedStderr();
    debug_flags() = flags;
    return trace;
}

TEST(GraphTrace, EveryCallPrintsAStatementThatRepeatsIt) {
    BuiltinMachine machine;
    const std::string trace = traced(machine, R"(
        graph = graph.create()
        graph.add.directed.edge(graph, "a", "b")
        graph.has.directed.edge(graph, "b", "a")
        graph.freeze(graph)
        walk = bfiter.create(graph)
        bfiter.add.initial(walk, "a")
        bfiter.is.initializing(walk)
        bfiter.to.next(walk)
        bfiter.get.current(walk)
        bfiter.require.node(walk, "x")
        bfiter.parent.caused.visit(walk, "a")
        bfiter.skip.neighbors(walk)
        bfiter.destroy(walk)
        graph.destroy(graph))");
    // The name differs from run to run, so it is cut out of the trace: "lGraph_" and eight more
    // characters. Without any such name find gives npos and substr throws.
    const std::string graph = trace.substr(trace.find("lGraph_"), std::string_view("lGraph_12345678").size());
    // Each text has to occur somewhere; their order is not checked. The negated HasEdge shows that
    // the trace also repeats the result: the only edge goes from a to b, and the program asked for
    // b to a.
    for (const std::string& statement : std::initializer_list<std::string>{
             "\n/* -dbggraphs */\tGraphPtr\t" + graph + "\t= CreateGraph();",
             "\n/* -dbggraphs */\tAddEdge(CreateGraphNode(" + graph +
                 ", \"a\"),\n/* -dbggraphs */\t\tCreateGraphNode(" + graph + ", \"b\"));",
             "\n/* -dbggraphs */\tEXPECT(!HasEdge(CreateGraphNode(" + graph + ", \"b\"),",
             "\n/* -dbggraphs */\tFreezeGraph(" + graph + ");",
             "= CreateIterator(" + graph + ", true);",
             "IterAddInitial(lIterator_",
             "EXPECT(IterIsInitializing(lIterator_",
             "EXPECT(IterToNext(lIterator_",
             "EXPECT_EQUAL(FindGraphNode(" + graph + ", \"a\"),",
             "EXPECT_EQUAL(cIteratorRequireNode_Unchanged,",
             "IterSkipNeighbors(lIterator_",
             "DestroyIterator(lIterator_",
             "DestroyGraph(" + graph + ");",
         }) {
        EXPECT_THAT(trace, HasSubstr(statement));
    }
    // Requiring the unknown node x is only logged. The process goes on, since the trace also holds
    // the calls after it.
    EXPECT_THAT(machine.environment.logs(), HasSubstr("required node x not found"));
}

// The process ends at each of these; the message names the handle.
TEST(GraphTrace, AFrozenOrDestroyedGraphIsRefused) {
    // A message is checked by its start and its end because the number of a created graph between
    // them is not known. For the literal handles 7 and 5 the start is the whole text, and the
    // empty end matches anything.
    const struct {
        const char *statements, *message, *end;
    } cases[] = {
        {R"(graph = graph.create() graph.freeze(graph) graph.add.directed.edge(graph, "a", "b"))",
         "graph.add.directed.edge: graph ", " is frozen"},
        {"graph = graph.create() copy = graph graph.destroy(graph) graph.freeze(copy)", "graph.freeze: graph ",
         " not found"},
        {R"(graph.has.directed.edge(7, "a", "b"))", "graph.has.directed.edge: graph 7 not found", ""},
        {"bfiter.to.next(5)", "bfiter.to.next: iterator 5 not found", ""},
        {"graph = graph.create() graph.freeze(graph) walk = bfiter.create(graph) bfiter.get.current(walk)",
         "bfiter.get.current: could not get current node name", ""},
    };
    for (const auto& [statements, message, end] : cases) {
        // A new machine for each case, because the case before has ended its process.
        BuiltinMachine machine;
        traced(machine, statements);
        EXPECT_THAT(machine.messages, Contains(testing::AllOf(StartsWith(message), HasSubstr(end)))) << statements;
    }
}

}  // namespace
}  // namespace tarv::test
