#pragma once

#include <cstdint>
#include <string_view>

#include "object/opcodes.h"

namespace tarv::compiler {

/// Token codes are also the kinds of symbols: a name is read as the kind that it was declared with. The numbers show in
/// the symbol table dump and the token trace, and embedded SQL ends at a keyword within a range of them.
enum class Token : int32_t {
    END_OF_FILE = 0,
    NAME = 258,
    ELSE = 259,
    QUESTION = 260,
    COLON = 261,
    LBRACE = 262,
    RBRACE = 263,
    LPAREN = 264,
    RPAREN = 265,
    LBRACKET = 266,
    RBRACKET = 267,
    SEMICOLON = 268,
    COMMA = 269,
    OR = 270,
    AND = 271,
    NOT = 272,
    EQ = 273,
    RELOP = 274,
    IN = 275,
    ADDOP = 276,
    CATOP = 277,
    MULOP = 278,
    ENDIF = 282,
    FOR = 283,
    GOTO = 284,
    IF = 285,
    LABEL_NAME = 286,
    LINE_DIRECTIVE = 287,
    ENDFOR = 288,
    PRINT = 289,
    STEP = 290,
    THEN = 291,
    LONG_CONSTANT = 292,
    DOUBLE_CONSTANT = 293,
    TO = 294,
    END = 295,
    STRING_CONSTANT = 296,
    STRING = 297,
    GLOBAL = 298,
    LONG = 299,
    DOUBLE = 300,
    TABLE = 301,
    DOMAIN = 302,
    DOMAIN_NAME = 303,
    DOMAINOF = 304,
    ON = 305,
    DIM = 306,
    BASED = 307,
    FIXED = 308,
    EXTERN = 309,
    FUNCTION_NAME = 310,
    AT = 311,
    BASE = 312,
    RETURN = 314,
    CALL = 315,
    PROMPT = 316,
    INPUT = 317,
    COMMON = 318,
    WHILE = 319,
    ENDWHILE = 320,
    CASE = 321,
    ENDCASE = 322,
    REPEAT = 323,
    UNTIL = 324,
    DEFAULT = 325,
    BREAK = 326,
    CONTINUE = 327,
    ILLEGAL_CHAR = 328,
    DOMAIN_VALUE = 331,
    EMPTY = 332,
    FUNCTION = 333,
    REFERENCE = 334,
    VOID = 335,
    ETOL = 336,
    LTOE = 337,
    BTOL = 338,
    LTOB = 339,
    BSET = 340,
    IDENT_DIRECTIVE = 341,
    ELLIPSIS = 342,
    STATIC = 343,
    WHEREUSED = 344,
    CONST = 346,
    MULTIBYTE = 347,
    SELECTID = 348,
    DLLUSAGE = 349,
    ENDDLLUSAGE = 350,
    FUNCTIONUSAGE = 351,
    ENDFUNCTIONUSAGE = 352,
    BOOLEAN = 353,
    TRUE = 354,
    FALSE = 355,
    SELECT = 356,
    WHEREBIND = 357,
    SELECTBIND = 358,
    SELECTDO = 359,
    SELECTEMPTY = 360,
    SELECTERROR = 361,
    SELECTEOS = 362,
    ENDSELECT = 363,
    UPDATE = 364,
    DELETE = 365,
    BINDINPUT = 366,
    UPDATEERROR = 367,
    UPDATEEMPTY = 368,
    DELETEERROR = 369,
    DELETEEMPTY = 370,
    ENDUPDATE = 371,
    ENDDELETE = 372,
    CURRENT_FILE = 373,
    CURRENT_LINE = 374,
    CURRENT_DATE = 375,
    CURRENT_TIME = 376,
    CURRENT_FUNCTION = 377,
    CURRENT_OBJECT = 378,
    ENABLE_YACC_DEBUG = 379,
    DISABLE_YACC_DEBUG = 380,
    EXTENDED_SYMBOL = 381,
    CONTEXT_ON = 382,
    CONTEXT_OFF = 383,
};

/// The instructions that an operator stands for.
struct OperatorCodes {
    /// On the two top values. For a comparison, the branch that is taken when it is false.
    object::Opcode plain = object::kNoOpcode;
    object::Opcode with_symbol = object::kNoOpcode;    // the right operand is a symbol
    object::Opcode with_symbols = object::kNoOpcode;   // both are
    object::Opcode symbol_by_one = object::kNoOpcode;  // the left operand is a symbol and the right one is 1
    object::Opcode by_one = object::kNoOpcode;         // the right operand is 1
};

/// One way to write a keyword, an operator or a punctuation mark.
struct Spelling {
    std::string_view text;  // a literal, so also NUL-terminated
    Token token;
    OperatorCodes codes{};
};

/// These return null when there is none. Keywords are in lower case.
const Spelling* find_keyword(std::string_view name);
const Spelling* find_operator(std::string_view text);

/// Whether a keyword is unknown to the 6.1 object format.
constexpr bool needs_format_72(Token keyword) {
    return keyword == Token::BOOLEAN || keyword == Token::TRUE || keyword == Token::FALSE ||
           keyword == Token::EXTENDED_SYMBOL;
}

}  // namespace tarv::compiler
