/*
 * Walks a frozen graph from its initial nodes, visiting a node before those that depend on it.
 * number_from() ranks what a node leads to below the node and, when cycles are grouped, gives the
 * members of a cycle one rank. next() goes down the ranks and stops at active components. Leaving
 * a node through finish() cuts its cycle and activates its successors, so the nodes to visit are
 * found during the walk. require() visits a node of the current cycle early, and next() later
 * returns to the requirer. Initial nodes are added or skipped before the first next().
 */
#include "util/graph_iterator.h"

#include <algorithm>
#include <ranges>
#include <unordered_set>
#include <utility>

namespace tarv {

std::unique_ptr<GraphIterator> GraphIterator::create(Graph& graph, bool group_cycles) {
    if (graph.is_frozen()) return std::unique_ptr<GraphIterator>(new GraphIterator(graph, group_cycles));
    graph.refuse("Graph_CreateIterator", "can only create iterator for a frozen graph");
    return nullptr;
}

GraphIterator::GraphIterator(Graph& graph, bool group_cycles) : graph_(graph), group_cycles_(group_cycles) {
    add_states_of_new_nodes();
    ++graph_.iterators_;
}

void GraphIterator::add_states_of_new_nodes() {
    // The graph can gain nodes even when it is frozen, so this is called again for each initial
    // node. A state stands at the index of its node.
    while (states_.size() < graph_.nodes_.size()) {
        GraphNode& node = graph_.nodes_[states_.size()];
        states_.emplace_back().node = &node;
        by_rank_.push_back(nullptr);
    }
}

/// Tarjan's search over the unranked nodes, newest edge first, without recursion.
void GraphIterator::number_from(State& root, int32_t& next_rank, const State* outside_cycles) {
    struct Step {
        State* state;
        size_t edges_left;
        size_t first_open;
    };
    std::vector<Step> path;
    std::vector<State*> open;
    int32_t discoveries = 0;
    const auto enter = [&](State& state) {
        state.discovered = state.earliest = ++discoveries;
        // Taken before the state is pushed, so first_open is the state's own place in `open`,
        // where its component will begin.
        path.push_back({&state, state.node->successors.size(), open.size()});
        open.push_back(&state);
    };

    if (root.rank == kUnranked) enter(root);
    while (!path.empty()) {
        // enter() can reallocate `path`, so these references must not be used after it.
        auto& [from, edges_left, first_open] = path.back();
        if (edges_left > 0) {
            State& to = state(*from->node->successors[--edges_left]);
            if (to.rank != kUnranked) continue;
            if (to.discovered == 0) {
                enter(to);
            } else if (group_cycles_ && &to != outside_cycles) {
                // An edge back to an open node joins the two in one component. Without grouping it
                // is ignored: for A -> B -> A, searched from A, B gets rank 0 and A rank 1,
                // instead of both getting rank 0.
                from->earliest = std::min(from->earliest, to.discovered);
            }
            continue;
        }
        const int32_t earliest = from->earliest;
        // No edge led back past this state, so it and what is still open after it form a
        // component. The components it leads to were formed earlier and have lower ranks.
        if (earliest == from->discovered) {
            form_component(std::span(open).subspan(first_open), next_rank);
            open.resize(first_open);
        }
        path.pop_back();
        if (!path.empty()) path.back().state->earliest = std::min(path.back().state->earliest, earliest);
    }
}

void GraphIterator::form_component(std::span<State*> members, int32_t& next_rank) {
    // next() looks only at the first member of a component, so an active one has to stand there.
    // activate() keeps the same rule.
    if (const auto active = std::ranges::find_if(members, &State::active); active != members.end()) {
        std::iter_swap(members.begin(), active);
    }
    const int32_t rank = next_rank;
    for (State* member : members) {
        // All members carry the rank of the first slot: three members from slot 4 on fill 4 to 6
        // and have rank 4.
        member->rank = rank;
        member->size = static_cast<int32_t>(members.size());
        // When cut_cycle_at() has the members searched again, 0 must mean that they are not yet
        // discovered.
        member->discovered = 0;
        by_rank_[next_rank++] = member;
    }
}

void GraphIterator::activate(State& state) {
    const std::span<State*> members = component(state);
    if (!members.front()->active) std::iter_swap(members.begin(), std::ranges::find(members, &state));
    state.active = true;
}

void GraphIterator::cut_cycle_at(State& cut) {
    // The visited node takes the top slot and the others are ranked again below it, where the walk
    // has still to come: a cut in slots 4 to 6 leaves the node at 6 and the others in 4 and 5.
    int32_t next_rank = cut.rank;
    const int32_t top = cut.rank + cut.size - 1;
    for (State* member : component(cut)) member->rank = kUnranked;
    // Having a rank again, the cut node is passed over by the searches below, which breaks the
    // cycle. They still reach all the other members, since each can be reached from the cut node.
    cut.rank = top;
    cut.size = 1;
    by_rank_[top] = &cut;
    for (GraphNode* successor : cut.node->successors | std::views::reverse) number_from(state(*successor), next_rank);
}

void GraphIterator::finish(State& finished) {
    finished.busy = false;
    // The cut comes first: it ranks the other members below this node, and only lower-ranked
    // successors are activated.
    if (finished.size > 1) cut_cycle_at(finished);
    if (!finished.causes_visits()) return;
    for (GraphNode* successor : finished.node->successors | std::views::reverse) {
        if (state(*successor).rank < finished.rank) activate(state(*successor));
    }
}

bool GraphIterator::add_initial(GraphNode& node) {
    constexpr const char* kOperation = "Iterator_AddInitial";
    if (started_) return graph_.refuse(kOperation, "initial node can only be added while iterator is initializing");
    if (!belongs(node)) return graph_.refuse(kOperation, "initial node must be part of the iterator's graph");

    add_states_of_new_nodes();
    State& initial = state(node);
    // Newly reached nodes are ranked above all earlier ones, and ranked_ moves up with them; a
    // node already ranked keeps its rank. Once initial nodes are skipped, edges back to this one
    // form no cycle.
    number_from(initial, ranked_, initials_skipped_ ? &initial : nullptr);
    initial.initial = true;
    activate(initial);
    if (initials_skipped_) finish(initial);
    return true;
}

bool GraphIterator::skip_initials() {
    if (started_) {
        return graph_.refuse("Iterator_SkipInitials",
                             "initial nodes can only be skipped while iterator is initializing");
    }
    for (int32_t rank = ranked_ - 1; rank >= 0; --rank) {
        const std::span<State*> members = component(*by_rank_[rank]);
        const auto initial = std::ranges::find_if(members, &State::initial);
        if (initial == members.end()) {
            // The loop's decrement then goes on below this component. In the other case the
            // finished node holds the top slot, so the decrement leads to the rest of its former
            // cycle.
            rank = members.front()->rank;
        } else {
            finish(**initial);
        }
    }
    initials_skipped_ = true;
    return true;
}

bool GraphIterator::next() {
    if (is_finished()) return false;
    started_ = true;
    State* requirer = current_ ? std::exchange(current_->required_by, nullptr) : nullptr;
    if (current_) finish(*current_);

    // finish() may have renumbered the requirer, so its rank is read only now. Active nodes above
    // its component are visited before it becomes current again.
    const int32_t lowest = requirer ? requirer->rank + requirer->size : 0;
    for (int32_t above = current_ ? current_->rank : ranked_; above > lowest;) {
        // Jumps to the start of the next component down: from rank 6, a component in slots 4 and 5
        // gives 4.
        above = by_rank_[above - 1]->rank;
        State& candidate = *by_rank_[above];
        if (!candidate.active || (candidate.initial && initials_skipped_)) continue;
        candidate.busy = true;
        candidate.required_by = requirer;
        current_ = &candidate;
        return true;
    }
    // Nothing is left to visit above the requirer, so it becomes current again; without a requirer
    // no node is current.
    current_ = requirer;
    return false;
}

GraphNode* GraphIterator::current() const {
    if (!current_) graph_.refuse("Iterator_GetCurrent", "no current node: iterator is not running");
    return current_ ? current_->node : nullptr;
}

bool GraphIterator::skip_neighbors() {
    if (!current_) return graph_.refuse("Iterator_SkipNeighbors", "cannot skip neighbors: iterator is not running");
    current_->skips_neighbors = true;
    return true;
}

/// Whether an active member of its component leads to it without passing a node that is being visited.
bool GraphIterator::may_become_active(const State& wanted) {
    std::vector<const State*> reached;
    std::unordered_set<const State*> seen;
    const auto reach = [&](const State& member) {
        if (member.rank == wanted.rank && !member.busy && seen.insert(&member).second) reached.push_back(&member);
    };
    for (const State* member : component(wanted)) {
        if (member->active) reach(*member);
    }
    // `reached` grows while it is walked, which an index survives and an iterator would not.
    for (size_t i = 0; i < reached.size(); ++i) {
        for (const GraphNode* successor : reached[i]->node->successors) reach(state(*successor));
    }
    return seen.contains(&wanted);
}

void GraphIterator::report_cycle(const GraphNode& required) const {
    constexpr const char* kOperation = "Iterator_RequireNode";
    graph_.refuse(kOperation,
                  formatted("run time cycle detected: required node %s already on stack", required.name.c_str()));
    std::string stack = "Current required node stack:\n";
    for (const State* entry = current_; entry; entry = entry->required_by) {
        stack += formatted(" -> %s\n", entry->node->name.c_str());
    }
    graph_.refuse(kOperation, stack);
}

GraphIterator::Requirement GraphIterator::require(GraphNode& node) {
    const auto refuse = [&](const std::string& message) {
        graph_.refuse("Iterator_RequireNode", message);
        return Requirement::kNotNeeded;
    };
    if (!current_) return refuse("iterator is not running");
    if (!belongs(node)) return refuse("node is not part of the iterator's graph");

    const int32_t rank = has_state(node) ? state(node).rank : kUnranked;
    // A node ranked below the current one comes later in the walk, so it cannot be required, even
    // when it has an edge to the current node. An unranked one passes this test.
    if (!Graph::has_edge(node, *current_->node) || (rank != kUnranked && rank < current_->rank)) {
        return refuse(formatted("current node %s does not statically depend on required node %s",
                                current_->node->name.c_str(), node.name.c_str()));
    }
    // Edges are all older than the iterator, and so is every node that has one.
    State& required = state(node);
    if (required.rank != current_->rank) {
        return required.causes_visits() ? Requirement::kVisitedEarlier : Requirement::kNotNeeded;
    }
    // may_become_active() never reaches a busy node, so after the report of a cycle the answer is
    // kNotNeeded.
    if (required.busy) report_cycle(node);
    if (!may_become_active(required)) return Requirement::kNotNeeded;

    required.busy = true;
    // The required_by links form a stack of waiting nodes, which next() takes down one by one.
    required.required_by = std::exchange(current_, &required);
    return Requirement::kNowCurrent;
}

bool GraphIterator::parent_caused_visit(const GraphNode& parent) const {
    constexpr const char* kOperation = "Iterator_ParentCausedVisit";
    if (!current_) {
        return graph_.refuse(kOperation, "cannot determine whether parent caused visit: iterator is not running");
    }
    if (!belongs(parent)) return graph_.refuse(kOperation, "parent node must be part of the iterator's graph");
    if (group_cycles_ && !Graph::has_edge(parent, *current_->node)) {
        return graph_.refuse(kOperation,
                             formatted("current node %s does not statically depend on specified parent node %s",
                                       current_->node->name.c_str(), parent.name.c_str()));
    }
    // Ranks are passed from high to low, so a parent that is not ranked above the current node has
    // not activated it.
    return has_state(parent) && state(parent).causes_visits() && state(parent).rank > current_->rank;
}

int32_t GraphIterator::rank(const GraphNode& node) const {
    if (!belongs(node)) graph_.refuse("Iterator_GetRank", "node must be part of the iterator's graph");
    return has_state(node) ? state(node).rank : kUnranked;
}

bool GraphIterator::check_consistency() const {
    constexpr const char* kOperation = "Iterator_CheckConsistency";
    for (int32_t rank = 0; rank < ranked_; rank += by_rank_[rank]->size) {
        const int32_t size = by_rank_[rank]->size;
        // Checked before the loop adds the size, as a size of 0 would never end it, and before a
        // subspan is taken past the ranked part.
        if (size < 1 || rank + size > ranked_) return graph_.refuse(kOperation, "incorrect component size");
        for (const State* member : std::span(by_rank_).subspan(rank, size)) {
            if (member->rank != rank) return graph_.refuse(kOperation, "incorrect component rank");
            if (member->size != size) return graph_.refuse(kOperation, "incorrect next component rank");
        }
    }
    return true;
}

}  // namespace tarv
