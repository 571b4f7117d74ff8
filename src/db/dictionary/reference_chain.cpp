/*
 * Searches the references between tables from the target back to the start, and joins the steps
 * into one chain. qpd_resolve_column sets the stops, find_step chooses the column through which a
 * stop is left, and ChainSearch looks depth first for the shortest way. The searches of one step
 * share the best chain so far. The chain points to reference records that it doesn't own.
 */
#include "db/dictionary/reference_chain.h"

#include <algorithm>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"

namespace tarv {
namespace {

/// Walks the references into a table backwards, and keeps the shortest chain that ends at a wanted column.
class ChainSearch {
public:
    ChainSearch(TableName target, int limit) : target_(target), limit_(limit) {}

    /// Whether a shorter chain than before was found.
    bool search(const qpd_column& wanted) { return search_from(target_, wanted, limit_); }

    bool is_direct() const { return best_.size() == 1; }
    const ReferenceChain& best() const { return best_; }

private:
    bool search_from(std::string_view table, const qpd_column& wanted, int limit) {
        // A chain from here would have at least one link more than the path, so it couldn't be
        // shorter than the best. This holds across calls of search too, as best_ is not cleared
        // between them.
        if (!best_.empty() && path_.size() + 1 >= best_.size()) return false;
        const std::span<const qpd_ref_from* const> links = qpd_to_ref_links(table);
        for (const qpd_ref_from* link : links) {
            if (!link || link->column != &wanted) continue;
            best_ = path_;
            best_.push_back(link);
            return true;
        }
        if (limit <= 1) return false;

        bool found = false;
        for (const qpd_ref_from* link : links) {
            if (!link) continue;
            // A link already on the path shows that this table was expanded higher up, where the
            // same links give shorter chains. Without this stop a cycle would be followed until
            // another bound ends it.
            if (std::ranges::find(path_, link) != path_.end()) break;
            path_.push_back(link);
            found |= search_from(link->table->name, wanted, limit - 1);
            path_.pop_back();
        }
        return found;
    }

    TableName target_;
    int limit_;
    ReferenceChain path_;
    ReferenceChain best_;
};

/// The chain from the table of `stop` to `target`: through that column if possible, else through a combined column
/// that holds it, else through any reference of its table. Empty when there is none.
ReferenceChain find_step(const qpd_column& stop, TableName target, bool strict, int limit) {
    ChainSearch search(target, limit);
    // With `strict` an indirect chain stays in the search as the one to beat, and is still the
    // answer when no other column gives a shorter one.
    if (stop.has(kColumnReference) && limit > 0 && search.search(stop) && (search.is_direct() || !strict)) {
        return search.best();
    }
    const qpd_table* const table = qpd_table_by_name(stop.name);
    if (!table) return search.best();

    ColumnVector others;
    for (const qpd_ref_from& reference : table->from_refs) {
        if (reference.column != &stop) others.push_back(reference.column);
    }
    // Only a strictly shorter chain replaces the best, so at equal length the column tried first
    // wins.
    std::ranges::stable_partition(others,
                                  [&](const qpd_column* other) { return qpd_column_in_list(other->children, stop); });
    for (const qpd_column* other : others) {
        if (search.search(*other) && search.is_direct()) break;
    }
    return search.best();
}

}  // namespace

std::optional<ReferenceChain> qpd_resolve_column(const qpd_table& start, const qpd_column& target, ColumnList route,
                                                 bool strict, int limit) {
    const qpd_table* const target_table = qpd_table_by_name(target.name);
    if (!target_table) return std::nullopt;

    ColumnVector stops(route.begin(), route.end());
    if (stops.empty()) {
        stops.push_back(&start.columns.front());
    } else if (qpd_table_name_of(*stops.front()) != start.name) {
        stops.insert(stops.begin(), start.primary_key_column ? start.primary_key_column : &start.columns.front());
    }

    ReferenceChain chain;
    TableName reached = target_table->name;
    // Runs from the last stop to the first, because element 0 must refer into the target's table.
    // With stops in A and B and a target in C, the step from B to C comes first, then the one from
    // A to B.
    for (auto stop = stops.rbegin(); stop != stops.rend(); ++stop) {
        const ReferenceChain step = find_step(**stop, reached, strict, limit);
        if (step.empty()) return std::nullopt;
        chain.insert(chain.end(), step.begin(), step.end());
        reached = qpd_table_name_of(**stop);
    }
    return chain;
}

}  // namespace tarv
