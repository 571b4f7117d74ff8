// What the tests of a dialect's statement factory build their nodes from: column references that print as their
// names, integer constants, and the text or the refusal of what the factory makes of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/native/scope_stack.h"
#include "sql/native/statement_factory.h"
#include "text/store_mode.h"

namespace tarv::test {

/// Prints a row-source column reference as its descriptor's name.
class NamedColumn : public SQLRSNatValueExpr {
public:
    explicit NamedColumn(std::string name) : name_(std::move(name)) {}
    void Print(Printer& printer, SQLRSNatPrintContext&) const override { printer.Print(name_.c_str()); }

private:
    std::string name_;
};

/// A column whose value the database keeps in several columns.
class SplitColumn : public NamedColumn {
public:
    using NamedColumn::NamedColumn;
    bool IsSplitOrCompressed() const override { return true; }
};

/// The column map of the query level that the cases' column references read: each reference prints its name.
SQLNatColumnMap& dialect_columns();

/// A reference to a new column of that level.
std::unique_ptr<SQLRSSCColumnRef> column(const char* name, int32_t type, int32_t length = 0, int8_t kind = kLengthFixed,
                                         int8_t nullable = kColumnNullable);

inline std::unique_ptr<SQLRSSCIntegerConst> integer(int32_t value) {
    return std::make_unique<SQLRSSCIntegerConst>(value);
}

template <class Node>
std::string print(const Node& node) {
    SQLRSNatPrintContext context;
    StringPrinter printer;
    node->Print(printer, context);
    return printer.GetText();
}

/// The reason of the refusal that `build` raises, or "built".
template <class Build>
std::string refusal(Build build) {
    try {
        build();
    } catch (const SQLExUnsupported& refused) {
        return refused.what();
    }
    return "built";
}

/// The factory as the process's instance, in the classic store, with the columns' level on its scopes.
class DialectFixture : public testing::Test {
protected:
    explicit DialectFixture(SQLRSNatStatementFactory& factory) : factory(factory) {}
    void SetUp() override;
    void TearDown() override;

    SQLRSNatStatementFactory& factory;
    SQLRSNatScopeStack leaves;
    StoreMode previous{};
};

}  // namespace tarv::test
