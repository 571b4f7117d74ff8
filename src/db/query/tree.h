// Conditions and expressions, as both the client's and the driver's query processor hold them.
// The records live in a query's arena and point at each other freely.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/query/arena.h"
#include "db/query/operators.h"
#include "db/query/value.h"

namespace tarv {

struct qp_subexpr;
class qp_pattern;

/// The base of the records of one engine that an operand can stand for: a column use, a table, a
/// host variable, a subquery.
struct qp_referent {
    virtual ~qp_referent() = default;
};

/// How a driver's database layer wants an operand written in SQL.
enum OperandMark : uint8_t { kOperandTrimmed = 0x1, kOperandAsDouble = 0x2 };

/// One side of a condition or of an expression. `type` tells which members count.
struct qp_operand {
    QpCode type = QpCode::kNone;
    uint8_t marks = 0;
    qp_value value;                   // kString, kLong, kDouble, kSet; the number of a kEnum
    qp_subexpr* subexpr = nullptr;    // kSubexpr
    std::vector<qp_operand*> parts;   // the combined kinds
    qp_referent* referent = nullptr;  // the kinds of one engine

    template <class Record>
    Record& as() const {
        assert(dynamic_cast<Record*>(referent) != nullptr);
        return *static_cast<Record*>(referent);
    }
};

/// An operator applied to operands. Arithmetic and kConcatenate use the first two, kRange has the two
/// bounds, kAlike and kNotAlike the pattern and the escape text, kNested its one operand; kIndexing has
/// the base, the first index, and optionally a second index and a length.
struct qp_subexpr {
    QpCode op = QpCode::kNone;
    std::array<qp_operand*, 4> operands{};
    QpType type = QpType::kNone;

    qp_variable result;   // the last text computed, or the value of a constant expression
    bool cached = false;  // the expression is constant and `result` holds its value
};

/// One condition.
struct qp_oper {
    qp_operand* first = nullptr;
    qp_operand* second = nullptr;
    QpCode op = QpCode::kNone;
    std::shared_ptr<qp_pattern> pattern = {};  // the pattern last compiled for this condition
};

/// How the members of a chain are joined. Every node of a chain carries the chain's connective.
enum class QpConnective : uint8_t {
    kNone = 0,
    kAnd = 1,
    kOr = 2,
    kUnion = 4,  // an OR whose members are each evaluated to their end
};

/// A member of a chain of conditions: a leaf with one condition, or a chain of its own.
struct qp_node {
    qp_node* next = nullptr;
    qp_node* next_eval = nullptr;  // where the evaluation goes on when this leaf holds
    qp_oper* oper = nullptr;       // of a leaf
    qp_node* chain = nullptr;      // of any other node
    int16_t id = 0;
    uint8_t cost = 0;
    QpConnective connective = QpConnective::kAnd;
    bool hinted = false;

    bool is_leaf() const { return oper != nullptr; }

    /// The flag byte that dumps print. Whether the node has its place in a plan is the plan's to say.
    unsigned flags(bool placed = false) const;
};

/// The nodes of a chain, for a range loop. The loop may unlink the node that it is at.
class QpChain {
public:
    class Iterator {
    public:
        explicit Iterator(qp_node* node) : node_(node), next_(node ? node->next : nullptr) {}
        qp_node& operator*() const { return *node_; }
        Iterator& operator++() { return *this = Iterator(next_); }
        bool operator==(const Iterator& other) const { return node_ == other.node_; }

    private:
        qp_node* node_;
        qp_node* next_;
    };

    explicit QpChain(qp_node* first) : first_(first) {}
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(nullptr); }

private:
    qp_node* first_;
};

/// A constant operand. Its text is copied into the arena.
qp_operand* qp_new_constant(qp_arena& arena, const qp_value& value);

/// An operand that stands for a record of one engine.
qp_operand* qp_new_operand(qp_arena& arena, QpCode type, qp_referent& referent);

/// An operand of one of the combined kinds.
qp_operand* qp_new_combined(qp_arena& arena, QpCode type, std::vector<qp_operand*> parts);

/// A kSubexpr operand.
qp_operand* qp_new_subexpr(qp_arena& arena, QpCode op, std::array<qp_operand*, 4> operands, QpType type);

/// An AND node with the next id and neither condition nor chain.
qp_node* qp_new_node(qp_arena& arena);

/// An AND leaf. Without a condition it is the leaf that ends an evaluation chain.
qp_node* qp_new_leaf(qp_arena& arena, qp_oper oper = {nullptr, nullptr, QpCode::kEndQuery});

/// A new node that holds `chain`.
qp_node* qp_wrap_node(qp_arena& arena, qp_node* chain, QpConnective connective = QpConnective::kAnd);

/// Makes the chain that starts at `node` the sub-chain of `node`, which becomes a lone AND node. What
/// points at the node stays valid.
void qp_wrap_node_in_place(qp_arena& arena, qp_node& node);

/// Joins two chains: the members of `second` come first. Null when either is null.
qp_node* qc_connect(qp_arena& arena, qp_node* first, qp_node* second, QpConnective connective);

qp_node& qp_last_node(qp_node& chain);

/// Fills the `next_eval` links: in an AND chain a leaf leads to the next member, in an OR chain, and
/// after the last member, to `continuation`.
void qp_set_next_eval(qp_node* chain, qp_node* continuation);

}  // namespace tarv
