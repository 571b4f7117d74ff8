/*
 * Feeds small edge lists to SQLVTReferenceGraph and compares the list that TopologicalSort
 * returns, or expects GraphExCycle when the edges allow no order.
 */
#include "sql/plan/nodes/reference_graph.h"

#include <gtest/gtest.h>

#include <list>
#include <utility>
#include <vector>

namespace tarv {
namespace {

TEST(ReferenceGraph, EachTableComesBeforeThoseItRefersToAndUnrelatedOnesKeepTheirOrder) {
    const struct {
        int32_t nodes;
        std::vector<std::pair<int32_t, int32_t>> edges;
        std::list<int32_t> order;
    } cases[] = {
        {0, {}, {}},
        {3, {}, {0, 1, 2}},
        {3, {{2, 0}}, {1, 2, 0}},
        {3, {{0, 2}, {1, 2}}, {0, 1, 2}},
        {4, {{3, 1}, {1, 0}}, {2, 3, 1, 0}},
        {4, {{0, 3}, {0, 1}}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SQLVTReferenceGraph graph(c.nodes);
        // An edge runs from the referring table to the one it refers to. With three nodes and the
        // edge 2 to 0, node 0 has to wait for 2, so the result is 1, 2, 0.
        for (const auto& [from, to] : c.edges) graph.AddEdge(from, to);
        EXPECT_EQ(graph.TopologicalSort(), c.order) << c.nodes << " nodes, " << c.edges.size() << " edges";
    }
}

TEST(ReferenceGraph, ACycleOrASelfReferenceIsRefused) {
    SQLVTReferenceGraph pair(2);
    pair.AddEdge(0, 1);
    pair.AddEdge(1, 0);
    EXPECT_THROW(pair.TopologicalSort(), GraphExCycle);

    SQLVTReferenceGraph self(3);
    self.AddEdge(0, 1);
    // Nodes 0 and 1 could be sorted, yet the self edge on 2 fails the whole call.
    self.AddEdge(2, 2);
    EXPECT_THROW(self.TopologicalSort(), GraphExCycle);
}

}  // namespace
}  // namespace tarv
