// The order in which REFERS TO references let the tables of a FROM clause be joined.
#pragma once

#include <cstdint>
#include <exception>
#include <list>
#include <vector>

namespace tarv {

/// A cycle among the edges of a reference graph.
class GraphExCycle : public std::exception {
public:
    const char* what() const noexcept override { return "Cycle in REFERS TO predicates"; }
};

/// A directed graph over the tables 0..n-1: an edge from the referencing table to the referred one.
class SQLVTReferenceGraph {
public:
    explicit SQLVTReferenceGraph(int32_t nodes);

    void AddEdge(int32_t from, int32_t to);
    /// Every node before all nodes that it reaches; among unrelated nodes, lower numbers first. Throws GraphExCycle.
    std::list<int32_t> TopologicalSort();

private:
    enum State : int32_t { kUnvisited = 0, kInProgress = 1, kDone = 2 };

    void Visit(int32_t node, std::list<int32_t>& order);

    int32_t count;
    std::vector<int32_t> states;
    std::vector<int32_t> edges;  // count x count, row = source
};

}  // namespace tarv
