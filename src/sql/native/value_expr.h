// The value expressions of the native statement model, apart from column references (column_refs.h). Nodes are
// shared by counted references and do not change once built, except the alias name of a select-list item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/native/printing.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLParameter;
class SQLRSNatQuery;
class SQLRSNatValueExpr;
struct SQLNatDBSColumn;

/// A name that several nodes share, such as the alias of a select-list item.
using SQLNatName = std::shared_ptr<const std::string>;
using SQLRSNatValueExprPtr = std::shared_ptr<SQLRSNatValueExpr>;
using SQLRSNatValueExprList = std::vector<SQLRSNatValueExprPtr>;
using SQLRSNatQueryPtr = std::shared_ptr<SQLRSNatQuery>;

inline SQLNatName sql_nat_name(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

/// The base of all value expressions. Every node, whichever side of the in-process arrangement made it, answers these
/// operations; the answers here are those of an expression that is none of the special kinds.
class SQLRSNatValueExpr {
public:
    virtual ~SQLRSNatValueExpr() = default;

    /// How many DBMS columns the expression stands for in a select list.
    virtual int32_t NumColumns() const { return 1; }
    virtual bool IsSplitOrCompressed() const { return false; }
    /// The driver dictionary entries behind a column reference; null for anything else.
    virtual const SQLNatDBSColumn* GetDBSBaseColumn() const { return nullptr; }
    virtual bool IsColumnRef() const { return false; }
    virtual bool IsArrayColRef() const { return false; }
    virtual bool IsMLFColRef() const { return false; }
    virtual bool IsMLOneLang() const { return false; }
    virtual bool IsParameterRef() const { return false; }
    /// A column reference into an enclosing query block of the same statement.
    virtual bool IsOuterColumnRef() const { return false; }
    virtual bool ContainsScalarSubquery() const { return false; }
    virtual void Print(Printer& printer, SQLRSNatPrintContext& context) const;
};

/// A select-list item: an expression and the name it is given. An item never reports itself as a plain column
/// reference, a parameter, an outer reference or a holder of a subquery: ask the expression inside.
class SQLRSNatValueExprAlias : public SQLRSNatValueExpr {
public:
    SQLRSNatValueExprAlias() = default;
    SQLRSNatValueExprAlias(SQLNatName name, SQLRSNatValueExprPtr expression)
        : name_(std::move(name)), expression_(std::move(expression)) {}

    const SQLNatName& GetName() const { return name_; }
    void SetName(SQLNatName name) { name_ = std::move(name); }
    const SQLRSNatValueExprPtr& GetExpression() const { return expression_; }
    void SetExpression(SQLRSNatValueExprPtr expression) { expression_ = std::move(expression); }

    int32_t NumColumns() const override { return expression_->NumColumns(); }
    bool IsSplitOrCompressed() const override { return expression_->IsSplitOrCompressed(); }
    const SQLNatDBSColumn* GetDBSBaseColumn() const override { return expression_->GetDBSBaseColumn(); }
    bool IsArrayColRef() const override { return expression_->IsArrayColRef(); }
    bool IsMLFColRef() const override { return expression_->IsMLFColRef(); }
    bool IsMLOneLang() const override { return expression_->IsMLOneLang(); }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLNatName name_;
    SQLRSNatValueExprPtr expression_;
};

using SQLRSNatValueExprAliasPtr = std::shared_ptr<SQLRSNatValueExprAlias>;
using SQLRSNatSelectList = std::vector<SQLRSNatValueExprAliasPtr>;
/// A select list that two query specifications may share.
using SQLRSNatSelectListPtr = std::shared_ptr<SQLRSNatSelectList>;

enum SQLNatBinaryOperator : int32_t { kNatPlus = 0, kNatMinus = 1, kNatTimes = 2, kNatDivide = 3, kNatConcat = 4 };

/// "(" left, the operator, right ")", without blanks.
class SQLRSNatBinaryExpr : public SQLRSNatValueExpr {
public:
    SQLRSNatBinaryExpr(SQLRSNatValueExprPtr left, SQLRSNatValueExprPtr right, int32_t code)
        : left_(std::move(left)), right_(std::move(right)), code_(code) {}

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatValueExprPtr left_;
    SQLRSNatValueExprPtr right_;
    int32_t code_;
};

/// A function that the database evaluates: name "(" arguments separated by "," ")".
class SQLRSNatPTFunc : public SQLRSNatValueExpr {
public:
    SQLRSNatPTFunc(std::string name, SQLRSNatValueExprList arguments)
        : name_(std::move(name)), arguments_(std::move(arguments)) {}

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    std::string name_;
    SQLRSNatValueExprList arguments_;
};

/// A function written by a template, in which "%n" (n decimal, from 1) stands for the n-th argument. A "%" that is
/// not followed by the number of an argument is printed as it stands.
class SQLRSNatPTFFFunc : public SQLRSNatValueExpr {
public:
    SQLRSNatPTFFFunc(std::string pattern, SQLRSNatValueExprList arguments)
        : pattern_(std::move(pattern)), arguments_(std::move(arguments)) {}

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    std::string pattern_;
    SQLRSNatValueExprList arguments_;
};

class SQLRSNatSFCCountStar : public SQLRSNatValueExpr {
public:
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// "(" the query ")".
class SQLRSNatScalarSubquery : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatScalarSubquery(SQLRSNatQueryPtr query) : query_(std::move(query)) {}

    const SQLRSNatQueryPtr& GetQuery() const { return query_; }
    bool ContainsScalarSubquery() const override { return true; }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatQueryPtr query_;
};

/// A literal of one value, which each kind prints in its own way.
template <class Value>
class SQLRSNatLiteral : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatLiteral(Value value) : value_(std::move(value)) {}

protected:
    Value value_;
};

/// "%d"; a negative value has a blank before it, so that it never joins an operator before it.
class SQLRSNatIntConst : public SQLRSNatLiteral<int32_t> {
public:
    using SQLRSNatLiteral::SQLRSNatLiteral;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// "%.16g"; a negative value has a blank before it, as an integer has.
class SQLRSNatRealConst : public SQLRSNatLiteral<double> {
public:
    using SQLRSNatLiteral::SQLRSNatLiteral;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// A parameter marker. Only the dialect's statement factory makes them; a dialect's subclass prints its own marker
/// and must enter itself in the print context once for every marker it prints.
class SQLRSNatParameterRef : public SQLRSNatValueExpr {
public:
    /// `literal` is negative for a parameter that carries its own value.
    SQLRSNatParameterRef(SQLParameter* parameter, int32_t number, int32_t literal, ColumnDescriptor descriptor)
        : parameter_(parameter), number_(number), literal_(literal), descriptor_(std::move(descriptor)) {}

    bool IsParameterRef() const override { return true; }
    /// "?", entered in the context's parameter list.
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

    /// The value type: the bound parameter's (its value's once it has one), else the own value's for a literal, else
    /// the descriptor's.
    int32_t GetType() const;
    bool HasSQLParameter() const { return parameter_ != nullptr; }
    bool IsLiteralParameter() const { return parameter_ == nullptr && literal_ < 0; }
    int32_t* GetParameterNumber() { return &number_; }
    /// Of an outer column reference: the query level, counted outward (negative), and the column there.
    int32_t GetLevel() const { return number_; }
    int32_t GetColumn() const { return literal_; }
    SQLParameter* GetSQLParameter() const { return parameter_; }
    SQLValueStore& GetValue() { return value_; }
    const SQLValueStore& GetValue() const { return value_; }
    const ColumnDescriptor& GetColumnDescriptor() const { return descriptor_; }

private:
    SQLParameter* parameter_;
    int32_t number_;
    int32_t literal_;
    ColumnDescriptor descriptor_;
    SQLValueStore value_;
};

/// Prints the items separated by `separator`.
void sql_nat_print_list(const SQLRSNatValueExprList& items, const char* separator, Printer& printer,
                        SQLRSNatPrintContext& context);
/// Whether any of the expressions contains a scalar subquery; the first that does ends the search.
bool sql_nat_any_scalar_subquery(const SQLRSNatValueExprList& items);

}  // namespace tarv
