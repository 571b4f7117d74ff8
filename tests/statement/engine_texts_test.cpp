// text_content and enum_description through the statement handles: the texts of a DB.TEXT column come from the
// text table that the client stored, read through the driver's SQL agent in this process.

#include "sql/exec/text_table.h"
#include "statement/fixture.h"

namespace tarv {
namespace {

// The text column is 12 wide. That width shows in the joined result: "hello " is padded to 12
// bytes before "world" follows it.
constexpr const char* kTextDomains =
    "D\n:NAME ttctxt\n:TYPE l\n:DIGV 10\n:PLEN 11\n"
    "D\n:NAME ttclan\n:TYPE s\n:CLEN 1\n:PLEN 1\n"
    "D\n:NAME ttseqe\n:TYPE i\n:DIGV 5\n:PLEN 6\n"
    "D\n:NAME tttext\n:TYPE s\n:CLEN 12\n:PLEN 12\n";

// The key is text number, language and sequence, so one text can have several pieces in one
// language, told apart and ordered by tttxt010.seqe.
constexpr const char* kTextTable =
    "F\n:NAME tttxt010.ctxt\n:DOMA ttctxt\n"
    "F\n:NAME tttxt010.clan\n:DOMA ttclan\n"
    "F\n:NAME tttxt010.seqe\n:DOMA ttseqe\n"
    "F\n:NAME tttxt010.text\n:DOMA tttext\n"
    "F\n:NAME tttxt010.Refcntd\n:DOMA tclong\nF\n:NAME tttxt010.Refcntu\n:DOMA tclong\n"
    "F\n:NAME tttxt010.key\n:CHLD tttxt010.ctxt    tttxt010.clan    tttxt010.seqe\n"
    "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF tttxt010.key\n";

// The note column holds just a number into the text table. The descriptions of zzkind are part of
// its domain, so they need no rows.
constexpr const char* kNoteDomains =
    "D\n:NAME zztext\n:TYPE u\n:DIGV 10\n:PLEN 11\n"
    "D\n:NAME zzkind\n:TYPE e23\n:BODY 2\n:001one~One~Eins\n:002two~Two~Zwei\n";

constexpr const char* kNoteTable =
    "F\n:NAME zznot001.id\n:DOMA tclong\n"
    "F\n:NAME zznot001.note\n:DOMA zztext\n"
    "F\n:NAME zznot001.kind\n:DOMA zzkind\n"
    "F\n:NAME zznot001.Refcntd\n:DOMA tclong\nF\n:NAME zznot001.Refcntu\n:DOMA tclong\n"
    "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF zznot001.id\n";

class EngineTexts : public StatementFixture {
protected:
    // The definitions must be on disk before create looks the tables up. The pieces of text 7 go
    // in with sequence 2 before 1, so a right result can't come from the order of insertion. Note
    // 3 points at text 9, which has no rows and must read as empty.
    EngineTexts() {
        write("dtt.pd", kTextDomains);
        write("dtttxt010", kTextTable);
        write("dzz.pd", kNoteDomains);
        write("dzznot001", kNoteTable);
        log_on("*:*:db2lib\n");
        create(
            "tttxt010",
            {{"7", "2", "2", "world"}, {"7", "2", "1", "hello "}, {"7", "3", "1", "hallo"}, {"8", "2", "1", "second"}});
        create("zznot001", {{"1", "7", "1"}, {"2", "8", "2"}, {"3", "9", "2"}});
    }

    // Parses with the statement dialect, unlike parse of the fixture, which passes 0. The handle
    // is a temporary that lives until execute has fetched all rows; a failed parse comes back as a
    // single error row.
    Rows run(std::string_view text) {
        binder.errors.clear();
        return execute(sql_parse(text, trans_id, kSqlDialectStatement, binder).get());
    }
};

TEST_F(EngineTexts, TextContentReadsTheTextTableOfTheCompany) {
    EXPECT_EQ(run("select zznot001.id, text_content(zznot001.note, '2') :t from zznot001 order by 1"),
              // Each piece keeps its column's width; only the blanks at the end of the whole text go.
              (Rows{{"1", "hello       world"}, {"2", "second"}, {"3", ""}}));
    // The same text number in another language finds another row, "hallo" instead of "hello" and
    // "world".
    EXPECT_EQ(run("select zznot001.id, text_content(zznot001.note, '3') :t from zznot001 where zznot001.id = 1"),
              (Rows{{"1", "hallo"}}));
    EXPECT_EQ(run("select zznot001.id, enum_description(zznot001.kind, '3') :t from zznot001 order by 1"),
              (Rows{{"1", "Eins"}, {"2", "Zwei"}, {"3", "Zwei"}}));
}

TEST_F(EngineTexts, TheEndOfATransactionClosesTheTextLookupOfItsSession) {
    ASSERT_EQ(run("select zznot001.id, text_content(zznot001.note, '2') :t from zznot001 where zznot001.id = 2"),
              (Rows{{"2", "second"}}));
    ASSERT_EQ(SQLTextTable::Instance().GetAttachedSession(), trans_id);
    // The session number is no longer usable after this, so a new session is started before the
    // next query. The tables survive because create has committed them.
    ASSERT_EQ(c_end_transaction(trans_id), 0) << qdm_errno;
    EXPECT_EQ(SQLTextTable::Instance().GetAttachedSession(), 0);
    trans_id = qdm_start_session("main");
    EXPECT_EQ(run("select zznot001.id, text_content(zznot001.note, '2') :t from zznot001 where zznot001.id = 2"),
              (Rows{{"2", "second"}}))
        << "the lookup is attached again";
}

}  // namespace
}  // namespace tarv
