// The language of the conditions that table roles put on rows. The actions are those of condition_actions.h; every
// object they build is held by the parse's keeper until a parent takes it, and no exception passes through the
// parser's own frames: an action that fails records its exception and aborts.

%require "3.6"
%define api.pure full
%define api.prefix {sql_scyy}
%define api.token.prefix {ROLE_}
%define parse.error simple
%expect 0
%param {tarv::SQLRoleCondParse& parse}

%code requires {
#include <cstdint>
#include <string>

#include "sql/plan/roles/condition_parse.h"
}

%code {
#include "sql/plan/roles/condition_actions.h"

using namespace tarv;

static int sql_scyylex(SQL_SCYYSTYPE* value, SQLRoleCondParse& parse) {
    int32_t token = parse.scanner.Next();
    value->text = &parse.scanner.KeepCurrentText();
    return token;
}

// Also called when the text nests more deeply than the parser's stacks allow.
static void sql_scyyerror(SQLRoleCondParse& parse, const char*) {
    if (!parse.error) parse.error = sql_role_cond_syntax_error(parse.scanner);
}

#define ROLE_ACTION(action)                           \
    try {                                             \
        action;                                       \
    } catch (...) {                                   \
        parse.error = std::current_exception();       \
        YYABORT;                                      \
    }
}

%union {
    tarv::SQLVTSCSearchCond* condition;
    tarv::SQLVTSCValueExpr* value;
    int32_t op;
    int32_t integer;
    double real;
    bool minus;
    const std::string* text;
}

%token END 0
%token AND 258 OR 259 CONCAT 260 TIMES 261 MODULO 262 EQ 263 GT 264 GE 265
%token <text> IDENTIFIER 266
%token LPAREN 267 LT 268 LE 269 MINUS 270 NE 271 PLUS 272 RPAREN 273 DIVIDE 274
%token <text> STRING 275 INTEGER 276 REAL 277
%token RESERVED 278

%type <condition> condition comparison
%type <value> value_expression integer_constant real_constant string_constant
%type <op> comparison_operator
%type <text> column_name string_text
%type <integer> signed_integer unsigned_integer
%type <real> signed_real unsigned_real
%type <minus> optional_minus

%left OR
%left AND
%left PLUS MINUS CONCAT
%left TIMES DIVIDE MODULO

%start role_condition

%%

begin
    : %empty  { parse.result = nullptr; }
    ;

role_condition
    : begin condition  { parse.result = $condition; }
    ;

condition
    : condition AND condition  { ROLE_ACTION($$ = sql_role_cond_junction(parse, true)) }
    | condition OR condition   { ROLE_ACTION($$ = sql_role_cond_junction(parse, false)) }
    | LPAREN condition RPAREN  { $$ = $2; }
    | comparison
    ;

comparison
    : value_expression comparison_operator value_expression  { ROLE_ACTION($$ = sql_role_cond_comparison(parse, $2)) }
    ;

comparison_operator
    : EQ  { $$ = 0; }
    | NE  { $$ = 1; }
    | LT  { $$ = 2; }
    | GT  { $$ = 3; }
    | LE  { $$ = 4; }
    | GE  { $$ = 5; }
    ;

value_expression
    : value_expression PLUS value_expression    { ROLE_ACTION($$ = sql_role_cond_dyadic(parse, kRoleAdd)) }
    | value_expression MINUS value_expression   { ROLE_ACTION($$ = sql_role_cond_dyadic(parse, kRoleSubtract)) }
    | value_expression TIMES value_expression   { ROLE_ACTION($$ = sql_role_cond_dyadic(parse, kRoleMultiply)) }
    | value_expression DIVIDE value_expression  { ROLE_ACTION($$ = sql_role_cond_dyadic(parse, kRoleDivide)) }
    | value_expression MODULO value_expression  { ROLE_ACTION($$ = sql_role_cond_dyadic(parse, kRoleModulo)) }
    | value_expression CONCAT value_expression  { ROLE_ACTION($$ = sql_role_cond_dyadic(parse, kRoleConcatenate)) }
    | LPAREN value_expression RPAREN            { $$ = $2; }
    | column_name                               { ROLE_ACTION($$ = sql_role_cond_column(parse, *$1)) }
    | integer_constant
    | real_constant
    | string_constant
    ;

integer_constant
    : signed_integer  { ROLE_ACTION($$ = sql_role_cond_integer(parse, $1)) }
    ;

real_constant
    : signed_real  { ROLE_ACTION($$ = sql_role_cond_real(parse, $1)) }
    ;

string_constant
    : string_text  { ROLE_ACTION($$ = sql_role_cond_string(parse, *$1)) }
    ;

column_name
    : IDENTIFIER
    ;

string_text
    : STRING  { ROLE_ACTION($$ = sql_role_cond_string_text(parse, *$1)) }
    ;

signed_integer
    : optional_minus unsigned_integer  { $$ = $1 ? -$2 : $2; }
    ;

signed_real
    : optional_minus unsigned_real  { $$ = $1 ? -$2 : $2; }
    ;

optional_minus
    : MINUS   { $$ = true; }
    | %empty  { $$ = false; }
    ;

unsigned_integer
    : INTEGER  { ROLE_ACTION($$ = sql_role_cond_integer_value(*$1)) }
    ;

unsigned_real
    : REAL  { ROLE_ACTION($$ = sql_role_cond_real_value(*$1)) }
    ;
