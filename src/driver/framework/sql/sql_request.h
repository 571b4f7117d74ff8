#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/sql/hints.h"

// What the row actions and the query processor ask a database layer to run: a statement, and the lists that say where
// its input values lie and where its results go. The caller owns all of it, keeps it in place for as long as the cursor
// is open, and may point the entries at other values before each execution or fetch.

namespace tarv::driver {

struct dbs_session;
struct dbs_sql_cursor;
struct dbs_table;
struct qps_bind_var;
struct qps_dbexpr;

enum class StatementKind { kSelect = 1, kInsert, kUpdate, kDelete };

/// What is bound: the value, or the lowest or highest one that its type can have.
enum class BindRange { kRecord = 0, kLow, kHigh };

enum BindFlag : uint32_t {
    kBindNegated = 0x8,         // in a key condition: the column must differ from the value
    kBindIncrement = 0x10,      // in SET: the value is added to the column
    kBindNative = 0x20,         // not as in a row: an int32_t, a double, or a text that ends with a NUL
    kBindClamped = 0x80,        // a value outside the type's range stands for the nearest within it
    kBindHeldAsLong = 0x100,    // native, and an int32_t although the type is floating
    kBindHeldAsDouble = 0x200,  // native, and a double although the type is an integer
    kBindNull = 0x400,
    kBindCounted = 0x4000,  // its buffer has two more bytes, for a length
    kBindStored = 0x20000,  // the value is written to the table
};

/// The type of a value: that of a database column, or a free one.
struct ValueDescription {
    const dbs_column* column = nullptr;
    ValueType free_type = ValueType::kNone;
    int32_t free_size = 0;

    ValueType type() const { return column ? column->type : free_type; }
    int32_t size() const { return column ? column->size : free_size; }
};

/// One input value. For a part of a split column it is that part's bytes, with the other parts around them.
struct qdb_var : ValueDescription {
    const char* value = nullptr;
    uint32_t flags = 0;
    BindRange range = BindRange::kRecord;
};

struct qdb_var_list {
    std::vector<qdb_var> entries;
    int16_t rows = 0;  // how many an INSERT may hold back; 0 leaves it to the layer
};

enum class ValueState { kNull = 1, kError = 2, kLoaded = 3, kCleared = 4, kUnreferenced = 5 };

/// One result column. A fetch stores the value in row form, and says how that went.
struct qdb_output : ValueDescription {
    char* data = nullptr;
    ValueState state = ValueState::kNull;
    int language = 0;            // of a multi-language column or its indicator; beyond 0 it is in the shadow table
    bool null_ends_set = false;  // an aggregate: NULL means that there is no row
};

struct qdb_array_spec {
    std::vector<qdb_output> entries;
    int32_t row_limit = 0;   // WITH n ROWS; 0 for none
    int16_t array_size = 0;  // rows to fetch at a time; 0 leaves it to the layer
};

enum SelectFlag : uint32_t {
    kSelectForUpdate = 0x2,
    kSelectSharedLock = 0x80,     // with kSelectForUpdate: the row need only stay as it is
    kSelectAllLanguages = 0x100,  // joins the shadow table once for each further language
};

/// The statement that the generator wrote for a request, which the request's owner keeps from one cursor to the next,
/// so that a request opened again is not written anew. The owner forgets it whenever it describes the query anew;
/// what else the text is written from, the generator compares itself.
struct qdb_kept_statement {
    bool written = false;
    const dbs_session* session = nullptr;
    int32_t row_limit = 0;
    qdb_hints hints;  // the layer's
    std::vector<const qps_bind_var*> sets;
    uint64_t shapes = 0;  // the sum of the shapes of the variables and the sets, each of which only grows

    std::string sql;
    std::vector<const qps_bind_var*> bound_variables;

    /// Deletes a cursor where its type is known.
    struct CursorDeleter {
        void operator()(dbs_sql_cursor* cursor) const;
    };
    /// The request's last cursor, closed and renewed, with nothing left of its layer or its later steps: the next
    /// open takes it over with its memory, its text's and its buffers', instead of making a cursor of its own.
    std::unique_ptr<dbs_sql_cursor, CursorDeleter> closed;

    void forget() { written = false; }
};

struct dbs_sql_request {
    StatementKind kind = StatementKind::kSelect;
    dbs_session* session = nullptr;
    const dbs_dd* dd = nullptr;  // the table; not used by a SELECT in the complex form
    uint32_t select_flags = 0;

    /// The simple form: each of these columns equals its value. Null or empty for every row.
    qdb_var_list* where = nullptr;

    /// The complex form: the tables, conditions and order of a query; for UPDATE and DELETE only its conditions.
    qps_dbexpr* query = nullptr;

    qdb_var_list* values = nullptr;    // INSERT and UPDATE
    qdb_array_spec* output = nullptr;  // SELECT

    int32_t step = 1;  // the generator's own: which statement of an iterative plan this is

    /// Where a SELECT of the complex form keeps its statement while the owner opens it; see qdb_kept_statement. Only
    /// a plan of one statement is kept.
    qdb_kept_statement* kept = nullptr;
};

/// How `exec_cursor` treats the rows that an INSERT holds back. 0 executes at once.
enum ExecuteMode : uint32_t {
    kExecuteMayHoldBack = 1,
    kExecuteNow = 2,
    kExecuteWithHeldBack = 4,
    kExecuteOnlyHeldBack = 8,
};

}  // namespace tarv::driver
