#pragma once

#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "db/client/client.h"
#include "db/client/log_off.h"
#include "db/client/state.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/fixture.h"
#include "env/texts/data_languages.h"
#include "support/sample_dictionary.h"

namespace tarv {

/// Tables in the database behind the driver library, filled through the client of the test's own process, and the
/// table tools run against them.
class TableTools : public DictionaryFixture {
protected:
    static constexpr Compnr kCompany = 100;

    explicit TableTools(std::string_view data_languages = {})
        : DictionaryFixture(data_languages.empty() ? test::Store::kClassic : test::Store::kUnicode) {
        if (!data_languages.empty()) {
            environment.write("lib/data_langs", data_languages);
            al_read_data_langs();
        }
        environment.write("lib/tabledef6.2", "*:*:db2lib\n");
    }
    ~TableTools() override { test::log_off_for_good(); }

    /// After the dictionary files are written.
    void log_on() {
        test::add_reference_counters(environment);
        init_local_dd();
        client_state().no_references = true;
        ASSERT_EQ(qdm_logon("test"), 0) << environment.logs();
        trans_id = qdm_start_session("main");
    }

    using RowFiller = std::function<void(const qpd_table&, Row)>;

    /// Creates the table, and inserts a row for each filler, which changes the default row.
    void create(std::string_view name, const std::vector<RowFiller>& rows, Compnr compnr = kCompany) {
        const qpd_table* const found = qpd_get_table(name);
        ASSERT_NE(found, nullptr) << name << environment.logs();
        const qpd_table& table = *found;
        std::string row(as_text(table.default_row.first(table.int_len)));
        dbc_table_handle* handle = qdm_open(name, compnr, Row(row), trans_id);
        ASSERT_NE(handle, nullptr) << qdm_errno;
        int32_t argument = 0;
        ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno << environment.logs();
        for (const RowFiller& fill : rows) {
            row.assign(as_text(table.default_row.first(table.int_len)));
            fill(table, Row(row));
            ASSERT_EQ(c_check_command(*handle, DB_INSERT_INTERNAL, 0), 0) << qdm_errno << environment.logs();
        }
        ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0) << qdm_errno;
        c_close_cursor_list(*handle);
    }

    /// The rows of the table in the company, as the test's client reads them.
    std::vector<std::string> rows_of(std::string_view name, Compnr compnr = kCompany) {
        init_local_dd();
        const qpd_table& table = *qpd_get_table(name);
        std::vector<std::string> rows;
        std::string row(table.int_len, '\0');
        dbc_table_handle* handle = qdm_open(name, compnr, Row(row), trans_id);
        if (!handle) return rows;
        for (int command = DB_FIRST; c_check_command(*handle, command, 0) == 0; command = DB_NEXT)
            rows.push_back(row.substr(0, table.real_len));
        c_close_cursor_list(*handle);
        c_exec_flags(D_COMMIT, trans_id);
        return rows;
    }

    static void set_integer(const qpd_table& table, Row row, std::string_view column, int32_t value) {
        const qpd_column& found = *qpd_find_column(table, column);
        put_integer(found.type, found.place(row), value);
    }
    static void set_real(const qpd_table& table, Row row, std::string_view column, double value) {
        const qpd_column& found = *qpd_find_column(table, column);
        put_real(found.type, found.place(row), value);
    }
    static void set_text(const qpd_table& table, Row row, std::string_view column, std::string_view text) {
        put_text(qpd_find_column(table, column)->place(row), text);
    }

    test::ProgramResult run(std::string_view program, std::vector<std::string> arguments) {
        return environment.run(program, std::move(arguments));
    }

    std::string read(std::string_view name) const {
        std::ifstream file(environment.path(name));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    int32_t trans_id = 0;
};

}  // namespace tarv
