#pragma once

// The functions over multi-language values: an ARRAY with one value per data language, or an ML STRING whose
// header names the language of its text (five blanks: the language that was asked for).

#include "sql/exec/expressions/function.h"

namespace tarv {

/// What the three functions share: one argument and a language index.
class SQLRSSCMLFunction : public SQLRSSCFunction {
public:
    int32_t GetLanguage() const { return language_; }

    /// The argument only when the visitor wants the operands of multi-language functions.
    void Accept(SQLVisitor& visitor) override;
    /// NAME(index(code),argument).
    void Print() const override;

protected:
    explicit SQLRSSCMLFunction(int32_t language) : language_(language) {}

    virtual void VisitSelf(SQLVisitor& visitor) = 0;
    bool SameLanguage(const SQLRSSCMLFunction& other) const {
        return EqualsFunction(other) && language_ == other.language_;
    }
    /// Evaluates the argument and answers the value of the language: an ARRAY's element, else the value itself.
    const SQLValueStore& EvaluateLanguageValue();

    int32_t language_;
};

/// The text of one language, as a STRING without a language header.
class SQLRSSCMLOneLang final : public SQLRSSCMLFunction {
public:
    explicit SQLRSSCMLOneLang(int32_t language) : SQLRSSCMLFunction(language) {}

    int32_t GetFunctionId() const override { return kFunctionMLOneLang; }
    std::string_view GetFunctionName() const override { return "MLOneLang"; }

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsMLOneLang(*this); }
    bool EqualsMLOneLang(const SQLRSSCMLOneLang& other) const override { return SameLanguage(other); }
    bool IsMLOneLang() const override { return true; }
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    void VisitSelf(SQLVisitor& visitor) override;
};

/// The five-character code of the text's language; "und  " for a text without one.
class SQLRSSCMLLangOf final : public SQLRSSCMLFunction {
public:
    explicit SQLRSSCMLLangOf(int32_t language) : SQLRSSCMLFunction(language) {}

    int32_t GetFunctionId() const override { return kFunctionMLLangOf; }
    std::string_view GetFunctionName() const override { return "MLLangOf"; }

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsMLLangOf(*this); }
    bool EqualsMLLangOf(const SQLRSSCMLLangOf& other) const override { return SameLanguage(other); }
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    void VisitSelf(SQLVisitor& visitor) override;
};

/// INTEGER 1 when the text is in the language asked for, else 0.
class SQLRSSCMLCheckInLang final : public SQLRSSCMLFunction {
public:
    explicit SQLRSSCMLCheckInLang(int32_t language) : SQLRSSCMLFunction(language) {}

    int32_t GetFunctionId() const override { return kFunctionMLCheckInLang; }
    std::string_view GetFunctionName() const override { return "MLCheckInLang"; }

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsMLCheckInLang(*this); }
    bool EqualsMLCheckInLang(const SQLRSSCMLCheckInLang& other) const override { return SameLanguage(other); }
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    void VisitSelf(SQLVisitor& visitor) override;
};

}  // namespace tarv
