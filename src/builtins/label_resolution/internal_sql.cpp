/*
 * Runs SQL statements in one shared session and stores fetched values in typed byte buffers. A
 * user first enters with al_sql_enter, then calls prepare, bind, exec and fetch on an
 * InternalStatement; without a successful prepare there is no handle and the other steps report
 * failure. Values reach a value_holder through put, which hands them to al_sql_put_extvar for
 * conversion to the holder's type, and are read back with text, integer or real.
 */
#include "builtins/label_resolution/internal_sql.h"

#include <algorithm>
#include <cstring>

#include "db/client/client.h"
#include "db/common/row.h"
#include "db/query/diagnostics.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

/// The parse options of the runtime's own statements: the statement engine, which reads the dictionary tables through
/// the SQL agent of whichever driver serves them. Its errors go to the error hook (`AlSqlBinder::report_error`).
constexpr uint32_t kAlSqlParseFlags = kSqlDialectStatement;

// Counts the open uses; falling back to 0 does not end the session.
int nesting = 0;
// A start that yields 0 is tried again at the next outermost entry; any other value is kept, and
// prepare accepts only positive ones.
int32_t session = 0;

void not_implemented(const char* function) {
    qp_log(0, "Function %s not implemented for AL_SQL\n", function);
}

// Dates, times, enums and sets count as integers here, once storage_type has reduced the column
// type to the one it is stored as.
bool holds_integer(ColumnType type) {
    switch (storage_type(type)) {
        case QDM_CHAR:
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_DATE:
        case QDM_TIME:
        case QDM_ENUM:
        case QDM_BSET: return true;
        default: return false;
    }
}

}  // namespace

value_holder::value_holder(Type type, size_t element_size, size_t elements)
    : type_(type), element_size_(element_size), elements_(elements), bytes_(element_size * elements, 0) {
    // Blanks, because text() trims blanks and not zero bytes: a text holder that was never filled
    // reads as empty, and a number holder as 0.
    if (type_ == kText) std::ranges::fill(bytes_, ' ');
}

// Holders serve as outputs only; one used as an input yields no value.
std::optional<SqlInput> value_holder::get() {
    not_implemented("FUNC_SQL_GET_EXTVAR");
    return std::nullopt;
}

void value_holder::put(const SqlOutput& value) {
    al_sql_put_extvar(this, value);
}

// With elements of 4 bytes holding "ab  cd  ", index 1 looks at bytes 4 to 7 and gives "cd"
// without its trailing blanks. The view points into the holder, so the next value stored changes
// what it shows.
std::string_view value_holder::text(size_t index) const {
    if (index >= elements_) return {};
    std::string_view element(bytes_.data() + index * element_size_, element_size_);
    const size_t end = element.find_last_not_of(' ');
    return element.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

int32_t value_holder::integer(size_t index) const {
    if (index >= elements_) return 0;
    const char* at = bytes_.data() + index * element_size_;
    switch (type_) {
        case kByte:
        // Read as unsigned: a stored byte of 200 gives 200 and not -56.
        case kEnum: return static_cast<uint8_t>(*at);
        case kShort: {
            int16_t number;
            // Copied instead of read through a cast pointer, since the bytes need not be aligned
            // for the number. The element size must be at least that of the number.
            std::memcpy(&number, at, sizeof number);
            return number;
        }
        // The fraction is cut off towards zero: 2.9 gives 2.
        case kFloat: return static_cast<int32_t>(real(index));
        case kDouble: return static_cast<int32_t>(real(index));
        case kText: return 0;
        default: {
            int32_t number;
            std::memcpy(&number, at, sizeof number);
            return number;
        }
    }
}

double value_holder::real(size_t index) const {
    if (index >= elements_) return 0;
    const char* at = bytes_.data() + index * element_size_;
    if (type_ == kFloat) {
        float number;
        std::memcpy(&number, at, sizeof number);
        return number;
    }
    if (type_ == kDouble) {
        double number;
        std::memcpy(&number, at, sizeof number);
        return number;
    }
    // This cannot recurse endlessly: integer() comes back here only for float and double holders,
    // which have returned above. A text holder gives 0.
    return integer(index);
}

void al_sql_put_extvar(value_holder* holder, const SqlOutput& value) {
    if (!holder) return;
    std::vector<char>& bytes = holder->bytes_;
    // A count of 0 is taken as 1, which also keeps the division below from failing. Twelve bytes
    // in 3 elements give a source step of 4.
    const size_t elements = std::max<size_t>(value.elements, 1);
    const size_t source_size = value.bytes.size() / elements;
    const ColumnType type = storage_type(value.type);
    if (type == QDM_STRING || type == QDM_MBSTRING || type == QDM_RAW) {
        put_text(bytes, as_text(value.bytes));
        return;
    }
    if (holds_integer(type)) {
        // Float, double and text holders do not take integers and keep what they held.
        if (holder->type_ == value_holder::kFloat || holder->type_ == value_holder::kDouble ||
            holder->type_ == value_holder::kText) {
            return;
        }
        // Stops at the shorter of the two sides; further elements of the holder keep their old
        // values.
        for (size_t i = 0; i < elements && i < holder->elements_; ++i) {
            const int32_t number = get_integer(value.type, value.bytes.subspan(i * source_size, source_size));
            char* at = bytes.data() + i * holder->element_size_;
            if (holder->type_ == value_holder::kByte || holder->type_ == value_holder::kEnum) {
                *at = static_cast<char>(number);
            } else if (holder->type_ == value_holder::kShort) {
                // Keeps the low 16 bits: 70000 is stored as 4464.
                const auto small = static_cast<int16_t>(number);
                std::memcpy(at, &small, sizeof small);
            } else {
                std::memcpy(at, &number, sizeof number);
            }
        }
        return;
    }
    // Reals fill only float and double holders. A holder of another type, or a column type that
    // none of the branches knows, leaves the bytes as they were.
    if (type == QDM_FLOAT || type == QDM_DOUBLE) {
        for (size_t i = 0; i < elements && i < holder->elements_; ++i) {
            const double number = get_real(type, value.bytes.subspan(i * source_size, source_size));
            char* at = bytes.data() + i * holder->element_size_;
            if (holder->type_ == value_holder::kFloat) {
                const auto single = static_cast<float>(number);
                std::memcpy(at, &single, sizeof single);
            } else if (holder->type_ == value_holder::kDouble) {
                std::memcpy(at, &number, sizeof number);
            }
        }
    }
}

int al_sql_bind_output(SQLClassicHandle& statement, std::string_view column, std::shared_ptr<value_holder> holder) {
    return sql_bind_select(statement, column, std::move(holder));
}

void al_sql_enter() {
    if (nesting == 0 && session == 0) session = qdm_start_session("main(al_sql)");
    ++nesting;
}

void al_sql_leave() {
    // The test keeps an unmatched leave from making the count negative, after which the next entry
    // would not be seen as the outermost.
    if (nesting > 0) --nesting;
}

int32_t al_sql_session() {
    return session;
}

void AlSqlBinder::report_error(int, std::string_view) {
    not_implemented("FUNC_SQL_ERROR");
}

// Names in a statement's text get no variables from here; inputs come through
// InternalStatement::bind and outputs through the list given to prepare.
std::shared_ptr<SqlVariable> AlSqlBinder::create_variable(std::string_view) {
    not_implemented("FUNC_SQL_CRT_EXTVAR");
    return nullptr;
}

std::shared_ptr<SqlRecord> AlSqlBinder::create_record(std::string_view) {
    not_implemented("FUNC_SQL_HANDLE_STAR");
    return nullptr;
}

void AlSqlBinder::where_used(std::string_view, UsedName) {
    not_implemented("FUNC_SQL_WHERE_USED");
}

bool InternalStatement::prepare(std::vector<std::pair<std::string, std::shared_ptr<value_holder>>> outputs) {
    // Once prepared, the statement keeps the holders of that first call; outputs passed later are
    // ignored.
    if (handle_) return true;
    // A failed parse or binding is final and is not tried again at each use. A missing session
    // does not set failed_, so a later call can still succeed.
    if (failed_ || session <= 0) return false;
    handle_ = sql_parse(text_, session, kAlSqlParseFlags, binder_);
    if (!handle_) {
        failed_ = true;
        return false;
    }
    for (auto& [name, holder] : outputs) {
        if (al_sql_bind_output(*handle_, name, holder) != 0) {
            // A handle with only some outputs bound must not stay, or the next call would take the
            // statement for ready.
            handle_.reset();
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool InternalStatement::bind(std::string_view name, const SqlInput& value) {
    return handle_ && sql_bind_input(*handle_, name, value) == 0;
}

bool InternalStatement::exec() {
    // The compnr is read at each execution, so a change of it needs no new parse.
    return handle_ && sql_exec(*handle_, user_record().compnr) == 0;
}

int InternalStatement::fetch() {
    if (!handle_) return -1;
    if (sql_fetch(*handle_) == 0) return 1;
    // A fetch that brings no row is either the end or an error, and only qdm_errno tells which; it
    // has to be read before another database call can change it.
    return qdm_errno == E_QDM_END_OF_FILE || qdm_errno == E_QDM_NO_RECORD ? 0 : -1;
}

void InternalStatement::close_cursor() {
    // The handle stays, so the statement can be bound and executed again without a parse.
    if (handle_) sql_break(*handle_);
}

}  // namespace tarv
