/*
 * Checks how the command server turns text and bytes from outside into values. Option text is
 * parsed into a table of registered names, and secrets in it are masked. Parameters given as text
 * become day numbers, time stamps, raw bytes or integers, and bad dates, time stamps and raw
 * values raise an SQLException. The last part reads tagged items from a stream, where a wrong tag
 * and a premature end raise different exceptions.
 */
#include <gmock/gmock.h>

#include <cstdio>
#include <ctime>

#include "db/command_server/stream/command_stream.h"
#include "db/command_server/stream/option_table.h"
#include "db/command_server/values.h"
#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "support/environment.h"

namespace tarv {
namespace {

using Application::OptionTable;

/// The value that the text gives the name, "(none)" when it gives none.
std::string parsed(std::string_view text, std::string_view name = "QRV_HOSTNAME") {
    // The names must be registered before the text is parsed, since entries with other names are
    // dropped.
    OptionTable table;
    table.register_name("QRV_HOSTNAME");
    table.register_name("QRV_PORT");
    table.hollin_parse_option_text(text);
    return table.value(name).value_or("(none)");
}

TEST(OptionTable, ReadsEntriesAsTheirSyntaxSays) {
    struct Case {
        const char* text;
        const char* value;
    };
    // Names match in either case, and blanks around names and values are trimmed. Inside quotes a
    // semicolon is plain text and a doubled quote stands for one. A malformed entry leaves an
    // earlier value as it was, so "a" survives "b=c". An empty value sets nothing, while '' sets
    // the empty string.
    const Case cases[] = {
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
    for (const Case& test : cases) EXPECT_EQ(parsed(test.text), test.value) << test.text;
    OptionTable table;
    table.hollin_parse_option_text("QRV_HOSTNAME=h");
    EXPECT_EQ(table.find("QRV_HOSTNAME"), nullptr);
}

TEST(OptionTable, MasksWhatFollowsASecretNameToTheEndOfItsEntry) {
    struct Case {
        const char* text;
        const char* masked;
    };
    // The mask is eight asterisks whatever the length of the value, so the length does not show.
    // It covers malformed values such as "a=b c" whole, and quoted semicolons do not end it. The
    // prefix PGT: stays readable, and an empty value gets no mask.
    const Case cases[] = {
        {"QRV_OSUSER=u;QRV_OSPASSWORD=p;QRV=/x", "QRV_OSUSER=u;QRV_OSPASSWORD=********;QRV=/x"},
        {"qrv_ospassword = 'a;b''c' ;QRV=/x", "qrv_ospassword = ******** ;QRV=/x"},
        {"QRV_OSPASSWORD=a=b c;QRV=/x", "QRV_OSPASSWORD=********;QRV=/x"},
        {"QRV_OSPASSWORD='unended", "QRV_OSPASSWORD=********"},
        {"QRV_OSPASSWORD=;QRV=/x", "QRV_OSPASSWORD=;QRV=/x"},
        {"QRV_SSOCREDENTIALS=PGT:abc", "QRV_SSOCREDENTIALS=PGT:********"},
        {"QRV_SSOCREDENTIALS=abc", "QRV_SSOCREDENTIALS=********"},
        {"QRV_OSPASSWORD", "QRV_OSPASSWORD"},
    };
    for (const Case& test : cases) EXPECT_EQ(Application::hollin_mask_option_text(test.text), test.masked) << test.text;
}

class Values : public testing::Test {
protected:
    test::Environment environment;
};

TEST_F(Values, DateParametersAreDaysOfTheGregorianCalendar) {
    // Text before the date, leading blanks and missing zeros make no difference.
    EXPECT_EQ(hollin_date_parameter("2010-09-06"), hollin_date_parameter("on 2010-9-6"));
    EXPECT_EQ(hollin_date_parameter("2010-09-06"), hollin_date_parameter("2010- 9- 06"));
    // Days are counted from 0001-01-01 as day 1. The year 2000 has a 29 February, so the distance
    // is 2, while 1900 has none and is refused below.
    EXPECT_EQ(hollin_date_parameter("2000-03-01") - hollin_date_parameter("2000-02-28"), 2);
    EXPECT_EQ(hollin_date_parameter("0001-01-01"), 1);
    for (const char* text : {"2010-02-30", "1900-02-29", "none", "2010", "2010-13-01", "0-01-01"}) {
        try {
            hollin_date_parameter(text);
            // Reached when nothing was thrown. It records the failure without throwing, so the
            // remaining texts are still tried.
            ADD_FAILURE() << text;
        } catch (const SQLException& exception) {
            EXPECT_STREQ(exception.GetSQLState(), "42I24");
            EXPECT_EQ(exception.GetMessage(), "Invalid date value '" + std::string(text) + "'");
        }
    }
}

TEST_F(Values, TimeStampParametersLieBetween1970And2038) {
    EXPECT_EQ(hollin_timestamp_parameter("1970-01-01 00:00:00", false), 0);
    EXPECT_EQ(hollin_timestamp_parameter("2001-02-03 04:05:06", false), 981173106);
    // A missing time means midnight: 981158400 plus 4 * 3600 + 5 * 60 + 6 = 14706 seconds gives
    // the 981173106 above.
    EXPECT_EQ(hollin_timestamp_parameter("2001-02-03", false), 981158400);
    EXPECT_EQ(hollin_timestamp_parameter("2001-02-03\t 04: 05:06", false), 981173106);
    // This is the largest signed 32-bit number. One second more is among the refused texts.
    EXPECT_EQ(hollin_timestamp_parameter("2038-01-19 03:14:07", false), 2147483647);
    EXPECT_EQ(hollin_timestamp_parameter("2000-02-29 00:00:00", false), 951782400);
    // A day that the month lacks is no time stamp, though the seconds of the next month's days would fit.
    for (const char* text : {"1969-12-31 23:59:59", "2038-01-19 03:14:08", "2001-02-03 24:00:00", "2001-00-03",
                             "2001-02-29 00:00:00", "2001-04-31", "2001-02-03 04:05:60"}) {
        try {
            hollin_timestamp_parameter(text, false);
            ADD_FAILURE() << text;
        } catch (const SQLException& exception) {
            EXPECT_STREQ(exception.GetSQLState(), "42I78");
        }
    }
    // In local-time mode the text is the zone's wall-clock time.
    tz_set_zone_name("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(hollin_timestamp_parameter("2001-02-03 04:05:06", true), 981173106 - 3600);
    EXPECT_EQ(hollin_timestamp_parameter("2001-07-03 04:05:06", true),
              hollin_timestamp_parameter("2001-07-03 04:05:06", false) - 7200);
}

TEST_F(Values, RawParametersAreHexadecimal) {
    EXPECT_EQ(hollin_raw_parameter("0aff"), std::string("\x0a\xff", 2));
    // An odd number of digits is filled up with a zero on the right, so the last "f" becomes the
    // byte f0.
    EXPECT_EQ(hollin_raw_parameter("0af"), std::string("\x0a\xf0", 2));
    EXPECT_THROW(hollin_raw_parameter("4g"), SQLException);
    EXPECT_EQ(hollin_leading_integer(" 42x"), 42);
    EXPECT_EQ(hollin_leading_integer("x"), 0);
    // A number that is too large stops at the 32-bit maximum instead of wrapping round.
    EXPECT_EQ(hollin_leading_integer("99999999999"), 2147483647);
}

/// Reads from bytes in memory.
class Reading : public Values {
protected:
    // The stream reads directly from contents_, so the bytes are copied there to outlive the
    // caller's temporary string. Another call overwrites them, after which an earlier reader must
    // not be used.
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
    // The length is given because the text contains zero bytes. An integer is the tag "i" and four
    // bytes, highest first, so 0 0 1 0 is 256. "+" or "-" tells whether an optional item follows.
    // A string is "s", its length in characters as an integer, and two bytes a character, lowest
    // first. The final "s x" has a blank where the length's tag belongs.
    CommandReader items = reader(std::string("i\0\0\1\0+i\xff\xff\xff\xfe-si\0\0\0\0si\0\0\0\2a\0\xe4\0s x", 31));
    EXPECT_EQ(items.read_integer(), 256);
    EXPECT_EQ(items.read_optional_integer(), -2);
    EXPECT_EQ(items.hollin_read_optional_string(), std::nullopt);
    EXPECT_EQ(items.hollin_read_string(), "");
    int32_t characters = -1;
    EXPECT_EQ(items.hollin_read_string(&characters), "a\xe4");
    EXPECT_EQ(characters, 2);
    EXPECT_THROW(items.hollin_read_string(), Application::ApiException);

    // Three characters need six bytes, but four follow, the last being the literal's own
    // terminating zero.
    CommandReader cut = reader(std::string("si\0\0\0\3a\0b", 10));
    EXPECT_THROW(cut.hollin_read_string(), Application::IOExceptionEOF);
    // The announced length is 1073741824 characters. It is refused as an error in the item, not as
    // an end of file, though no character follows.
    CommandReader big = reader(std::string("si\x40\0\0\0", 6));
    EXPECT_THROW(big.hollin_read_string(), Application::ApiException);
    CommandReader marker = reader("x");
    EXPECT_THROW(marker.read_optional_integer(), Application::ApiException);
}

}  // namespace
}  // namespace tarv
