/*
 * Evaluates the functions that take a text, its language code or a language check from a
 * multi-language value. Each Evaluate first calls EvaluateLanguageValue, which reduces an ARRAY to
 * the element of the wanted language, and then handles NULL, STRING and ML STRING in that order;
 * another type is an internal error. The node's language_ is the array index and also selects the
 * code that replaces a blank one.
 */
#include "sql/exec/expressions/ml_functions.h"

#include <string>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {
namespace {

// Marks a text as being in the language that was asked for. It is compared as a whole, so a code
// matches only if it is exactly these five blanks.
constexpr std::string_view kAskedLanguageCode = "     ";

// Builds a node of the same concrete type and language, then copies the arguments in order. It
// stands outside the classes and so goes through their public methods, as CloneArguments is
// protected.
template <class Function>
SQLValueExprPtr clone_ml_function(const Function& function, SQLCloneContext context) {
    auto copy = std::make_unique<Function>(function.GetLanguage());
    for (int32_t n = 0; n < function.NumArguments(); ++n) {
        copy->AddArgument(function.GetArgument(n)->Clone(context));
    }
    return copy;
}

// Being noreturn, it can close a switch without a return behind it. File and line come from the
// caller, so the report points at the Evaluate that met the type.
[[noreturn]] void unexpected_type(const char* file, int line, const SQLValueStore& value, const char* function) {
    sql_internal_error(file, line, "Unexpected type %s in %s::Evaluate()", sql_type_name(value.GetType()).data(),
                       function);
}

}  // namespace

void SQLRSSCMLFunction::Accept(SQLVisitor& visitor) {
    // A visitor that does not want the operands sees just the function node, and nothing below it.
    if (visitor.WantsMLOperands()) {
        AcceptArguments(visitor);
    }
    VisitSelf(visitor);
}

void SQLRSSCMLFunction::Print() const {
    sql_trace(GetFunctionName());
    sql_trace("(");
    sql_trace_int(static_cast<uint32_t>(language_));
    sql_trace("(");
    sql_trace(al_lang_code(language_));
    sql_trace("),");
    arguments_.at(0)->Print();
    sql_trace(")");
}

// The answer refers to the argument's own store or to an element in it, not to a copy, so it
// should be used before the argument is evaluated again.
const SQLValueStore& SQLRSSCMLFunction::EvaluateLanguageValue() {
    arguments_.at(0)->Evaluate();
    const SQLValueStore& value = *argument_values_.at(0);
    if (value.GetType() != QUARL_ARRAY) {
        return value;
    }
    // Languages count from 0, unlike the SQL index of an array element: an array of three takes 0
    // to 2, and 3 is an internal error.
    if (language_ < 0 || language_ >= value.GetCount()) {
        sql_internal_error(__FILE__, __LINE__, "Unexpected language index %d", language_);
    }
    return value.GetElement(language_);
}

ColumnDescriptor SQLRSSCMLOneLang::GetColumnDescriptor() const {
    ColumnDescriptor argument = arguments_.at(0)->GetColumnDescriptor();
    // The type is fixed to STRING even for an ML STRING argument, since Evaluate leaves the
    // language code out; the other properties are the argument's.
    return sql_expression_descriptor(QUARL_STRING, argument.length, 1, argument.multibyte, argument.nullable,
                                     argument.length_kind);
}

void SQLRSSCMLOneLang::Evaluate() {
    const SQLValueStore& value = EvaluateLanguageValue();
    if (sql_value_is_null(value)) {
        result_.SetNull();
        return;
    }
    switch (value.GetType()) {
        case QUARL_STRING: result_.Assign(value); return;
        case QUARL_ML_STRING: {
            // Only the text bytes are taken; assigning the whole value would bring its language
            // code and type along.
            std::string_view text = sql_value_bytes(value);
            result_.SetString(text);
            return;
        }
        default: unexpected_type(__FILE__, __LINE__, value, "SQLRSSCMLOneLang");
    }
}

SQLValueExprPtr SQLRSSCMLOneLang::Clone(SQLCloneContext context) const {
    return clone_ml_function(*this, context);
}

void SQLRSSCMLOneLang::VisitSelf(SQLVisitor& visitor) {
    // Each class needs its own override: here *this has the concrete type, which selects the
    // visitor's overload for it. In the base class it would be the base type.
    visitor.Visit(*this);
}

ColumnDescriptor SQLRSSCMLLangOf::GetColumnDescriptor() const {
    return sql_expression_descriptor(QUARL_STRING, 5, 1, false, arguments_.at(0)->GetColumnDescriptor().nullable, 1);
}

void SQLRSSCMLLangOf::Evaluate() {
    const SQLValueStore& value = EvaluateLanguageValue();
    if (sql_value_is_null(value)) {
        result_.SetNull();
        return;
    }
    switch (value.GetType()) {
        // A plain STRING carries no language code, so the undetermined one is answered whatever
        // language_ is.
        case QUARL_STRING: result_.SetString(kUndeterminedLanguageCode); return;
        case QUARL_ML_STRING: {
            std::string code(sql_value_language_code(value));
            if (code == kAskedLanguageCode) {
                // Blanks name no language, so the code of language_ takes their place, cut or
                // padded to the fixed length: "en" becomes "en" and three blanks.
                code = std::string(al_lang_code(language_).substr(0, kLanguageCodeLength));
                code.resize(kLanguageCodeLength, ' ');
            }
            result_.SetString(code);
            return;
        }
        default: unexpected_type(__FILE__, __LINE__, value, "SQLRSSCMLLangOf");
    }
}

SQLValueExprPtr SQLRSSCMLLangOf::Clone(SQLCloneContext context) const {
    return clone_ml_function(*this, context);
}

void SQLRSSCMLLangOf::VisitSelf(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

ColumnDescriptor SQLRSSCMLCheckInLang::GetColumnDescriptor() const {
    return sql_expression_descriptor(QUARL_INTEGER, 0, 1, false, arguments_.at(0)->GetColumnDescriptor().nullable, 1);
}

void SQLRSSCMLCheckInLang::Evaluate() {
    const SQLValueStore& value = EvaluateLanguageValue();
    if (sql_value_is_null(value)) {
        result_.SetNull();
        return;
    }
    switch (value.GetType()) {
        case QUARL_STRING: result_.SetInteger(0); return;
        // Only the blank code counts as a match. A header that names a language gives 0, without a
        // comparison with language_.
        case QUARL_ML_STRING: result_.SetInteger(sql_value_language_code(value) == kAskedLanguageCode ? 1 : 0); return;
        default: unexpected_type(__FILE__, __LINE__, value, "SQLRSSCMLCheckInLang");
    }
}

SQLValueExprPtr SQLRSSCMLCheckInLang::Clone(SQLCloneContext context) const {
    return clone_ml_function(*this, context);
}

void SQLRSSCMLCheckInLang::VisitSelf(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

}  // namespace tarv
