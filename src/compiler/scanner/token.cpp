/*
 * Maps the fixed spellings of the language to their tokens and, for operators, to the instructions
 * they stand for. One constant table holds the words, the other the signs and a few # directives.
 * Each is indexed by a hash map that is built on the first lookup and only read afterwards. A
 * lookup returns a pointer into the table, so it stays valid for the whole run and must not be
 * freed.
 */
#include "compiler/scanner/token.h"

#include <span>
#include <unordered_map>

namespace tarv::compiler {
namespace {

using enum Token;
using object::Opcode;

// Several words may share a token: "stop" reads as END, just like "end", and "mb" as MULTIBYTE.
// The word comparisons carry the same codes as their signs in kOperators, so a change to one table
// needs the same in the other: "lt" and "<" both have CBGE, the branch for a comparison that is
// false.
constexpr Spelling kKeywords[] = {
    {"__date__", CURRENT_DATE},
    {"__disable_yacc_debug", DISABLE_YACC_DEBUG},
    {"__enable_yacc_debug", ENABLE_YACC_DEBUG},
    {"__extended_symbol", EXTENDED_SYMBOL},
    {"__file__", CURRENT_FILE},
    {"__function__", CURRENT_FUNCTION},
    {"__line__", CURRENT_LINE},
    {"__object__", CURRENT_OBJECT},
    {"__time__", CURRENT_TIME},
    {"and", AND},
    {"at", AT},
    {"base", BASE},
    {"based", BASED},
    {"bindinput", BINDINPUT},
    {"boolean", BOOLEAN},
    {"break", BREAK},
    {"bset", BSET},
    {"btol", BTOL},
    {"call", CALL},
    {"case", CASE},
    {"common", COMMON},
    {"const", CONST},
    {"continue", CONTINUE},
    {"default", DEFAULT},
    {"delete", DELETE},
    {"deleteempty", DELETEEMPTY},
    {"deleteerror", DELETEERROR},
    {"dim", DIM},
    {"dllusage", DLLUSAGE},
    {"domain", DOMAIN},
    {"domainof", DOMAINOF},
    {"double", DOUBLE},
    {"else", ELSE},
    {"empty", EMPTY},
    {"end", END},
    {"endcase", ENDCASE},
    {"enddelete", ENDDELETE},
    {"enddllusage", ENDDLLUSAGE},
    {"endfor", ENDFOR},
    {"endfunctionusage", ENDFUNCTIONUSAGE},
    {"endif", ENDIF},
    {"endselect", ENDSELECT},
    {"endupdate", ENDUPDATE},
    {"endwhile", ENDWHILE},
    {"eq", EQ, {Opcode::CBNE}},
    {"etol", ETOL},
    {"extern", EXTERN},
    {"false", FALSE},
    {"fixed", FIXED},
    {"for", FOR},
    {"function", FUNCTION},
    {"functionusage", FUNCTIONUSAGE},
    {"ge", RELOP, {Opcode::CBLT}},
    {"global", GLOBAL},
    {"goto", GOTO},
    {"gt", RELOP, {Opcode::CBLE}},
    {"if", IF},
    {"in", IN},
    {"input", INPUT},
    {"le", RELOP, {Opcode::CBGT}},
    {"long", LONG},
    {"lt", RELOP, {Opcode::CBGE}},
    {"ltob", LTOB},
    {"ltoe", LTOE},
    {"mb", MULTIBYTE},
    {"multibyte", MULTIBYTE},
    {"ne", RELOP, {Opcode::CBEQ}},
    {"not", NOT},
    {"on", ON},
    {"or", OR},
    {"print", PRINT},
    {"prompt", PROMPT},
    {"ref", REFERENCE},
    {"reference", REFERENCE},
    {"repeat", REPEAT},
    {"return", RETURN},
    {"select", SELECT},
    {"selectbind", SELECTBIND},
    {"selectdo", SELECTDO},
    {"selectempty", SELECTEMPTY},
    {"selecteos", SELECTEOS},
    {"selecterror", SELECTERROR},
    {"selectid", SELECTID},
    {"static", STATIC},
    {"step", STEP},
    {"stop", END},
    {"string", STRING},
    {"table", TABLE},
    {"then", THEN},
    {"to", TO},
    {"true", TRUE},
    {"until", UNTIL},
    {"update", UPDATE},
    {"updateempty", UPDATEEMPTY},
    {"updateerror", UPDATEERROR},
    {"void", VOID},
    {"wherebind", WHEREBIND},
    {"whereused", WHEREUSED},
    {"while", WHILE},
};

// The codes stand in the order of the fields of OperatorCodes, and those left out are kNoOpcode:
// "*" has three and so no short form for a right operand of 1, while "+" has INCR for it. Equality
// has its own token, EQ, but inequality is a RELOP like the ordering comparisons.
constexpr Spelling kOperators[] = {
    {"+", ADDOP, {Opcode::ADD, Opcode::TTX_ADD, Opcode::TXY_ADD, Opcode::TX_INCR, Opcode::INCR}},
    {"-", ADDOP, {Opcode::SUB, Opcode::TTX_SUB, Opcode::TXY_SUB, Opcode::TX_DECR, Opcode::DECR}},
    {"*", MULOP, {Opcode::MUL, Opcode::TTX_MUL, Opcode::TXY_MUL}},
    {"/", MULOP, {Opcode::DIV, Opcode::TTX_DIV, Opcode::TXY_DIV}},
    {"\\", MULOP, {Opcode::MOD, Opcode::TTX_MOD, Opcode::TXY_MOD}},
    {"&", CATOP, {Opcode::CAT, Opcode::TTX_CAT, Opcode::TXY_CAT}},
    {"=", EQ, {Opcode::CBNE}},
    {"<>", RELOP, {Opcode::CBEQ}},
    {">=", RELOP, {Opcode::CBLT}},
    {"<=", RELOP, {Opcode::CBGT}},
    {">", RELOP, {Opcode::CBLE}},
    {"<", RELOP, {Opcode::CBGE}},
    {"(", LPAREN},
    {")", RPAREN},
    {"{", LBRACE},
    {"}", RBRACE},
    {"[", LBRACKET},
    {"]", RBRACKET},
    {":", COLON},
    {";", SEMICOLON},
    {",", COMMA},
    {"?", QUESTION},
    {"...", ELLIPSIS},
    {"#line", LINE_DIRECTIVE},
    {"#context_on", CONTEXT_ON},
    {"#context_off", CONTEXT_OFF},
    {"#ident", IDENT_DIRECTIVE},
};

class SpellingIndex {
public:
    explicit SpellingIndex(std::span<const Spelling> spellings) {
        // The map holds views and pointers, not copies, so the spellings must outlive the index.
        // emplace leaves an existing entry alone, so of two equal texts the first would count.
        for (const Spelling& spelling : spellings) by_text_.emplace(spelling.text, &spelling);
    }

    const Spelling* find(std::string_view text) const {
        const auto found = by_text_.find(text);
        return found == by_text_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string_view, const Spelling*> by_text_;
};

}  // namespace

// The match is exact, so "WHILE" is not found unless it is folded to lower case first.
const Spelling* find_keyword(std::string_view name) {
    static const SpellingIndex keywords(kKeywords);
    return keywords.find(name);
}

// Only a whole operator matches: ">=" gives RELOP with CBLT, but ">=1" gives null.
const Spelling* find_operator(std::string_view text) {
    static const SpellingIndex operators(kOperators);
    return operators.find(text);
}

}  // namespace tarv::compiler
