#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "util/graph.h"

namespace tarv {

/// Walks a frozen graph from its initial nodes so that a node is visited after those it depends on.
///
/// The nodes reached are grouped into components, the sets that lie on a common cycle, and ranked so that every
/// edge between two components runs downwards. The walk goes down the ranks; leaving a node cuts its cycle there.
/// The graph must outlive the iterator. Misuse goes to the graph's reporter.
class GraphIterator {
public:
    enum class Requirement { kNotNeeded = 0, kVisitedEarlier = 1, kNowCurrent = 2 };

    /// Null unless the graph is frozen. Without `group_cycles` each node is a component of its own.
    static std::unique_ptr<GraphIterator> create(Graph& graph, bool group_cycles);
    GraphIterator(const GraphIterator&) = delete;
    ~GraphIterator() { --graph_.iterators_; }

    Graph& graph() const { return graph_; }
    bool is_initializing() const { return !started_; }
    bool is_running() const { return current_ != nullptr; }
    bool is_finished() const { return started_ && !current_; }

    bool add_initial(GraphNode& node);
    /// Only what depends on the initial nodes will be visited.
    bool skip_initials();

    /// False at the end, and also when a required node is done and the node that required it is current again.
    bool next();
    GraphNode* current() const;
    /// The current visit does not cause visits of the nodes that depend on it.
    bool skip_neighbors();
    /// Puts a node that the current one depends on in front of it, if they share a cycle.
    Requirement require(GraphNode& node);
    bool parent_caused_visit(const GraphNode& parent) const;

    /// -1 for a node that the walk cannot reach.
    int32_t rank(const GraphNode& node) const;
    bool check_consistency() const;

private:
    struct State {
        GraphNode* node = nullptr;
        int32_t rank = kUnranked;  // of its component, whose members fill the ranks from there up
        int32_t size = 0;          // of its component
        State* required_by = nullptr;
        bool initial = false, active = false, busy = false, skips_neighbors = false;
        // While a numbering pass runs: its order of discovery, and the earliest node that it leads back to.
        int32_t discovered = 0, earliest = 0;

        bool causes_visits() const { return active && !skips_neighbors; }
    };
    static constexpr int32_t kUnranked = -1;

    GraphIterator(Graph& graph, bool group_cycles);

    bool belongs(const GraphNode& node) const { return node.graph == &graph_; }
    /// A node added to the graph after the iterator was made has no state until it becomes an initial node.
    bool has_state(const GraphNode& node) const { return belongs(node) && node.index < states_.size(); }
    void add_states_of_new_nodes();
    State& state(const GraphNode& node) { return states_[node.index]; }
    const State& state(const GraphNode& node) const { return states_[node.index]; }
    std::span<State*> component(const State& member) { return std::span(by_rank_).subspan(member.rank, member.size); }

    void number_from(State& root, int32_t& next_rank, const State* outside_cycles = nullptr);
    void form_component(std::span<State*> members, int32_t& next_rank);
    void activate(State& state);
    void finish(State& state);
    void cut_cycle_at(State& state);
    bool may_become_active(const State& state);
    void report_cycle(const GraphNode& required) const;

    Graph& graph_;
    bool group_cycles_;
    bool started_ = false;
    bool initials_skipped_ = false;
    std::deque<State> states_;     // grows without moving what by_rank_ points to
    std::vector<State*> by_rank_;  // the first member of a component is the one to visit
    int32_t ranked_ = 0;
    State* current_ = nullptr;
};

}  // namespace tarv
