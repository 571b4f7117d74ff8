// Names resolved against a table node of the dictionary: the audit column a table lacks, and the company-number
// column, which becomes the table's one company when the tree is made.
#include <gtest/gtest.h>

#include "plan_fixture.h"
#include "sql/base/exceptions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/nodes/table_columns.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

// Maps one table node in the constructor, so that its columns are in scope before a test resolves
// a name. The tests share the scopes, the table and the list of names reported through the hook.
class TableNames : public SampleTables {
protected:
    TableNames() {
        auto made = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
        // The node pointer takes ownership in the next lines; this raw pointer gives access to the
        // table's own methods and is valid only as long as node holds the table.
        table = made.get();
        table->NewTableParameter(data);
        node = std::move(made);
        sql_map_names(node, scopes, data, 0, nullptr);
    }

    SQLVTSCValueExprPtr resolve(const std::string& text, uint32_t flags = 0) {
        auto part = std::make_unique<SQLVTSCIdentifier::String>(text);
        part->lineNumber = 12;
        SQLVTSCValueExprPtr expression = std::make_unique<SQLVTSCIdentifier>(std::move(part));
        sql_resolve_names(expression, scopes, data, flags, &hook, 0);
        return expression;
    }

    // The evaluable form of the table's company-number column for the company set given.
    SQLValueExprPtr company_column(const SQLVTCompnrSet& set, int32_t mode = 0) {
        // The set must be on the table before CreateRS, which decides between a constant and a
        // column from it.
        table->SetCompnrSet(set);
        SQLVTSCValueExprPtr compnr = resolve("_compnr");
        SQLVTCreateRSContext made = context();
        made.mode = mode;
        return compnr->CreateRS(made);
    }

    SQLVTTable* table = nullptr;
    SQLVTNodePtr node;
    std::vector<std::string> reported;
    // The hook gets a view, so the text is copied into a string that can be kept after the call.
    SQLWhereUsedHook hook = [this](std::string_view text, SQLWhereUsedKind) { reported.emplace_back(text); };
};

TEST_F(TableNames, AMissingAuditColumnIsAZeroTimestampOnlyWhereTheFlagAllowsIt) {
    ASSERT_FALSE(sql_table_has_utc_column(*table));
    // With the flag the missing column becomes a constant that keeps the identifier's line, 12,
    // and its use is still reported under the table's name.
    SQLVTSCValueExprPtr utc = resolve("rcd_utc", kMapRcdUtcNull);
    EXPECT_EQ(dump_of(*utc), "TimestampConst(0)");
    EXPECT_EQ(utc->lineNumber, 12);
    EXPECT_EQ(reported, std::vector<std::string>{"tccom001.rcd_utc"});

    SQLVTSCValueExprPtr refused =
        std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("rcd_utc"));
    RaisedError error = raised_by([&] { sql_resolve_names(refused, scopes, data, 0, nullptr, 0); });
    EXPECT_EQ(error.state, "42I03");
    EXPECT_EQ(error.message, "Unknown column 'rcd_utc'");
    EXPECT_EQ(dump_of(*resolve("cuno")), "ColumnRef(0,0)");
}

TEST_F(TableNames, TheCompanyColumnOfATableReadForOneCompanyIsThatCompany) {
    // Gives nullopt for anything but an integer constant, so an unexpected column reference fails
    // the comparison instead of following a null pointer.
    auto constant_of = [](const SQLValueExprPtr& evaluable) -> std::optional<int32_t> {
        auto* constant = dynamic_cast<SQLRSSCIntegerConst*>(evaluable.get());
        if (constant == nullptr) return std::nullopt;
        return constant->GetValue().GetInteger();
    };
    EXPECT_EQ(constant_of(company_column(SQLVTCompnrSet(120))), 120);

    // With 120 and 130 no single constant fits, so the column reference stays.
    SQLVTCompnrSet two(120);
    two.Add(130);
    SQLValueExprPtr both = company_column(two);
    EXPECT_NE(dynamic_cast<SQLRSSCCompnrColumnRef*>(both.get()), nullptr);
    // Mode 0x10 keeps the column even though the set holds just company 120.
    SQLValueExprPtr kept = company_column(SQLVTCompnrSet(120), 0x10);
    EXPECT_NE(dynamic_cast<SQLRSSCCompnrColumnRef*>(kept.get()), nullptr);

    // After SetAll the constant does not come from the set: it is 250, the value assigned to the
    // table's company parameter before the evaluable form is made.
    SQLVTCompnrSet current;
    current.SetAll();
    SQLParameter::AssignChecked(*table->GetCompnrParameter(), 250);
    EXPECT_EQ(constant_of(company_column(current)), 250);
}

}  // namespace
}  // namespace tarv::test
