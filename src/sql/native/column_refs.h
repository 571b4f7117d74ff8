// Value expressions that refer to a table's columns. A logical column may stand for several DBMS columns: the
// elements of an array, the parts of a split or compressed value, or per data language a translation indicator and
// the value. References built in the driver print the DBMS names of the dictionary's entries; references over a
// derived table print names made from the select-list item's alias, which the builders give.
#pragma once

#include <cstdint>
#include <string>

#include "sql/native/dictionary.h"
#include "sql/native/tables.h"
#include "sql/native/value_expr.h"

namespace tarv {

/// The code of a data language as names use it, without trailing blanks; kept for the life of the process from its
/// first use.
const char* sql_nat_lang_code(int32_t index);

/// alias "." column name.
class SQLRSNatColRef : public SQLRSNatValueExpr {
public:
    SQLRSNatColRef(const SQLRSNatAlias* alias, std::string name, ColumnDescriptor descriptor)
        : alias_(alias), name_(std::move(name)), descriptor_(std::move(descriptor)) {}
    SQLRSNatColRef(const SQLRSNatAlias* alias, SQLNatName name, ColumnDescriptor descriptor)
        : alias_(alias), name_(*name), counted_(std::move(name)), descriptor_(std::move(descriptor)) {}

    const SQLRSNatAlias* GetAlias() const { return alias_; }
    const std::string& GetName() const { return name_; }
    const ColumnDescriptor& GetColumnDescriptor() const { return descriptor_; }
    /// Marks a reference to a table of an enclosing query block of the same statement.
    void SetOuterColumnRef() { outer_ = true; }

    bool IsColumnRef() const override { return true; }
    bool IsOuterColumnRef() const override { return outer_; }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    const SQLRSNatAlias* alias_;
    std::string name_;
    SQLNatName counted_;
    ColumnDescriptor descriptor_;
    bool outer_ = false;
};

/// An array column: one DBMS column per element.
class SQLRSNatArrayColRef : public SQLRSNatValueExpr {
public:
    SQLRSNatArrayColRef(const SQLRSNatAlias* alias, const SQLNatDBSColumn* entries, ColumnDescriptor descriptor)
        : alias_(alias), entries_(entries), descriptor_(std::move(descriptor)) {}
    /// Over a derived table: the elements are base name "_" k.
    SQLRSNatArrayColRef(const SQLRSNatAlias* alias, SQLNatName base_name, ColumnDescriptor descriptor)
        : alias_(alias), baseName_(std::move(base_name)), descriptor_(std::move(descriptor)) {}

    const SQLRSNatAlias* GetAlias() const { return alias_; }
    /// The name of element `n` (from 1); SQLExUnsupported outside 1 .. NumColumns.
    SQLNatName GetElementName(int32_t n) const;

    int32_t NumColumns() const override;
    bool IsArrayColRef() const override { return true; }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    const SQLRSNatAlias* alias_;
    const SQLNatDBSColumn* entries_ = nullptr;
    SQLNatName baseName_;
    ColumnDescriptor descriptor_;
};

/// A value kept in several DBMS columns, printed as all of them.
class SQLRSNatSplitOrCompressedColRef : public SQLRSNatValueExpr {
public:
    SQLRSNatSplitOrCompressedColRef(const SQLRSNatAlias* alias, const SQLNatDBSColumn* entries,
                                    ColumnDescriptor descriptor)
        : alias_(alias), entries_(entries), descriptor_(std::move(descriptor)) {}

    int32_t NumColumns() const override;
    bool IsSplitOrCompressed() const override { return true; }
    const SQLNatDBSColumn* GetDBSBaseColumn() const override { return entries_; }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    const SQLRSNatAlias* alias_;
    const SQLNatDBSColumn* entries_;
    ColumnDescriptor descriptor_;
};

/// A multi-language column: per data language its translation indicator and its value columns. The base language and
/// every language outside the table's mask read the table's own columns, the others the text table joined for them.
class SQLRSNatMLFColRef : public SQLRSNatValueExpr {
public:
    /// `derived_base` is null for a column of the table itself, else the select-list alias it is read under.
    SQLRSNatMLFColRef(const SQLRSNatAlias* alias, const uint64_t* language_mask, const SQLNatDBSColumn* entries,
                      ColumnDescriptor descriptor, SQLNatName derived_base = nullptr)
        : alias_(alias),
          languageMask_(language_mask),
          entries_(entries),
          derivedBase_(std::move(derived_base)),
          descriptor_(std::move(descriptor)) {}

    /// The columns of every language, each given " AS " the alias name with the language's code when there is one.
    void PrintAllLanguages(Printer& printer, SQLRSNatPrintContext& context, const SQLNatName& alias_name) const;
    void PrintLanguage(Printer& printer, SQLRSNatPrintContext& context, const SQLNatName& alias_name,
                       int32_t language) const;
    int32_t GetLanguageCount() const { return descriptor_.depth; }
    /// The language mask of the table that the column belongs to.
    const uint64_t* GetLanguageMask() const { return languageMask_; }

    int32_t NumColumns() const override;
    const SQLNatDBSColumn* GetDBSBaseColumn() const override { return entries_; }
    bool IsMLFColRef() const override { return true; }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    /// " s_" code "_" when the language reads the joined text table.
    void PrintShadowPrefix(Printer& printer, int32_t language) const;

    const SQLRSNatAlias* alias_;
    const uint64_t* languageMask_;
    const SQLNatDBSColumn* entries_;
    SQLNatName derivedBase_;
    ColumnDescriptor descriptor_;
};

/// One data language of a multi-language column: its value columns.
class SQLRSNatMLOneLang : public SQLRSNatValueExpr {
public:
    SQLRSNatMLOneLang(std::shared_ptr<SQLRSNatMLFColRef> column, int32_t language)
        : column_(std::move(column)), language_(language) {}

    int32_t NumColumns() const override;
    const SQLNatDBSColumn* GetDBSBaseColumn() const override { return column_->GetDBSBaseColumn(); }
    bool IsMLOneLang() const override { return true; }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    std::shared_ptr<SQLRSNatMLFColRef> column_;
    int32_t language_;
};

}  // namespace tarv
