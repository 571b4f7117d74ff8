// The limits and the SQL dialect of a database system, as its database layer fills them. The drivers read them, and so
// does the SQL engine of a process whose driver runs as a library inside it: one definition serves both.
#pragma once

#include <cstdint>
#include <string>

namespace tarv::driver {

/// Bits of `dbs_server_property::sql_flags`.
enum SqlFlag : uint32_t {
    kSqlArrayFetch = 0x100,
    kSqlArrayInsert = 0x200,
    kSqlIndicatorArrays = 0x400,
    kSqlUnicodeText = 0x1000,  // text travels to the database as Unicode
    kSqlLengthArrays = 0x8000,
    kSqlCorrelatedChanges = 0x20000,  // UPDATE and DELETE take a correlation name
    kSqlCastAverage = 0x80000,
    kSqlCastAverageToFloat = 0x100000,
    kSqlBracketedJoins = 0x200000,
    kSqlSupportsUnicodeMode = 0x400000,
};

/// Bits of `dbs_server_property::sql_flags2`.
enum SqlFlag2 : uint32_t {
    kSql2JoinCorrelationNames = 0x4,
    kSql2AnsiOuterJoins = 0x20,
    kSql2RepeatJoinConditions = 0x40,  // in the WHERE clause too, to help the optimiser choose an index
    kSql2NoForUpdate = 0x80,
    kSql2AliasWithoutAs = 0x100,
    kSql2CollectSubqueryConstants = 0x200,
    kSql2BlobsNotInserted = 0x1000,  // INSERT leaves such columns out, or writes `combined_insert_text`
};

enum class ArrayMode : int32_t { kAlwaysCompressed = 1, kByElement = 2 };

/// The value of `wide_strings` that gives raw variables buffers of twice their size, holding hexadecimal text.
inline constexpr uint8_t kDoubledStrings = 2;

/// The limits and the SQL dialect of one database system. The database layer fills the limits and the file names when
/// it is created, and the rest when the server attaches.

struct dbs_server_property {
    int32_t column_format = 0;  // tells the layers' ways of storing columns apart
    int32_t max_table_columns = 0;
    int32_t max_column_size = 0;
    int32_t max_tstring_part_size = 0;  // 0: three bytes less than `max_column_size`
    int32_t max_raw_column_size = 0;
    ArrayMode array_mode = ArrayMode::kByElement;
    uint8_t wide_strings = 0;  // kDoubledStrings doubles the buffers of string variables
    char split_separator = '_';
    char dot_replacement = '_';
    char element_separator = '_';
    std::string column_prefix;
    bool uses_varchar = false;         // text columns are of variable length, and hold no trailing blanks
    std::string extra_binary_columns;  // "table.column" entries, separated by white space

    // Relative to the environment's root.
    std::string users_file;
    std::string groups_file;
    std::string old_params_file;
    std::string storage_params_file;
    std::string driver_params_file;

    // Names of the resources that switch profiling and statistics on; empty for a layer without them.
    std::string profile_resource;
    std::string statistics_resource;

    std::string concat_operator;
    std::string bind_marker;  // empty: markers are numbered
    uint32_t sql_flags = 0;
    uint32_t sql_flags2 = 0;
    int16_t indicator_size = 0;
    int16_t length_size = 0;
    bool array_fetch_default = false;
    bool array_insert = false;
    int16_t default_array_size = 1;
    int32_t insert_array_size = 1;
    int32_t joined_tables_limit = 0;
    bool cross_join_as_inner = false;
    // Switches that only the SQL engine's questions about the database read (driver/agent/server_questions.h).
    int32_t native_flag_a = 0;
    int32_t no_derived_tables = 0;  // the database takes no derived table
    int32_t native_flag_b = 0;
    int32_t is_null_columns_only = 0;  // IS NULL only on column references
    int32_t no_cross_join = 0;         // the switch that follows `is_null_columns_only`
    int32_t no_full_outer_join = 0;
    int32_t cast_fixed_char_columns = 0;  // fixed character columns are selected through a CAST to their length
    int32_t pad_strings = 0;
    bool empty_string_binds = false;
    bool no_column_conversion = false;
    bool limit_clause = false;      // a SELECT with a row limit ends with LIMIT
    bool sort_order_kind = false;   // the database sorts as the SQL engine's first order kind does
    int32_t max_string_length = 0;  // the longest text that a parameter may carry; 0 for no limit
    std::string timestamp_format;
    bool raw_key_text = false;  // key text is written as it is, not in hexadecimal
    std::string raw_concat_pattern;
    std::string combined_insert_text;
};

}  // namespace tarv::driver
