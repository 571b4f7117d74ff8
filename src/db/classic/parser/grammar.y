// The classic query language. The actions are those of ParseActions; the token numbers appear in the trace.

%require "3.6"
%define api.pure full
%define api.prefix {qpc_yy}
%define api.token.prefix {TOKEN_}
%expect 0
%param {tarv::classic::Scanner& scanner}
%parse-param {tarv::classic::ParseActions& actions}

%code requires {
#include "db/classic/parser/parse_actions.h"
#include "db/classic/parser/scanner.h"
}

%code {
#include "db/classic/parser/literals.h"
#include "db/classic/parser/parser.h"
#include "db/common/errors.h"

using namespace tarv;
using namespace tarv::classic;

static int qpc_yylex(QPC_YYSTYPE* value, Scanner& scanner) {
    value->token = &scanner.qpc_lex();
    return value->token->code;
}

// Also called when the text nests more deeply than the parser's stack allows.
static void qpc_yyerror(Scanner& scanner, ParseActions&, const char*) {
    qp_set_errno(E_QDM_SQL_SYNTAX);
    if (scanner.current().code == TOKEN_END) {
        qp_error("End of Query not expected");
    } else {
        qp_error("Syntax error: '%s' not expected", scanner.current().text.c_str());
    }
}
}

%union {
    const tarv::classic::qpc_token* token;
    bool flag;
    tarv::QpCode code;
    tarv::classic::Aggregate aggregate;
    tarv::HintDirection direction;
    tarv::qp_operand* operand;
    tarv::qp_node* chain;
    tarv::classic::qp_selpart* part;
}

%token END 0
%token <token> HOSTVAR 314 NAME 315 STRING 316 REAL 317 INTEGER 318 TABLE_STAR 319
%token CLOSE_BRACE 259 "}" OPEN_BRACE 260 "{" CLOSE 261 ")" OPEN 262 "(" OPEN_BRACKET 330 "[" CLOSE_BRACKET 331 "]"
%token AMPERSAND 266 "&" MINUS 267 "-" PLUS 268 "+" BACKSLASH 269 "\\" SLASH 270 "/" STAR 271 "*"
%token EQUAL 284 "=" NOT_EQUAL 285 "<>" GREATER 293 ">" GREATER_EQUAL 295 ">=" LESS 297 "<" LESS_EQUAL 299 "<="
%token EVERY_GREATER 294 "#>" EVERY_GREATER_EQUAL 296 "#>=" EVERY_LESS 298 "#<" EVERY_LESS_EQUAL 300 "#<="
%token COMMA 332 "," SEMICOLON 333 ";"
%token OR 263 AND 264 NOT 265 SELECT 273 UPDATE 274 DELETE 275 FROM 276 WHERE 277 GROUP 278 BY 279 HAVING 280
%token ORDER 281 ASC 282 DESC 283 BETWEEN 286 INRANGE 287 ALIKE 288 ESCAPE 289 LIKE 290 IN 291 EXISTS 292
%token REFERRED 301 REFERS 302 TO 303 PATH 304 UNREF 305 SKIP 306 CLEAR 307 SETUNREF 308 CLEARUNREF 309 DATE_NUM 310
%token DATE_TO_NUM 311 DATE 312 EMPTY 313 TIMESTAMP 320 CURRENT_DATE 321 CURRENT_TIMESTAMP 322 COUNT 323 MAX 324
%token MIN 325 AVG 326 SUM 327 FOR 328 USING 329 AS 334 PREPARED 335 SET 336 WITH 337 ROWS 338 RETRY 339 REPEAT 340
%token LAST 341 ROW 342 HINT 344 USE 345 INDEX 346 ON 347 ARRAY 348 FETCHING 349 ALL 350 FIRST 351 BUFFER 352
%token SIZE 353 ORDERED 354 NO 355 HINTS 356

%type <token> count_argument constant reference_from
%type <flag> for_update negation sign descending repeat_option
%type <code> comparison_operator range_operator unref_clause
%type <aggregate> aggregate_function
%type <direction> index_direction
%type <operand> expression primary literal set_value reference_value comparison_value length_part subquery
%type <operand> integer_value host_variable value_set expression_list empty_value
%type <chain> condition predicate reference_predicate
%type <part> select_expression

%left OR
%left AND
%precedence NOT
%left "+" "-" "&"
%left "*" "/" "\\"

%%

statement
    : { actions.begin_statement(kSelectStatement); } select_statement
    | { actions.begin_statement(kDeleteStatement); } DELETE FROM table where_clause
    | { actions.begin_statement(kUpdateStatement); } UPDATE table SET assignments where_clause
    ;

select_statement
    : SELECT for_update { actions.select_for_update($for_update); } select_list from_clause where_clause
      group_clause order_clause { actions.finish_block(); } result_set_clause hint_clause
    ;

subquery
    : { actions.enter_subquery(); } SELECT select_expression { actions.add_select_part($select_expression); }
      from_clause where_clause hint_clause { $$ = actions.leave_subquery(); }
    ;

for_update
    : %empty      { $$ = false; }
    | FOR UPDATE  { $$ = true; }
    ;

select_list
    : select_item
    | select_list "," select_item
    ;

select_item
    : select_expression          { actions.add_select_part($1); }
    | select_expression HOSTVAR  { actions.add_select_part($1, $2->text); }
    ;

select_expression
    : NAME                             { $$ = actions.select_column($1->text); }
    | "*"                              { $$ = actions.select_all_tables(); }
    | TABLE_STAR                       { $$ = actions.select_table($1->text); }
    | aggregate_function "(" NAME ")"  { $$ = actions.select_column($3->text, $1); }
    | COUNT "(" count_argument ")"     { $$ = actions.select_column($3 ? $3->text : "", Aggregate::kCount); }
    ;

aggregate_function
    : MIN  { $$ = Aggregate::kMin; }
    | MAX  { $$ = Aggregate::kMax; }
    | AVG  { $$ = Aggregate::kAvg; }
    | SUM  { $$ = Aggregate::kSum; }
    ;

count_argument
    : NAME
    | TABLE_STAR
    | "*"  { $$ = nullptr; }
    ;

from_clause
    : %empty       { actions.resolve_select_list(); }
    | FROM tables  { actions.resolve_select_list(); }
    ;

tables
    : table
    | tables "," table
    ;

table
    : NAME for_update using_clause       { actions.add_table($1->text, $1->text, $for_update); }
    | NAME NAME for_update using_clause  { actions.add_table($1->text, $2->text, $for_update); }
    ;

// Accepted and then ignored, on purpose: queries written with a USING clause still run.
using_clause
    : %empty
    | USING HOSTVAR
    ;

assignments
    : assignment
    | assignments "," assignment
    ;

assignment
    : NAME "=" set_value  { actions.qc_set_item($1->text, $3); }
    ;

set_value
    : literal
    | host_variable
    ;

where_clause
    : %empty
    | WHERE { actions.begin_clause(Clause::kWhere); } condition  { actions.set_where($condition); }
    ;

group_clause
    : %empty  { actions.end_grouping(false); }
    | GROUP BY group_list { actions.end_grouping(true); } having_clause
    ;

group_list
    : NAME                 { actions.add_group_item($1->text); }
    | group_list "," NAME  { actions.add_group_item($3->text); }
    ;

having_clause
    : %empty
    | HAVING { actions.begin_clause(Clause::kHaving); } condition  { actions.set_having($condition); }
    ;

order_clause
    : %empty
    | ORDER BY order_list retry_clause
    ;

order_list
    : order_item
    | order_list "," order_item
    ;

order_item
    : NAME descending     { actions.add_order_item($1->text, $2); }
    | INTEGER descending  { actions.add_order_item($1->text, $2); }
    ;

descending
    : %empty  { $$ = false; }
    | ASC     { $$ = false; }
    | DESC    { $$ = true; }
    ;

retry_clause
    : %empty
    | WITH RETRY repeat_option  { actions.with_retry($repeat_option); }
    ;

repeat_option
    : %empty           { $$ = false; }
    | REPEAT LAST ROW  { $$ = true; }
    ;

result_set_clause
    : %empty
    | AS prepared_option SET rows_option
    ;

prepared_option
    : %empty
    | PREPARED  { actions.as_prepared_set(); }
    ;

rows_option
    : %empty
    | WITH integer_value ROWS  { actions.with_rows($2); }
    | WITH host_variable ROWS  { actions.with_rows($2); }
    ;

hint_clause
    : %empty
    | HINT { actions.begin_hints(); } hints
    ;

hints
    : hint
    | hints AND hint
    ;

hint
    : USE INDEX index_numbers ON NAME index_direction  { actions.hint_indexes($NAME->text, $index_direction); }
    | ALL ROWS             { actions.hint_row_mode(HintRowMode::kAllRows); }
    | FIRST ROWS           { actions.hint_row_mode(HintRowMode::kFirstRows); }
    | ARRAY FETCHING       { actions.hint_array_fetching(true); }
    | NO ARRAY FETCHING    { actions.hint_array_fetching(false); }
    | ARRAY SIZE INTEGER   { actions.hint_array_size($3->text); }
    | BUFFER INTEGER ROWS  { actions.hint_buffer_size($2->text); }
    | STRING               { actions.hint_text($1->text); }
    | ORDERED              { actions.hint_ordered(); }
    | NO HINTS             { actions.hint_no_hints(); }
    ;

index_numbers
    : INTEGER                    { actions.add_hinted_index($1->text); }
    | index_numbers "," INTEGER  { actions.add_hinted_index($3->text); }
    ;

index_direction
    : %empty  { $$ = HintDirection::kNone; }
    | ASC     { $$ = HintDirection::kAscending; }
    | DESC    { $$ = HintDirection::kDescending; }
    ;

condition
    : NOT { actions.flip_negation(); } condition[inner]  { actions.flip_negation(); $$ = $inner; }
    | "(" condition ")"        { $$ = $2; }
    | condition OR condition   { $$ = actions.connect($1, $3, QpConnective::kOr); }
    | condition AND condition  { $$ = actions.connect($1, $3, QpConnective::kAnd); }
    | predicate
    | reference_predicate
    ;

predicate
    : expression comparison_operator { actions.begin_comparison($1, $2); } comparison_value
        { $$ = actions.comparison($1, $2, $comparison_value); }
    | expression negation IN "(" constants ")"           { $$ = actions.in_constants($1, $2); }
    | expression negation IN "(" subquery ")"            { $$ = actions.in_subquery($1, $2, $subquery); }
    | EXISTS "(" subquery ")"                            { $$ = actions.exists($subquery); }
    | expression negation ALIKE STRING                   { $$ = actions.alike($1, $2, $4->text, nullptr); }
    | expression negation ALIKE STRING ESCAPE STRING     { $$ = actions.alike($1, $2, $4->text, &$6->text); }
    | expression negation LIKE STRING                    { $$ = actions.like($1, $2, $4->text); }
    | expression negation range_operator expression AND expression  { $$ = actions.range($1, $2, $3, $4, $6); }
    ;

negation
    : %empty  { $$ = false; }
    | NOT     { $$ = true; }
    ;

comparison_operator
    : "="    { $$ = QpCode::kEqual; }
    | "<>"   { $$ = QpCode::kNotEqual; }
    | ">"    { $$ = QpCode::kGreater; }
    | ">="   { $$ = QpCode::kGreaterEqual; }
    | "<"    { $$ = QpCode::kLess; }
    | "<="   { $$ = QpCode::kLessEqual; }
    | "#>"   { $$ = QpCode::kEveryGreater; }
    | "#>="  { $$ = QpCode::kEveryGreaterEqual; }
    | "#<"   { $$ = QpCode::kEveryLess; }
    | "#<="  { $$ = QpCode::kEveryLessEqual; }
    ;

comparison_value
    : expression
    | "(" subquery ")"  { $$ = $2; }
    ;

range_operator
    : BETWEEN  { $$ = QpCode::kBetween; }
    | INRANGE  { $$ = QpCode::kInRange; }
    ;

constants
    : constant                { actions.add_set_element(*$1); }
    | constants "," constant  { actions.add_set_element(*$3); }
    ;

constant
    : INTEGER
    | REAL
    | STRING
    | NAME
    ;

reference_predicate
    : reference_value reference_from REFERS TO NAME path_clause unref_clause
        { $$ = actions.refers_to($1, $2 ? $2->text : "", $NAME->text, $unref_clause); }
    | NAME REFERRED BY reference_value path_clause unref_clause
        { $$ = actions.referred_by($NAME->text, $reference_value, $unref_clause); }
    ;

reference_value
    : literal
    | value_set
    | host_variable
    | empty_value
    | NAME  { $$ = actions.table_or_column($1->text); }
    ;

reference_from
    : %empty     { $$ = nullptr; }
    | FROM NAME  { $$ = $2; }
    ;

path_clause
    : %empty
    | PATH path_names
    ;

path_names
    : NAME                 { actions.add_path_name($1->text); }
    | path_names "," NAME  { actions.add_path_name($3->text); }
    ;

unref_clause
    : %empty            { $$ = QpCode::kNone; }
    | UNREF SKIP        { $$ = QpCode::kRefSkip; }
    | UNREF CLEAR       { $$ = QpCode::kRefClear; }
    | UNREF SETUNREF    { $$ = QpCode::kRefSetUnref; }
    | UNREF CLEARUNREF  { $$ = QpCode::kRefClearUnref; }
    ;

expression
    : "(" expression ")"          { $$ = $2; }
    | expression "+" expression   { $$ = actions.make_sub_expr($1, $3, QpCode::kAdd); }
    | expression "-" expression   { $$ = actions.make_sub_expr($1, $3, QpCode::kSubtract); }
    | expression "*" expression   { $$ = actions.make_sub_expr($1, $3, QpCode::kMultiply); }
    | expression "/" expression   { $$ = actions.make_sub_expr($1, $3, QpCode::kDivide); }
    | expression "\\" expression  { $$ = actions.make_sub_expr($1, $3, QpCode::kRemainder); }
    | expression "&" expression   { $$ = actions.make_sub_expr($1, $3, QpCode::kConcatenate); }
    | primary
    | primary "(" expression length_part ")"                 { $$ = actions.indexing($1, $3, nullptr, $4); }
    | primary "(" expression "," expression length_part ")"  { $$ = actions.indexing($1, $3, $5, $6); }
    ;

length_part
    : %empty          { $$ = nullptr; }
    | ";" expression  { $$ = $2; }
    ;

primary
    : literal
    | value_set
    | host_variable
    | empty_value
    | NAME                             { $$ = actions.column($1->text); }
    | aggregate_function "(" NAME ")"  { $$ = actions.aggregate($1, $3->text); }
    | COUNT "(" count_argument ")"     { $$ = actions.aggregate(Aggregate::kCount, $3 ? $3->text : ""); }
    | CURRENT_DATE                     { $$ = actions.current_date(); }
    | CURRENT_TIMESTAMP                { $$ = actions.current_timestamp(); }
    ;

literal
    : integer_value
    | sign REAL           { $$ = actions.constant(real_literal($2->text, $sign)); }
    | STRING              { $$ = actions.constant(qp_value::of($1->text)); }
    | DATE_NUM "(" ")"    { $$ = actions.constant(today_literal()); }
    | DATE "(" ")"        { $$ = actions.constant(today_literal()); }
    | DATE STRING         { $$ = actions.constant(date_literal($2->text)); }
    | TIMESTAMP STRING    { $$ = actions.constant(timestamp_literal($2->text)); }
    | DATE_TO_NUM "(" INTEGER "," INTEGER "," INTEGER ")"
        { $$ = actions.constant(date_to_num_literal($3->text, $5->text, $7->text)); }
    | DATE "(" INTEGER "," INTEGER "," INTEGER ")"
        { $$ = actions.constant(date_constructor_literal($3->text, $5->text, $7->text)); }
    ;

integer_value
    : sign INTEGER  { $$ = actions.constant(integer_literal($2->text, $sign)); }
    ;

sign
    : %empty  { $$ = false; }
    | "-"     { $$ = true; }
    ;

empty_value
    : EMPTY  { $$ = actions.constant(qp_value::of(0)); }
    ;

host_variable
    : HOSTVAR  { $$ = actions.host_variable($1->text); }
    ;

value_set
    : "{" "}"                  { $$ = actions.begin_value_set(); }
    | "{" expression_list "}"  { $$ = actions.end_value_set($2); }
    ;

expression_list
    : expression                      { $$ = actions.begin_value_set(); $$->parts.push_back($1); }
    | expression_list "," expression  { $$ = $1; $$->parts.push_back($3); }
    ;

%%

void tarv::classic::qpc_parse(qp_query& query, std::string_view text) {
    const QueryErrorScope current(query);
    Scanner scanner(query, text);
    ParseActions actions(query);
    qpc_yyparse(scanner, actions);
    query.line = 0;
}
