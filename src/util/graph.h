#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/strings.h"

namespace tarv {

class Graph;

struct GraphNode {
    std::string name;
    Graph* graph;
    size_t index;
    std::vector<GraphNode*> successors;  // the nodes that depend on this one, oldest edge first
};

/// Named nodes with directed edges, frozen before they are walked (util/graph_iterator.h).
class Graph {
public:
    /// Is told of each misuse of the graph or its iterators, with the name of the operation.
    using Reporter = std::function<void(const char* operation, const std::string& message)>;

    explicit Graph(Reporter reporter) : reporter_(std::move(reporter)) {}
    Graph(const Graph&) = delete;

    GraphNode& add_node(std::string_view name);
    /// Null when there is no such node and `create` is false.
    GraphNode* find(std::string_view name, bool create = false);
    size_t size() const { return nodes_.size(); }

    /// Makes `to` depend on `from`.
    bool add_edge(GraphNode& from, GraphNode& to);
    static bool has_edge(const GraphNode& from, const GraphNode& to);

    void freeze() { frozen_ = true; }
    bool is_frozen() const { return frozen_; }

    /// To be asked before the graph is dropped: false, with a report, while an iterator still refers to it.
    bool check_unused() const;

    /// Reports the misuse and answers false.
    bool refuse(const char* operation, const std::string& message) const;

private:
    friend class GraphIterator;

    Reporter reporter_;
    std::deque<GraphNode> nodes_;
    StringMap<GraphNode*> by_name_;
    bool frozen_ = false;
    size_t iterators_ = 0;
};

}  // namespace tarv
