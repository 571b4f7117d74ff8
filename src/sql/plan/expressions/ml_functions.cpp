/*
 * Plans the functions that read a multi-language value for one data language, and finds the number
 * of that language. Cast decides whether a function stays: an ML STRING argument keeps it, while a
 * plain one makes PlainValue supply a replacement. For a function that stays, CreateRSFunction
 * asks LanguageNumber for the number and builds it into the evaluable counterpart. The language
 * operand is kept apart from the arguments, so dumping and comparing handle it separately.
 */
#include "sql/plan/expressions/ml_functions.h"

#include <algorithm>
#include <string>
#include <utility>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

// Folds only A to Z, so the comparison of codes does not depend on the locale; other bytes pass
// unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_language_code(std::string_view a, std::string_view b) {
    // After the swap `a` is the longer text, which keeps a[k] in range for every k below b.size().
    if (a.size() < b.size()) std::swap(a, b);
    for (size_t k = 0; k < b.size(); ++k)
        if (lower(a[k]) != lower(b[k])) return false;
    // What the longer text has beyond the shorter must be blank. "de" against "DE   " compares two
    // letters, finds three blanks left and matches; "de" against "de-CH" leaves "-CH" and fails.
    return a.substr(b.size()).find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

int32_t sql_data_language_number(std::string_view code) {
    std::span<const DataLanguage> languages = al_data_langs();
    // Built before the search because both failures share it: a code that is not found leaves the
    // text as it is, and a matching entry may add a suffix.
    std::string message = "Data language '" + std::string(code) + "' is not available";
    for (size_t index = 0; index < languages.size(); ++index) {
        const DataLanguage& language = languages[index];
        if (!same_language_code(language.code, code)) continue;
        // Status 'a' or 'b' makes an entry usable, and its position in the table is the language
        // number.
        if (language.status == 'a' || language.status == 'b') return static_cast<int32_t>(index);
        if (language.status == '+') message += " yet";
        if (language.status == '-') message += " anymore";
        // The first entry with the code decides, even when it is not available; later entries are
        // not looked at.
        break;
    }
    throw SQLException("42I91", 318, std::move(message));
}

SQLVTSCValueExprPtr sql_select_statement_language(SQLVTSCValueExprPtr value, SQLVTreeData& data) {
    // Read before `value` is moved into the selection below, after which the pointer is empty.
    const int32_t line = value->lineNumber;
    // Each selection gets a reference of its own, but all of them point to the one language
    // parameter of the tree data.
    auto language = std::make_unique<SQLVTSCParameterRef>(&data.GetLanguageParameter());
    language->lineNumber = line;
    auto selection = std::make_unique<SQLVTSCMLOneLang>(std::move(language), std::move(value));
    selection->lineNumber = line;
    data.language_used = 1;
    return selection;
}

SQLVTSCMLFunction::SQLVTSCMLFunction(SQLVTSCValueExprPtr language, SQLVTSCValueExprPtr argument)
    : language(std::move(language)) {
    AppendArgument(std::move(argument));
}

int32_t SQLVTSCMLFunction::LanguageNumber() const {
    // Without data languages no language is current, and a multi-language value holds its one text first.
    if (language == nullptr) return std::max(al_current_lang(), 0);
    if (language->IsStringConst()) {
        std::string_view text = static_cast<const SQLVTSCStringConst&>(*language).GetText();
        // The text is cut at its first NUL byte. Without one, find gives npos and substr takes the
        // whole text.
        return sql_data_language_number(text.substr(0, text.find('\0')));
    }
    // A parameter holds the number itself, so no code is looked up in the table as it is for a
    // constant.
    if (language->IsParameterRef())
        return static_cast<const SQLVTSCParameterRef&>(*language).GetParameter()->GetInteger();
    sql_internal_error(__FILE__, __LINE__, "%s: the language is neither a constant nor a parameter", GetFunctionName());
}

SQLVTSCValueExprPtr SQLVTSCMLFunction::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    const SQLVTTypeFlags types = Argument(0)->GetTypeFlags();
    // An argument of several types is read as a multi-language value where it can be one, else as a STRING.
    const uint32_t target =
        sql_function_argument_type(types, types.Contains(QUARL_ML_STRING) ? QUARL_ML_STRING : QUARL_STRING);
    sql_cast(Argument(0), target, 1);
    if (target == QUARL_ML_STRING) return self;
    // The argument is moved out because `self` still owns this function and releases it when the
    // cast is done; the caller receives only the replacement.
    return PlainValue(std::move(Argument(0)));
}

void SQLVTSCMLFunction::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << DumpWord();
    if (language != nullptr) {
        language->Dump();
        if (SQLLogger* log = sql_dump_log()) *log << ",";
    }
    GetArgument(0).Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

SQLVTSCValueExprPtr SQLVTSCMLFunction::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes,
                                                    SQLVTreeData& data, uint32_t flags, const SQLWhereUsedHook* hook,
                                                    int32_t) {
    ResolveArguments(scopes, data, flags | kMapMLStringAsIs, hook);
    return self;
}

bool SQLVTSCMLFunction::EqualsFunction(const SQLVTSCFunction& other) const {
    // The base's test has to come first: the static_cast below relies on it to have ruled out a
    // function of another kind.
    if (!SQLVTSCFunction::EqualsFunction(other)) return false;
    return sql_same_expression(language.get(), static_cast<const SQLVTSCMLFunction&>(other).language.get());
}

void SQLVTSCMLFunction::CheckTypes() {
    // Either of the two types is enough. A parameter passes too, since STRING is among its flags.
    if (!CheckedArgumentTypes(0).Contains(QUARL_STRING | QUARL_ML_STRING))
        RaiseSyntaxError("42T32", std::string("Invalid type for expression in ") + GetFunctionName() +
                                      " function. Expected type STRING");
}

std::unique_ptr<SQLRSSCFunction> SQLVTSCMLOneLang::CreateRSFunction() const {
    // The language becomes a number here, so a constant that names an unavailable language raises
    // 42I91 while the execution tree is being made.
    return std::make_unique<SQLRSSCMLOneLang>(LanguageNumber());
}

std::unique_ptr<SQLRSSCFunction> SQLVTSCMLLangOf::CreateRSFunction() const {
    return std::make_unique<SQLRSSCMLLangOf>(LanguageNumber());
}

SQLVTSCValueExprPtr SQLVTSCMLLangOf::PlainValue(SQLVTSCValueExprPtr) const {
    // The size is passed along so that the code keeps its full length with the trailing blanks.
    // The argument is dropped, as its content has no influence on the answer.
    return std::make_unique<SQLVTSCStringConst>(kUndeterminedLanguageCode.data(),
                                                static_cast<int64_t>(kUndeterminedLanguageCode.size()));
}

std::unique_ptr<SQLRSSCFunction> SQLVTSCMLCheckInLang::CreateRSFunction() const {
    return std::make_unique<SQLRSSCMLCheckInLang>(LanguageNumber());
}

SQLVTSCValueExprPtr SQLVTSCMLCheckInLang::PlainValue(SQLVTSCValueExprPtr) const {
    // A plain value has no text that belongs to a particular data language, so the answer is 0
    // whatever the argument holds.
    return std::make_unique<SQLVTSCIntegerConst>(0);
}

}  // namespace tarv
