// The bytes choose a tree of filters, projections, groupings, joins, unions and correlated EXISTS over three tables;
// its native statement, when it has one, is written by the SQL Server statement factory, and the ODBC stand-in must
// take its text and translate it into a query that PostgreSQL prepares.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "driver/msql/statement_factory.h"
#include "env/texts/data_languages.h"
#include "sql/native/support/native_trees.h"
#include "sql/native/support/pg_factory.h"
#include "standins/sqlserver_odbc/translator.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace {

using namespace tarv;

/// The database with the stand-in's functions, the trees' tables, and the dialect and questions of this process, made
/// once.
struct Setting {
    Setting() {
        al_read_data_langs("en_US:b\n");
        database.execute(sqlserver_odbc::kInstallation);
        database.execute("SET search_path = pg_temp, msql, public, pg_catalog");
        test::create_native_tree_tables(database);
        SQLRSNatStatementFactory::SetInstance(driver::SQLRSMSQLStatementFactory::Instance());
        sql_nat_set_server_questions(&questions);
    }

    test::Environment environment;
    test::DirectConnection database;
    test::PgServerQuestions questions;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    static Setting setting;
    const std::optional<std::string> text = test::native_tree_text(data, size, "dbo.");
    if (!text) return 0;
    const auto translated = sqlserver_odbc::translate(*text);
    const auto* translation = std::get_if<sqlserver_odbc::Translation>(&translated);
    if (!translation || !translation->is_query()) {
        const auto* refusal = std::get_if<sqlserver_odbc::Refusal>(&translated);
        std::fprintf(stderr, "the stand-in takes no query of\n%s\n%s\n", text->c_str(),
                     refusal ? refusal->message.c_str() : "");
        std::abort();
    }
    test::prepare_native_translation(setting.database, *text, translation->query.sql);
    return 0;
}
