/*
 * Creates, fills, reads back and drops database tables through the client calls. The constructor
 * writes the environment's files, logs on and starts the session whose id, trans_id_, the other
 * methods pass to their opens and commits, so nothing here works before it. Each method binds a
 * row buffer to a handle at qdm_open; fill functions write into that buffer and commands move rows
 * between it and the table. Every method that opens a handle commits before it closes the handle's
 * cursors. The fill functions derive a row from its number alone, so the same number gives the
 * same row in any table of that layout.
 */
#include "programs/qdmpost/table_tools.h"

#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/common/blob_locator.h"
#include "db/common/row.h"
#include "db/common/row_action.h"
#include "env/texts/data_languages.h"
#include "statement/statement.h"
#include "support/sample_dictionary.h"
#include "text/conversion.h"

namespace tarv {

// Writes into one element of a column, at slot times the element size: slot 2 of 31-byte elements
// starts at byte 62. The column must exist, as the lookup result is dereferenced at once, and slot
// must be below the column's dept.
void put_column_text(const qpd_table& table, std::string_view column, Row row, std::string_view text, int slot) {
    const qpd_column& found = *qpd_find_column(table, column);
    const size_t element = found.element_size();
    // In a multi-language column the last byte of each element holds the language mark that
    // fill_item sets, so the text has to stop one byte short of it.
    const size_t width = found.multi_language() ? element - 1 : element;
    const std::string stored = found.type == QDM_MBSTRING ? utf8_to_tss(text).text : std::string(text);
    put_text(found.place(row).subspan(slot * element, width), stored);
}

TableTools::TableTools(bool languages) : DictionaryFixture(languages ? test::Store::kUnicode : test::Store::kClassic) {
    if (languages) {
        environment.write("lib/data_langs", "en_US:b\nnl   :a\nde_DE:a\n");
        // Reads the language file, so it has to come after the write above.
        al_read_data_langs();
    }
    test::add_reference_counters(environment);
    environment.write("lib/tabledef6.2", "*:*:db2lib\n");
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
    // GoogleTest does not allow that in a constructor.
    EXPECT_EQ(qdm_logon("test"), 0) << environment.logs();
    sql_init();
    trans_id_ = qdm_start_session("main");
}

TableTools::~TableTools() {
    test::log_off_for_good();
}

void TableTools::create(std::string_view name, int count, const std::function<void(const qpd_table&, Row, int)>& fill,
                        Compnr compnr) {
    const qpd_table& table = *qpd_get_table(name);
    std::vector<char> row(table.default_row.begin(), table.default_row.begin() + table.int_len);
    dbc_table_handle* handle = qdm_open(name, compnr, Row(row), trans_id_);
    ASSERT_NE(handle, nullptr) << qdm_errno;
    int32_t argument = 0;
    ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno << environment.logs();
    // Rows with a BLOB need steps of their own, which insert does on a handle and in a transaction
    // of its own. The new table is therefore committed and this handle's cursors closed first. A
    // count of 0 leaves an empty table.
    if (table.has_blob) {
        ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id_), 0) << qdm_errno;
        c_close_cursor_list(*handle);
        for (int number = 1; number <= count; ++number) insert(name, number, fill, compnr);
        return;
    }
    // A large table goes in by transactions of a bounded size.
    constexpr int kRowsPerTransaction = 50'000;
    for (int number = 1; number <= count; ++number) {
        // The one buffer serves all rows, so it goes back to the defaults each time; otherwise a
        // column that fill does not set would keep what an earlier row left there. Copying in
        // place keeps the address that the handle was opened with.
        std::copy_n(table.default_row.begin(), table.int_len, row.begin());
        fill(table, Row(row), number);
        ASSERT_EQ(c_check_command(*handle, DB_INSERT_INTERNAL, kKeepRecordTime), 0) << qdm_errno << environment.logs();
        // With 120,000 rows this commits after rows 50,000 and 100,000, and the commit behind the
        // loop takes the last 20,000. The first commit also covers the creation of the table.
        if (number % kRowsPerTransaction == 0) {
            ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id_), 0)
                << name << " at row " << number << ": " << c_command_failure(trans_id_).error << environment.logs();
        }
    }
    ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id_), 0)
        << name << ": " << c_command_failure(trans_id_).error << environment.logs();
    c_close_cursor_list(*handle);
}

void TableTools::insert(std::string_view name, int number, const std::function<void(const qpd_table&, Row, int)>& fill,
                        Compnr compnr, std::optional<size_t> blob_size) {
    const qpd_table& table = *qpd_get_table(name);
    std::vector<char> row(table.default_row.begin(), table.default_row.begin() + table.int_len);
    dbc_table_handle* handle = qdm_open(name, compnr, Row(row), trans_id_);
    ASSERT_NE(handle, nullptr) << qdm_errno;
    fill(table, Row(row), number);
    ASSERT_EQ(c_check_command(*handle, table.has_blob ? DB_INSERT : DB_INSERT_INTERNAL, kKeepRecordTime), 0)
        << qdm_errno << environment.logs();
    if (table.has_blob) {
        // Reads the new row back, locked, into the same buffer, from which the locators for the
        // appends below are taken. The row and its BLOB contents are committed together at the
        // end.
        ASSERT_EQ(c_check_command(*handle, DB_EQ_LOCKED, 0), 0) << qdm_errno << environment.logs();
        for (const qpd_column* column : table.stored_columns) {
            if (column->type != QDM_BLOB) continue;
            // Without a given size row 2 gets 14,002 bytes. A given size of 0 counts as given and
            // makes an empty BLOB.
            const size_t size = blob_size.value_or(static_cast<size_t>(number) * 7001);
            std::string bytes(size, '\0');
            // The pattern depends on the row number, so mixed-up contents show: row 1 starts 1,
            // 32, 63 and row 2 starts 2, 33, 64.
            for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + number) % 256);
            const std::string locator(column->value(Row(row)));
            BlobTransfer append{BlobLocator(locator), 0, Row(bytes.data(), bytes.size())};
            ASSERT_EQ(c_open_cursor(trans_id_, kBlobAppend, append), 0) << qdm_errno << environment.logs();
        }
    }
    ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id_), 0)
        << name << " " << number << ": " << c_command_failure(trans_id_).error << environment.logs();
    c_close_cursor_list(*handle);
}

std::vector<std::string> TableTools::rows(std::string_view name, Compnr compnr) {
    const qpd_table& table = *qpd_get_table(name);
    std::vector<char> row(table.default_row.begin(), table.default_row.begin() + table.int_len);
    dbc_table_handle* handle = qdm_open(name, compnr, Row(row), trans_id_);
    std::vector<std::string> found;
    if (!handle) return found;
    // Any nonzero result ends the loop, be it the end of the table or an error, so a table that
    // cannot be read gives an empty list just as an empty one does.
    for (int command = DB_FIRST; c_check_command(*handle, command, 0) == 0; command = DB_NEXT) {
        std::string image;
        for (const qpd_column* column : table.stored_columns) {
            if (column->type != QDM_BLOB) {
                image += column->value(Row(row));
                continue;
            }
            const std::string locator(column->value(Row(row)));
            // The size is asked for first, because the buffer for the read must already have its
            // full length. An empty BLOB skips the read.
            BlobTransfer measure{BlobLocator(locator)};
            EXPECT_EQ(c_open_cursor(trans_id_, kBlobSize, measure), 0) << qdm_errno;
            std::string bytes(static_cast<size_t>(measure.size), '\0');
            BlobTransfer read{BlobLocator(locator), 1, Row(bytes.data(), bytes.size())};
            if (!bytes.empty()) {
                EXPECT_EQ(c_open_cursor(trans_id_, kBlobRead, read), 0) << qdm_errno;
            }
            image += "<blob " + std::to_string(bytes.size()) + ">" + bytes;
        }
        found.push_back(std::move(image));
    }
    c_exec_flags(D_COMMIT, trans_id_);
    c_close_cursor_list(*handle);
    return found;
}

void TableTools::drop(std::string_view name, Compnr compnr) {
    const qpd_table& table = *qpd_get_table(name);
    std::vector<char> row(table.int_len);
    dbc_table_handle* handle = qdm_open(name, compnr, Row(row), trans_id_);
    ASSERT_NE(handle, nullptr);
    int32_t argument = 0;
    // A table that is not there is accepted, but any other error fails the test.
    if (c_check_compnr(*handle, T_DRTBL, argument) != 0) {
        EXPECT_EQ(qdm_errno, E_QDM_NO_TABLE);
    }
    c_exec_flags(D_COMMIT, trans_id_);
    c_close_cursor_list(*handle);
}

bool TableTools::exists(std::string_view name, Compnr compnr) {
    const qpd_table& table = *qpd_get_table(name);
    std::vector<char> row(table.int_len);
    dbc_table_handle* handle = qdm_open(name, compnr, Row(row), trans_id_);
    int32_t count = 0;
    // Only the result code decides; the row count is ignored, so an empty table exists too.
    const bool there = handle && c_check_compnr(*handle, T_NRROWS, count) == 0;
    c_exec_flags(D_COMMIT, trans_id_);
    if (handle) c_close_cursor_list(*handle);
    return there;
}

void fill_every_type(const qpd_table& table, Row row, int number) {
    const auto column = [&](std::string_view name) -> const qpd_column& { return *qpd_find_column(table, name); };
    // Every value stays in its column's range, however many rows there are.
    const int small = number % 32768;
    put_integer(QDM_LONG, column("id").place(row), number);
    put_integer(QDM_CHAR, column("byte").place(row), number * 37 % 256);
    // Odd numbers climb from the lower end and even ones descend from the upper: 1 gives -32767, 2
    // gives 32765.
    put_integer(QDM_SHORT, column("short").place(row), number % 2 ? -32768 + small : 32767 - small);
    put_real(QDM_FLOAT, column("float").place(row), static_cast<float>(small) * 0.5f);
    put_real(QDM_DOUBLE, column("double").place(row), number % 3 == 0 ? -1234567.25 * small : 0.001 * number);
    put_column_text(table, "code", row, number % 2 ? "a#b\\c" : "x|y");
    put_column_text(table, "text", row, number % 4 == 0 ? "" : "b\\s#" + std::to_string(number % 100000) + "|");
    put_integer(QDM_DATE, column("date").place(row), number % 5 == 0 ? 0 : 730000 + number);
    // The remainder is taken before the multiplication, so the largest value is 1700000000 +
    // 99,999 * 3601 = 2,060,096,399, which still fits a signed 32-bit integer.
    put_integer(QDM_TIME, column("time").place(row), number % 7 == 0 ? 0 : 1700000000 + number % 100000 * 3601);
    put_integer(QDM_ENUM, column("kind").place(row), number % 2 ? 1 : 5);
    put_integer(QDM_BSET, column("days").place(row), number % 8);
    const char raw[] = {static_cast<char>(number), 0, static_cast<char>(0xff), 0};
    // The length is passed explicitly because the bytes contain zeros, at which a plain C string
    // would end. Row 3 stores 03 00 ff 00, row 2 only 02 00.
    put_text(column("raw").place(row), std::string_view(raw, number % 2 ? 4 : 2), '\0');
    const qpd_column& shorts = column("shorts");
    for (int i = 0; i < shorts.dept; ++i)
        put_integer(QDM_SHORT, shorts.place(row).subspan(i * shorts.element_size()), (small * 10 + i) % 32768);
}

void fill_item(const qpd_table& table, Row row, int number) {
    put_column_text(table, "item", row, "i" + std::to_string(number));
    const qpd_column& dsca = *qpd_find_column(table, "dsca");
    const size_t slot = dsca.element_size();
    const std::string base = "it " + std::to_string(number);
    const std::string texts[] = {base, base, "Art " + std::to_string(number)};
    // Odd numbers repeat the base text in the second slot under language 0, even ones have a text
    // of their own there. Row 3 holds "it 3", "it 3", "Art 3" with marks 0x40, 0x40, 0x42; row 4
    // holds "it 4", "art 4", "Art 4" with 0x40, 0x41, 0x42.
    const int languages[] = {0, number % 2 ? 0 : 1, 2};
    for (int i = 0; i < dsca.dept && i < 3; ++i) {
        const std::string text = i == 1 && languages[1] == 1 ? "art " + std::to_string(number) : texts[i];
        put_text(dsca.place(row).subspan(i * slot, slot - 1), utf8_to_tss(text).text);
        dsca.place(row)[i * slot + slot - 1] = static_cast<char>(0x40 | languages[i]);
    }
    const qpd_column& price = *qpd_find_column(table, "price");
    // Prices rise by 1 per element: row 4 gives 5, 6, 7 and so on.
    for (int i = 0; i < price.dept; ++i)
        put_real(QDM_DOUBLE, price.place(row).subspan(i * price.element_size()), number * 1.25 + i);
    put_integer(QDM_TIME, qpd_find_column(table, "rcd_utc")->place(row), 1600000000 + number);
}

// Sets the id alone; the BLOB's contents come from insert, which appends them once the row exists.
void fill_blob_row(const qpd_table& table, Row row, int number) {
    put_integer(QDM_LONG, qpd_find_column(table, "id")->place(row), number);
}

void fill_salesperson(const qpd_table& table, Row row, int number) {
    put_column_text(table, "srep", row, "s" + std::to_string(number));
    put_column_text(table, "name", row, "Person " + std::to_string(number));
}

}  // namespace tarv
