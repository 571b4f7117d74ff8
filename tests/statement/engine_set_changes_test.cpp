// Searched deletes and updates with the dictionary's reference checks on: random statements of the statement engine
// change one company of two, after which REFERS TO queries give the classic processor's rows; what the engine cannot
// keep as a set operation it refuses by the dictionary.
#include <random>
#include <set>

#include "statement/fixture.h"

namespace tarv {
namespace {

constexpr Compnr kOtherCompany = 200;

class EngineSetChanges : public StatementFixture {
protected:
    EngineSetChanges() {
        environment.write("lib/tabledef6.2", kOneDriver);
        EXPECT_EQ(qdm_logon("test"), 0) << environment.logs();
        sql_init();
        trans_id = qdm_start_session("main");
        for (Compnr compnr : {kOtherCompany, kCompany}) {
            create("tccom001", {{"c1", "Ann", "1", "1"}, {"c2", "Bob", "2", "2"}, {"c3", "Cy", "1", "3"}}, compnr);
            create("tccom002", {{"s1", "Sal"}, {"s2", "Sue"}}, compnr);
            create("tcitm001", {{"i1"}, {"i2"}, {"i3"}}, compnr);
            create("tcsls001", {{"1", "c1", "s1"}, {"2", "c1", ""}, {"3", "c2", "s2"}, {"4", "c3", "s1"}}, compnr);
            Rows lines;
            for (int order = 1; order <= 4; ++order)
                for (int position = 1; position <= 3; ++position)
                    lines.push_back({std::to_string(order), std::to_string(position),
                                     "i" + std::to_string(1 + (order + position) % 3), std::to_string(position * 2)});
            create("tcsls002", lines, compnr);
        }
    }

    /// Runs a change: "done", the error number of a failed execution, or the SQLSTATE of a refusal.
    std::string change(const std::string& text, uint32_t dialect, Compnr compnr) {
        binder.errors.clear();
        SqlHandle statement = sql_parse(text, trans_id, dialect, binder);
        if (!statement) {
            // The report begins "SQLState " and the five characters of the state.
            const std::string report = binder.errors.empty() ? "" : binder.errors.front();
            const size_t at = report.find("SQLState ");
            return "refused " + (at == std::string::npos ? report : report.substr(at + 9, 5));
        }
        // A change of no row ends with "no record".
        if (sql_exec(*statement, compnr) != 0 && qdm_errno != E_QDM_NO_RECORD)
            return formatted("error %d", static_cast<int>(qdm_errno));
        return "done";
    }

    /// What a query reads in the company, through the engine given.
    Rows read(std::string_view text, uint32_t dialect, Compnr compnr) {
        binder.errors.clear();
        return execute(sql_parse(text, trans_id, dialect, binder).get(), compnr);
    }
};

/// A random searched DELETE or UPDATE of the sample tables: those the engine runs in the driver, and those whose
/// references it cannot keep as a set operation.
std::string random_change(std::mt19937& random) {
    const auto number = [&](int most) { return std::to_string(1 + random() % static_cast<uint32_t>(most)); };
    switch (random() % 10) {
        case 0: return "delete from tcsls002 where quan = " + number(12);
        case 1: return "delete from tcsls002 where orno = " + number(4) + " and pono = " + number(3);
        case 2:
            return "delete from tcsls002 where quan > 4 and item in (select item from tcitm001 where item = 'i" +
                   number(3) + "')";
        case 3:
            return "update tcsls002 set quan = " + number(9) +
                   " where orno in (select orno from tcsls001 where cuno = 'c" + number(3) + "')";
        case 4:
            return "update tccom001 set name = 'N" + number(9) + "', kind = " + number(3) + " where cuno <= 'c" +
                   number(3) + "'";
        case 5: return "update tcsls001 set odat = " + number(100) + " where srep = 's" + number(2) + "'";
        case 6: return "delete from tcsls001 where orno = " + number(4);                     // its lines cascade: 42I65
        case 7: return "update tccom001 set cuno = 'c9' where cuno = 'c" + number(3) + "'";  // 42I67
        case 8: return "update tcsls001 set cuno = 'c" + number(3) + "' where orno = " + number(4);  // 42I68
        default: return "update tcitm001 set price = 1";                                             // 42I64
    }
}

TEST_F(EngineSetChanges, LeaveTheRowsThatRefersToQueriesReadAsTheClassicProcessorDoesAndRefuseWhatTheyCannotKeep) {
    const auto rows = [&](Compnr compnr) {
        Rows all;
        for (const char* text : {"select cuno, name, kind from tccom001 order by cuno",
                                 "select orno, cuno, srep, odat from tcsls001 order by orno",
                                 "select orno, pono, item, quan from tcsls002 order by orno, pono"}) {
            const Rows some = read(text, kSqlDialectClassic, compnr);
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    };
    const Rows other = rows(kOtherCompany);
    std::mt19937 random(20261229);
    std::set<std::string> refusals;
    int changes = 0;
    for (int n = 0; n < 40; ++n) {
        const std::string text = random_change(random);
        const std::string engine = change(text, kSqlDialectStatement, kCompany);
        if (engine.starts_with("refused ")) {
            refusals.insert(engine.substr(8));
            continue;
        }
        ASSERT_EQ(engine, "done") << text << environment.logs();
        ++changes;
    }
    EXPECT_EQ(refusals, (std::set<std::string>{"42I64", "42I65", "42I67", "42I68"}));
    EXPECT_GT(changes, 10);
    EXPECT_NE(rows(kCompany), other);
    EXPECT_EQ(rows(kOtherCompany), other) << "the other company";

    const char* const kReferences[] = {
        "select tcsls001.orno, tccom001.name from tcsls001, tccom001 where tcsls001.cuno refers to tccom001 "
        "unref clear order by 1",
        "select tcsls002.orno, tcsls002.pono, tccom001.name from tcsls002, tccom001 where tcsls002.orno refers to "
        "tccom001 path tcsls001.cuno unref clear order by 1, 2",
        "select tcsls001.orno, tccom002.name from tcsls001, tccom002 where tcsls001.srep refers to tccom002 "
        "unref setunref order by 1",
        "select tcsls002.orno, tcsls002.pono, tcitm001.item from tcsls002, tcitm001 where tcsls002.item refers to "
        "tcitm001 unref clear order by 1, 2",
    };
    for (const char* text : kReferences) {
        const Rows classic = read(text, kSqlDialectClassic, kCompany);
        EXPECT_EQ(read(text, kSqlDialectStatement, kCompany), classic) << text;
        EXPECT_FALSE(classic.empty()) << text;
    }
}

}  // namespace
}  // namespace tarv
