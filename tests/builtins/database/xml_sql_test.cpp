// The texts that XML-SQL makes of a request before the SQL layer sees them.

#include <gtest/gtest.h>

#include "builtins/database/xml_sql.h"

namespace tarv::builtins::xml_sql {
namespace {

TEST(XmlSql, AQueryTextIsLowerCaseWithSingleBlanksOutsideQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT a\n\t FROM T", "select a from t"},
        {"  select  a ", " select a "},
        {"where x = 'A  B' and y = \"C\tD\"", "where x = 'A  B' and y = \"C\tD\""},
        {"'it\"S' X", "'it\"s' X"},  // either kind of quote ends what the other began
        {"a = 'open", "a = 'open"},
        {"\x9b"
         "AB C  D",
         "\x9b"
         "AB c d"},  // a character of the internal encoding is four bytes
        {"X\x9b"
         "A",
         "x\x9b"
         "A"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalised_query(text), expected) << text;
}

TEST(XmlSql, AParameterIsAlignedAsTheDomainOfItsFieldSays) {
    struct Case {
        char alignment;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {'r', "ab", "    ab"},   {'m', "ab", "  ab"},       {'l', "  ab", "ab"},
        {'r', "  ab", "    ab"}, {'r', "abcdef", "abcdef"}, {'m', "abcdef", "abcdef"},
        {'m', "abcde", "abcde"}, {'x', "  ab", "  ab"},     {'r', "abcdefgh", "abcdefgh"},
    };
    for (const Case& c : cases) {
        const qpd_domain domain{.type = QDM_STRING, .clen = 6, .adjust = c.alignment};
        EXPECT_EQ(xsAlignParameter(c.text, domain), c.expected) << c.alignment << " '" << c.text << "'";
    }
}

}  // namespace
}  // namespace tarv::builtins::xml_sql
