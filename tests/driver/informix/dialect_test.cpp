// Which conditions Informix evaluates itself, and the hints that it is given.
#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

#include "driver/framework/query/db_expression.h"
#include "driver/framework/sql/operands.h"
#include "driver/informix/dialect.h"
#include "driver/informix/settings.h"
#include "driver/support/query_builder.h"

namespace tarv::driver {
namespace {

using enum QpCode;
using enum OperatorSupport;

class Dialect : public testing::Test, protected test::QueryBuilder {
protected:
    Dialect() {
        inf_resources() = {};
        const auto add = [&](const char* name, ValueType type, uint16_t flags = 0) {
            dbs_column& column = columns.emplace_back();
            column.name = name;
            column.type = type;
            column.size = 4;
            column.flags = flags;
        };
        columns.reserve(8);
        add("amount", ValueType::kLong);
        add("day", ValueType::kDate);
        add("name", ValueType::kString);
        add("parts", ValueType::kLong, kColArray);
        add("stamp", ValueType::kTime);
        for (const dbs_column& column : columns) base.push_back(&column);
        std::ranges::sort(base, {}, [](const dbs_column* column) { return std::string_view(column->name); });
        dd.columns = columns;
        dd.base = base;
        dd.phys_name = "\"tarv\".ttccom001000";
        a = &table(dd, "a");
    }

    qp_operand* wrapped(QpCode function, std::initializer_list<qp_operand*> parts) {
        return qp_new_combined(arena, function, parts);
    }

    OperatorSupport support(qp_operand* left, QpCode op, qp_operand* right) {
        return inf_supports_expression(to_int(op), left, right);
    }

    std::vector<dbs_column> columns;
    std::vector<const dbs_column*> base;
    dbs_dd dd;
    qps_table* a = nullptr;
};

TEST_F(Dialect, EvaluatesInTheDatabaseOnlyWhatInformixCan) {
    const struct {
        const char* what;
        qp_operand* left;
        QpCode op;
        qp_operand* right;
        OperatorSupport expected;
    } cases[] = {
        {"a pattern", column(*a, "name"), kLike, value(1), kAfterFetch},
        {"a negated pattern", column(*a, "name"), kNotLike, value(1), kAfterFetch},
        {"clearing unreferenced", column(*a, "amount"), kRefClearUnref, column(*a, "amount"), kNever},
        {"a company", column(*a, "amount"), kCompnr, value(1), kInDatabase},
        {"a comparison", column(*a, "amount"), kEqual, value(1), kInDatabase},
        {"arithmetic", column(*a, "amount"), kLess, expression(kAdd, value(1), column(*a, "amount")), kInDatabase},
        {"a date beside arithmetic", column(*a, "day"), kEqual, expression(kAdd, value(1), value(2)), kAfterFetch},
        {"a date in arithmetic", column(*a, "amount"), kEqual, expression(kSubtract, column(*a, "stamp"), value(2)),
         kAfterFetch},
        {"an array column", column(*a, "parts"), kEqual, value(1), kAfterFetch},
        {"a substring", column(*a, "name"), kEqual, expression(kIndexing, column(*a, "name"), value(1)), kAfterFetch},
        {"a concatenation of columns", column(*a, "name"), kEqual,
         expression(kConcatenate, column(*a, "name"), column(*a, "name")), kInDatabase},
        {"a concatenation of a value", column(*a, "name"), kEqual,
         expression(kConcatenate, column(*a, "name"), value(1)), kAfterFetch},
        {"a between of values", column(*a, "amount"), kBetween, expression(kRange, value(1), value(2)), kInDatabase},
        {"a between of a date and arithmetic", column(*a, "day"), kBetween,
         expression(kRange, value(1), expression(kAdd, value(1), value(2))), kAfterFetch},
        {"a key list", list({column(*a, "amount"), column(*a, "name")}), kGreaterEqual, list({value(1), value(2)}),
         kInDatabase},
        {"a key list with an array", list({column(*a, "amount"), column(*a, "parts")}), kGreaterEqual,
         list({value(1), value(2)}), kAfterFetch},
        {"a lower-case text", wrapped(kQpLower, {column(*a, "name")}), kEqual, value(1), kInDatabase},
        {"a lower-case array column", wrapped(kQpLower, {column(*a, "parts")}), kEqual, value(1), kAfterFetch},
        {"a trimmed text", wrapped(kQpTrim, {column(*a, "name")}), kEqual, value(1), kInDatabase},
        {"a trimmed text beside arithmetic", wrapped(kQpTrim, {column(*a, "stamp")}), kEqual,
         expression(kAdd, value(1), value(2)), kAfterFetch},
        {"a text trimmed of an array column's character", wrapped(kQpTrim, {column(*a, "name"), column(*a, "parts")}),
         kEqual, value(1), kAfterFetch},
    };
    for (const auto& c : cases) EXPECT_EQ(support(c.left, c.op, c.right), c.expected) << c.what;
}

TEST_F(Dialect, RangesOnOneColumnNeedAColumn) {
    EXPECT_EQ(inf_supports_expression(19, column(*a, "amount"), value(1)), kInDatabase);
    EXPECT_EQ(inf_supports_expression(54, value(1), value(2)), kAfterFetch);
}

TEST_F(Dialect, HintsFollowTheQueryAndTheResource) {
    InformixDialect dialect;
    qps_hints none;
    EXPECT_EQ(dialect.hints_text(query, none).leading, " {+  FIRST_ROWS  } ");

    qps_hints all_rows;
    all_rows.row_mode = HintRowMode::kAllRows;
    EXPECT_EQ(dialect.hints_text(query, all_rows).leading, " {+  ALL_ROWS } ");

    qps_hints several;
    several.text = "AVOID_FULL(a)";
    several.row_mode = HintRowMode::kFirstRows;
    several.ordered = true;
    EXPECT_EQ(dialect.hints_text(query, several).leading, " {+  AVOID_FULL(a) FIRST_ROWS ORDERED } ");

    qps_hints refused;
    refused.no_hints = true;
    EXPECT_EQ(dialect.hints_text(query, refused).leading, "");
    inf_resources().inf_use_hints = 0;
    EXPECT_EQ(dialect.hints_text(query, all_rows).leading, "");
    EXPECT_EQ(inf_plan_hints({.kind = StatementKind::kSelect, .dd = &dd}).leading, "");
}

TEST_F(Dialect, ASimpleSelectAsksForTheFirstRows) {
    EXPECT_EQ(inf_plan_hints({.kind = StatementKind::kSelect, .dd = &dd}).leading, " {+   FIRST_ROWS   } ");
    EXPECT_EQ(inf_plan_hints({.kind = StatementKind::kInsert, .dd = &dd}).leading, "");
}

}  // namespace
}  // namespace tarv::driver
