// A driver with a few tables, and a client's way to describe and run a view.
#pragma once

#include "db/common/permission.h"
#include "db/query/view_message.h"
#include "db/query/view_sets.h"
#include "driver/framework/driver_test.h"
#include "driver/query/sqlite_layer.h"

namespace tarv::driver::test {

using enum QpCode;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

inline constexpr char kCustomers[] = "tccom001";  // key, name, credit
inline constexpr char kOrders[] = "tdord001";     // key, cust, qty, sizes[2]

template <class Item, class... Rest>
std::vector<Item> list_of(Item first, Rest... rest) {
    std::vector<Item> items;
    items.push_back(std::move(first));
    (items.push_back(std::move(rest)), ...);
    return items;
}

inline ViewOperand column(uint8_t table, std::string name, QpFunction function = {}) {
    return {function == QpFunction{} ? kColumn : kHaving, function, table, 0, std::move(name)};
}

inline ViewOperand hostvar(uint16_t number) {
    return {.code = kHostvar, .number = number};
}

template <class Value>
ViewOperand constant(Value value) {
    const qp_value held = qp_value::of(value);
    return {.code = held.kind, .constant = {qp_variable(held)}};
}

template <class... Operands>
ViewOperand apply(QpCode code, Operands... operands) {
    return {.code = code, .operands = list_of(std::move(operands)...)};
}

inline ViewCondition is(ViewOperand first, QpCode op, ViewOperand second) {
    return {op, {}, std::move(first), std::move(second)};
}

template <class... Members>
ViewCondition join(QpCode connective, Members... members) {
    return {connective, list_of(std::move(members)...)};
}

inline ViewCondition in_companies(uint8_t table, ViewOperand companies) {
    return is({.code = kCompnrTable, .table = table}, kCompnr, apply(kCompnrOper, std::move(companies)));
}

/// Selects the column, or the function of it, from the column's table.
ViewOperand subquery(ViewOperand selected, std::optional<ViewCondition> where);

struct Output {
    uint8_t table;
    std::string column;
    QpFunction function = {};
};

/// Where the work is done. The results must be the same.
enum class Division { kAllInDatabase, kOneTableAtATime, kConditionsInDriver };

class QueryTest : public DriverTest {
protected:
    QueryTest();

    void divide(Division division);

    /// The tables have the steps 1, 2, 3...
    ViewStatement select(std::vector<std::string> tables, std::vector<Output> outputs,
                         std::optional<ViewCondition> where = {}) const;

    /// The next request is for a new view.
    ViewRequest start(ViewStatement statement);

    /// Sends one request for the present view, and adds the rows of the answer to `rows`.
    ViewAnswer ask(const ViewRequest& request);

    /// Fetches to the end. A failure shows as the row "error <number>: <text>".
    Rows fetch_all(ViewRequest request = {});
    Rows run(ViewStatement statement) { return fetch_all(start(std::move(statement))); }

    static ViewRequest with_hostvar(const qp_value& value, ViewRequest request = {});

    SqliteLayer* database;
    int32_t view_id = 0;
    ViewSets sets;
    Rows rows;
};

class Divided : public QueryTest, public testing::WithParamInterface<Division> {
protected:
    Divided() { divide(GetParam()); }
};

}  // namespace tarv::driver::test
