#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "command_server/stream/command_stream.h"
#include "command_server/stream/option_table.h"
#include "command_server/values.h"
#include "env/texts/error_texts.h"
#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "sql/wire/value_store.h"
#include "support/environment.h"

namespace tarv {
namespace {

using Application::OptionTable;

/// A text and what is made of it.
struct TextCase {
    const char* text;
    const char* made;
};

/// The SQL state and message of the SQLException that `call` throws, or "(none)".
template <typename Call>
std::string sql_exception(Call call) {
    try {
        call();
    } catch (const SQLException& exception) {
        return std::string(exception.GetSQLState()) + ": " + exception.GetMessage();
    }
    return "(none)";
}

/// The four bytes of a number as the stream writes it, the highest first.
std::string big_endian(uint32_t number) {
    return {static_cast<char>(number >> 24), static_cast<char>(number >> 16 & 0xff),
            static_cast<char>(number >> 8 & 0xff), static_cast<char>(number & 0xff)};
}

/// The value that the text gives the name, "(none)" when it gives none.
std::string parsed(std::string_view text, std::string_view name = "QRV_HOSTNAME") {
    OptionTable table;
    table.register_name("QRV_HOSTNAME");
    table.register_name("QRV_PORT");
    table.hollin_parse_option_text(text);
    return table.value(name).value_or("(none)");
}

TEST(OptionTable, ReadsEntriesAsTheirSyntaxSays) {
    const TextCase cases[] = {
        {"QRV_HOSTNAME=h", "h"},
        {"  qrv_hostname  =  host name  ; QRV_PORT=1", "host name"},
        {"QRV_HOSTNAME='a;b'", "a;b"},
        {"QRV_HOSTNAME='it''s = x'", "it's = x"},
        {"QRV_HOSTNAME=''", ""},
        {"QRV_HOSTNAME=", "(none)"},
        {"QRV_HOSTNAME=a;QRV_HOSTNAME=b", "b"},
        {"QRV_HOSTNAME=a;QRV_HOSTNAME", "a"},
        {"QRV_HOSTNAME=a;QRV_HOSTNAME=b=c", "a"},
        {"QRV_HOSTNAME=a;QRV_HOSTNAME='b' c", "a"},
        {"=x;QRV_HOSTNAME=y", "y"},
        {";;QRV_HOSTNAME='open", "open"},
        {"OTHER=1", "(none)"},
    };
    for (const TextCase& test : cases) EXPECT_EQ(parsed(test.text), test.made) << test.text;
    OptionTable table;
    table.hollin_parse_option_text("QRV_HOSTNAME=h");
    EXPECT_EQ(table.find("QRV_HOSTNAME"), nullptr);
}

TEST(OptionTable, MasksWhatFollowsASecretNameToTheEndOfItsEntry) {
    const TextCase cases[] = {
        {"QRV_OSUSER=u;QRV_OSPASSWORD=p;QRV=/x", "QRV_OSUSER=u;QRV_OSPASSWORD=********;QRV=/x"},
        {"qrv_ospassword = 'a;b''c' ;QRV=/x", "qrv_ospassword = ******** ;QRV=/x"},
        {"QRV_OSPASSWORD=a=b c;QRV=/x", "QRV_OSPASSWORD=********;QRV=/x"},
        {"QRV_OSPASSWORD='unended", "QRV_OSPASSWORD=********"},
        {"QRV_OSPASSWORD=;QRV=/x", "QRV_OSPASSWORD=;QRV=/x"},
        {"QRV_SSOCREDENTIALS=PGT:abc", "QRV_SSOCREDENTIALS=PGT:********"},
        {"QRV_SSOCREDENTIALS=abc", "QRV_SSOCREDENTIALS=********"},
        {"QRV_OSPASSWORD", "QRV_OSPASSWORD"},
    };
    for (const TextCase& test : cases) {
        EXPECT_EQ(Application::hollin_mask_option_text(test.text), test.made) << test.text;
    }
}

class Values : public testing::Test {
protected:
    test::Environment environment;
};

TEST_F(Values, DateParametersAreDaysOfTheGregorianCalendar) {
    EXPECT_EQ(hollin_date_parameter("2010-09-06"), hollin_date_parameter("on 2010-9-6"));
    EXPECT_EQ(hollin_date_parameter("2010-09-06"), hollin_date_parameter("2010- 9- 06"));
    EXPECT_EQ(hollin_date_parameter("2000-03-01") - hollin_date_parameter("2000-02-28"), 2);
    EXPECT_EQ(hollin_date_parameter("0001-01-01"), 1);
    for (const char* text : {"2010-02-30", "1900-02-29", "none", "2010", "2010-13-01", "0-01-01"}) {
        EXPECT_EQ(sql_exception([&] { hollin_date_parameter(text); }),
                  "42I24: Invalid date value '" + std::string(text) + "'");
    }
}

TEST_F(Values, TimeStampParametersLieBetween1970And2038) {
    EXPECT_EQ(hollin_timestamp_parameter("1970-01-01 00:00:00", false), 0);
    EXPECT_EQ(hollin_timestamp_parameter("2001-02-03 04:05:06", false), 981173106);
    EXPECT_EQ(hollin_timestamp_parameter("2001-02-03", false), 981158400);
    EXPECT_EQ(hollin_timestamp_parameter("2001-02-03\t 04: 05:06", false), 981173106);
    EXPECT_EQ(hollin_timestamp_parameter("2038-01-19 03:14:07", false), 2147483647);
    EXPECT_EQ(hollin_timestamp_parameter("2000-02-29 00:00:00", false), 951782400);
    // A day that the month lacks is no time stamp, though the seconds of the next month's days would fit.
    for (const char* text : {"1969-12-31 23:59:59", "2038-01-19 03:14:08", "2001-02-03 24:00:00", "2001-00-03",
                             "2001-02-29 00:00:00", "2001-04-31", "2001-02-03 04:05:60"}) {
        EXPECT_THAT(sql_exception([&] { hollin_timestamp_parameter(text, false); }), testing::StartsWith("42I78: "))
            << text;
    }
    // In local-time mode the text is the zone's wall-clock time.
    tz_set_zone_name("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(hollin_timestamp_parameter("2001-02-03 04:05:06", true), 981173106 - 3600);
    EXPECT_EQ(hollin_timestamp_parameter("2001-07-03 04:05:06", true),
              hollin_timestamp_parameter("2001-07-03 04:05:06", false) - 7200);
}

TEST_F(Values, RawParametersAreHexadecimal) {
    EXPECT_EQ(hollin_raw_parameter("0aff"), std::string("\x0a\xff", 2));
    EXPECT_EQ(hollin_raw_parameter("0af"), std::string("\x0a\xf0", 2));
    EXPECT_THROW(hollin_raw_parameter("4g"), SQLException);
    EXPECT_EQ(hollin_leading_integer(" 42x"), 42);
    EXPECT_EQ(hollin_leading_integer("x"), 0);
    EXPECT_EQ(hollin_leading_integer("99999999999"), 2147483647);
}

/// Reads from bytes in memory.
class Reading : public Values {
protected:
    CommandReader reader(std::string_view bytes) {
        contents_ = bytes;
        file_ = fmemopen(contents_.data(), contents_.size(), "r");
        return CommandReader(file_);
    }
    ~Reading() override {
        if (file_ != nullptr) std::fclose(file_);
    }

    std::string contents_;
    std::FILE* file_ = nullptr;
};

TEST_F(Reading, ItemsAreCheckedTagByTag) {
    CommandReader items = reader(std::string("i\0\0\1\0+i\xff\xff\xff\xfe-si\0\0\0\0si\0\0\0\2a\0\xe4\0s x", 31));
    EXPECT_EQ(items.read_integer(), 256);
    EXPECT_EQ(items.read_optional_integer(), -2);
    EXPECT_EQ(items.hollin_read_optional_string(), std::nullopt);
    EXPECT_EQ(items.hollin_read_string(), "");
    int32_t characters = -1;
    EXPECT_EQ(items.hollin_read_string(&characters), "a\xe4");
    EXPECT_EQ(characters, 2);
    EXPECT_THROW(items.hollin_read_string(), Application::ApiException);

    CommandReader cut = reader(std::string("si\0\0\0\3a\0b", 10));
    EXPECT_THROW(cut.hollin_read_string(), Application::IOExceptionEOF);
    CommandReader big = reader(std::string("si\x40\0\0\0", 6));
    EXPECT_THROW(big.hollin_read_string(), Application::ApiException);
    CommandReader marker = reader("x");
    EXPECT_THROW(marker.read_optional_integer(), Application::ApiException);
}

/// What an output writes into a file of its own, read back whole.
class Writing : public Values {
protected:
    Writing() : file_(std::tmpfile()), output(file_) {}
    ~Writing() override { std::fclose(file_); }

    std::string written() {
        output.hollin_flush();
        std::string bytes(static_cast<size_t>(std::ftell(file_)), '\0');
        std::rewind(file_);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file_), bytes.size());
        std::rewind(file_);
        EXPECT_EQ(::ftruncate(::fileno(file_), 0), 0);
        return bytes;
    }
    static std::string item(std::string_view text) {
        std::string bytes = "si" + std::string("\0\0\0", 3) + static_cast<char>(text.size());
        for (const char c : text) bytes += std::string{c, '\0'};
        return bytes;
    }

    std::FILE* file_;
    Output output;
};

TEST_F(Writing, NumbersAreBigEndianAndAnEmptyErrorTextComesFromTheCode) {
    output.write_real(1.0);
    output.write_long(-2);
    EXPECT_EQ(written(), std::string("r\x3f\xf0\0\0\0\0\0\0l\xff\xff\xff\xff\xff\xff\xff\xfe", 18));

    struct Case {
        int32_t code;
        std::string text;
    };
    const Case cases[] = {{0, ""}, {1500, "database error 500"}, {513, qdm_errno_text(513)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_LT(c.text.size(), 128u);
        output.hollin_write_error("HY000", c.code, "");
        EXPECT_EQ(written(), "?" + item(c.text) + item("HY000") + "i" + big_endian(c.code));
    }
    EXPECT_FALSE(qdm_errno_text(513).empty());
}

TEST_F(Writing, ARowIsWrittenWholeOrNotAtAll) {
    output.write_char('F');
    output.begin_row();
    output.write_char(':');
    output.write_integer(7);
    output.discard_row();
    output.begin_row();
    output.write_char(':');
    output.write_integer(8);
    output.write_char('.');
    output.hollin_flush_rows();
    EXPECT_EQ(written(), std::string("F:i\0\0\0\x08.", 8));
}

TEST_F(Writing, ValuesTravelAsTheirItemsOrNotAtAll) {
    SQLValueStore value;
    value.SetMLString("en_US", "text", 4);
    hollin_write_value(output, value, false);
    value.SetBlob("\1\2", 2);
    hollin_write_value(output, value, false);
    value.SetDate(0);
    hollin_write_value(output, value, false);
    EXPECT_EQ(written(), "-");
    for (const int32_t day : {-5, 3652060}) {
        value.SetDate(day);
        EXPECT_EQ(sql_exception([&] { hollin_write_value(output, value, false); }),
                  "42I24: Invalid date number " + std::to_string(day));
    }
    // In local-time mode a time stamp goes out as the zone's wall-clock seconds; 0 stays as it is.
    tz_set_zone_name("CET-1CEST,M3.5.0,M10.5.0/3");
    value.SetTimestamp(981173106);
    hollin_write_value(output, value, true);
    hollin_write_value(output, value, false);
    value.SetTimestamp(0);
    hollin_write_value(output, value, true);
    const auto stamp = [](uint32_t seconds) { return std::string("ul\0\0\0\0", 6) + big_endian(seconds); };
    EXPECT_EQ(written(), stamp(981173106 + 3600) + stamp(981173106) + stamp(0));
}

/// A flush that the device refuses is reported on standard error, with the stream's end and error marks, and ends
/// the stream's use by an exception.
TEST(Output, AFlushThatFailsSaysSoAndThrows) {
    std::FILE* const full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Capturing flushes every stream, so it comes before the byte that waits in this one.
    testing::internal::CaptureStderr();
    Output output(full);
    output.write_char('!');
    EXPECT_THROW(output.hollin_flush(), Application::IOException);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fflush: feof = 0, ferror = 1\n");
    std::fclose(full);
}

}  // namespace
}  // namespace tarv
