/*
 * Runs fixed SQL over two tables through libpq and reduces each piece of work to one int64_t
 * total. A Prepared sends its parameters and receives its rows in binary, and small readers pick
 * integers out by column position, which ties each select list to the reader used on it. The
 * tables must be filled for the same number of items before the reading functions run, because
 * keys are computed from that number and not looked up. read_and_write changes the stock, so later
 * totals differ until the tables are filled again.
 */
#include "direct_work.h"

#include <array>

#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr int32_t kSuppliers = 1000, kPerCommit = 1000, kStride = 7919, kReadShare = 10, kRuns = 10;
constexpr int kBinary = 1, kNameLength = 30;

std::string select_items(const char* clauses) {
    return formatted("SELECT t_stock, t_item, t_name, t_price, t_supp FROM ttcbnc001000 %s", clauses);
}

// PostgreSQL's binary format is big-endian, and the width must be that of the parameter's type: 4
// bytes for an int4, 8 for a float8. The int32_t 1000 becomes 00 00 03 E8.
template <typename Number>
std::string binary(Number value) {
    std::string bytes(sizeof value, '\0');
    store_big_endian(bytes.data(), value);
    return bytes;
}

// The first column must be a four-byte integer, so a new column in a select list belongs behind
// it.
int32_t first_field(const postgres::Rows& rows, int row = 0) {
    return ByteReader(rows.at(row, 0).bytes.value()).read<int32_t>();
}

// For count(*) and for the sum of an int4 column, both of which PostgreSQL returns as int8.
int64_t field64(const postgres::Rows& rows, int row, int column) {
    return ByteReader(rows.at(row, column).bytes.value()).read<int64_t>();
}

int64_t sum_of_first_fields(const postgres::Rows& rows) {
    int64_t sum = 0;
    for (int row = 0; row < rows.size(); ++row) sum += first_field(rows, row);
    return sum;
}

// Owns a named statement on the server for as long as it lives. A name can be prepared again only
// after it is deallocated, which is why several functions can share "read", "scan" or "group". The
// name is kept as a pointer and the connection as a reference, so both must outlive the object.
class Prepared {
public:
    Prepared(const DirectConnection& database, const char* name, const std::string& sql)
        : database_(database), name_(name) {
        // With no parameter types given, the server infers them from the statement, and the
        // callers' C++ types have to match.
        database.checked(PQprepare(database.link(), name, sql.c_str(), 0, nullptr));
    }
    // A copy would deallocate the same statement a second time.
    Prepared(const Prepared&) = delete;
    /// So that the same work can be done again on the connection.
    ~Prepared() { PQclear(PQexec(database_.link(), ("DEALLOCATE \"" + std::string(name_) + '"').c_str())); }

    template <typename... Values>
    postgres::Rows operator()(const Values&... values) const {
        constexpr int kCount = sizeof...(Values);
        // These pointers refer to the caller's strings, temporaries included. They last until the
        // call's full expression ends, and PQexecPrepared returns before that.
        const std::array<const char*, kCount> bytes{values.data()...};
        const std::array<int, kCount> lengths{static_cast<int>(values.size())...};
        std::array<int, kCount> formats;
        formats.fill(kBinary);
        return database_.checked(
            PQexecPrepared(database_.link(), name_, kCount, bytes.data(), lengths.data(), formats.data(), kBinary));
    }

private:
    const DirectConnection& database_;
    const char* name_;
};

// Calls step for items 1 to `items` and commits after every kPerCommit of them and after the last.
// With 2500 items, BEGIN comes at 1, 1001 and 2001, and COMMIT at 1000, 2000 and 2500. With none,
// no transaction is opened.
template <typename Step>
int64_t in_transactions(const DirectConnection& database, int32_t items, Step step) {
    int64_t total = 0;
    for (int32_t item = 1; item <= items; ++item) {
        if (item % kPerCommit == 1) database.execute("BEGIN");
        total += step(item);
        if (item % kPerCommit == 0 || item == items) database.execute("COMMIT");
    }
    return total;
}

// Spreads consecutive items over the keys 1 to `items`: of 1000 items, item 1 gives 1 + 919 = 920
// and item 2 gives 839. As kStride is prime, each key comes up once unless `items` is a multiple
// of it. The product is taken in 64 bits because it outgrows 32 from item 271182 on.
std::string scattered_key(int32_t item, int32_t items) {
    return binary(static_cast<int32_t>(1 + int64_t{item} * kStride % items));
}

}  // namespace

int64_t insert_items(const DirectConnection& database, int32_t items) {
    const Prepared insert(database, "insert",
                          "INSERT INTO ttcbnc001000 (t_item, t_name, t_price, t_stock, t_supp, t_refcntd, t_refcntu) "
                          "VALUES ($1, $2, $3, $4, $5, 0, 0)");
    // Item 7 gets price 1.75, stock 7 and supplier 8. Each step counts 1, so the total is the
    // number of items.
    return in_transactions(database, items, [&](int32_t item) {
        insert(binary(item), padded("item " + std::to_string(item), kNameLength), binary(item / 4.0),
               binary(item % 100), binary(1 + item % kSuppliers));
        return 1;
    });
}

int64_t read_by_key(const DirectConnection& database, int32_t items) {
    const Prepared read(database, "read", select_items("WHERE t_item = $1"));
    int64_t total = 0;
    for (int32_t item = 1; item <= items; ++item) total += first_field(read(scattered_key(item, items)));
    return total;
}

int64_t scan_items(const DirectConnection& database, int32_t) {
    // The temporary Prepared lives until the sum is returned, then frees the name "scan".
    return sum_of_first_fields(Prepared(database, "scan", select_items("ORDER BY t_item"))());
}

int64_t scan_by_name(const DirectConnection& database, int32_t) {
    return sum_of_first_fields(Prepared(database, "scan", select_items("ORDER BY t_name, t_item"))());
}

int64_t read_and_write(const DirectConnection& database, int32_t items) {
    const Prepared read(database, "read", select_items("WHERE t_item = $1 FOR UPDATE"));
    const Prepared write(database, "write", "UPDATE ttcbnc001000 SET t_stock = $1 WHERE t_item = $2");
    return in_transactions(database, items, [&](int32_t item) {
        const std::string key = scattered_key(item, items);
        // The new stock is worked out here and not in SQL, so the row lock of FOR UPDATE has to
        // hold from this read to the commit, or another session's change could be overwritten.
        const int32_t stock = first_field(read(key)) + 1;
        write(binary(stock), key);
        return stock;
    });
}

int64_t join_suppliers(const DirectConnection& database, int32_t) {
    const Prepared join(database, "join",
                        "SELECT s.t_rating, i.t_item, i.t_name, s.t_name FROM ttcbnc001000 i, ttcbnc002000 s "
                        "WHERE i.t_supp = s.t_supp");
    // Adds up ratings, not stock: s.t_rating is the first column.
    return sum_of_first_fields(join());
}

int64_t read_share_by_key(const DirectConnection& database, int32_t items) {
    const Prepared read(database, "read", "SELECT t_stock FROM ttcbnc001000 WHERE t_item = $1");
    int64_t total = 0;
    // The count is a tenth, rounded down, but the keys still spread over all items. Fewer than ten
    // items read nothing.
    for (int32_t item = 1; item <= items / kReadShare; ++item) {
        total += sum_of_first_fields(read(scattered_key(item, items)));
    }
    return total;
}

int64_t scan_range(const DirectConnection& database, int32_t items) {
    const Prepared scan(database, "range",
                        "SELECT t_stock, t_item FROM ttcbnc001000 WHERE t_item >= $1 AND t_item <= $2 ORDER BY t_item");
    int64_t total = 0;
    for (int32_t run = 0; run < kRuns; ++run) total += sum_of_first_fields(scan(binary(int32_t{1}), binary(items)));
    return total;
}

int64_t scan_all(const DirectConnection& database, int32_t) {
    // The quotes that the destructor puts round the name matter here: DEALLOCATE ALL without them
    // would drop every prepared statement of the session.
    return sum_of_first_fields(Prepared(database, "all", "SELECT t_stock, t_item FROM ttcbnc001000")());
}

int64_t group_by_supplier(const DirectConnection& database, int32_t) {
    const Prepared group(database, "group", "SELECT t_supp, count(*), sum(t_stock) FROM ttcbnc001000 GROUP BY t_supp");
    int64_t total = 0;
    for (int32_t run = 0; run < kRuns; ++run) {
        const postgres::Rows groups = group();
        // With 2000 items, supplier 8 has items 7 and 1007, each with stock 7, and adds 2 * 14 =
        // 28.
        for (int row = 0; row < groups.size(); ++row) total += field64(groups, row, 1) * field64(groups, row, 2);
    }
    return total;
}

int64_t group_once(const DirectConnection& database, int32_t) {
    const Prepared group(database, "group", "SELECT t_supp, count(*), sum(t_stock) FROM ttcbnc001000 GROUP BY t_supp");
    const postgres::Rows groups = group();
    int64_t total = 0;
    for (int row = 0; row < groups.size(); ++row) total += field64(groups, row, 1) * field64(groups, row, 2);
    return total;
}

int64_t group_joined(const DirectConnection& database, int32_t) {
    // Grouping by t_supp as well keeps suppliers of equal rating apart. With 2000 items, supplier
    // 8 has rating 3 and adds 3 + 2 * 14 = 31.
    const Prepared group(database, "joined",
                         "SELECT s.t_rating, count(*), sum(i.t_stock) FROM ttcbnc001000 i, ttcbnc002000 s "
                         "WHERE i.t_supp = s.t_supp GROUP BY s.t_supp, s.t_rating");
    const postgres::Rows groups = group();
    int64_t total = 0;
    for (int row = 0; row < groups.size(); ++row)
        total += first_field(groups, row) + field64(groups, row, 1) * field64(groups, row, 2);
    return total;
}

// The values must stay those that insert_items computes, and %% is a literal percent sign for the
// formatter.
void fill_tables(const DirectConnection& database, int32_t items) {
    database.execute(
        formatted("TRUNCATE ttcbnc001000, ttcbnc002000;"
                  "INSERT INTO ttcbnc002000 (t_supp, t_name, t_rating, t_refcntd, t_refcntu) "
                  "SELECT n, rpad('supplier ' || n, %d), n %% 5, 0, 0 FROM generate_series(1, %d) n;"
                  "INSERT INTO ttcbnc001000 (t_item, t_name, t_price, t_stock, t_supp, t_refcntd, t_refcntu) "
                  "SELECT n, db2.stored(rpad('item ' || n, %d)), n / 4.0, n %% 100, 1 + n %% %d, 0, 0 "
                  "FROM generate_series(1, %d) n",
                  kNameLength, kSuppliers, kNameLength, kSuppliers, items));
    // VACUUM cannot run in a transaction block, and statements sent in one string share a
    // transaction, so it goes separately.
    if (items > 0) database.execute("VACUUM ANALYZE ttcbnc001000, ttcbnc002000");
}

namespace {

/// In the schema of a database whose texts are stored through its function `stored`.
void fill_stored_tables(const DirectConnection& database, const char* schema, const char* stored, int32_t items) {
    // The statements below name their tables without a schema, so this setting decides which ones
    // are truncated and filled. It lasts for the session, hence the return to tarv at the end.
    database.execute(formatted("SET search_path = %s", schema));
    database.execute(
        formatted("TRUNCATE ttcbnc001000, ttcbnc002000;"
                  "INSERT INTO ttcbnc002000 (t_supp, t_name, t_rating, t_refcntd, t_refcntu) "
                  "SELECT n, %s('supplier ' || n), n %% 5, 0, 0 FROM generate_series(1, %d) n;"
                  "INSERT INTO ttcbnc001000 (t_item, t_name, t_price, t_stock, t_supp, t_refcntd, t_refcntu) "
                  "SELECT n, %s('item ' || n), n / 4.0, n %% 100, 1 + n %% %d, 0, 0 "
                  "FROM generate_series(1, %d) n",
                  stored, kSuppliers, stored, kSuppliers, items));
    if (items > 0) database.execute("VACUUM ANALYZE ttcbnc001000, ttcbnc002000");
    database.execute("SET search_path = tarv");
}

}  // namespace

void fill_sqlserver_tables(const DirectConnection& database, int32_t items) {
    // The schema name contains a dot, so it carries its own quotes to be read as one identifier.
    fill_stored_tables(database, "\"tarv.dbo\"", "msql.stored", items);
}

void fill_informix_tables(const DirectConnection& database, int32_t items) {
    fill_stored_tables(database, "\"tarv.informix\"", "\"tarv.informix\".stored", items);
}

void fill_oracle_tables(const DirectConnection& database, int32_t items) {
    database.execute(
        formatted("TRUNCATE ttcbnc001000, ttcbnc002000;"
                  "INSERT INTO ttcbnc002000 (t$supp, t$name, t$rating, t$refcntd, t$refcntu) "
                  "SELECT n, 'supplier ' || n, n %% 5, 0, 0 FROM generate_series(1, %d) n;"
                  "INSERT INTO ttcbnc001000 (t$item, t$name, t$price, t$stock, t$supp, t$refcntd, t$refcntu) "
                  "SELECT n, 'item ' || n, n / 4.0, n %% 100, 1 + n %% %d, 0, 0 FROM generate_series(1, %d) n",
                  kSuppliers, kSuppliers, items));
    if (items > 0) database.execute("VACUUM ANALYZE ttcbnc001000, ttcbnc002000");
}

}  // namespace tarv::test
