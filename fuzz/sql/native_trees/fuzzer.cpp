// The bytes choose a tree of filters, projections, groupings, joins, unions and correlated EXISTS over three tables;
// its native statement, when it has one, is written by the DB2 statement factory, and its text as the DB2 stand-in
// translates it must be taken by PostgreSQL as a statement to prepare.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "driver/db2/statement_factory.h"
#include "env/texts/data_languages.h"
#include "sql/native/support/native_trees.h"
#include "sql/native/support/pg_factory.h"
#include "standins/db2cli/dialect.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace {

using namespace tarv;

/// The database, its tables, and the dialect and questions of this process, made once.
struct Setting {
    Setting() {
        al_read_data_langs("en_US:b\n");
        test::create_native_tree_tables(database);
        SQLRSNatStatementFactory::SetInstance(driver::SQLRSDb2StatementFactory::Instance());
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
    const std::optional<std::string> text = test::native_tree_text(data, size);
    if (!text) return 0;
    const std::optional<db2cli::Translation> translated = db2cli::translate(*text);
    if (!translated || translated->kind != db2cli::Translation::Kind::kQuery) {
        std::fprintf(stderr, "the stand-in takes no query of\n%s\n", text->c_str());
        std::abort();
    }
    test::prepare_native_translation(setting.database, *text, translated->query.sql);
    return 0;
}
