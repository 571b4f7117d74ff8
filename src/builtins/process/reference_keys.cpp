#include "builtins/process/reference_keys.h"

#include "builtins/process/common.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"
#include "db/dictionary/reference_chain.h"
#include "vm/values/assignment.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kUnknownProcess = -1;
constexpr int32_t kNoKey = -2;
constexpr size_t kMaxFieldName = 255;
constexpr int kMaxReferenceSteps = 8;

enum class Direction { kToChild, kToParent };

bool is_traced() {
    return tracing(dbg::kSymbolLoading, 2);
}

/// The flattened column by which `from` refers to the table of `key`; empty when it does not.
ColumnVector referring_columns(const qpd_table& from, ColumnList key, const qpd_column* by_way_of) {
    if (key.empty()) return {};
    const ColumnList route = by_way_of ? ColumnList(&by_way_of, 1) : ColumnList();
    const std::optional<ReferenceChain> chain =
        qpd_resolve_column(from, *key.front(), route, false, kMaxReferenceSteps);
    return chain && !chain->empty() ? qpd_flatten_column(*chain->front()->column) : ColumnVector();
}

class KeyTransfer {
public:
    KeyTransfer(mir_process& child, mir_process& parent, Direction direction)
        : child_(child), parent_(parent), direction_(direction) {}

    int32_t run(const std::string& reference_field) {
        trace_start();
        const qpd_table* child_table = qpd_get_table(child_.main_table);
        const qpd_table* parent_table = qpd_get_table(parent_.main_table);
        if (!child_table && !parent_table) return kNoKey;
        if (!child_table) child_table = borrow(*parent_table, child_, "child ");
        if (!parent_table) parent_table = borrow(*child_table, parent_, "parent");

        const ColumnVector key = qpd_primary_key_columns(*child_table);
        if (key.empty()) return kNoKey;
        if (child_table == parent_table) {
            if (is_traced()) trace_print("mul_copy_ref_var same main table copy primary key %s\n", direction_text());
            copy(key, key);
        } else if (!copy_by_reference(*child_table, *parent_table, key, reference_field)) {
            if (is_traced()) {
                trace_print("mul_copy_ref_var create %s in child and copy primary key\n", child_table->name.c_str());
            }
            copy(key, key);
        }
        return 0;
    }

private:
    const char* direction_text() const {
        return direction_ == Direction::kToParent ? "from child to parent" : "from parent to child";
    }

    void trace_start() const {
        if (!is_traced()) return;
        trace_print("mul_copy_ref_var (%s) parent pid %d (%s) main table '%s' child pid %d (%s) main table '%s'\n",
                    direction_ == Direction::kToParent ? "put_ref_var" : "get_ref_var", parent_.pid,
                    parent_.session_name.c_str(), parent_.main_table.c_str(), child_.pid, child_.session_name.c_str(),
                    child_.main_table.c_str());
    }

    /// For a process without a main table. Its record comes into being when the first field is asked for.
    static const qpd_table* borrow(const qpd_table& table, const mir_process& process, const char* role) {
        if (is_traced()) {
            trace_print("mul_copy_ref_var create '%s' in %s %3d (%s)\n", table.name.c_str(), role, process.pid,
                        process.session_name.c_str());
        }
        return &table;
    }

    bool copy_by_reference(const qpd_table& child_table, const qpd_table& parent_table, const ColumnVector& key,
                           const std::string& reference_field) {
        ColumnVector in_child = key;
        ColumnVector in_parent = referring_columns(parent_table, key, qpd_get_field(reference_field));
        if (in_parent.empty()) in_parent = referring_columns(parent_table, key, nullptr);
        if (in_parent.empty()) {
            in_parent = qpd_primary_key_columns(parent_table);
            in_child = referring_columns(child_table, in_parent, nullptr);
        }
        if (in_child.empty()) return false;
        if (is_traced()) {
            const bool to_parent = direction_ == Direction::kToParent;
            trace_print("mul_copy_ref_var copy primary key %s from table %s to table %s\n", direction_text(),
                        (to_parent ? child_table : parent_table).name.c_str(),
                        (to_parent ? parent_table : child_table).name.c_str());
        }
        copy(in_child, in_parent);
        return true;
    }

    void copy(ColumnList in_child, ColumnList in_parent) {
        for (size_t part = 0; part < std::min(in_child.size(), in_parent.size()); ++part) {
            mir_symbol* to = find_variable(child_, in_child[part]->name);
            mir_symbol* from = find_variable(parent_, in_parent[part]->name);
            if (direction_ == Direction::kToParent) std::swap(to, from);
            if (to && from && !mir_assign_symbol(*to, *from)) return;
        }
    }

    mir_process& child_;
    mir_process& parent_;
    Direction direction_;
};

BuiltinResult mul_copy_ref_var(BuiltinCall& call, Direction direction) {
    const std::string field = call.has_arg(1) ? call.stripped_arg(1, kMaxFieldName) : call.process().zoom_field;
    mir_process* const parent = process_arg(call, 0);
    return call.return_long(parent ? KeyTransfer(call.process(), *parent, direction).run(field) : kUnknownProcess);
}

}  // namespace

BuiltinResult get_ref_var(BuiltinCall& call) {
    return mul_copy_ref_var(call, Direction::kToChild);
}

BuiltinResult put_ref_var(BuiltinCall& call) {
    return mul_copy_ref_var(call, Direction::kToParent);
}

}  // namespace tarv::builtins
