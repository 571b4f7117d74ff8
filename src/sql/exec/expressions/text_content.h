#pragma once

// The text of a text number: a column of a DB.TEXT domain holds the number, and the text lies in the text table,
// one text per number, language and company.

#include <cstdint>
#include <string>

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLDatabaseInstance;
class SQLTextTable;

/// Fetches the text of its text number in the first character of its language through a text lookup. The company
/// is fixed (the single-company form) or read from a company expression of each row and translated through the
/// company map of the map table (the multi-company form, company number -1).
class SQLRSSCTextContent final : public SQLRSSCValueExpr {
public:
    /// The single-company form.
    SQLRSSCTextContent(SQLValueExprPtr text_number, SQLValueExprPtr language, int32_t compnr);
    /// The multi-company form.
    SQLRSSCTextContent(SQLValueExprPtr text_number, SQLValueExprPtr language, SQLValueExprPtr company,
                       std::string map_table);

    const SQLRSSCValueExpr& GetTextNumber() const { return *textNumber; }
    const SQLRSSCValueExpr& GetLanguage() const { return *language; }
    /// Null in the single-company form.
    const SQLRSSCValueExpr* GetCompany() const { return company.get(); }
    /// Empty in the single-company form.
    const std::string& GetMapTable() const { return mapTable; }
    int32_t GetCompnr() const { return compnr; }

    /// The session whose transaction the lookup reads in; 0 while detached (the attach and detach passes set it).
    int32_t GetAttachHandle() const { return attachHandle; }
    void SetAttachHandle(int32_t handle) { attachHandle = handle; }
    /// The lookup that evaluation asks; without one, the runtime's process-wide lookup. Not owned.
    void SetTextTable(SQLTextTable* table) { textTable = table; }
    SQLTextTable* GetTextTable() const { return textTable; }

    /// 1 in the single-company form when the text table's read driver for the company is `instance`, or neither
    /// exists; else 0.
    int32_t IsOnDBInstance(const SQLDatabaseInstance* instance) const;

    SQL_VALUE_EXPR_OPERATIONS;
    /// Only the same object.
    bool Equals(const SQLRSSCValueExpr& other) const override { return &other == this; }

private:
    SQLValueExprPtr textNumber;
    SQLValueExprPtr language;
    SQLValueExprPtr company;
    std::string mapTable;
    int32_t compnr;
    int32_t attachHandle = 0;
    SQLTextTable* textTable = nullptr;
    SQLValueStore* textNumberValue = nullptr;
    SQLValueStore* languageValue = nullptr;
    SQLValueStore* companyValue = nullptr;
    SQLValueStore result;
};

}  // namespace tarv
