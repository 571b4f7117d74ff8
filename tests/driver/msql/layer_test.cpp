/*
 * Checks what the SQL Server layer sets up when it is attached: its settings, the dialect it
 * announces to the framework, its answers to inquiries and its table names. A test writes its
 * settings into the attach text or the environment, attaches, and then reads the shared settings,
 * the properties or the log. The expectations hold without a session being opened. Settings must
 * be given before `attach`, as that is when they are read and corrected.
 */
#include <cstdlib>

#include "db/protocol/server_messages.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/server/system_commands.h"
#include "driver/msql/msql_test.h"
#include "driver/msql/settings.h"
#include "env/settings/variables.h"
#include "util/bytes.h"

namespace tarv::driver::test {
namespace {

class Layer : public MsqlTest {
protected:
    ~Layer() override {
        // The environment outlives a test, and since an empty value already counts as set, the
        // variables have to be removed and not just emptied.
        for (const char* name : {"MSQL_PRINT_ERROR", "MSQL_EXPLAIN"}) ::unsetenv(name);
    }

    // The same text carries the request and the reply: the code goes in as a 4-byte integer and
    // the answer replaces it.
    static std::string inquire(int32_t code) {
        std::string text;
        ByteWriter(text).write<int32_t>(code);
        EXPECT_EQ(dbs_layer().exec_server(kSystemInquiry, text), 0);
        return text;
    }
};

TEST_F(Layer, BringsItsSettingsWithinTheirBounds) {
    al_setenv("MSQL_PRINT_ERROR", "");
    // Values out of bounds are replaced and do not fail the attach: -5 retained cursors become 20,
    // a lock timeout of -7 becomes -1, an array size of 0 becomes 1 and a buffer of 8000 becomes
    // 16000. The host has two backslashes in the settings text and one once read.
    ASSERT_EQ(attach("msql_retained_cursors:-5\nmsql_lock_timeout:-7\nmsql_max_arrsz:0\nmax_sql_buffer:8000\n"
                     "msql_join_hint:hash\nmsql_array_fetch:1\nmsql_serverhost:host\\\\inst\n"),
              0)
        << environment.logs();
    const MsqlSettings& settings = msql_settings();
    EXPECT_EQ(settings.retained_cursors, 20);
    EXPECT_EQ(settings.lock_timeout, -1);
    EXPECT_EQ(settings.max_arrsz, 1);
    EXPECT_EQ(dbs_settings().max_sql_buffer, 16000);
    EXPECT_EQ(settings.join_hint, "") << "a join hint in lower case is dropped";
    EXPECT_TRUE(settings.has(MSQL_PRINT_ERROR)) << "an empty value is a value";
    EXPECT_TRUE(settings.has(MSQL_ARRAY_FETCH));
    EXPECT_FALSE(settings.has(MSQL_EXPLAIN));
    EXPECT_EQ(settings.serverhost, "host\\inst");
}

TEST_F(Layer, ListsItsEffectiveSettingsWhenTracing) {
    ASSERT_EQ(attach("dbslog:01000\ndbslog_name:" + environment.path("log/dbs.log") + "\nmsql_array_insert:1\n"), 0)
        << environment.logs();
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("\n" + std::string(80, '-') + "\n\t\t\t   EFFECTIVE MSQL DRIVER SETTINGS\n"));
    EXPECT_THAT(logs, HasSubstr("\tmsql_serverhost\t\t\t: (local)\n"));
    // Array insert is the flag with value 2, so it shows both in the combined msql_init and on a
    // line of its own.
    EXPECT_THAT(logs, HasSubstr("\tmsql_init\t\t\t:    02\n"));
    EXPECT_THAT(logs, HasSubstr("\t  00002:MSQL_ARRAY_INSERT\t: 1\n"));
    EXPECT_THAT(logs, HasSubstr("\tmsql_lock_timeout\t\t: 10 (timeout after 10 seconds)\n\tmax_sql_buffer\t\t: "));
    EXPECT_THAT(logs, HasSubstr("\tmsql_opt_rows\t\t\t: 0\n" + std::string(80, '-') + "\n"));
    EXPECT_THAT(logs, HasSubstr("allocate_sql_buffer_area size 32000."));
}

TEST_F(Layer, KeepsNoRetainedCursorsWhenAskedForNone) {
    // Zero is a valid number of cursors and is kept, whereas a negative one falls back to 20. The
    // join hint is kept because it is in upper case.
    ASSERT_EQ(attach("msql_retained_cursors:0\nmsql_join_hint:MERGE\n"), 0) << environment.logs();
    EXPECT_EQ(msql_settings().retained_cursors, 0);
    EXPECT_EQ(msql_settings().join_hint, "MERGE");
}

TEST_F(Layer, RefusesLevel1AfterMakingTheEnvironment) {
    EXPECT_EQ(attach("msql_level1:1\n"), E_QDM_CONFIG);
    EXPECT_THAT(environment.logs(), HasSubstr("This database driver does not support Level-1 anymore"));
    // The attach was refused after the environment had been made, so detaching must still work and
    // clean up what exists.
    EXPECT_EQ(dbs_detach_server(), 0) << environment.logs();
}

TEST_F(Layer, SetsTheDialectOfSqlServerAtTheAttach) {
    ASSERT_EQ(attach("msql_max_arrsz:64\nmsql_array_insert:1\n"), 0) << environment.logs();
    const dbs_server_property& properties = dbs_properties();
    EXPECT_EQ(properties.concat_operator, "+");
    EXPECT_EQ(properties.bind_marker, "?");
    EXPECT_EQ(properties.column_prefix, "t_");
    // Only the bits in the mask are compared, so other flags may be set without failing the test.
    EXPECT_EQ(properties.sql_flags & 0x580700, 0x580700u);
    EXPECT_EQ(properties.sql_flags2 & 0x10A4u, 0x10A4u);
    EXPECT_EQ(properties.max_column_size, 8000);
    EXPECT_EQ(properties.max_tstring_part_size, 7997);
    // The array size comes from msql_max_arrsz above, not from a default.
    EXPECT_EQ(properties.insert_array_size, 64);
    EXPECT_TRUE(properties.array_insert);
    EXPECT_EQ(properties.joined_tables_limit, 256);
    EXPECT_EQ(dbs_settings().use_binary_columns, 1);
    // A count without GROUP BY returns one row even when its condition matches nothing, so this
    // gives one row whatever tables exist.
    EXPECT_EQ(dbs_layer().single_row_table(), "(select count(*) as col1 from INFORMATION_SCHEMA.TABLES where 1=2)");
}

TEST_F(Layer, AnswersTheVersionsBeforeAnyConnectionAndPassesOtherInquiriesOn) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    EXPECT_EQ(inquire(kInquireDatabase),
              "SQL Server Version: -.- , SQL Driver Version: -.- , SQL Driver ODBC Version: -.- ");
    EXPECT_EQ(inquire(kInquireDatabase + 1), "-.-");
    std::string layer_reply, framework_reply;
    ByteWriter(layer_reply).write<int32_t>(kInquireDatabase + 2);
    framework_reply = layer_reply;
    // Each call overwrites the text it is given, so the layer and the framework get separate
    // copies of the same inquiry before their replies are compared.
    EXPECT_EQ(dbs_layer().exec_server(kSystemInquiry, layer_reply), dbs_exec_server(kSystemInquiry, framework_reply));
    EXPECT_EQ(layer_reply, framework_reply);
}

TEST_F(Layer, NamesATableAndItsShadowInLowerCaseWithThreeDigitsOfCompany) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    dbs_dd dd;
    // The name is folded to lower case and company 3 is padded to 003. The shadow has no name of
    // its own here, so its physical name is built from that of the main table, with "s" in place
    // of "t".
    dd.name = "ABC";
    dd.phys_compnr = 3;
    dbs_dd shadow;
    dd.shadow = &shadow;
    ASSERT_EQ(dbs_layer().handle_ddinfo(dd), 0);
    EXPECT_EQ(dd.phys_name, "dbo.tabc003");
    EXPECT_EQ(shadow.phys_name, "dbo.sabc003");
}

}  // namespace
}  // namespace tarv::driver::test
