#include "sql/statement/classic_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "db/client/client.h"
#include "db/common/row.h"
#include "sql/base/settings.h"
#include "sql/plan/context.h"
#include "sql/statement/statement_fixture.h"
#include "util/strings.h"

namespace tarv {
namespace {

using test::kCompany;
using test::sql_integer;
using test::sql_real;
using test::sql_string;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using Values = std::vector<std::string>;

/// Gathers fetched values as texts: reals with two decimals, texts without their padding, raw bytes in hexadecimal.
class RecordingBinder : public SqlBinder {
public:
    void report_error(int line, std::string_view text) override {
        errors.push_back(line == 0 ? std::string(text) : formatted("%d: ", line).append(text));
    }

    std::shared_ptr<SqlVariable> create_variable(std::string_view name) override {
        created.emplace_back(name);
        return name == "missing" ? nullptr : std::make_shared<Variable>(*this, name);
    }

    std::map<std::string, SqlInput, std::less<>> inputs;
    Values row;
    Values errors;
    Values created;

private:
    struct Variable : SqlVariable {
        Variable(RecordingBinder& owner, std::string_view called) : binder(owner), name(called) {}

        std::optional<SqlInput> get() override {
            const auto input = binder.inputs.find(name);
            return input == binder.inputs.end() ? std::nullopt : std::optional(input->second);
        }

        void put(const SqlOutput& value) override {
            std::string text = name + "=";
            if (is_integer_type(value.type)) {
                text += std::to_string(get_integer(value.type, value.bytes));
            } else if (is_real_type(value.type)) {
                text += formatted("%.2f", get_real(value.type, value.bytes));
            } else if (value.type == QDM_RAW) {
                for (const char byte : value.bytes) text += formatted("%02x", static_cast<unsigned char>(byte));
            } else {
                text += without_trailing_blanks(as_text(value.bytes));
            }
            binder.row.push_back(text);
        }

        RecordingBinder& binder;
        std::string name;
    };
};

class ClassicInterface : public test::Statements {
protected:
    ClassicInterface() {
        fetches.rows[{"tccom001", kCompany}] = {
            {sql_string("A"), sql_integer(1), sql_real(10), sql_string("Alpha"), test::sql_timestamp(0)},
            {sql_string("B"), sql_integer(2), sql_real(20.5), sql_string("Beta"), test::sql_timestamp(0)},
        };
    }

    std::unique_ptr<SQLClassicStatement> Parse(std::string_view text, uint32_t flags = 0) {
        binder.errors.clear();
        return SQLClassicStatement::Parse(text, session, flags, binder);
    }

    /// Every row, or a last row that tells of the failure.
    std::vector<Values> Run(SQLClassicStatement& statement, int32_t compnr = kCompany) {
        std::vector<Values> rows;
        if (statement.Exec(compnr) != 0) return {{formatted("error %d: ", qdm_errno) + statement.ErrorText()}};
        while (statement.Fetch() == 0) rows.push_back(std::exchange(binder.row, {}));
        const int32_t end = rows.empty() ? E_QDM_NO_RECORD : E_QDM_END_OF_FILE;
        if (qdm_errno != end) rows.push_back({formatted("error %d: ", qdm_errno) + statement.ErrorText()});
        return rows;
    }

    /// Rows whose kinds are 7, NULL, the least and the largest whole number, in the order of their limits.
    void StoreWholeNumbers() {
        fetches.rows[{"tccom001", kCompany}] = {
            {sql_string("A"), sql_integer(7), sql_real(1), sql_string("Alpha"), test::sql_timestamp(0)},
            {sql_string("B"), test::sql_null(QUARL_INTEGER), sql_real(2), sql_string("Beta"), test::sql_timestamp(0)},
            {sql_string("C"), sql_integer(INT32_MIN), sql_real(3), sql_string("Gamma"), test::sql_timestamp(0)},
            {sql_string("D"), sql_integer(INT32_MAX), sql_real(4), sql_string("Delta"), test::sql_timestamp(0)},
        };
    }

    RecordingBinder binder;
};

TEST_F(ClassicInterface, FetchesRowsIntoTheVariablesOfTheSelectTargets) {
    auto statement = Parse("select tccom001.cuno, tccom001.name:label, tccom001.limit from tccom001 order by 1");
    ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
    EXPECT_EQ(statement->GetType(), SQLClassicStatement::Type::kSelect);
    EXPECT_EQ(statement->NumResultCols(), 3);
    EXPECT_THAT(Run(*statement), ElementsAre(ElementsAre("tccom001.cuno=A", "label=Alpha", "tccom001.limit=10.00"),
                                             ElementsAre("tccom001.cuno=B", "label=Beta", "tccom001.limit=20.50")));
    EXPECT_THAT(binder.created, ElementsAre("tccom001.cuno", "label", "tccom001.limit"));
}

TEST_F(ClassicInterface, ALiteralsTextArrivesWholeSinceItsColumnHasNoLength) {
    for (const char* counts_characters : {"0", "1"}) {
        SCOPED_TRACE(counts_characters);
        setenv("TARV_SQL_CLB", counts_characters, 1);
        sql_reset_environment_switches_for_test();
        auto statement = Parse("select 'literal':word, tccom001.name:label from tccom001 order by 2");
        ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
        EXPECT_THAT(Run(*statement),
                    ElementsAre(ElementsAre("word=literal", "label=Alpha"), ElementsAre("word=literal", "label=Beta")));
    }
    unsetenv("TARV_SQL_CLB");
    sql_reset_environment_switches_for_test();
}

TEST_F(ClassicInterface, AWholeNumberColumnTakesANullAsZeroAndEveryIntegerAsItIs) {
    StoreWholeNumbers();
    auto statement = Parse("select tccom001.kind:kind, tccom001.limit:amount from tccom001 order by 2");
    ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
    EXPECT_THAT(Run(*statement), ElementsAre(ElementsAre("kind=7", "amount=1.00"), ElementsAre("kind=0", "amount=2.00"),
                                             ElementsAre("kind=-2147483648", "amount=3.00"),
                                             ElementsAre("kind=2147483647", "amount=4.00")));
}

TEST_F(ClassicInterface, ARealColumnTakesANullAsZeroAfterARowWithAValue) {
    fetches.rows[{"tccom001", kCompany}] = {
        {sql_string("A"), sql_integer(1), sql_real(10.5), sql_string("Alpha"), test::sql_timestamp(0)},
        {sql_string("B"), sql_integer(2), test::sql_null(QUARL_REAL), sql_string("Beta"), test::sql_timestamp(0)},
    };
    auto statement = Parse("select tccom001.cuno, tccom001.limit:amount from tccom001 order by 1");
    ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
    EXPECT_THAT(Run(*statement), ElementsAre(ElementsAre("tccom001.cuno=A", "amount=10.50"),
                                             ElementsAre("tccom001.cuno=B", "amount=0.00")));
}

/// A plain whole number's variable: the fetch writes into its cell, and anything else it is handed is a fault.
struct CellVariable : SqlVariable {
    void put(const SqlOutput&) override { ADD_FAILURE() << "a whole number went through its bytes"; }
    void put_integer(ColumnType, int32_t number) override { cell = number; }
    SqlNumberPlace whole_number_place() override { return {&storage}; }
    int32_t cell = 99;
    char* storage = reinterpret_cast<char*>(&cell);
};

/// A plain double's variable, likewise.
struct RealCellVariable : SqlVariable {
    void put(const SqlOutput&) override { ADD_FAILURE() << "a double went through its bytes"; }
    void put_double(double number) override {
        cell = number;
        ++calls;
    }
    SqlNumberPlace real_place() override { return {&storage}; }
    double cell = 99;
    char* storage = reinterpret_cast<char*>(&cell);
    int calls = 0;  // of put_double(), which only a value that the cell cannot take goes through
};

/// Two variables of one cell kind bound in turn to `column` of `statement`.
template <class Variable>
struct Rebound {
    using Cell = decltype(Variable::cell);
    std::shared_ptr<Variable> first = std::make_shared<Variable>(), second = std::make_shared<Variable>();
    /// The two cells after each fetch, and after the fetch that reports the end, which must change neither.
    std::vector<std::pair<Cell, Cell>> cells;
};

/// Executes `statement` with `first` bound to `column` and fetches to its end, binding `second` in its place after
/// `rebind_after` rows while the cursor stays open.
template <class Variable>
Rebound<Variable> FetchAcrossARebind(SQLClassicStatement& statement, std::string_view column, size_t rebind_after) {
    Rebound<Variable> bound;
    EXPECT_EQ(statement.BindSelect(column, bound.first), 0);
    EXPECT_EQ(statement.Exec(kCompany), 0);
    int fetched = 0;
    while (fetched == 0) {
        if (bound.cells.size() == rebind_after) {
            EXPECT_EQ(statement.BindSelect(column, bound.second), 0);
        }
        fetched = statement.Fetch();
        bound.cells.emplace_back(bound.first->cell, bound.second->cell);
    }
    EXPECT_EQ(fetched, -1);
    EXPECT_EQ(qdm_errno, E_QDM_END_OF_FILE);
    return bound;
}

// Bound again while the cursor is open: the rows after it go to the new variable, the old one keeps its last.
TEST_F(ClassicInterface, AWholeNumbersCellTakesItsRowsUntilAnotherVariableIsBound) {
    StoreWholeNumbers();
    auto statement = Parse("select tccom001.kind:kind, tccom001.limit:amount from tccom001 order by 2");
    ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
    const auto bound = FetchAcrossARebind<CellVariable>(*statement, "kind", 2);
    EXPECT_THAT(bound.cells,
                ElementsAre(Pair(7, 99), Pair(0, 99), Pair(0, INT32_MIN), Pair(0, INT32_MAX), Pair(0, INT32_MAX)));
}

// A NULL between two values goes the variable's road and leaves the cell at 0; the row after it is in the cell again.
TEST_F(ClassicInterface, ADoublesCellTakesItsRowsAndANullAsZeroUntilAnotherVariableIsBound) {
    fetches.rows[{"tccom001", kCompany}] = {
        {sql_string("A"), sql_integer(1), sql_real(10.5), sql_string("Alpha"), test::sql_timestamp(0)},
        {sql_string("B"), sql_integer(2), test::sql_null(QUARL_REAL), sql_string("Beta"), test::sql_timestamp(0)},
        {sql_string("C"), sql_integer(3), sql_real(-1e300), sql_string("Gamma"), test::sql_timestamp(0)},
        {sql_string("D"), sql_integer(4), sql_real(0.25), sql_string("Delta"), test::sql_timestamp(0)},
    };
    auto statement = Parse("select tccom001.cuno, tccom001.limit:amount from tccom001 order by 1");
    ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
    const auto bound = FetchAcrossARebind<RealCellVariable>(*statement, "amount", 3);
    EXPECT_THAT(bound.cells, ElementsAre(Pair(10.5, 99.0), Pair(0.0, 99.0), Pair(-1e300, 99.0), Pair(-1e300, 0.25),
                                         Pair(-1e300, 0.25)));
    EXPECT_EQ(bound.first->calls, 1);
    EXPECT_EQ(bound.second->calls, 0);
}

/// Whole numbers and doubles whose places the program moves, or takes, between rows: each value goes to the place
/// that its variable names when it comes, and one without a place, or whose place does not count then, goes through
/// the variable's call.
struct MovingCells : SqlVariable {
    void put(const SqlOutput&) override { ADD_FAILURE() << "a number went through its bytes"; }
    void put_integer(ColumnType, int32_t number) override { called_with.push_back(number); }
    void put_double(double number) override { called_with.push_back(number); }
    SqlNumberPlace whole_number_place() override { return {&storage, &active}; }
    SqlNumberPlace real_place() override { return {&storage, &active}; }
    void aim(void* cell) { storage = static_cast<char*>(cell); }
    char* storage = nullptr;
    int32_t active = 1;
    std::vector<double> called_with;
};

TEST_F(ClassicInterface, EachNumberGoesToThePlaceThatItsVariableHasWhenTheRowComes) {
    StoreWholeNumbers();
    fetches.rows[{"tccom001", kCompany}][2][1] = sql_integer(3);
    auto statement = Parse("select tccom001.kind:kind, tccom001.limit:amount from tccom001 order by 2");
    ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
    const auto kind = std::make_shared<MovingCells>(), amount = std::make_shared<MovingCells>();
    ASSERT_EQ(statement->BindSelect("kind", kind), 0);
    ASSERT_EQ(statement->BindSelect("amount", amount), 0);
    int32_t wholes[2] = {0, 0};
    double reals[2] = {0, 0};
    kind->aim(&wholes[0]);
    amount->aim(&reals[0]);
    ASSERT_EQ(statement->Exec(kCompany), 0);
    ASSERT_EQ(statement->Fetch(), 0);
    kind->aim(&wholes[1]);
    amount->aim(&reals[1]);
    ASSERT_EQ(statement->Fetch(), 0);  // the NULL goes through the call, and leaves the cells alone
    ASSERT_EQ(statement->Fetch(), 0);
    kind->aim(nullptr);
    amount->active = 0;  // its cell is still aimed, but no longer counts
    ASSERT_EQ(statement->Fetch(), 0);
    EXPECT_THAT(wholes, ElementsAre(7, 3));
    EXPECT_THAT(reals, ElementsAre(1.0, 3.0));
    EXPECT_THAT(kind->called_with, ElementsAre(0.0, INT32_MAX));
    EXPECT_THAT(amount->called_with, ElementsAre(4.0));
}

/// A plain fixed text's variable: the fetch writes into the field that it names when the row comes, and a text that
/// went through its call would be a fault.
struct FieldVariable : SqlVariable {
    void put(const SqlOutput&) override { ADD_FAILURE() << "a text went through its bytes"; }
    void put_text(ColumnType, std::string_view text) override {
        ADD_FAILURE() << "a text went through its call: " << text;
    }
    std::span<char> padded_text_field() override { return field; }
    std::span<char> field;
};

// The text up to a NUL that fits, blanks behind it, and blanks for a NULL; each row into the field of its own time,
// as the variable's storage may move between rows.
TEST_F(ClassicInterface, ATextGoesIntoTheFieldThatItsVariableHasWhenTheRowComes) {
    fetches.rows[{"tccom001", kCompany}] = {
        {sql_string("A"), sql_integer(1), sql_real(1), sql_string("Alpha"), test::sql_timestamp(0)},
        {sql_string("B"), sql_integer(2), sql_real(2), test::sql_null(QUARL_STRING), test::sql_timestamp(0)},
        {sql_string("C"), sql_integer(3), sql_real(3), sql_string(std::string("Ga\0mma", 6)), test::sql_timestamp(0)},
        {sql_string("D"), sql_integer(4), sql_real(4), sql_string("Delta"), test::sql_timestamp(0)},
    };
    auto statement = Parse("select tccom001.kind:kind, tccom001.name:label from tccom001 order by 1");
    ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
    const auto kind = std::make_shared<CellVariable>();
    const auto label = std::make_shared<FieldVariable>();
    ASSERT_EQ(statement->BindSelect("kind", kind), 0);
    std::string narrow = "###", wide = "########";
    label->field = narrow;
    ASSERT_EQ(statement->BindSelect("label", label), 0);
    ASSERT_EQ(statement->Exec(kCompany), 0);
    ASSERT_EQ(statement->Fetch(), 0);
    EXPECT_EQ(narrow, "Alp");
    label->field = wide;
    ASSERT_EQ(statement->Fetch(), 0);
    EXPECT_EQ(wide, "        ");
    wide = "########";
    ASSERT_EQ(statement->Fetch(), 0);
    EXPECT_EQ(wide, "Ga      ");
    label->field = narrow;
    ASSERT_EQ(statement->Fetch(), 0);
    EXPECT_EQ(narrow, "Del");
    EXPECT_EQ(wide, "Ga      ");
}

/// The environment of a case, made once more in this process.
class AnotherClassicInterface : public ClassicInterface {
public:
    using ClassicInterface::Parse;
    using ClassicInterface::Run;

private:
    void TestBody() override {}
};

TEST(ClassicInterfaces, EachEnvironmentReadsTheDumpOfStoredValuesFromItsOwnVariables) {
    for (const bool dumps : {true, false}) {
        AnotherClassicInterface fixture;
        setenv("TARV_DEBUG_PUT_EXTVAR", dumps ? "1" : "0", 1);
        auto statement = fixture.Parse("select tccom001.cuno from tccom001 order by 1");
        ASSERT_TRUE(statement);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fixture.Run(*statement).size(), 2U);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written.find("put_extvar(): size = ") != std::string::npos, dumps) << written;
        unsetenv("TARV_DEBUG_PUT_EXTVAR");
    }
}

/// A text's variable, which keeps the bytes that it is handed, blanks and all.
struct TextVariable : SqlVariable {
    void put(const SqlOutput& value) override { text = as_text(value.bytes); }
    std::string text;
};

// Counted in characters (TARV_SQL_CLB unset or 0), a text goes to its variable as long as it is; counted in bytes, as
// long as its column (thirty), padded with blanks. Alike on the plain road of a text and on the road of the bytes,
// which the dump of stored values takes.
TEST(ClassicInterfaces, ATextFillsItsColumnOnlyWhileLengthsAreCountedInBytes) {
    for (const bool dumps : {false, true}) {
        for (const auto& [in_bytes, length] : {std::pair{"0", 5}, std::pair{"1", 30}}) {
            SCOPED_TRACE(testing::Message() << "dumps " << dumps << ", TARV_SQL_CLB " << in_bytes);
            AnotherClassicInterface fixture;
            setenv("TARV_DEBUG_PUT_EXTVAR", dumps ? "1" : "0", 1);
            setenv("TARV_SQL_CLB", in_bytes, 1);
            sql_reset_environment_switches_for_test();
            auto statement = fixture.Parse("select tccom001.name:label from tccom001 order by 1");
            ASSERT_TRUE(statement);
            const auto label = std::make_shared<TextVariable>();
            ASSERT_EQ(statement->BindSelect("label", label), 0);
            ASSERT_EQ(statement->Exec(kCompany), 0);
            testing::internal::CaptureStderr();
            EXPECT_EQ(statement->Fetch(), 0);
            const std::string written = testing::internal::GetCapturedStderr();
            EXPECT_EQ(label->text, "Alpha" + std::string(static_cast<size_t>(length) - 5, ' '));
            if (dumps) {
                EXPECT_THAT(written, HasSubstr(formatted("put_extvar(): size = %d type = 6 ", length)));
            }
            unsetenv("TARV_DEBUG_PUT_EXTVAR");
            unsetenv("TARV_SQL_CLB");
            sql_reset_environment_switches_for_test();
        }
    }
}

TEST_F(ClassicInterface, TellsAnEmptyResultFromItsEnd) {
    auto statement = Parse("select tccom001.cuno from tccom001 where tccom001.cuno = 'none'");
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->Exec(kCompany), 0);
    EXPECT_EQ(statement->Fetch(), -1);
    EXPECT_EQ(qdm_errno, E_QDM_NO_RECORD);
    EXPECT_EQ(statement->ErrorNumber(), E_QDM_NO_RECORD);
    statement = Parse("select tccom001.cuno from tccom001 where tccom001.cuno = 'A'");
    ASSERT_EQ(statement->Exec(kCompany), 0);
    ASSERT_EQ(statement->Fetch(), 0);
    EXPECT_EQ(statement->Fetch(), -1);
    EXPECT_EQ(qdm_errno, E_QDM_END_OF_FILE);
    // A new execution starts over, breaking off the open cursor.
    ASSERT_EQ(statement->Exec(kCompany), 0);
    EXPECT_EQ(statement->Fetch(), 0);
}

TEST_F(ClassicInterface, ARetryTakesTheValueStoresAgainAndLeavesTheRowsFetchedSinceTheExecution) {
    auto statement = Parse("select tccom001.cuno from tccom001 where tccom001.cuno = 'A' order by 1 with retry");
    ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
    ASSERT_EQ(statement->Exec(kCompany), 0);
    ASSERT_EQ(statement->Fetch(), 0);
    ASSERT_EQ(statement->SaveRetryValues(), 0);
    ASSERT_EQ(statement->Retry(), 0) << statement->ErrorText();
    // A row was fetched since the execution, so the end of the continued result is the end of the file.
    EXPECT_EQ(statement->Fetch(), -1);
    EXPECT_EQ(statement->ErrorNumber(), E_QDM_END_OF_FILE);
}

TEST_F(ClassicInterface, BindsNamedParametersExplicitlyOrThroughTheBinder) {
    auto statement =
        Parse("select tccom001.cuno from tccom001 where tccom001.kind >= :least and tccom001.name <> :name");
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->NumParameters(), 2);
    std::string name;
    ASSERT_TRUE(statement->ParameterName(1, name));
    EXPECT_EQ(name, "name");
    EXPECT_EQ(statement->BindInput("least", int32_t{2}), 0);
    binder.inputs["name"] = std::string_view("x");
    EXPECT_THAT(Run(*statement), ElementsAre(ElementsAre("tccom001.cuno=B")));
    // The explicit value stays; the other is asked for again.
    binder.inputs["name"] = std::string_view("Beta\0ignored", 12);
    EXPECT_THAT(Run(*statement), ElementsAre());
}

TEST_F(ClassicInterface, RefusesWhatCannotBeBound) {
    struct Case {
        const char* text;
        std::function<int(SQLClassicStatement&)> step;
        const char* error;
    };
    const auto exec = [](SQLClassicStatement& statement) { return statement.Exec(kCompany); };
    const std::vector<Case> cases = {
        {"select tccom001.cuno from tccom001 where tccom001.kind = ?",
         [](SQLClassicStatement& statement) { return statement.BindInput("1", int32_t{1}); },
         "SQLState HYL02: Unknown input parameter '1' (301)"},
        {"select tccom001.cuno from tccom001 where tccom001.kind = ?", exec,
         "SQLState HYL03: Parameter number 1 not bound before sql_exec (301)"},
        {"select tccom001.cuno from tccom001 where tccom001.kind = :missing", exec,
         "SQLState HYL04: External variable 'missing' not found (301)"},
        {"select tccom001.cuno from tccom001 where tccom001.kind = :unset", exec,
         "SQLState HYL05: Get value of external variable 'unset' failed (301)"},
        {"select tccom001.cuno:missing from tccom001", exec,
         "SQLState HYL04: External variable 'missing' not found (301)"},
        {"select tccom001.cuno from tccom001 where tccom001.kind = :1", exec,
         "SQLState HYL03: Pseudo variable '1' not bound before sql_exec (301)"},
        {"select tccom001.cuno:2 from tccom001", exec,
         "SQLState HYL03: Pseudo variable '2' not bound before sql_exec (301)"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text);
        auto statement = Parse(each.text);
        ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
        EXPECT_EQ(each.step(*statement), -1);
        EXPECT_EQ(qdm_errno, 301);
        EXPECT_EQ(statement->ErrorText(), each.error);
        EXPECT_THAT(binder.errors, ElementsAre(each.error));
    }
}

TEST_F(ClassicInterface, AValueOfTheWrongTypeIsRefusedByTheStatement) {
    auto statement = Parse("select tccom001.cuno from tccom001 where tccom001.kind = :kind");
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->BindInput("kind", std::string_view("two")), -1);
    ASSERT_THAT(binder.errors, ElementsAre(testing::StartsWith("SQLState QP010: Parameter 'kind' should be of type")));
    EXPECT_EQ(statement->ErrorText(), binder.errors[0]);
    // The refused value leaves the parameter without one, and no variable of the binder stands in for it.
    binder.inputs["kind"] = int32_t{1};
    EXPECT_EQ(statement->Exec(kCompany), -1);
    EXPECT_THAT(binder.errors.back(), HasSubstr("HYS05"));
    EXPECT_THAT(binder.created, ElementsAre("tccom001.cuno"));
}

TEST_F(ClassicInterface, ASyntaxErrorIsReportedWithItsLine) {
    EXPECT_FALSE(Parse("select tccom001.cuno\nfrom tccom001\nwhere where"));
    EXPECT_EQ(qdm_errno, 302);
    ASSERT_THAT(binder.errors, ElementsAre(testing::StartsWith("3: SQLState 42I")));
    EXPECT_FALSE(Parse("select tccom001.cuno from tccom001 where where", kSQLClassicSilent));
    EXPECT_EQ(qdm_errno, 302);
    EXPECT_THAT(binder.errors, ElementsAre());
}

TEST_F(ClassicInterface, ResultColumnsNeedANameAndATypeThatAVariableHolds) {
    EXPECT_FALSE(Parse("select tccom001.kind + 1 from tccom001"));
    EXPECT_EQ(qdm_errno, 302);
    EXPECT_THAT(binder.errors, ElementsAre("SQLState HYL06: select item 1 must be bound explicitly (302)"));
    EXPECT_FALSE(Parse("select (tctst001.date - tctst001.date):days from tctst001"));
    EXPECT_EQ(qdm_errno, 301);
    EXPECT_THAT(binder.errors, ElementsAre(HasSubstr("HYL01")));
}

TEST_F(ClassicInterface, SkipsRowsAndNamesItsStatement) {
    auto statement = Parse("select tccom001.cuno from tccom001 order by tccom001.cuno");
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->Exec(kCompany), 0);
    int32_t skipped = 0;
    EXPECT_EQ(statement->SkipRows(1, skipped), 0);
    EXPECT_EQ(skipped, 1);
    ASSERT_EQ(statement->Fetch(), 0);
    EXPECT_THAT(binder.row, ElementsAre("tccom001.cuno=B"));
    EXPECT_EQ(statement->SkipRows(5, skipped), -1);
    EXPECT_EQ(qdm_errno, E_QDM_END_OF_FILE);
    EXPECT_EQ(statement->Break(), 0);
    EXPECT_GT(statement->StatementNumber(), 0U);
    EXPECT_EQ(statement->Text(), "select tccom001.cuno from tccom001 order by tccom001.cuno");
    EXPECT_FALSE(statement->IsRetryQuery());
}

TEST_F(ClassicInterface, AnInvalidCompanyIsTheStatementsError) {
    auto statement = Parse("select tccom001.cuno from tccom001");
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->Exec(1000), -1);
    EXPECT_EQ(statement->Exec(-1), -1);
    EXPECT_THAT(binder.errors, ElementsAre("SQLState HYS00: Invalid company number 1000",
                                           "SQLState HYS00: Invalid company number -1"));
}

}  // namespace
}  // namespace tarv
