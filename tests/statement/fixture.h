#pragma once

#include <map>
#include <utility>

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/handles.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/row_commands.h"
#include "db/client/state.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/dictionary/fixture.h"
#include "env/system/tools_version.h"
#include "statement/statement.h"
#include "util/multi_language.h"
#include "util/strings.h"

namespace tarv {

using Values = std::vector<std::string>;
using Rows = std::vector<Values>;

inline constexpr Compnr kCompany = 100;

/// Puts a value given as text into its column of a row. The text of a multi-language column holds its description in
/// each data language, one to a line.
inline void store_text(const qpd_column& column, const std::string& text, Row row) {
    if (column.multi_language()) {
        const size_t size = column.element_size();
        const std::vector<std::string_view> texts = split(text, '\n');
        for (size_t slot = 0; slot < column.dept; ++slot) {
            Row element = column.place(row).subspan(slot * size, size);
            put_text(element.first(size - 1), slot < texts.size() ? texts[slot] : "");
            element.back() = static_cast<char>(kMlvValid | slot);
        }
        return;
    }
    if (is_integer_type(column.type)) return put_integer(column.type, column.place(row), std::stoi(text));
    if (is_real_type(column.type)) return put_real(column.type, column.place(row), std::stod(text));
    put_text(column.place(row), text, column.type == QDM_RAW ? '\0' : ' ');
}

/// Creates the table of the company in the transaction, with these rows, which have a value for each of its first
/// stored columns, and commits.
inline void create_table(int32_t trans_id, std::string_view name, const Rows& rows, Compnr compnr,
                         const test::Environment& environment) {
    const qpd_table& table = *qpd_get_table(name);
    std::vector<char> row(table.default_row.begin(), table.default_row.end());
    dbc_table_handle* handle = qdm_open(name, compnr, Row(row).first(table.int_len), trans_id);
    int32_t argument = 0;
    ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno << environment.logs();
    for (const Values& values : rows) {
        for (size_t i = 0; i < values.size(); ++i) store_text(*table.stored_columns[i], values[i], row);
        ASSERT_EQ(c_check_command(*handle, DB_INSERT_INTERNAL, 0), 0) << qdm_errno << environment.logs();
    }
    ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0) << qdm_errno << environment.logs();
    c_close_cursor_list(*handle);
}

/// Gathers what is fetched as texts: reals with four decimals, strings without their padding.
class TextBinder : public SqlBinder {
public:
    void report_error(int line, std::string_view text) override {
        errors.push_back(line == 0 ? std::string(text) : formatted("%d: ", line).append(text));
    }

    std::shared_ptr<SqlVariable> create_variable(std::string_view name) override {
        return name == "missing" ? nullptr : std::make_shared<Variable>(*this, name);
    }

    std::map<std::string, SqlInput> inputs;
    Values row;
    Values errors;

private:
    struct Variable : SqlVariable {
        Variable(TextBinder& owner, std::string_view called) : binder(owner), name(called) {}

        std::optional<SqlInput> get() override {
            const auto input = binder.inputs.find(name);
            return input == binder.inputs.end() ? std::nullopt : std::optional(input->second);
        }

        void put(const SqlOutput& value) override {
            if (is_integer_type(value.type)) {
                binder.row.push_back(std::to_string(get_integer(value.type, value.bytes)));
            } else if (is_real_type(value.type)) {
                binder.row.push_back(formatted("%.4f", get_real(value.type, value.bytes)));
            } else {
                binder.row.emplace_back(without_trailing_blanks(as_text(value.bytes)));
            }
        }

        TextBinder& binder;
        std::string name;
    };
};

/// A client over the sample dictionary. Drivers are started only when a statement is executed.
class StatementFixture : public DictionaryFixture {
protected:
    /// Table definitions. Different settings make different drivers of the one program.
    static constexpr const char* kOneDriver = "*:*:db2\n";
    static constexpr const char* kTwoDrivers = "tccom001:*:db2(COPY=2)\ntcsls002:*:db2(COPY=2)\n*:*:db2\n";
    static constexpr const char* kDriverForEachCompany = "*:200:db2(COPY=2)\n*:*:db2\n";

    /// Without a dialect, statements go to the classic query processor, which these tests compare with.
    StatementFixture() {
        environment.use_tools("da7.1_z");
        dt_version_from_text("da7.1_z");
        test::add_reference_counters(environment);
    }
    ~StatementFixture() override { test::log_off_for_good(); }

    void log_on(std::string_view table_definitions) {
        environment.write("lib/tabledef6.2", table_definitions);
        client_state().no_references = true;
        ASSERT_EQ(qdm_logon("test"), 0) << environment.logs();
        sql_init();
        trans_id = qdm_start_session("main");
    }

    /// Creates the table with these rows, which have a value for each of its first columns.
    void create(std::string_view name, const Rows& rows, Compnr compnr = kCompany) {
        create_table(trans_id, name, rows, compnr, environment);
    }

    SqlHandle parse(std::string_view text) {
        binder.errors.clear();
        return sql_parse(text, trans_id, 0, binder);
    }

    /// The next rows. A failure is a last row that tells of it.
    Rows fetch(SQLClassicHandle& statement, size_t most = SIZE_MAX) {
        Rows rows;
        while (rows.size() < most && sql_fetch(statement) == 0) rows.push_back(std::exchange(binder.row, {}));
        const bool ended = qdm_errno == (rows.empty() ? E_QDM_NO_RECORD : E_QDM_END_OF_FILE);
        if (rows.size() < most && !ended) rows.push_back(failure(&statement));
        return rows;
    }

    Rows execute(SQLClassicHandle* statement, Compnr compnr = kCompany) {
        return statement && sql_exec(*statement, compnr) == 0 ? fetch(*statement) : Rows{failure(statement)};
    }

    Rows select(std::string_view text) { return execute(parse(text).get()); }

    TextBinder binder;
    int32_t trans_id = 0;

private:
    Values failure(const SQLClassicHandle* statement) const {
        const int number = qdm_errno;
        const std::string text = statement ? sql_get_error(*statement).text : "";
        return {formatted("error %d: ", number) + text + join(binder.errors, "; ")};
    }
};

}  // namespace tarv
