// The SQL statement grammar. Every reduction builds the plan objects of its construct at once. An object-valued
// symbol on the parser's stack owns one entry of the parse's object stack (a null entry for an absent part): a
// reduction pops the entries of what it consumes, in reverse order, and pushes its result. Integer-valued symbols
// (flags, kinds, directions, cast targets) carry their value on the parser's own stack and nothing on the object
// stack. Every failure leaves by exception; the object stack then deletes what it still holds.

%require "3.8"
%define api.pure full
%define api.prefix {sql_yy}
%define api.token.prefix {SQL_TOKEN_}
%define api.value.type {tarv::SQLGrammarValue}
%define parse.error simple
%expect 0
%param {tarv::SQLParseContext& context}

%code requires {
#include <cstdint>
#include <string_view>

#include "sql/parser/parse_context.h"

namespace tarv {

/// The value of a grammar symbol: the token's text as written, or a flag, kind, direction or cast target.
struct SQLGrammarValue {
    std::string_view text;
    int32_t number = 0;
    int32_t type = 0;
    int32_t length = 0;
    int32_t fixed = 0;
};

}  // namespace tarv
}

%code {
#include "sql/parser/grammar_actions.h"
#include "sql/parser/parser.h"
#include "sql/plan/nodes/hints.h"
#include "sql/parser/tokens.h"

using namespace tarv;

#define SQL_CHECK_TOKEN(name, code) static_assert(SQL_TOKEN_##name == (code), "token " #name);
SQL_TOKEN_LIST(SQL_CHECK_TOKEN)
#undef SQL_CHECK_TOKEN

#define YYINITDEPTH kSQLParserInitialDepth
#define YYMAXDEPTH kSQLParserMaxDepth
#define YYMALLOC(size) context.AllocateParserStack(size)
#define YYFREE(block) context.FreeParserStack(block)

static int sql_yylex(SQLGrammarValue* value, SQLParseContext& context) {
    int32_t token = context.Lex();
    value->text = context.CurrentValue();
    return token;
}

static void sql_yyerror(SQLParseContext& context, const char* message) {
    context.Error(message);
}
}

%token <text> ALIKE 258 ALL 259 AND 260 ARRAY 261 AS 262 ASC 263 AS_BEFORE_SET 264 AVG 265 BETWEEN 266 BOTH 267
%token <text> BUFFER 268 BY 269 CASE 270 CAST 271 CHAR 272 CLEAR 273 CLEARUNREF 274 COALESCE 275 CONVERT_TZ 276
%token <text> COUNT 277 CROSS 278 CURRENT_DATE 279 CURRENT_TIMESTAMP 280 DATE 281 DATE_NUM 282 DATE_TO_NUM 283
%token <text> DAY 284 DELETE 285 DESC 286 DISTINCT 287 ELSE 288 EMPTY 289 END 290 ENUM_DESCRIPTION 291
%token <text> ESCAPE 292 EXISTS 293 EXTRACT 294 FETCHING 295 FIRST 296 FOR 297 FROM 298 FULL 299 GROUP 300
%token <text> HAVING 301 HINT 302 HINTS 303 HOUR 304 IN 305 INDEX 306 INNER 307 INRANGE 308 INTEGER 309
%token <text> INTERVAL 310 IS 311 JOIN 312 LAST 313 LEADING 314 LEFT 315 LIKE 316 LOWER 317 MAX 318 MIN 319
%token <text> ML_CHECK_IN_LANG 320 ML_LANG_OF 321 ML_ONE_LANG 322 MINUTE 323 MONTH 324 NO 325 NOT 326 NULL 327
%token <text> ON 328 OR 329 ORDER 330 ORDERED 331 OUTER 332 PATH 333 PREPARED 334 RAW 335 REAL 336 REFERS 337
%token <text> REPEAT 338 RETRY 339 RIGHT 340 REGEXP_LIKE 341 ROW 342 ROWS 343 SECOND 344 SELECT 345 SET 346
%token <text> SETUNREF 347 SKIP 348 SIZE 349 STRING 350 SUBHINT 351 SUM 352 SUBSTRING 353 TEXT_CONTENT 354
%token <text> THEN 355 TIMESTAMP 356 TO 357 TRAILING 358 TRIM 359 UNION 360 UNREF 361 UPDATE 362 UPPER 363
%token <text> USE 364 VARCHAR 365 WHEN 366 WHERE 367 WITH 368 YEAR 369
%token <text> AMPERSAND 370 "&" STAR 371 "*" BACKSLASH 372 "\\" COLON 373 ":" OUTER_GREATER 374 "#>"
%token <text> OUTER_GREATER_EQUAL 375 "#>=" OUTER_LESS 376 "#<" OUTER_LESS_EQUAL 377 "#<=" COMMA 378 ","
%token <text> ESCAPE_STRING_LITERAL 379 DOLLAR 380 "$" CONCAT 381 "||" EQUAL 382 "=" GREATER 383 ">"
%token <text> GREATER_EQUAL 384 ">=" RAW_LITERAL 385 HOST_VARIABLE 386 IDENTIFIER 387 DOTTED_IDENTIFIER 388
%token <text> LEFT_BRACE 389 "{" LEFT_BRACKET 390 "[" LEFT_PAREN 391 "(" LESS 392 "<" LESS_EQUAL 393 "<="
%token <text> MINUS 394 "-" NOT_EQUAL 395 "<>" QUESTION_MARK 396 "?" PERIOD 397 "." PLUS 398 "+"
%token <text> DELIMITED_IDENTIFIER 399 RIGHT_BRACE 400 "}" RIGHT_BRACKET 401 "]" RIGHT_PAREN 402 ")"
%token <text> SEMICOLON 403 ";" SLASH 404 "/" STRING_LITERAL 405 INTEGER_LITERAL 406 REAL_LITERAL 407
%token <text> UNUSED_TOKEN 408

%type <number> opt_direction opt_with_retry opt_repeat_last_row opt_as_set opt_union_all opt_set_quantifier
%type <number> opt_for_update opt_hint_direction join_type trim_specification datetime_field set_function_name
%type <number> comparison_operator hash_comparison_operator opt_not opt_unref_mode opt_minus
%type <text> name
%type <number> cast_target

%left OR
%left AND
%precedence NOT
%left "+" "-" "&" "||"
%left "*" "/" "\\"

%%

/* Statements and query expressions. */

statement
    : select_statement  { context.TreeData().statement_type = SQLVTreeData::kSelect; }
    | delete_statement  { context.TreeData().statement_type = SQLVTreeData::kDelete; }
    | update_statement  { context.TreeData().statement_type = SQLVTreeData::kUpdate; }
    ;

select_statement
    : query_expression opt_order_by opt_as_set opt_hint_clause  { sql_gram_select_statement(context, $opt_as_set); }
    ;

opt_order_by
    : ORDER BY sort_spec_list opt_with_retry  { sql_gram_set_retry(context, $opt_with_retry); }
    | %empty                                  { sql_gram_push_null(context); }
    ;

sort_spec_list
    : sort_spec                     { sql_gram_sort_spec_list(context, false); }
    | sort_spec_list "," sort_spec  { sql_gram_sort_spec_list(context, true); }
    ;

sort_spec
    : qualified_name opt_direction   { sql_gram_sort_spec_name(context, $opt_direction); }
    | integer_literal opt_direction  { sql_gram_sort_spec_number(context, $opt_direction); }
    ;

opt_direction
    : ASC     { $$ = 0; }
    | DESC    { $$ = 1; }
    | %empty  { $$ = 0; }
    ;

opt_with_retry
    : WITH RETRY opt_repeat_last_row  { $$ = $opt_repeat_last_row == 1 ? 2 : 1; }
    | %empty                          { $$ = 0; }
    ;

opt_repeat_last_row
    : REPEAT LAST ROW  { $$ = 1; }
    | %empty           { $$ = 0; }
    ;

opt_as_set
    : AS_BEFORE_SET SET WITH row_count ROWS      { $$ = 0; }
    | AS_BEFORE_SET PREPARED SET opt_with_rows  { $$ = 1; }
    | %empty                                    { $$ = 0; }
    ;

opt_with_rows
    : WITH row_count ROWS
    | %empty
    ;

row_count
    : integer_literal  { sql_gram_row_count_constant(context); }
    | host_variable    { sql_gram_row_count_parameter(context); }
    ;

query_expression
    : query_expression UNION opt_union_all query_specification  { sql_gram_union(context, $opt_union_all); }
    | query_specification
    ;

opt_union_all
    : ALL     { $$ = 1; }
    | %empty  { $$ = 0; }
    ;

query_specification
    : SELECT select_start opt_set_quantifier opt_for_update select_list select_list_end opt_from_clause
      opt_where_clause opt_group_by opt_having opt_subhint
        { sql_gram_query_specification(context, $opt_set_quantifier, $opt_for_update); }
    ;

select_start
    : %empty  { sql_gram_select_start(context); }
    ;

select_list_end
    : %empty  { sql_gram_select_list_end(context); }
    ;

opt_set_quantifier
    : DISTINCT  { $$ = 1; }
    | ALL       { $$ = 0; }
    | %empty    { $$ = 0; }
    ;

opt_for_update
    : FOR UPDATE  { $$ = 1; }
    | %empty      { $$ = 0; }
    ;

select_list
    : select_item                  { sql_gram_select_list(context, false); }
    | select_list "," select_item  { sql_gram_select_list(context, true); }
    ;

select_item
    : "*"                                                 { sql_gram_select_all(context); }
    | name "." "*"                                        { sql_gram_select_table_columns(context, $name, $3); }
    | value_expression opt_alias opt_item_host_variable  { sql_gram_select_value(context); }
    ;

opt_item_host_variable
    : host_variable
    | %empty         { sql_gram_push_null(context); }
    ;

opt_from_clause
    : FROM table_reference_list  { sql_gram_from_clause(context); }
    | %empty                     { sql_gram_no_from_clause(context); }
    ;

table_reference_list
    : table_reference                           { sql_gram_table_reference_list(context, false); }
    | table_reference_list "," table_reference  { sql_gram_table_reference_list(context, true); }
    ;

opt_where_clause
    : WHERE where_search_condition
    | %empty                        { sql_gram_push_null(context); }
    ;

opt_group_by
    : GROUP BY grouping_column_list
    | %empty                         { sql_gram_push_null(context); }
    ;

grouping_column_list
    : grouping_column                           { sql_gram_grouping_column_list(context, false); }
    | grouping_column_list "," grouping_column  { sql_gram_grouping_column_list(context, true); }
    ;

grouping_column
    : qualified_name
    ;

opt_having
    : HAVING search_condition
    | %empty                   { sql_gram_push_null(context); }
    ;

/* Table references, joins, hints, DELETE and UPDATE. */

delete_statement
    : DELETE FROM table_name_with_alias opt_where_clause  { sql_gram_delete(context); }
    ;

update_statement
    : UPDATE table_name_with_alias SET set_clause_list opt_where_clause  { sql_gram_update(context); }
    ;

set_clause_list
    : set_clause                      { sql_gram_set_clause_list(context, false); }
    | set_clause_list "," set_clause  { sql_gram_set_clause_list(context, true); }
    ;

set_clause
    : qualified_name "=" set_value  { sql_gram_set_clause(context); }
    ;

set_value
    : parameter
    | date_function
    | date_literal
    | timestamp_literal
    | signed_integer
    | real_literal
    | string_literal
    | raw_literal
    | empty_literal
    | enum_literal
    ;

opt_hint_clause
    : HINT hint_start hint_list  { sql_set_current_hints(nullptr); }
    | %empty                     { sql_gram_push_null(context); }
    ;

opt_subhint
    : SUBHINT subhint_start hint_list  { sql_set_current_hints(nullptr); }
    | %empty                           { sql_gram_push_null(context); }
    ;

hint_start
    : %empty  { sql_gram_hint_start(context); }
    ;

subhint_start
    : %empty  { sql_gram_hint_start(context); }
    ;

hint_list
    : hint
    | hint AND hint_list
    ;

hint
    : USE INDEX index_hint_start index_hint_columns ON simple_name opt_hint_direction
        { sql_gram_index_hint(context, $opt_hint_direction); }
    | ALL ROWS                   { sql_gram_row_mode_hint(context, 0); }
    | FIRST ROWS                 { sql_gram_row_mode_hint(context, 1); }
    | ARRAY FETCHING             { sql_gram_array_fetching_hint(context, 1); }
    | NO ARRAY FETCHING          { sql_gram_array_fetching_hint(context, 0); }
    | ARRAY SIZE integer_literal  { sql_gram_array_size_hint(context); }
    | BUFFER integer_literal ROWS  { sql_gram_buffer_hint(context); }
    | string_literal             { sql_gram_string_hint(context); }
    | ORDERED                    { sql_gram_ordered_hint(context); }
    | NO HINTS                   { sql_gram_no_hints_hint(context); }
    ;

index_hint_start
    : %empty  { context.index_hint_count = 0; }
    ;

index_hint_columns
    : index_hint_column
    | index_hint_column "," index_hint_columns
    ;

index_hint_column
    : integer_literal  { sql_gram_index_hint_column(context); }
    ;

opt_hint_direction
    : ASC     { $$ = 1; }
    | DESC    { $$ = 2; }
    | %empty  { $$ = 0; }
    ;

table_reference
    : table_name_with_alias opt_for_update  { sql_gram_table_for_update(context, $opt_for_update); }
    | derived_table
    | joined_table
    ;

derived_table
    : "(" query_expression ")" opt_as simple_name  { sql_gram_derived_table(context); }
    ;

joined_table
    : table_reference join_type JOIN table_reference ON search_condition  { sql_gram_join(context, $join_type); }
    | "(" joined_table ")"
    ;

join_type
    : LEFT opt_outer   { $$ = 1; }
    | RIGHT opt_outer  { $$ = 2; }
    | FULL opt_outer   { $$ = 3; }
    | opt_inner        { $$ = 0; }
    ;

opt_outer
    : OUTER
    | %empty
    ;

opt_inner
    : INNER
    | %empty
    ;

table_name_with_alias
    : simple_name opt_alias  { sql_gram_stored_table(context); }
    ;

opt_alias
    : opt_as simple_name
    | %empty              { sql_gram_push_null(context); }
    ;

opt_as
    : AS
    | %empty
    ;

/* Value expressions. */

value_expression
    : value_expression "+" value_expression   { sql_gram_dyadic(context, '+'); }
    | value_expression "-" value_expression   { sql_gram_dyadic(context, '-'); }
    | value_expression "*" value_expression   { sql_gram_dyadic(context, '*'); }
    | value_expression "/" value_expression   { sql_gram_dyadic(context, '/'); }
    | value_expression "\\" value_expression  { sql_gram_dyadic(context, '\\'); }
    | value_expression "&" value_expression   { sql_gram_dyadic(context, '&'); }
    | value_expression "||" value_expression  { sql_gram_dyadic(context, '&'); }
    | "(" value_expression ")"
    | "(" scalar_subquery ")"
    | case_expression
    | enum_description_function
    | text_content_function
    | CAST "(" value_expression AS cast_target ")"  { sql_gram_cast(context, $5, $<type>5, $<length>5, $<fixed>5); }
    | EXTRACT "(" datetime_field FROM value_expression ")"  { sql_gram_extract(context, $datetime_field); }
    | ML_ONE_LANG "(" qualified_name opt_language ")"       { sql_gram_ml_function(context, 0); }
    | ML_LANG_OF "(" qualified_name opt_language ")"        { sql_gram_ml_function(context, 1); }
    | ML_CHECK_IN_LANG "(" qualified_name opt_language ")"  { sql_gram_ml_function(context, 2); }
    | string_literal "(" substring_start opt_substring_length ")"  { sql_gram_substring(context); }
    | raw_literal "(" substring_start opt_substring_length ")"     { sql_gram_substring(context); }
    | parameter "(" substring_start opt_substring_length ")"       { sql_gram_substring(context); }
    | SUBSTRING "(" value_expression substring_from opt_substring_for ")"  { sql_gram_substring(context); }
    | qualified_name "[" value_expression "]"                        { sql_gram_indexing(context); }
    | qualified_name "(" argument_list opt_substring_length ")"      { sql_gram_substr_or_indexing(context); }
    | TRIM "(" trim_operands ")"
    | fold_function
    | qualified_name
    | date_function
    | CONVERT_TZ "(" value_expression "," value_expression "," value_expression ")"  { sql_gram_convert_tz(context); }
    | set_function  { sql_gram_mark_set_function(context, 0); }
    | parameter
    | date_literal
    | timestamp_literal
    | signed_integer
    | interval_days_literal
    | interval_seconds_literal
    | real_literal
    | string_literal
    | raw_literal
    | empty_literal
    ;

scalar_subquery
    : subquery  { sql_gram_scalar_subquery(context); }
    ;

argument_list
    : value_expression                    { sql_gram_argument_list(context, false); }
    | value_expression "," argument_list  { sql_gram_argument_list(context, true); }
    ;

trim_operands
    : value_expression                                         { sql_gram_trim(context, 2, false, false); }
    | value_expression FROM value_expression                   { sql_gram_trim(context, 2, true, false); }
    | trim_specification opt_trim_character FROM value_expression  { sql_gram_trim(context, $1, true, true); }
    ;

trim_specification
    : LEADING   { $$ = 0; }
    | TRAILING  { $$ = 1; }
    | BOTH      { $$ = 2; }
    ;

opt_trim_character
    : value_expression
    | %empty            { sql_gram_push_null(context); }
    ;

datetime_field
    : YEAR    { $$ = 0; }
    | MONTH   { $$ = 1; }
    | DAY     { $$ = 2; }
    | HOUR    { $$ = 3; }
    | MINUTE  { $$ = 4; }
    | SECOND  { $$ = 5; }
    ;

fold_function
    : UPPER "(" value_expression ")"  { sql_gram_fold(context, 1); }
    | LOWER "(" value_expression ")"  { sql_gram_fold(context, 0); }
    ;

case_expression
    : CASE case_start value_expression simple_when_list opt_else END  { sql_gram_case(context, true); }
    | CASE searched_case_start searched_when_list opt_else END       { sql_gram_case(context, false); }
    | COALESCE coalesce_start "(" coalesce_list ")"                          { sql_gram_coalesce(context); }
    ;

case_start
    : %empty  { context.construct_start_line = context.CurrentLine(); }
    ;

searched_case_start
    : %empty  { context.construct_start_line = context.CurrentLine(); }
    ;

coalesce_start
    : %empty  { context.construct_start_line = context.CurrentLine(); }
    ;

simple_when_list
    : simple_when_clause                   { sql_gram_when_list(context, false); }
    | simple_when_list simple_when_clause  { sql_gram_when_list(context, true); }
    ;

simple_when_clause
    : WHEN value_expression THEN case_result  { sql_gram_simple_when(context); }
    ;

searched_when_list
    : searched_when_clause                     { sql_gram_when_list(context, false); }
    | searched_when_list searched_when_clause  { sql_gram_when_list(context, true); }
    ;

searched_when_clause
    : WHEN search_condition THEN case_result  { sql_gram_searched_when(context); }
    ;

coalesce_list
    : value_expression "," value_expression  { sql_gram_coalesce_list(context, false); }
    | coalesce_list "," value_expression     { sql_gram_coalesce_list(context, true); }
    ;

case_result
    : value_expression
    | NULL              { sql_gram_push_null(context); }
    ;

opt_else
    : ELSE case_result
    | %empty            { sql_gram_push_null(context); }
    ;

enum_description_function
    : ENUM_DESCRIPTION enum_description_start "(" qualified_name opt_language_string ")"
        { sql_gram_enum_description(context); }
    ;

enum_description_start
    : %empty  { context.construct_start_line = context.CurrentLine(); }
    ;

text_content_function
    : TEXT_CONTENT text_content_start "(" qualified_name opt_language_string ")"  { sql_gram_text_content(context); }
    ;

text_content_start
    : %empty  { context.construct_start_line = context.CurrentLine(); }
    ;

opt_language_string
    : "," string_literal
    | %empty              { sql_gram_push_null(context); }
    ;

opt_language
    : "," string_literal
    | %empty              { sql_gram_language_parameter(context); }
    ;

substring_start
    : value_expression
    ;

opt_substring_length
    : ";" value_expression
    | %empty                { sql_gram_push_null(context); }
    ;

substring_from
    : FROM value_expression
    ;

opt_substring_for
    : FOR value_expression
    | %empty                { sql_gram_push_null(context); }
    ;

date_function
    : DATE_TO_NUM "(" integer_literal "," integer_literal "," integer_literal ")"  { sql_gram_date_to_num(context); }
    | DATE_NUM "(" ")"   { sql_gram_date_parameter(context); }
    | CURRENT_DATE       { sql_gram_date_parameter(context); }
    | CURRENT_TIMESTAMP  { sql_gram_utc_time_parameter(context); }
    ;

set_function
    : COUNT "(" "*" ")"                          { sql_gram_count_star(context); }
    | COUNT "(" value_expression ")"             { sql_gram_set_function(context, 4); }
    | set_function_name "(" value_expression ")"  { sql_gram_set_function(context, $set_function_name); }
    ;

set_function_name
    : MIN  { $$ = 0; }
    | MAX  { $$ = 1; }
    | SUM  { $$ = 2; }
    | AVG  { $$ = 3; }
    ;

parameter
    : "?"            { sql_gram_unnamed_parameter(context); }
    | host_variable  { sql_gram_named_parameter(context); }
    ;

host_variable
    : HOST_VARIABLE  { sql_gram_host_variable(context, $1); }
    ;

cast_target
    : CHAR                             { $$ = 1; $<type>$ = 2; $<length>$ = 1; $<fixed>$ = 1; }
    | CHAR "(" integer_literal ")"     { $$ = 1; $<type>$ = 2; $<length>$ = sql_gram_cast_length(context); $<fixed>$ = 1; }
    | DATE                             { $$ = 1; $<type>$ = 8; $<length>$ = 0; $<fixed>$ = 0; }
    | INTEGER                          { $$ = 1; $<type>$ = 1; $<length>$ = 0; $<fixed>$ = 0; }
    | REAL                             { $$ = 1; $<type>$ = 4; $<length>$ = 0; $<fixed>$ = 0; }
    | RAW                              { $$ = 1; $<type>$ = 256; $<length>$ = 0; $<fixed>$ = 0; }
    | STRING                           { $$ = 1; $<type>$ = 2; $<length>$ = 0; $<fixed>$ = 0; }
    | TIMESTAMP                        { $$ = 1; $<type>$ = 16; $<length>$ = 0; $<fixed>$ = 0; }
    | VARCHAR "(" integer_literal ")"  { $$ = 1; $<type>$ = 2; $<length>$ = sql_gram_cast_length(context); $<fixed>$ = 0; }
    ;

qualified_name
    : dotted_name              { sql_gram_dotted_identifier(context); }
    | name                     { sql_gram_identifier(context, false); }
    | name "." dotted_name     { sql_gram_identifier(context, true); }
    | name "." name            { sql_gram_identifier(context, true); }
    ;

simple_name
    : name  { sql_gram_identifier(context, false); }
    ;

dotted_name
    : DOTTED_IDENTIFIER  { sql_gram_name_part(context, $1, false); }
    ;

name
    : IDENTIFIER            { sql_gram_name_part(context, $1, false); $$ = $1; }
    | DELIMITED_IDENTIFIER  { sql_gram_name_part(context, $1, true); $$ = $1; }
    ;

/* Search conditions and predicates. */

search_condition
    : search_condition AND search_condition  { sql_gram_junction(context, true); }
    | search_condition OR search_condition   { sql_gram_junction(context, false); }
    | NOT search_condition                   { sql_gram_not(context); }
    | "(" search_condition ")"
    | predicate
    ;

where_search_condition
    : where_search_condition AND where_search_condition  { sql_gram_junction(context, true); }
    | where_search_condition OR where_search_condition   { sql_gram_junction(context, false); }
    | NOT where_search_condition                         { sql_gram_not(context); }
    | "(" where_search_condition ")"
    | predicate
    | refers_predicate
    ;

predicate
    : row_value_constructor comparison_operator row_value_constructor       { sql_gram_comparison(context, $2); }
    | row_value_constructor hash_comparison_operator row_value_constructor  { sql_gram_comparison(context, $2); }
    | row_value_constructor opt_not BETWEEN row_value_constructor AND row_value_constructor
        { sql_gram_range(context, false, $opt_not); }
    | row_value_constructor opt_not INRANGE row_value_constructor AND row_value_constructor
        { sql_gram_range(context, true, $opt_not); }
    | row_value_constructor opt_not ALIKE alike_pattern opt_escape         { sql_gram_alike(context, $opt_not); }
    | row_value_constructor opt_not REGEXP_LIKE value_expression           { sql_gram_regexp_like(context, $opt_not); }
    | row_value_constructor opt_not LIKE value_expression opt_escape       { sql_gram_like(context, $opt_not); }
    | EXISTS "(" subquery ")"                                              { sql_gram_exists(context); }
    | row_value_constructor opt_not IN "(" subquery ")"       { sql_gram_in_subquery(context, $opt_not); }
    | row_value_constructor opt_not IN "(" in_value_list ")"  { sql_gram_in_set(context, $opt_not); }
    | row_value_constructor IS opt_not NULL                   { sql_gram_is_null(context, $opt_not); }
    ;

comparison_operator
    : "="   { $$ = 0; }
    | "<>"  { $$ = 1; }
    | "<"   { $$ = 2; }
    | ">"   { $$ = 3; }
    | "<="  { $$ = 4; }
    | ">="  { $$ = 5; }
    ;

hash_comparison_operator
    : "#<"   { $$ = 6; }
    | "#>"   { $$ = 7; }
    | "#<="  { $$ = 8; }
    | "#>="  { $$ = 9; }
    ;

opt_not
    : NOT     { $$ = 1; }
    | %empty  { $$ = 0; }
    ;

row_value_constructor
    : value_expression        { sql_gram_implicit_row(context); }
    | "{" row_value_list "}"
    ;

row_value_list
    : value_expression                     { sql_gram_row_value_list(context, false, false); }
    | row_value_list "," value_expression  { sql_gram_row_value_list(context, true, false); }
    ;

in_value_list
    : value_expression                    { sql_gram_row_value_list(context, false, true); }
    | in_value_list "," value_expression  { sql_gram_row_value_list(context, true, true); }
    ;

alike_pattern
    : string_literal
    | parameter
    ;

escape_character
    : string_literal  { sql_gram_escape_character(context); }
    | parameter
    ;

opt_escape
    : ESCAPE escape_character
    | %empty                   { sql_gram_push_null(context); }
    ;

refers_predicate
    : row_value_constructor opt_refers_from REFERS TO qualified_name opt_reference_path opt_unref_mode
        { sql_gram_refers(context, $opt_unref_mode); }
    ;

opt_refers_from
    : FROM qualified_name
    | %empty               { sql_gram_push_null(context); }
    ;

opt_reference_path
    : PATH reference_path_list
    | %empty                    { sql_gram_push_null(context); }
    ;

reference_path_list
    : reference_path_element                          { sql_gram_reference_path_list(context, false); }
    | reference_path_list "," reference_path_element  { sql_gram_reference_path_list(context, true); }
    ;

reference_path_element
    : qualified_name  { sql_gram_reference_path_element(context); }
    ;

opt_unref_mode
    : UNREF SKIP        { $$ = 1; }
    | UNREF CLEAR       { $$ = 2; }
    | UNREF CLEARUNREF  { $$ = 3; }
    | UNREF SETUNREF    { $$ = 4; }
    | %empty            { $$ = 5; }
    ;

subquery
    : subquery_start query_expression opt_hint_clause  { sql_gram_subquery(context); }
    ;

subquery_start
    : %empty  { sql_gram_subquery_start(context); }
    ;

/* Literals. */

integer_literal
    : INTEGER_LITERAL  { sql_gram_integer(context, $1); }
    ;

opt_minus
    : "-"     { $$ = 1; }
    | %empty  { $$ = 0; }
    ;

signed_integer
    : opt_minus integer_literal  { sql_gram_negate_integer(context, $opt_minus); }
    ;

real_literal
    : opt_minus REAL_LITERAL  { sql_gram_real(context, $2, $opt_minus); }
    ;

string_literal
    : STRING_LITERAL         { sql_gram_string(context, $1, false); }
    | ESCAPE_STRING_LITERAL  { sql_gram_string(context, $1, true); }
    ;

raw_literal
    : RAW_LITERAL  { sql_gram_raw(context, $1); }
    ;

date_literal
    : DATE STRING_LITERAL  { sql_gram_date(context, $2); }
    ;

timestamp_literal
    : TIMESTAMP STRING_LITERAL  { sql_gram_timestamp(context, $2); }
    ;

interval_days_literal
    : INTERVAL opt_minus STRING_LITERAL DAY  { sql_gram_interval(context, $opt_minus, $3, $4, true); }
    ;

interval_seconds_literal
    : INTERVAL opt_minus STRING_LITERAL SECOND  { sql_gram_interval(context, $opt_minus, $3, $4, false); }
    ;

enum_literal
    : enum_name  { sql_gram_enum(context); }
    ;

enum_name
    : dotted_name  { sql_gram_dotted_identifier(context); }
    ;

empty_literal
    : EMPTY  { sql_gram_empty(context); }
    ;

%%

namespace tarv {

std::unique_ptr<SQLVTObject> SQLParseStatement(std::string_view text, uint32_t flags, SQLVTreeData& tree_data) {
    return sql_parse_text(text, flags, tree_data, sql_yyparse);
}

}  // namespace tarv
