// Host values as the driver log shows them, and the log of fatal statements.
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/informix/dumps.h"
#include "driver/informix/esql/esql.h"
#include "driver/informix/values.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/environment.h"

namespace tarv::driver {
namespace {

using testing::HasSubstr;

template <class T>
std::string bytes_of(T value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST(Dumps, EachTypeShowsItsValue) {
    const struct {
        std::string value;
        ValueType type;
        int16_t host;
        std::string expected;
    } cases[] = {
        {bytes_of<int16_t>(-7), ValueType::kShort, esql::kHostShort, "<-7>"},
        {bytes_of<int32_t>(70000), ValueType::kShort, esql::kHostInteger, "<70000>"},
        {bytes_of<int32_t>(42), ValueType::kLong, esql::kHostInteger, "<42>"},
        {bytes_of<double>(2.5), ValueType::kLong, esql::kHostDouble, "<2.500000>"},
        {bytes_of<float>(0.5f), ValueType::kFloat, esql::kHostFloat, "<0.500000000>"},
        {bytes_of<double>(-1.25), ValueType::kDouble, esql::kHostDouble, "<-1.250000>"},
        {std::string("abc\0zz", 6), ValueType::kString, esql::kHostText, "'abc'"},
        {bytes_of<int32_t>(1), ValueType::kDate, esql::kHostInteger, "Date 1 : YY 1900 MM 1 DD 1"},
        {bytes_of<int32_t>(45657), ValueType::kDate, esql::kHostInteger, "Date 45657 : YY 2025 MM 1 DD 1"},
        {bytes_of<int32_t>(-700000), ValueType::kDate, esql::kHostInteger, "Error in rjulmdy -700000\n"},
        {"1970-01-02 00:00:01", ValueType::kTime, esql::kHostText, "Datetime 86401 : 1970-01-02 00:00:01"},
        {"1970-13-02 00:00:01", ValueType::kTime, esql::kHostText, "UTC Packing error  '1970-13-02 00:00:01'\n"},
        {"\x01\xff", ValueType::kRaw, esql::kHostText, "0x01FF"},
        {"", ValueType::kNone, 0, "????"},
    };
    for (const auto& c : cases) EXPECT_EQ(inf_dump_value(c.value, c.type, c.host), c.expected) << c.expected;
}

TEST(Dumps, ALongTextShowsItsFirst1024Characters) {
    const std::string text(2000, 'x');
    EXPECT_EQ(inf_dump_value(text, ValueType::kString, esql::kHostText), "'" + std::string(1024, 'x') + "' > 1024");
}

TEST(FatalSql, AnUnwritableFileGivesOneWarningAndTheDefaultFileOwnerAndGroupOnly) {
    test::Environment environment;
    log_start_program("driver");
    al_setenv("INF_DUMP_SQL", environment.path("no/such/folder/fatal.sql"));
    platform::set_file_creation_mask(0);
    dbs_mesg_open("test");
    inf_log_fatal_sql("select bad from nowhere");
    inf_log_fatal_sql("select worse from nowhere");
    dbs_mesg_flush();
    const std::string record = environment.read("log/log.inf.sql");
    EXPECT_THAT(record, HasSubstr("\n------ Log Fatal SQL Statement -----\nUser\t: tarv (pid "));
    EXPECT_THAT(record, HasSubstr("SQL\t:\nselect bad from nowhere\n------ End of Log Message -----"));
    EXPECT_THAT(record, HasSubstr("select worse from nowhere"));
    EXPECT_EQ(platform::file_status(environment.path("log/log.inf.sql"))->mode & 07, 0u);
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("during open file '" + environment.path("no/such/folder/fatal.sql") + "'"));
    EXPECT_THAT(logs, HasSubstr("See fatal SQL statement in '"));
}

/// Writes what `write` logs under `mask` into a file of the environment, and gives it back.
template <class Write>
std::string logged(const test::Environment& environment, uint32_t mask, Write write) {
    dbs_settings().dbslog_name = environment.path("dumps.log");
    dbs_settings().dbslog = mask;
    dbs_log_close();
    EXPECT_EQ(dbs_log_start(), 0);
    write();
    dbs_log_close();
    return environment.read("dumps.log");
}

TEST(Dumps, ADescriptorShowsEachVariableByItsHostType) {
    test::Environment environment;
    log_start_program("driver");
    int16_t small = -3;
    char fixed[2] = {'a', ' '};
    char text[4] = "xyz";
    unsigned char locator[2] = {0x0a, 0xff};
    int32_t other = 0;
    esql::DescriptorEntry entries[] = {
        {esql::kHostShort, 2, reinterpret_cast<char*>(&small), nullptr, const_cast<char*>("t_a"), {}},
        {esql::kHostFixedText, 2, fixed, nullptr, nullptr, {}},
        {esql::kHostText, 4, text, nullptr, nullptr, {}},
        {esql::kHostFixedBinary, 2, reinterpret_cast<char*>(locator), nullptr, nullptr, {}},
        {esql::kHostInterval, 4, reinterpret_cast<char*>(&other), nullptr, nullptr, {}},
    };
    const esql::Descriptor descriptor{5, entries, {}};
    EXPECT_EQ(logged(environment, kDbsLogSql, [&] { inf_print_sqlda(&descriptor); }).find("Display Sqlda"),
              std::string::npos)
        << "only with the trace on";
    const std::string log = logged(environment, kDbsLogDebug, [&] { inf_print_sqlda(&descriptor); });
    EXPECT_THAT(log, HasSubstr(" Sqlvar = "));
    EXPECT_THAT(log, HasSubstr(", sqld = 5\nName t_a        Type 101 Len 2 Data [0x"));
    EXPECT_THAT(log, HasSubstr("] short: -3\nName            Type 108 Len 2 Data [0x"));
    EXPECT_THAT(log, HasSubstr("] fix string: <97><32>\n"));
    EXPECT_THAT(log, HasSubstr("] string: xyz\n"));
    EXPECT_THAT(log, HasSubstr("] locator: '0AFF'\nName            Type 115 Len 4 Data [0x"));
}

TEST(Dumps, ParametersShowNullAndRawValuesDecoded) {
    test::Environment environment;
    log_start_program("driver");
    dbs_column raw_column;
    raw_column.name = "t_raw";
    raw_column.type = ValueType::kRaw;
    raw_column.size = 2;
    qdb_var raw;
    raw.column = &raw_column;
    qdb_var missing;
    missing.free_type = ValueType::kLong;
    missing.free_size = 4;
    missing.flags = kBindNull;
    std::string host = inf_raw_encode("\x01\xff");
    host.resize(16, '\0');
    int32_t unread = 7;
    qdb_buffers buffers;
    buffers.entries.push_back({.db = {esql::kHostText, 16}, .data = host.data()});
    buffers.entries.push_back({.db = {esql::kHostInteger, 4}, .data = reinterpret_cast<char*>(&unread)});
    const qdb_var list[] = {raw, missing};
    int last = 0;
    const std::string log = logged(environment, kDbsLogDbms, [&] { last = inf_dump_binds(list, buffers, 0, 3, "In"); });
    EXPECT_EQ(last, 5);
    EXPECT_THAT(log, HasSubstr("\n----- In ----\nBind nr 4 : t_raw      : [0x"));
    EXPECT_THAT(log, HasSubstr("] raw     : 0x01FF\t\nBind nr 5 : Special    : [0x"));
    EXPECT_THAT(log, HasSubstr("] long    : [NULL]"));
}

}  // namespace
}  // namespace tarv::driver
