// The 4GL. There is no syntax tree: the actions declare, check and emit as they go.
//
// Many actions look at the token that was read last, or tell the scanner how to read the next one. They rely on the
// parser reducing without a look-ahead where it has no choice: keep default reductions on, and LAC off.

%require "3.6"
%define api.pure full
%define api.prefix {zuv_yy}
%define api.token.prefix {TOKEN_}
%param {tarv::compiler::Unit& unit}
%parse-param {tarv::compiler::Declarations& declarations}

// A name behind "input" is its first variable, and not the start of the next statement.
%expect 1

%code requires {
#include "compiler/parser/calls.h"
#include "compiler/parser/case_statement.h"
#include "compiler/parser/conditions.h"
#include "compiler/parser/control_flow.h"
#include "compiler/parser/declarations.h"
#include "compiler/parser/embedded_sql.h"
#include "compiler/parser/expressions.h"
#include "compiler/parser/for_loop.h"
}

%code {
#include "compiler/code/emission.h"
#include "compiler/parser/function_bodies.h"
#include "compiler/parser/parser.h"
#include "compiler/parser/statements.h"

// The stack never grows, so it needs no freeing when an action ends the compilation.
#define YYINITDEPTH 400
#define YYMAXDEPTH YYINITDEPTH

#define RESUME_AT_NEXT_LINE()              \
    if (yychar != TOKEN_END_OF_FILE) {     \
        unit.scanner.skip_rest_of_line();  \
        yyerrok;                           \
        yyclearin;                         \
    }

using namespace tarv;
using namespace tarv::compiler;
using namespace tarv::object::flag;

static int zuv_yylex(ZUV_YYSTYPE* value, Unit& unit) {
    const Token token = unit.scanner.lex_token();
    value->op = {unit.token().spelling, unit.diagnostics.position().line};
    return static_cast<int>(token);
}

// Also called when the source nests more deeply than the stack allows.
static void zuv_yyerror(Unit& unit, Declarations&, const char*) {
    const bool in_open_block = unit.token().token == Token::END_OF_FILE && unit.blocks.report_open(unit.diagnostics);
    unit.diagnostics.parse_error(unit.token().text, in_open_block);
}
}

%union {
    bool flag;
    uint32_t number;
    tarv::compiler::OperatorUse op;
    tarv::compiler::Attributes attributes;
    tarv::compiler::SymbolRecord* symbol;
    tarv::compiler::Function* function;
    tarv::compiler::expr_desc value;
    tarv::compiler::Subscripts subscripts;
    tarv::compiler::Alternative alternative;
    tarv::compiler::Call call;
    tarv::compiler::IfStatement* if_block;
    tarv::compiler::WhileLoop* while_block;
    tarv::compiler::RepeatLoop* repeat_block;
    tarv::compiler::ForLoop* for_block;
    tarv::compiler::CaseStatement* case_block;
    tarv::compiler::SqlStatement* sql_block;
    tarv::compiler::Block* block;
}

// The numbers are those of Token.
%token END_OF_FILE 0
%token <op> COLON 261 OR 270 AND 271 NOT 272 EQ 273 RELOP 274 IN 275 ADDOP 276 CATOP 277 MULOP 278
%token NAME 258 ELSE 259 QUESTION 260 LBRACE 262 RBRACE 263 LPAREN 264 RPAREN 265 LBRACKET 266 RBRACKET 267
       SEMICOLON 268 COMMA 269 ENDIF 282 FOR 283 GOTO 284 IF 285 LABEL_NAME 286 LINE_DIRECTIVE 287 ENDFOR 288
       PRINT 289 STEP 290 THEN 291 LONG_CONSTANT 292 DOUBLE_CONSTANT 293 TO 294 END 295 STRING_CONSTANT 296 STRING 297
       GLOBAL 298 LONG 299 DOUBLE 300 TABLE 301 DOMAIN 302 DOMAIN_NAME 303 DOMAINOF 304 ON 305 DIM 306 BASED 307
       FIXED 308 EXTERN 309 FUNCTION_NAME 310 AT 311 BASE 312 RETURN 314 PROMPT 316 INPUT 317 COMMON 318 WHILE 319
       ENDWHILE 320 CASE 321 ENDCASE 322 REPEAT 323 UNTIL 324 DEFAULT 325 BREAK 326 CONTINUE 327 DOMAIN_VALUE 331
       EMPTY 332 FUNCTION 333 REFERENCE 334 VOID 335 ETOL 336 LTOE 337 BTOL 338 LTOB 339 BSET 340 IDENT_DIRECTIVE 341
       ELLIPSIS 342 STATIC 343 WHEREUSED 344 CONST 346 MULTIBYTE 347 SELECTID 348 DLLUSAGE 349 FUNCTIONUSAGE 351
       BOOLEAN 353 TRUE 354 FALSE 355 SELECT 356 WHEREBIND 357 SELECTBIND 358 SELECTDO 359 SELECTEMPTY 360
       SELECTERROR 361 SELECTEOS 362 ENDSELECT 363 UPDATE 364 DELETE 365 BINDINPUT 366 UPDATEERROR 367 UPDATEEMPTY 368
       DELETEERROR 369 DELETEEMPTY 370 ENDUPDATE 371 ENDDELETE 372 CURRENT_FILE 373 CURRENT_LINE 374 CURRENT_DATE 375
       CURRENT_TIME 376 CURRENT_FUNCTION 377 CURRENT_OBJECT 378 ENABLE_YACC_DEBUG 379 DISABLE_YACC_DEBUG 380
       EXTENDED_SYMBOL 381 CONTEXT_ON 382 CONTEXT_OFF 383

%type <flag> line_sign parameter_declarations
%type <number> storage_class type_keyword parameter_mode statement_start line_number value_list variable_list
%type <attributes> fixed_or_multibyte variable_attributes
%type <symbol> variable_name target_variable
%type <function> function_heading
%type <value> expression value numeric_value long_value condition variable left_value left_condition
%type <alternative> first_alternative
%type <subscripts> subscript_list subscripts
%type <call> call function_reference argument_list
%type <block> block_statement
%type <if_block> if_keyword then_part
%type <while_block> while_keyword while_head
%type <repeat_block> repeat_keyword repeat_body
%type <for_block> for_keyword for_start for_limit for_head
%type <case_block> on_case case_clauses case_label
%type <sql_block> select_binds select_sections update_binds update_sections delete_binds delete_sections

%right QUESTION COLON
%left OR
%left AND
%precedence NOT
%nonassoc EQ RELOP
%left IN
%left ADDOP
%left CATOP
%left MULOP
%precedence SIGN

%%

program
    : top_level_item
    | program top_level_item
    ;

top_level_item
    : declaration
    | function_heading
    | function_heading function_body
    | ident_directive
    | COMMON common_list
    | error                                     { RESUME_AT_NEXT_LINE(); unit.symbols.leave_function(); }
    ;

// What may stand both inside and outside a function.
declaration
    : storage type declarator_list
    | LINE_DIRECTIVE line_sign line_number STRING_CONSTANT
                                                { unit.preprocessor.set_next_line(unit.token().text, $3, !$2); }
    | CONTEXT_ON STRING_CONSTANT                { unit.diagnostics.set_context(unit.token().text); }
    | CONTEXT_OFF                               { unit.diagnostics.set_context(std::nullopt); }
    | DLLUSAGE                                  { store_description(unit, UsageKind::kDll); }
    | FUNCTIONUSAGE                             { store_description(unit, UsageKind::kFunction); }
    | ENABLE_YACC_DEBUG
    | DISABLE_YACC_DEBUG
    ;

line_sign
    : %empty                                    { $$ = false; }
    | ADDOP                                     { $$ = true; }
    ;

line_number
    : LONG_CONSTANT                             { $$ = *parse_integer<uint32_t>(unit.token().text); }
    ;

ident_directive
    : IDENT_DIRECTIVE STRING_CONSTANT           { unit.symbols.ident_add_text(unit.token().text); }
    ;

// Variables

storage
    : storage_class                             { declarations.begin_variables($1); }
    ;

storage_class
    : %empty                                    { $$ = 0; }
    | EXTERN                                    { $$ = kExtern; }
    | STATIC                                    { $$ = kStatic; }
    | GLOBAL                                    { $$ = kGlobal; }
    ;

type
    : type_keyword                              { declarations.add_type($1); }
    | DOMAIN expect_name domain_name            { declarations.add_domain_type(); }
    | EXTENDED_SYMBOL expect_name NAME          { declarations.add_extended_type(); }
    ;

type_keyword
    : VOID                                      { $$ = 0; }
    | DIM                                       { $$ = kDouble; }
    | DOUBLE                                    { $$ = kDouble; }
    | LONG                                      { $$ = kLong; }
    | STRING                                    { $$ = kString; }
    | BOOLEAN                                   { $$ = kBoolean; }
    | BSET                                      { $$ = kEnumerated; }
    | TABLE                                     { $$ = kTable | kExtern | kLong; }
    ;

domain_name
    : NAME
    | DOMAIN_NAME
    ;

expect_name
    : %empty                                    { declarations.expect_name(); }
    ;

declarator_list
    : declarator
    | declarator_list COMMA expect_name declarator
    ;

declarator
    : declared_name dimensions variable_attributes
                                                { declarations.add_attributes($3); declarations.end_variable(); }
    ;

declared_name
    : NAME                                      { declarations.declare_variable(); }
    ;

dimensions
    : %empty                                    { declarations.end_dimensions(); }
    | LPAREN dimension_list RPAREN              { declarations.end_dimensions(); }
    ;

dimension_list
    : dimension
    | dimension_list COMMA dimension
    ;

dimension
    : %empty                                    { declarations.add_empty_dimension(); }
    | value                                     { declarations.add_dimension($1); }
    ;

fixed_or_multibyte
    : %empty                                    { $$ = {}; }
    | FIXED                                     { $$ = {kFixed, "FIXED"}; }
    | MULTIBYTE                                 { $$ = {kTssString, "MULTIBYTE"}; }
    | MULTIBYTE FIXED                           { $$ = {kTssString | kFixed, "MULTIBYTE FIXED"}; }
    | FIXED MULTIBYTE                           { $$ = {kTssString | kFixed, "FIXED MULTIBYTE"}; }
    ;

variable_attributes
    : fixed_or_multibyte
    | BASED                                     { $$ = {kBased, nullptr}; }
    | MULTIBYTE BASED                           { $$ = {kTssString | kBased, "MULTIBYTE BASED"}; }
    | BASED MULTIBYTE                           { $$ = {kTssString | kBased, "BASED MULTIBYTE"}; }
    ;

common_list
    : variable_name                             { declarations.make_common(*$1); }
    | common_list COMMA variable_name           { declarations.make_common(*$3); }
    ;

// Functions

function_heading
    : function_keyword function_storage return_type function_name LPAREN parameter_declarations RPAREN
                                                { $$ = declarations.end_heading($6); }
    ;

function_keyword
    : FUNCTION                                  { declarations.begin_function(); }
    ;

function_storage
    : storage_class                             { declarations.add_function_storage($1); }
    ;

return_type
    : %empty
    | type
    | LBRACKET type RBRACKET                    { declarations.make_result_optional(); }
    ;

function_name
    : NAME                                      { declarations.declare_function(); }
    | FUNCTION_NAME                             { declarations.declare_function(); }
    ;

// Its value: whether they end in "...".
parameter_declarations
    : %empty                                    { $$ = false; }
    | ELLIPSIS                                  { $$ = true; }
    | parameter_list                            { $$ = false; }
    | parameter_list COMMA ELLIPSIS             { $$ = true; }
    | optional_parameters                       { $$ = false; }
    | parameter_list COMMA optional_parameters  { $$ = false; }
    ;

optional_parameters
    : LBRACKET { declarations.begin_optional_parameters(); } parameter_list RBRACKET
    ;

parameter_list
    : parameter
    | parameter_list COMMA parameter
    ;

parameter
    : parameter_mode { declarations.begin_parameter($1); } type NAME { declarations.declare_parameter(); }
      dimensions fixed_or_multibyte { declarations.add_attributes($7); } where_used
                                                { declarations.end_parameter(); }
    ;

parameter_mode
    : %empty                                    { $$ = 0; }
    | REFERENCE                                 { $$ = kRefArg; }
    | CONST                                     { $$ = kRefArg | kConstArg; }
    ;

where_used
    : %empty
    | WHEREUSED LONG_CONSTANT                   { declarations.set_where_used(); }
    | WHEREUSED STRING_CONSTANT                 { declarations.set_where_used(); }
    ;

function_body
    : body_start statement_list RBRACE          { emit_line(unit); end_function_body(unit); }
    ;

body_start
    : LBRACE                                    { begin_function_body(unit, *$<function>0); mark_body_lines(unit); }
    ;

// Statements

statement_list
    : %empty
    | statement_list statement
    ;

statement
    : statement_start simple_statement
    | block_statement                           { unit.blocks.close($1); }
    | declaration
    | function_keyword
    | LABEL_NAME { define_label(unit); } COLON
    | LBRACE statement_list RBRACE
    | error                                     { RESUME_AT_NEXT_LINE(); unit.symbols.set_declaring(false); }
    ;

statement_start
    : %empty                                    { $$ = statement_start(unit); }
    ;

simple_statement
    : variable EQ value                         { assignment(unit, $1, $2, $3); }
    | BASE target_variable AT variable          { base_statement(unit, *$2, *$4.symbol); }
    | PRINT value_list                          { print_statement(unit, $2); }
    | INPUT prompt                              { input_statement(unit, 0); }
    | INPUT prompt variable_list                { input_statement(unit, $3); }
    | END LPAREN RPAREN                         { stop_statement(unit); }
    | return_keyword                            { return_statement(unit); }
    | return_keyword LPAREN value RPAREN        { return_statement(unit, $3); }
    | GOTO { unit.scanner.expect_label(); } LABEL_NAME
                                                { goto_statement(unit); }
    | BREAK                                     { break_statement(unit); }
    | CONTINUE                                  { continue_statement(unit); }
    | call                                      { end_call(unit, $1, UseCode::kIgnored); }
    | ident_directive
    ;

target_variable
    : variable_name                             { code_push_symbol(unit, *$1); }
    ;

value_list
    : value                                     { $$ = 1; }
    | value_list COMMA value                    { $$ = $1 + 1; }
    ;

variable_list
    : target_variable                           { $$ = 1; }
    | variable_list COMMA target_variable       { $$ = $1 + 1; }
    ;

prompt
    : %empty
    | LPAREN PROMPT EQ value_list RPAREN        { print_statement(unit, $4); }
    ;

return_keyword
    : RETURN                                    { break_open_statements(unit); }
    ;

// Blocks. The value of each part is the block, which its first keyword opens.

block_statement
    : then_part ENDIF                           { $$ = $1; }
    | then_part ELSE { $1->begin_else(); } statement_list ENDIF
                                                { $$ = $1; }
    | while_head statement_list ENDWHILE        { $$ = $1; }
    | repeat_body condition                     { $1->end_until($2); $$ = $1; }
    | for_head { $1->begin_body(); } statement_list ENDFOR
                                                { $$ = $1; }
    | case_clauses ENDCASE                      { $$ = $1; }
    | select_sections ENDSELECT                 { $$ = $1; }
    | update_sections ENDUPDATE                 { $$ = $1; }
    | delete_sections ENDDELETE                 { $$ = $1; }
    ;

if_keyword
    : statement_start IF                        { $$ = unit.blocks.open<IfStatement>(unit); }
    ;

then_part
    : if_keyword condition THEN { $1->begin_then($2); } statement_list
    ;

while_keyword
    : statement_start WHILE                     { $$ = unit.blocks.open<WhileLoop>(unit); }
    ;

while_head
    : while_keyword condition                   { $1->begin_body($2); }
    ;

repeat_keyword
    : REPEAT                                    { $$ = unit.blocks.open<RepeatLoop>(unit); }
    ;

repeat_body
    : repeat_keyword statement_list statement_start UNTIL
                                                { $1->begin_until($3); }
    ;

for_keyword
    : FOR                                       { $$ = unit.blocks.open<ForLoop>(unit); }
    ;

for_start
    : for_keyword target_variable EQ numeric_value TO
                                                { $1->initialise(*$2); }
    ;

for_limit
    : for_start numeric_value                   { $1->set_limit($2); }
    ;

for_head
    : for_limit
    | for_limit STEP numeric_value              { $1->set_step($3); }
    ;

on_case
    : statement_start ON CASE                   { $$ = unit.blocks.open<CaseStatement>(unit); }
    ;

case_clauses
    : on_case value                             { $1->set_selector($2); }
    | case_label statement_list                 { $1->end_clause(); }
    ;

case_label
    : case_clauses CASE value COLON             { $1->begin_case($3); }
    | case_clauses DEFAULT COLON                { $1->begin_default(); }
    ;

select_binds
    : SELECT                                    { $$ = unit.blocks.open<SqlStatement>(unit); }
    | select_binds SELECTBIND LPAREN { $1->begin_bind(); } numeric_value COMMA variable RPAREN
                                                { $1->bind_target(); }
    | select_binds WHEREBIND LPAREN { $1->begin_bind(); } numeric_value COMMA value RPAREN
                                                { $1->bind_input($5, $7); }
    ;

select_sections
    : select_binds                              { $1->execute(); }
    | select_sections SELECTDO { $1->begin_section(SqlStatement::kDo); } statement_list
    | select_sections SELECTEOS { $1->begin_section(SqlStatement::kEos); } statement_list
    | select_sections SELECTEMPTY { $1->begin_section(SqlStatement::kEmpty); } statement_list
    | select_sections SELECTERROR { $1->begin_section(SqlStatement::kError); } statement_list
    ;

update_binds
    : UPDATE                                    { $$ = unit.blocks.open<SqlStatement>(unit); }
    | update_binds bind_input
    ;

update_sections
    : update_binds                              { $1->execute(); }
    | update_sections UPDATEEMPTY { $1->begin_section(SqlStatement::kEmpty); } statement_list
    | update_sections UPDATEERROR { $1->begin_section(SqlStatement::kError); } statement_list
    ;

delete_binds
    : DELETE                                    { $$ = unit.blocks.open<SqlStatement>(unit); }
    | delete_binds bind_input
    ;

delete_sections
    : delete_binds                              { $1->execute(); }
    | delete_sections DELETEEMPTY { $1->begin_section(SqlStatement::kEmpty); } statement_list
    | delete_sections DELETEERROR { $1->begin_section(SqlStatement::kError); } statement_list
    ;

bind_input
    : BINDINPUT LPAREN { $<sql_block>0->begin_bind(); } numeric_value COMMA value RPAREN
                                                { $<sql_block>0->bind_input($4, $6); }
    ;

// Expressions

value
    : expression                                { $$ = boolexpr_to_value(unit, $1); }
    ;

numeric_value
    : expression                                { $$ = numeric_value(unit, $1); }
    ;

long_value
    : expression                                { $$ = long_value(unit, $1); }
    ;

condition
    : expression                                { $$ = statement_condition(unit, $1); }
    ;

expression
    : expression IN expression                  { $$ = binary_operation(unit, $1, $2, $3); }
    | expression CATOP expression               { $$ = binary_operation(unit, $1, $2, $3); }
    | expression ADDOP left_value expression    { $$ = arithmetic(unit, $3, $2, $4); }
    | expression MULOP left_value expression    { $$ = arithmetic(unit, $3, $2, $4); }
    | expression EQ left_value expression       { $$ = comparison(unit, $3, $2, $4); }
    | expression RELOP left_value expression    { $$ = comparison(unit, $3, $2, $4); }
    | expression OR left_condition expression   { $$ = logical_operation(unit, $3, $2, $4); }
    | expression AND left_condition expression  { $$ = logical_operation(unit, $3, $2, $4); }
    | expression QUESTION left_condition first_alternative expression %prec COLON
                                                { $$ = conditional_expression(unit, $3, $4, $5); }
    | NOT expression                            { $$ = logical_not(unit, $1, $2); }
    | ADDOP expression %prec SIGN               { $$ = signed_value(unit, $1, $2); }
    | LPAREN expression RPAREN                  { $$ = $2; }
    | variable
    | call                                      { if (!call_value(unit, $1, $$)) YYABORT; }
    | primary                                   { $$ = primary(unit); }
    | DOMAINOF LPAREN NAME <value>{ $$ = domain_of(unit); } RPAREN
                                                { $$ = $4; }
    | ETOL LPAREN expression RPAREN             { $$ = enum_to_long(unit, $3); }
    | BTOL LPAREN expression RPAREN             { $$ = boolean_to_long(unit, $3); }
    | LTOE LPAREN long_value RPAREN             { $$ = retyped($3, kEnumerated); }
    | LTOB LPAREN long_value RPAREN             { $$ = retyped($3, kBoolean); }
    ;

// These two convert the operand before the operator that was just read.
left_value
    : %empty                                    { $$ = boolexpr_to_value(unit, $<value>-1); }
    ;

left_condition
    : %empty                                    { $$ = leading_condition(unit, $<value>-1); }
    ;

first_alternative
    : expression COLON                          { $$ = first_alternative(unit, $1, $2); }
    ;

primary
    : LONG_CONSTANT | DOUBLE_CONSTANT | STRING_CONSTANT | TRUE | FALSE | EMPTY | DOMAIN_VALUE | SELECTID
    | CURRENT_FILE | CURRENT_LINE | CURRENT_DATE | CURRENT_TIME | CURRENT_FUNCTION | CURRENT_OBJECT
    ;

variable
    : variable_name                             { $$ = whole_variable(unit, *$1); }
    | variable_name LPAREN subscripts RPAREN    { $$ = subscripted_variable(unit, *$1, $3); }
    ;

variable_name
    : NAME                                      { $$ = variable_name(unit); }
    ;

subscripts
    : subscript_list
    | subscript_list SEMICOLON long_value       { $$.has_length = true; }
    ;

subscript_list
    : long_value                                { $$ = {$1.code_start, 1, false}; }
    | subscript_list COMMA long_value           { ++$$.count; }
    ;

call
    : function_reference                        { $$ = without_parentheses(unit, $1); }
    | function_reference LPAREN RPAREN
    | argument_list RPAREN
    ;

function_reference
    : FUNCTION_NAME                             { $$ = begin_call(unit); }
    ;

argument_list
    : function_reference LPAREN value           { $$ = add_argument(unit, $1, $3); }
    | function_reference LPAREN ELLIPSIS        { $$ = add_passed_arguments(unit, $1); }
    | argument_list COMMA value                 { $$ = add_argument(unit, $1, $3); }
    | argument_list COMMA ELLIPSIS              { $$ = add_passed_arguments(unit, $1); }
    ;

%%

void tarv::compiler::parse_source(Unit& unit) {
    Declarations declarations(unit);
    zuv_yyparse(unit, declarations);
    unit.blocks.clear();
    unit.symbols.leave_function();
}
