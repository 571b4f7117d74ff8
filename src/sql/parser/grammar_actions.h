// What the reductions of the statement grammar do. Each works on the parse's object stack as the grammar says: it
// pops the entries of the objects it consumes, the last one first, and pushes what it builds. Lines are the
// scanner's line counter at the reduction ("current"), an operand's line, or the construct start line.
#pragma once

#include <cstdint>
#include <string_view>

#include "sql/parser/parse_context.h"

namespace tarv {

/// An absent optional part.
void sql_gram_push_null(SQLParseContext& context);

// Statements, queries and select lists.
void sql_gram_select_statement(SQLParseContext& context, int32_t prepared);
void sql_gram_set_retry(SQLParseContext& context, int32_t kind);
void sql_gram_sort_spec_list(SQLParseContext& context, bool append);
void sql_gram_sort_spec_name(SQLParseContext& context, int32_t direction);
void sql_gram_sort_spec_number(SQLParseContext& context, int32_t direction);
/// QP050 for a number below 1.
void sql_gram_row_count_constant(SQLParseContext& context);
void sql_gram_row_count_parameter(SQLParseContext& context);
/// 42I72 when either side selects FOR UPDATE.
void sql_gram_union(SQLParseContext& context, int32_t all);
void sql_gram_query_specification(SQLParseContext& context, int32_t distinct, int32_t for_update);
void sql_gram_select_start(SQLParseContext& context);
void sql_gram_select_list_end(SQLParseContext& context);
void sql_gram_select_list(SQLParseContext& context, bool append);
void sql_gram_select_all(SQLParseContext& context);
/// `name` and `star` are the texts of the name and the asterisk, which the identifier's text spans.
void sql_gram_select_table_columns(SQLParseContext& context, std::string_view name, std::string_view star);
void sql_gram_select_value(SQLParseContext& context);
/// 42I01 for a repeated correlation name.
void sql_gram_from_clause(SQLParseContext& context);
/// Null in implicit-FROM mode, else 42I60.
void sql_gram_no_from_clause(SQLParseContext& context);
void sql_gram_table_reference_list(SQLParseContext& context, bool append);
void sql_gram_grouping_column_list(SQLParseContext& context, bool append);

// Tables, joins, hints, DELETE and UPDATE.
void sql_gram_delete(SQLParseContext& context);
void sql_gram_update(SQLParseContext& context);
void sql_gram_set_clause_list(SQLParseContext& context, bool append);
void sql_gram_set_clause(SQLParseContext& context);
void sql_gram_hint_start(SQLParseContext& context);
void sql_gram_index_hint(SQLParseContext& context, int32_t direction);
void sql_gram_index_hint_column(SQLParseContext& context);
void sql_gram_row_mode_hint(SQLParseContext& context, int32_t first);
void sql_gram_array_fetching_hint(SQLParseContext& context, int32_t enabled);
void sql_gram_array_size_hint(SQLParseContext& context);
void sql_gram_buffer_hint(SQLParseContext& context);
void sql_gram_string_hint(SQLParseContext& context);
void sql_gram_ordered_hint(SQLParseContext& context);
void sql_gram_no_hints_hint(SQLParseContext& context);
/// 42I56 for FOR UPDATE inside a predicate subquery.
void sql_gram_table_for_update(SQLParseContext& context, int32_t for_update);
void sql_gram_derived_table(SQLParseContext& context);
void sql_gram_join(SQLParseContext& context, int32_t join_type);
/// 42I04 for a table that the schema does not know.
void sql_gram_stored_table(SQLParseContext& context);

// Value expressions.
/// `op` is '+', '-', '*', '/', '\\' or '&' (concatenation, also for "||").
void sql_gram_dyadic(SQLParseContext& context, char op);
void sql_gram_cast(SQLParseContext& context, int32_t target, int32_t type, int32_t length, int32_t fixed);
/// The length of CHAR(n) or VARCHAR(n); 42I00 for 0.
int32_t sql_gram_cast_length(SQLParseContext& context);
void sql_gram_extract(SQLParseContext& context, int32_t field);
/// 0 ML_ONE_LANG, 1 ML_LANG_OF, 2 ML_CHECK_IN_LANG.
void sql_gram_ml_function(SQLParseContext& context, int32_t function);
void sql_gram_substring(SQLParseContext& context);
void sql_gram_indexing(SQLParseContext& context);
void sql_gram_substr_or_indexing(SQLParseContext& context);
void sql_gram_convert_tz(SQLParseContext& context);
/// Mark 0: a set function; mark 1: one other than COUNT.
void sql_gram_mark_set_function(SQLParseContext& context, int32_t mark);
void sql_gram_scalar_subquery(SQLParseContext& context);
void sql_gram_argument_list(SQLParseContext& context, bool prepend);
void sql_gram_trim(SQLParseContext& context, int32_t specification, bool has_from, bool has_specification);
void sql_gram_fold(SQLParseContext& context, int32_t upper);
/// 42I85 when no result of the CASE is a value.
void sql_gram_case(SQLParseContext& context, bool simple);
void sql_gram_coalesce(SQLParseContext& context);
void sql_gram_when_list(SQLParseContext& context, bool append);
void sql_gram_simple_when(SQLParseContext& context);
void sql_gram_searched_when(SQLParseContext& context);
void sql_gram_coalesce_list(SQLParseContext& context, bool append);
void sql_gram_enum_description(SQLParseContext& context);
void sql_gram_text_content(SQLParseContext& context);
void sql_gram_language_parameter(SQLParseContext& context);
/// 42I24 for a day that does not exist.
void sql_gram_date_to_num(SQLParseContext& context);
void sql_gram_date_parameter(SQLParseContext& context);
void sql_gram_utc_time_parameter(SQLParseContext& context);
void sql_gram_count_star(SQLParseContext& context);
void sql_gram_set_function(SQLParseContext& context, int32_t kind);
void sql_gram_unnamed_parameter(SQLParseContext& context);
void sql_gram_named_parameter(SQLParseContext& context);
void sql_gram_host_variable(SQLParseContext& context, std::string_view text);
void sql_gram_dotted_identifier(SQLParseContext& context);
void sql_gram_identifier(SQLParseContext& context, bool qualified);
void sql_gram_name_part(SQLParseContext& context, std::string_view text, bool delimited);

// Search conditions.
void sql_gram_junction(SQLParseContext& context, bool conjunction);
void sql_gram_not(SQLParseContext& context);
void sql_gram_comparison(SQLParseContext& context, int32_t op);
void sql_gram_range(SQLParseContext& context, bool in_range, int32_t negated);
/// 42I82 in ANSI mode.
void sql_gram_alike(SQLParseContext& context, int32_t negated);
void sql_gram_regexp_like(SQLParseContext& context, int32_t negated);
/// 42I82 for an escape outside ANSI mode.
void sql_gram_like(SQLParseContext& context, int32_t negated);
void sql_gram_exists(SQLParseContext& context);
void sql_gram_in_subquery(SQLParseContext& context, int32_t negated);
void sql_gram_in_set(SQLParseContext& context, int32_t negated);
void sql_gram_is_null(SQLParseContext& context, int32_t negated);
void sql_gram_implicit_row(SQLParseContext& context);
/// An IN list's row takes the current line, a braced row its first value's.
void sql_gram_row_value_list(SQLParseContext& context, bool append, bool in_list);
/// 22019 unless the string is one byte.
void sql_gram_escape_character(SQLParseContext& context);
/// 42I82 in ANSI mode.
void sql_gram_refers(SQLParseContext& context, int32_t unref_mode);
void sql_gram_reference_path_list(SQLParseContext& context, bool append);
/// 42I14 for an element without qualifier.
void sql_gram_reference_path_element(SQLParseContext& context);
/// 42I56 for a subquery that selects FOR UPDATE.
void sql_gram_subquery(SQLParseContext& context);
/// 42I58 at the tenth level.
void sql_gram_subquery_start(SQLParseContext& context);

// Literals.
void sql_gram_integer(SQLParseContext& context, std::string_view text);
void sql_gram_negate_integer(SQLParseContext& context, int32_t minus);
void sql_gram_real(SQLParseContext& context, std::string_view text, int32_t minus);
void sql_gram_string(SQLParseContext& context, std::string_view text, bool escaped);
void sql_gram_raw(SQLParseContext& context, std::string_view text);
void sql_gram_date(SQLParseContext& context, std::string_view text);
void sql_gram_timestamp(SQLParseContext& context, std::string_view text);
/// `string` and `keyword` are the texts of the quoted number and of DAY or SECOND.
void sql_gram_interval(SQLParseContext& context, int32_t minus, std::string_view string, std::string_view keyword,
                       bool days);
void sql_gram_enum(SQLParseContext& context);
void sql_gram_empty(SQLParseContext& context);

}  // namespace tarv
