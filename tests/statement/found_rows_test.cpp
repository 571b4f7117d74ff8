// What a find command puts into its row, column by column, when the client's own query fetches it.

#include "statement/fixture.h"

namespace tarv {
namespace {

class FoundRows : public StatementFixture {
protected:
    /// A row of tctst001 with these values for its first stored columns, and the defaults for the others.
    static std::vector<char> row_of(const Values& values) {
        const qpd_table& table = *qpd_get_table("tctst001");
        std::vector<char> row(table.default_row.begin(), table.default_row.end());
        for (size_t i = 0; i < values.size(); ++i) store_text(*table.stored_columns[i], values[i], row);
        return row;
    }
};

// Every kind of column that a row holds: numbers of each width, reals, texts cut short or filled, dates, times,
// enumerations, sets, raw bytes and an array. A text that is empty comes back as blanks, and a row read over one that
// held other values keeps nothing of them.
TEST_F(FoundRows, EachColumnHoldsWhatWasStoredWhateverItsType) {
    log_on(kOneDriver);
    const Rows rows = {
        {"1", "0", "-32768", "-999.99", "-123456789.25", "", "", "2", "0", "1", "0", "00", "-1"},
        {"2", "255", "32767", "999.99", "123456789.75", "abcdef", std::string(40, 'm'), "3652059", "86399", "5", "7",
         "\xff\xff\xff\xff", "32767"},
        {"3", "200", "-2", "1.5", "2.25", "ab", "text with  blanks", "730000", "43200", "2", "2", "0aFF", "7"},
    };
    create("tctst001", rows);

    const qpd_table& table = *qpd_get_table("tctst001");
    std::vector<char> row(table.int_len, 'x');
    dbc_table_handle* handle = qdm_open("tctst001", kCompany, row, trans_id);
    ASSERT_NE(handle, nullptr) << qdm_errno << environment.logs();
    for (size_t number = 0; number < rows.size(); ++number) {
        ASSERT_EQ(c_check_command(*handle, number == 0 ? DB_FIRST : DB_NEXT, 0), 0)
            << "row " << number << ": " << qdm_errno << environment.logs();
        const std::vector<char> expected = row_of(rows[number]);
        for (const qpd_column* column : table.stored_columns) {
            if (column == table.refcntu_column || column == table.refcntd_column) continue;  // not selected
            EXPECT_EQ(column->value(handle->row), column->value(expected))
                << "row " << number << ", column " << column->name.str();
        }
    }
    EXPECT_EQ(c_check_command(*handle, DB_NEXT, 0), -1);
    EXPECT_EQ(qdm_errno, E_QDM_END_OF_FILE);
    c_close_cursor_list(*handle);
}

}  // namespace
}  // namespace tarv
