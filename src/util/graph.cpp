/*
 * Holds the nodes of a directed graph, finds them by name and adds edges until the graph is
 * frozen. Misuse goes to the reporter, and the refused call answers false.
 */
#include "util/graph.h"

#include <algorithm>

namespace tarv {

GraphNode& Graph::add_node(std::string_view name) {
    // Successor lists and by_name_ hold addresses of nodes, which stay valid because a deque does
    // not move its elements when it grows at the end.
    GraphNode& node = nodes_.emplace_back(GraphNode{std::string(name), this, nodes_.size(), {}});
    // With a repeated name the newest node is the one found; the older one stays in the graph.
    by_name_.insert_or_assign(node.name, &node);
    return node;
}

GraphNode* Graph::find(std::string_view name, bool create) {
    if (const auto found = by_name_.find(name); found != by_name_.end()) return found->second;
    return create ? &add_node(name) : nullptr;
}

bool Graph::add_edge(GraphNode& from, GraphNode& to) {
    constexpr const char* kOperation = "GraphNode_AddEdge";
    if (from.graph != this || to.graph != this) return refuse(kOperation, "cannot add edge between two graphs");
    if (frozen_) return refuse(kOperation, "cannot add edge to frozen graph");
    from.successors.push_back(&to);
    return true;
}

bool Graph::has_edge(const GraphNode& from, const GraphNode& to) {
    return std::ranges::find(from.successors, &to) != from.successors.end();
}

bool Graph::check_unused() const {
    return iterators_ == 0 || refuse("Graph_Free", formatted("graph freed while %zu part(s) still in use", iterators_));
}

bool Graph::refuse(const char* operation, const std::string& message) const {
    reporter_(operation, message);
    return false;
}

}  // namespace tarv
