#include "sql/plan/nodes/reference_graph.h"

namespace tarv {

SQLVTReferenceGraph::SQLVTReferenceGraph(int32_t nodes)
    : count(nodes), states(static_cast<size_t>(nodes), kUnvisited), edges(static_cast<size_t>(nodes) * nodes, 0) {}

void SQLVTReferenceGraph::AddEdge(int32_t from, int32_t to) {
    edges[static_cast<size_t>(from) * count + to] = 1;
}

std::list<int32_t> SQLVTReferenceGraph::TopologicalSort() {
    std::list<int32_t> order;
    states.assign(static_cast<size_t>(count), kUnvisited);
    for (int32_t node = count - 1; node >= 0; --node)
        if (states[static_cast<size_t>(node)] == kUnvisited) Visit(node, order);
    return order;
}

void SQLVTReferenceGraph::Visit(int32_t node, std::list<int32_t>& order) {
    states[static_cast<size_t>(node)] = kInProgress;
    for (int32_t target = 0; target < count; ++target) {
        if (edges[static_cast<size_t>(node) * count + target] == 0) continue;
        if (states[static_cast<size_t>(target)] == kInProgress) throw GraphExCycle();
        if (states[static_cast<size_t>(target)] == kUnvisited) Visit(target, order);
    }
    order.push_front(node);
    states[static_cast<size_t>(node)] = kDone;
}

}  // namespace tarv
