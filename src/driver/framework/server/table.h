#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/common/result.h"
#include "db/query/rds_transfer.h"
#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/layer_data.h"
#include "driver/framework/query/table_query.h"
#include "driver/framework/rows/statement.h"

namespace tarv::driver {

struct dbs_session;
struct dbs_table;

enum CursorStatus : uint8_t {
    kCursorOpenFailed = 0x01,
    kCursorUsedInTransaction = 0x02,
    kCursorAttached = 0x04,  // otherwise it is free for the next user
    kCursorTableOpened = 0x08,
    kCursorDetachDeferred = 0x80,  // until the transaction ends
};

/// A place from which to act on a table, with a row to work in.
struct dbs_cursor {
    explicit dbs_cursor(dbs_table& table);

    dbs_dd& dd() const;
    dbs_session& session() const;

    /// Whether any of `bits` is set.
    bool has(uint8_t bits) const { return (status & bits) != 0; }

    dbs_table& table;
    int32_t id = 0;
    uint8_t status = 0;
    std::string row;  // `row_len_server` bytes
    std::unique_ptr<LayerData> layer_data;
};

/// A query for the rows that refer to a row of the table; see rows/child_rows.h.
struct ReferenceQuery {
    const dbs_reference* reference;
    KeyOutput output;
    int32_t id;
};

/// How far a repair of a table's shadow rows has come; see rows/shadow_repair.h.
struct MlfRepair {
    dbs_stmt scan;
    std::string uuid;  // of the row that was looked at last
    int32_t row_count = 0;
};

/// One session's use of one table in one company. It lasts as long as the session.
struct dbs_table {
    dbs_table(dbs_session& session, dbs_dd& dd);
    dbs_table(const dbs_table&) = delete;

    dbs_session& session;
    dbs_dd& dd;
    std::unique_ptr<dbs_table> shadow;  // for a table with multi-language columns

    std::vector<std::unique_ptr<dbs_cursor>> cursors;
    dbs_cursor* update_cursor = nullptr;  // shared by all changes of the current transaction

    std::vector<std::unique_ptr<dbs_stmt>> statements;  // see rows/statement_cache.h
    std::unique_ptr<MlfRepair> repair;                  // while the shadow rows are being repaired
    std::vector<ReferenceQuery> reference_queries;
    std::optional<rds_block> dub;  // the update buffer, made at the first EXE_UPDATE: the rows of the one at hand
    bool holds_back_inserts = false;
    bool loading = false;   // between T_LD_START and T_LD_END
    int32_t lock_mode = 0;  // for the layer to note a table lock; 0 again when the transaction ends
    std::unique_ptr<LayerData> layer_data;
};

/// A session's tables, found by their dictionary and visited in the order of their names: a table comes before the
/// first whose name is not smaller, so that of one name the one added last comes first.
class SessionTables {
public:
    using value_type = std::pair<const dbs_dd* const, dbs_table>;

    class iterator {
    public:
        using difference_type = std::ptrdiff_t;
        using value_type = SessionTables::value_type;

        iterator() = default;
        explicit iterator(std::vector<std::unique_ptr<value_type>>::const_iterator at) : at_(at) {}
        value_type& operator*() const { return **at_; }
        value_type* operator->() const { return at_->get(); }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const iterator&) const = default;

    private:
        std::vector<std::unique_ptr<value_type>>::const_iterator at_;
    };

    iterator begin() const { return iterator(order_.begin()); }
    iterator end() const { return iterator(order_.end()); }
    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }

    iterator find(const dbs_dd* dd) const;
    dbs_table& at(const dbs_dd* dd) const;
    std::pair<iterator, bool> try_emplace(const dbs_dd* dd, dbs_session& session, dbs_dd& table_dd);
    void clear();

private:
    std::unordered_map<const dbs_dd*, value_type*> by_dd_;
    std::vector<std::unique_ptr<value_type>> order_;
};

inline dbs_dd& dbs_cursor::dd() const {
    return table.dd;
}

inline dbs_session& dbs_cursor::session() const {
    return table.session;
}

enum class CursorUse {
    kRead,    // a cursor of the caller's own, to be given back with `dbs_detach_cursor`
    kUpdate,  // the table's update cursor, which stays attached until the transaction ends
};

/// An attached cursor on the table; the failure 513 when its dictionary is missing.
DbResult<dbs_cursor*> dbs_lookup_table(dbs_session& session, std::string_view name, int compnr, CursorUse use);

/// The same for the SQL agent: null on failure, with `dbs_errno` set.
dbs_cursor* dbs_find_table(dbs_session& session, std::string_view name, int compnr, CursorUse use);

/// A cursor that the transaction has used stays attached until that ends.
DbStatus dbs_detach_cursor(dbs_cursor& cursor);

/// Detaches the update cursors, and the cursors that waited for the end of the transaction.
DbStatus dbs_detach_transaction_cursors(dbs_session& session);

/// Has the layer open the table, the first time.
DbStatus dbs_drv_open_table(dbs_cursor& cursor);

/// Opens the table, starts the session's transaction, and marks the cursor as used in it.
DbStatus dbs_cursor_prepare_row(dbs_cursor& cursor);

/// Closes the table's statements and cursors. A failing step does not stop the others.
DbStatus dbs_close_table(dbs_table& table);

}  // namespace tarv::driver
