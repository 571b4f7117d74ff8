#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "standins/postgres/connection.h"
#include "standins/postgres/kept_rows.h"
#include "standins/postgres/tokens.h"

namespace tarv::postgres {

/// Of a read of all rows: the integers that it was run with, while each run has had the same ones, as the constants
/// of a query that is run again and again do. Shared by the cursors of every statement prepared with its text, of any
/// thread.
class RepeatedValues {
public:
    /// Whether these are the values of every earlier run, of which there was one at least; the first run's are kept.
    /// Once a run has had others, or the first had a NULL or a value that is no integer, they are the caller's
    /// parameters, and the answer is always false.
    bool are_repeated(const std::vector<Parameter>& values);

private:
    std::mutex mutex_;
    std::vector<Parameter> values_;  // none before the first run
    std::atomic<bool> vary_ = false;
};

struct Query {
    std::string sql;            // up to its ORDER BY
    std::vector<int> order;     // positions in the select list, from 1; negative for descending
    std::string locking;        // FOR UPDATE ..., if it locks
    bool may_be_paged = false;  // reads one table, so that running it again from a key is cheap
    /// Its caller may run it again from a key of its rows, which a paged read then answers from the page at hand. An
    /// ordered read that is not is sent once, so that the server sorts its rows once.
    bool resumable = true;
    bool made_whole = false;  // groups or keeps distinct rows, so that its first row costs as much as all of them
    bool nests = false;       // holds a query of its own, whose rows the server makes before the first of this one
    /// Its queries of its own are conditions alone, which the server answers first or beside each row: the rows of
    /// the read itself it still makes one after another.
    bool nests_only_in_conditions = false;
    /// The database runs it once, whatever rows it is optimised for, so that a read that is not paged is planned for
    /// all of its rows and runs once.
    bool all_rows = false;
    /// The most bytes that a page of a paged read holds after the first, by its values' sizes; 0 for a block of DB2's
    /// client.
    int64_t page_bytes = 0;
    /// The rows that the last read of all rows of this text found, or at least those it took before it stopped, shared
    /// by the cursors of every statement prepared with it; -1 before the first. Without it each read is taken for its
    /// first.
    std::shared_ptr<std::atomic<int64_t>> rows_found;
    /// Of a read of all rows with parameters, shared as rows_found is: whether the plan that the server keeps for the
    /// text, which a read planned for its values does not make, has been made, with sequential scans allowed.
    std::shared_ptr<std::atomic<bool>> kept_plan_made = std::make_shared<std::atomic<bool>>(false);
    /// The text cut at its markers, where each marker is a token of its own; nothing where it is not known to be.
    std::optional<MarkedText> marked;
    std::shared_ptr<RepeatedValues> repeated = std::make_shared<RepeatedValues>();
};

/// What the cursors of one query keep from one run to the next: the text of their first read, for the limit that it
/// was written with, that of the page read last after it, and the statements' names at the server.
struct FirstRead {
    bool paged = false;
    int64_t rows = 0;  // 0 before the first
    std::string sql;
    Prepared prepared;
    std::string page_sql;
    Prepared page_prepared;
    /// Of a paged read, once its second page is asked for: false where each key is a column that holds no NULL, so
    /// that the next page begins behind a plain comparison of the keys.
    std::optional<bool> keys_may_be_null;
    /// Of a read of all rows whose integers repeat: its first read's text with them written in, and its name.
    std::string values_sql;
    Prepared values_prepared;
};

/// The rows of a query, a few at a time. Callers often want only the first, and commit while they read; so
///  - an ordered read of one table that its caller may resume from a key asks for ever larger pages, each from the last
///    key on, and holds nothing at the server. Past the first, the server makes the next page while the caller uses
///    this one, and the two hold no more rows than a block of DB2's client would (with the ties of their last keys),
///    so that what another connection commits is seen within one block; the page read ahead is read again when the
///    process has changed rows since. A page holds no more rows than the query's own bound either;
///  - a read of all rows that is not paged runs once, as one statement, whatever it reads: a join, a subquery, a sort,
///    a union. It runs through a statement that keeps its plan, made for all of the rows. One whose rows the server
///    makes one after another, without a sort, a grouping or a query of its own, takes them in pieces as the caller
///    uses them, so that the server makes the later rows meanwhile and no more than a piece is held at once; what else
///    is sent on the connection before its end, a commit too, takes the rest of them for it first. So does one whose
///    queries of its own are its conditions. A row taken by itself costs more than one of a reply: where the last run
///    of its text found no more than a piece, or a few of one whose queries are conditions, the read takes its rows in
///    one reply, as any other does; only one that finds more rows than a reply may hold runs again, at a server cursor
///    from the start, so that no more are held at once, and so does the next run of its text at once. The fetches of
///    such a cursor are sent ahead, so that the server makes the rows of the next while the caller uses those of this
///    one. Where its integers are those of every earlier run of its text, as a query's constants are, it runs from its
///    second run on with them written into its text, as a query that holds its constants would: the server makes one
///    plan for them and keeps it, and is sent no settings for it;
///  - another unordered read of one table is tried with a small limit, and gets a server cursor only when it has more
///    rows; another read gets the cursor at once, as a limit would not spare the server the work of a join, a
///    subquery, a sort or a grouping, which the cursor would then do again; the server plans it for all of its rows.
///    While the caller uses the rows of one fetch from a cursor that does not lock, the server makes those of the next;
///    the rows are the cursor's whenever they are made;
///  - a locking read fetches, and so locks, no more than is asked for. One without an order nearly always names a
///    single row, and needs no server cursor unless it finds a second, which is then locked early.
class Cursor {
public:
    /// The query, its first read, which is that of this query alone, and the parameters, which stay as they are, must
    /// outlive the cursor. A `max_rows` of 0 sets no limit.
    Cursor(Connection& connection, const Query& query, FirstRead& first_read, const std::vector<Parameter>& parameters,
           int64_t max_rows);
    Cursor(Connection&, const Query&, FirstRead&, std::vector<Parameter>&&, int64_t) = delete;
    Cursor(const Cursor&) = delete;
    ~Cursor() { close(); }

    /// Runs the query, unless it locks.
    Outcome open();
    /// Steps to the next row, if there is one; the caller will take `wanted` rows, this one included. A row at hand,
    /// nearly every one, is stepped to without a call.
    Outcome next(int64_t wanted) {
        if (!next_is_at_hand()) return next_from_server(wanted);
        next_at_hand();
        return std::nullopt;
    }
    /// Steps to the next row, which is at hand.
    void next_at_hand() {
        at_end_ = false;
        ++row_;
        --rows_allowed_;
    }

    bool at_end() const { return at_end_; }
    /// Whether the next step finds its row among those at hand, and so sends nothing to the server.
    bool next_is_at_hand() const { return rows_allowed_ > 0 && row_ + 1 < rows_.size(); }
    /// Whether the next `count` steps do.
    bool rows_at_hand(int64_t count) const { return rows_allowed_ >= count && row_ + count < rows_.size(); }

    /// Whether the rows come in pages, each read anew from the last key on. Such a read holds nothing on the server,
    /// and can go on behind any row of its page.
    bool is_paged() const { return paged_ && source_ != Source::kLost; }
    int page_size() const { return rows_.size(); }
    /// The size of a paged read's rows as a block would hold them: those at hand, and those of the page read ahead.
    int64_t page_bytes() const;
    int current_row() const { return row_; }
    Field page_field(int row, int column) const { return rows_.at(row, column); }
    /// Makes a row of the page the current one again, so that the next step goes on behind it.
    void return_to(int row);

    int width() const { return rows_.width(); }
    Type type(int column) const { return rows_.type(column); }
    /// Tells the rows at hand from those of every other read of the connection whose columns may have other types: what
    /// depends only on a result's columns need be worked out once for each. The first reads of one kept statement
    /// share theirs.
    uint64_t page_number() const { return page_number_; }
    /// The current row's; nothing for NULL.
    std::optional<std::string_view> value(int column) const { return rows_.value(row_, column); }
    /// The rows at hand, of which the current one is `current_row`.
    const Rows& rows() const { return rows_; }

private:
    Outcome next_from_server(int64_t wanted);
    friend class Connection;
    enum class Source { kNotStarted, kPages, kServerCursor, kPieces, kExhausted, kLost };

    bool locks() const { return !query_.locking.empty(); }
    std::string name() const { return 'c' + std::to_string(number_); }
    std::string ordering() const;
    /// The text of a first read of `sql`: its order, and the page's limit or one of `limit` rows (kNoLimit for all).
    std::string first_read_text(const std::string& sql, bool paged, int64_t limit) const;

    Outcome read_first_rows();
    /// Whether a read of all rows is planned for the values at hand, and not by the plan that its statement keeps: one
    /// with parameters, unless the last read of its text found few rows, as a read of a key does.
    bool plans_for_values() const;
    /// Whether a read of all rows that is not paged runs with its values written into its text: one whose integers
    /// are those of the first run of its text, as every run's have been. Past the first run the server is sent what a
    /// text that holds its constants would be, with one plan made for them and kept. Each read of another read's text,
    /// of the `limit` of its first read's, keeps its own.
    bool writes_values_in(int64_t limit);
    Outcome read_with_values_written_in(bool in_pieces, int64_t whole_limit);
    bool expects_many_rows() const;
    /// Whether a read of all rows whose rows the server makes one after another takes them in pieces.
    bool takes_pieces() const;
    Outcome read_next_page();
    /// Sends the read of the page behind the rows at hand, whose answer the next step takes.
    void send_page_ahead();
    /// The statements that read the page behind the rows at hand, of `batch_` rows, with their `parameters`.
    std::vector<Request> page_requests(std::vector<Parameter>& parameters);
    /// Fills in the first read's keys_may_be_null from the current page's columns.
    Outcome learn_whether_keys_may_be_null();
    int64_t rows_per_block() const;
    /// A page after the first, while the next one is read ahead: the two are no larger than a block.
    int64_t rows_per_page() const;
    Outcome lock_first_rows(int64_t count);
    Outcome declare(int64_t count);
    Outcome fetch(int64_t count);
    Outcome accept(Reply reply, int64_t asked);
    void close();

    /// For the connection: the answer to the read sent ahead, taken before anything else is sent.
    void keep_ahead(Reply reply) { ahead_ = std::move(reply); }
    Outcome take_piece();
    /// For the connection, before anything else is sent: the rest of the pieces, kept for the read as those taken
    /// before a commit are.
    void keep_pieces();
    /// For the connection, when a transaction's end takes the server's cursor away: the rows that the read may still
    /// take.
    void take_remaining_rows();
    /// Beyond the rows at hand and those sent ahead, the rows that the read may take; past INT32_MAX, all of them.
    int64_t rows_wanted_from_server() const;
    std::string fetch_text(int64_t count) const;
    /// For the connection, before a commit, which would keep a cursor by making the rest of its rows at the server,
    /// from the start: a failure of one of them would fail the commit and undo the caller's work. All the rows that the
    /// read may still take are taken now, in pieces, and the cursor is closed, so that the commit makes none: as many
    /// as a read of all rows holds in one reply are kept at hand, the rest in a file. A failure among them, the
    /// server's or the file's, is the read's own, at its place behind the rows before it.
    void take_rows_before_commit();
    void take_rows_in_pieces(int64_t wanted);
    Outcome take_kept_piece();
    void lose() { source_ = Source::kLost; }

    Connection& connection_;
    const Query& query_;
    FirstRead& first_read_;
    const std::vector<Parameter>& parameters_;
    int64_t rows_allowed_;

    Source source_ = Source::kNotStarted;
    uint64_t number_ = 0;
    int64_t batch_;
    Rows rows_;
    std::optional<Reply> ahead_;      // to the fetch sent before the rows were wanted
    std::optional<Reply> remaining_;  // taken before the transaction ended, after those sent ahead
    std::optional<KeptRows> kept_;    // taken before a commit
    int64_t remaining_asked_ = INT64_MAX;
    int row_ = -1;
    int64_t page_bytes_ = 0;
    int64_t rows_read_ = 0;  // from the server, by a read of all rows
    uint64_t page_number_ = 0;
    bool at_end_ = false;
    bool paged_ = false;
    bool reads_ahead_ = false;         // a paged read, past its first page
    uint64_t ahead_after_change_ = 0;  // the process's changes when the page ahead was sent
};

}  // namespace tarv::postgres
