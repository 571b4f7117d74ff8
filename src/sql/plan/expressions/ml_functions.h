// The functions that read a multi-language value for one data language.
#pragma once

#include <cstdint>
#include <string_view>

#include "sql/plan/expressions/function.h"

namespace tarv {

/// What ml_one_lang, ml_lang_of and ml_check_in_lang share: one argument, the multi-language value, and a language
/// operand that is no argument: a string constant naming a data language, or a reference to the statement's
/// language parameter. The language operand is not resolved; its data-language number is worked out whenever the
/// evaluable counterpart is made.
class SQLVTSCMLFunction : public SQLVTSCFunction {
public:
    /// Null when the parser gave none.
    const SQLVTSCValueExpr* GetLanguage() const { return language.get(); }

    /// The type asked for is not looked at: the argument takes its one type. An ML STRING keeps the function; any
    /// other argument is no multi-language value, and the function gives way to what it means for a plain one.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// NAME(language,argument), the language only when there is one.
    void Dump() const override;
    /// The argument with multi-language columns as they are, so that they are not wrapped again.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    /// The base's test, and the same or equal language operands, or both absent.
    bool EqualsFunction(const SQLVTSCFunction& other) const override;
    /// 42T32 for an argument that is neither STRING nor ML STRING.
    void CheckTypes() override;

    /// The data-language number of the language operand: the value that the language parameter holds now, or the
    /// entry of the data-language table that the constant names. A language that is not available raises 42I91
    /// (SQLException, native code 318). Without a language operand, the runtime's current data language,
    /// or the first when none is current.
    int32_t LanguageNumber() const;

protected:
    SQLVTSCMLFunction(SQLVTSCValueExprPtr language, SQLVTSCValueExprPtr argument);
    explicit SQLVTSCMLFunction(SQLVTSCValueExprPtr language) : language(std::move(language)) {}

    SQLVTSCValueExprPtr CloneLanguage() const { return sql_clone(language); }
    /// The dump word, such as "MLOneLang(".
    virtual const char* DumpWord() const = 0;
    /// What takes the function's place when its argument, already cast, is no multi-language value.
    virtual SQLVTSCValueExprPtr PlainValue(SQLVTSCValueExprPtr argument) const = 0;

private:
    SQLVTSCValueExprPtr language;
};

/// The text of the value in the data language, a STRING.
class SQLVTSCMLOneLang : public SQLVTSCMLFunction {
public:
    /// The empty form that CloneEmpty makes.
    explicit SQLVTSCMLOneLang(SQLVTSCValueExprPtr language) : SQLVTSCMLFunction(std::move(language)) {}
    SQLVTSCMLOneLang(SQLVTSCValueExprPtr language, SQLVTSCValueExprPtr argument)
        : SQLVTSCMLFunction(std::move(language), std::move(argument)) {}

    SQLVTSCFunctionPtr CloneEmpty() const override { return std::make_unique<SQLVTSCMLOneLang>(CloneLanguage()); }
    std::unique_ptr<SQLRSSCFunction> CreateRSFunction() const override;
    const char* GetFunctionName() const override { return "ml_one_lang"; }
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING); }

private:
    const char* DumpWord() const override { return "MLOneLang("; }
    /// The plain argument itself.
    SQLVTSCValueExprPtr PlainValue(SQLVTSCValueExprPtr argument) const override { return argument; }
};

/// The five-character code of the language whose text the value shows for the data language, a STRING.
class SQLVTSCMLLangOf : public SQLVTSCMLFunction {
public:
    /// The empty form that CloneEmpty makes.
    explicit SQLVTSCMLLangOf(SQLVTSCValueExprPtr language) : SQLVTSCMLFunction(std::move(language)) {}
    SQLVTSCMLLangOf(SQLVTSCValueExprPtr language, SQLVTSCValueExprPtr argument)
        : SQLVTSCMLFunction(std::move(language), std::move(argument)) {}

    SQLVTSCFunctionPtr CloneEmpty() const override { return std::make_unique<SQLVTSCMLLangOf>(CloneLanguage()); }
    std::unique_ptr<SQLRSSCFunction> CreateRSFunction() const override;
    const char* GetFunctionName() const override { return "ml_lang_of"; }
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING); }

private:
    const char* DumpWord() const override { return "MLLangOf("; }
    /// "und  ", the code of an undetermined language.
    SQLVTSCValueExprPtr PlainValue(SQLVTSCValueExprPtr argument) const override;
};

/// 1 when the value has a text of its own in the data language, 0 when it falls back to another's; an INTEGER.
class SQLVTSCMLCheckInLang : public SQLVTSCMLFunction {
public:
    /// The empty form that CloneEmpty makes.
    explicit SQLVTSCMLCheckInLang(SQLVTSCValueExprPtr language) : SQLVTSCMLFunction(std::move(language)) {}
    SQLVTSCMLCheckInLang(SQLVTSCValueExprPtr language, SQLVTSCValueExprPtr argument)
        : SQLVTSCMLFunction(std::move(language), std::move(argument)) {}

    SQLVTSCFunctionPtr CloneEmpty() const override { return std::make_unique<SQLVTSCMLCheckInLang>(CloneLanguage()); }
    std::unique_ptr<SQLRSSCFunction> CreateRSFunction() const override;
    const char* GetFunctionName() const override { return "ml_check_in_lang"; }
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_INTEGER); }

private:
    const char* DumpWord() const override { return "MLCheckInLang("; }
    /// The constant 0.
    SQLVTSCValueExprPtr PlainValue(SQLVTSCValueExprPtr argument) const override;
};

/// `value`, a multi-language value, read in the language that the statement's language parameter holds when the
/// execution tree is made: an ml_one_lang at the value's line. Marks the language parameter used.
SQLVTSCValueExprPtr sql_select_statement_language(SQLVTSCValueExprPtr value, SQLVTreeData& data);

/// The index of the data language `code` names: compared without regard to case, where the longer of the two
/// texts may only have blanks beyond the shorter. 42I91 when the entry is not available (" yet" for one being
/// added, " anymore" for one being removed) or there is none.
int32_t sql_data_language_number(std::string_view code);

}  // namespace tarv
