// A statement's plan and what its execution writes, kept apart from the parse tree, which stays as the parse made it.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/classic/query_tree.h"
#include "db/query/arena.h"

namespace tarv::classic {

/// What a plan knows of the records of one kind, by their numbers. A record that it knows nothing of has the default.
template <class Value>
class ByNumber {
public:
    const Value& operator[](uint32_t number) const { return number < values_.size() ? values_[number] : kNone; }

    /// The entry is made when it is new. It stays where it is only until the next one is made.
    Value& entry(uint32_t number) {
        if (number >= values_.size()) values_.resize(number + 1);
        return values_[number];
    }

private:
    static inline const Value kNone{};
    std::vector<Value> values_;
};

/// The views of a statement, the conditions that they take, the slots through which the current rows are read, and
/// the records that its rows are delivered in. It owns all of them: releasing the plan ends them together, and the
/// parse tree needs no clean-up, for none of it is written there. The order of the tables and their drivers belong
/// to the statement and outlast a plan.
class QueryPlan {
public:
    /// `name` is what memory reports call the plan's pool.
    explicit QueryPlan(std::string_view name) : pool(name) {}
    /// Gives up the views at the drivers.
    ~QueryPlan();
    QueryPlan(const QueryPlan&) = delete;
    QueryPlan& operator=(const QueryPlan&) = delete;

    eval_view* view_of(const qp_select& block) const { return state_.block_views[block.number]; }
    db_view* view_of(const qp_table& table) const { return state_.table_views[table.number]; }
    bool is_placed(const qp_node& node) const { return state_.placed.contains(&node); }

    const qp_slot& slot_of(const qp_colref& use) const { return state_.column_slots[use.number]; }
    const qp_slot& slot_of(const qp_aggr& entry) const { return state_.aggregate_slots[entry.number]; }
    const qp_slot& slot_of(const qp_selpart& part) const { return state_.part_slots[part.number]; }

    void set_view(const qp_select& block, eval_view& plan) { state_.block_views.entry(block.number) = &plan; }
    /// The view reads the table.
    void place(const qp_table& table, db_view& view) { state_.table_views.entry(table.number) = &view; }
    /// The condition has its place in the plan.
    void place(const qp_node& node) { state_.placed.insert(&node); }

    void set_slot(const qp_colref& use, const qp_slot& slot) { state_.column_slots.entry(use.number) = slot; }
    void set_slot(const qp_aggr& entry, const qp_slot& slot) { state_.aggregate_slots.entry(entry.number) = slot; }
    void set_slot(const qp_selpart& part, const qp_slot& slot) { state_.part_slots.entry(part.number) = slot; }

    /// A copy in the plan's pool of a chain and the chains under it, with their ids and conditions, for the plan to
    /// link into its own chain. Null stays null.
    qp_node* copy_chain(const qp_node* chain);
    /// Where the evaluation goes on after a node of the tree, as the plan's copy of it says; else as the node says.
    const qp_node* next_eval_of(const qp_node& node) const;

    /// The record of a table whose t.* is selected, as a fetch has filled it; zeroes before the first.
    std::vector<char>& row_of(const qp_table& table);

    /// The flags as dumps print them: with those that say what the plan did with the record.
    uint32_t table_flags(const qp_table& table) const;
    uint32_t block_flags(const qp_select& block) const;

    /// Gives up the views at the drivers and ends everything of the plan. The plan can then be built anew.
    void release();

    qp_arena pool;
    std::vector<eval_view*> eval_views;
    std::vector<db_view*> views;  // oldest first
    bool has_row = false;         // the slots hold a row that was fetched

private:
    struct State {
        ByNumber<eval_view*> block_views;
        ByNumber<db_view*> table_views;
        std::unordered_set<const qp_node*> placed;
        std::unordered_map<const qp_node*, const qp_node*> copies;  // of the tree's nodes
        ByNumber<qp_slot> column_slots;
        ByNumber<qp_slot> aggregate_slots;
        ByNumber<qp_slot> part_slots;
        ByNumber<std::vector<char>> table_rows;
    };

    State state_;
};

}  // namespace tarv::classic
