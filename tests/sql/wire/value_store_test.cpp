/*
 * Puts SQLValueStore through setting, copying, comparing, casting and editing, and checks its
 * type, bytes, NULL mark and allocated size after each step. Small builders make the operands, and
 * the tables and nested arrays are put together from them. Two themes run through the tests: a
 * buffer is reused or released depending on the types before and after, and a NULL mark lies over
 * a value without erasing it. Type combinations and operators that a method cannot handle end the
 * process with a message, which the death tests match.
 */
#include "sql/wire/value_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "env/texts/data_languages.h"
#include "sql/base/truth.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

using namespace std::string_literals;

SQLValueStore integer(int32_t value) {
    SQLValueStore store;
    store.SetInteger(value);
    return store;
}
SQLValueStore real(double value) {
    SQLValueStore store;
    store.SetReal(value);
    return store;
}
SQLValueStore string(std::string_view text) {
    SQLValueStore store;
    store.SetString(text);
    return store;
}
SQLValueStore raw(std::string_view bytes) {
    SQLValueStore store;
    store.SetRaw(bytes);
    return store;
}
SQLValueStore null_integer() {
    // The store needs a type before it is marked; a NULL integer and an undefined store behave
    // differently in Assign.
    SQLValueStore store = integer(0);
    store.SetNull();
    return store;
}
SQLValueStore array(std::initializer_list<SQLValueStore> elements) {
    SQLValueStore store;
    store.SetArray(static_cast<int32_t>(elements.size()));
    int32_t i = 0;
    // The elements are copied one by one, so the array does not depend on the temporaries in the
    // list.
    for (const SQLValueStore& element : elements) store.GetElement(i++).Assign(element);
    return store;
}
SQLValueStore ml_string(std::string_view language, std::string_view text) {
    SQLValueStore store;
    // The language is padded to five characters and must not be longer, because 5 - size() is
    // unsigned and would wrap to a huge count.
    store.SetMLString(std::string(language).append(5 - language.size(), ' ').c_str(), text.data(),
                      static_cast<int32_t>(text.size()));
    return store;
}

TEST(SQLValueStore, ReusesItsBufferWithinABufferClass) {
    SQLValueStore store = string("0123456789");
    // Ten characters and the closing zero. The next text of ten fits the same 11 bytes, and one of
    // eleven grows the buffer to exactly 12.
    EXPECT_EQ(store.GetAllocated(), 11u);
    store.SetString("abcdefghij");
    EXPECT_EQ(store.GetAllocated(), 11u);
    store.SetString("abcdefghijk");
    EXPECT_EQ(store.GetAllocated(), 12u);
    EXPECT_STREQ(store.GetData(), "abcdefghijk");

    const char* buffer = store.GetData();
    // Texts and multi-language texts share a buffer class, so the change keeps the buffer. The
    // language then goes in front, which moves the data on by the header length.
    store.ChangeType(QUARL_ML_STRING);
    store.SetMLString("en   ", "hi", 2);
    EXPECT_EQ(store.GetData(), buffer + kMLHeaderLength);
    EXPECT_EQ(store.GetLanguage(), "en   ");
    EXPECT_EQ(store.GetBytes(), "hi");
    // Raw bytes belong to another class than texts, so this change gives the buffer up.
    store.ChangeType(QUARL_RAW);
    EXPECT_EQ(store.GetAllocated(), 0u);

    SQLValueStore bytes = raw("abc");
    // Raw and blob share a class: the 3 bytes stay although only 2 are needed. They carry no
    // closing zero, unlike texts.
    bytes.SetBlob("xy", 2);
    EXPECT_EQ(bytes.GetType(), QUARL_BLOB);
    EXPECT_EQ(bytes.GetAllocated(), 3u);
    bytes.SetInteger(4);
    EXPECT_EQ(bytes.GetAllocated(), 0u);
}

// A text set or appended from the store's own bytes, in its buffer or in a grown one, is what those bytes were.
TEST(SQLValueStore, TakesTextFromItsOwnBytes) {
    SQLValueStore text = string("abcdef");
    // The result needs 12 bytes and the buffer has 7, so the source lies in a buffer being
    // replaced and must be copied before that one is released.
    text.Append(text.GetData() + 1, 5);
    EXPECT_EQ(text.GetBytes(), "abcdefbcdef");
    text.SetString("xyz");
    // Now 7 of the 12 bytes are enough, so the append happens in place, reading from the buffer it
    // writes to.
    text.Append(text.GetData(), 3);
    EXPECT_EQ(text.GetBytes(), "xyzxyz");
    EXPECT_EQ(text.GetAllocated(), 12u);
    // The argument is the number of blanks to add, not the final length: 6 characters become 16.
    text.PadWithSpaces(10);
    EXPECT_STREQ(text.GetData(), "xyzxyz          ");

    SQLValueStore store = ml_string("nl", "abcdefghijklmnopqrstuvwxyz");
    // Language and text both come from the bytes about to be overwritten, and they overlap: 5
    // bytes from b and 20 from d.
    store.SetMLString(store.GetData() + 1, store.GetData() + 3, 20);
    EXPECT_EQ(store.GetLanguage(), "bcdef");
    EXPECT_EQ(store.GetBytes(), "defghijklmnopqrstuvw");
    // The text source starts at the header, where the new language goes. Writing "defgh" first
    // would spoil the "bcdef" that the text has to begin with.
    store.SetMLString(store.GetData(), store.GetData() - kMLHeaderLength, 10);
    EXPECT_EQ(store.GetLanguage(), "defgh");
    EXPECT_EQ(store.GetBytes(), std::string("bcdef\0defg", 10));
    const std::string longer(40, 'x');
    // Here only the language comes from the store, while the 40 characters need a larger buffer.
    // The language must be saved before the old buffer goes.
    store.SetMLString(store.GetData(), longer.data(), 40);
    EXPECT_EQ(store.GetLanguage(), "bcdef");
    EXPECT_EQ(store.GetBytes(), longer);
}

TEST(SQLValueStore, AssignsNullWithoutLosingItsValue) {
    SQLValueStore store = string("abc");
    // Assigning a NULL takes over neither the type nor the value of the source.
    store.Assign(null_integer());
    EXPECT_TRUE(store.IsNull());
    EXPECT_EQ(store.GetType(), QUARL_STRING);
    EXPECT_EQ(store.GetBytes(), "abc");
    // Assigning a store to itself must not release the buffer it is about to copy from.
    store.Assign(store);
    EXPECT_EQ(store.GetBytes(), "abc");

    SQLValueStore copy;
    // The copy goes down into the elements, including the language of a multi-language text.
    copy.Assign(array({integer(1), ml_string("nl", "x")}));
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetElement(1).GetLanguage(), "nl   ");
    EXPECT_FALSE(copy.IsNull());
}

// Whatever the store held before, a number copied into it leaves it as the number's own setter would.
TEST(SQLValueStore, TakesANumberOverAnyStoreAsItsSetterWould) {
    SQLValueStore timestamp, days, seconds, date, unbuffered_text;
    timestamp.SetTimestamp(-1);
    days.SetIntervalDays(-7);
    seconds.SetIntervalSeconds(INT64_MIN);
    date.SetDate(INT32_MIN);
    // A store can have the text type without any buffer, so a copy may not conclude from the type
    // that there is one to release.
    unbuffered_text.ChangeType(QUARL_STRING);
    // Each number is paired with its own setter, which supplies the expected state. Most of the
    // numbers are negative, so a wrong upper half of the 64 bits would show.
    const std::pair<SQLValueStore, void (*)(SQLValueStore&, const SQLValueStore&)> sources[] = {
        {integer(-5), [](SQLValueStore& s, const SQLValueStore& v) { s.SetInteger(v.GetInteger()); }},
        {real(-0.5), [](SQLValueStore& s, const SQLValueStore& v) { s.SetReal(v.GetReal()); }},
        {timestamp, [](SQLValueStore& s, const SQLValueStore& v) { s.SetTimestamp(v.GetTimestamp()); }},
        {days, [](SQLValueStore& s, const SQLValueStore& v) { s.SetIntervalDays(v.GetIntervalDays()); }},
        {seconds, [](SQLValueStore& s, const SQLValueStore& v) { s.SetIntervalSeconds(v.GetIntervalSeconds()); }},
        {date, [](SQLValueStore& s, const SQLValueStore& v) { s.SetDate(v.GetDate()); }},
    };
    const SQLValueStore targets[] = {
        SQLValueStore(), timestamp,       integer(3), null_integer(),       real(2),
        string("abc"),   unbuffered_text, raw("xy"),  ml_string("nl", "x"), array({integer(1), string("y")})};
    for (const auto& [source, set] : sources) {
        for (size_t t = 0; t < std::size(targets); ++t) {
            SCOPED_TRACE(testing::Message() << "source type " << source.GetType() << ", target " << t);
            // Both start as copies of the same target; one takes the number through Assign, the
            // other through the setter.
            SQLValueStore assigned = targets[t], expected = targets[t];
            assigned.Assign(source);
            set(expected, source);
            EXPECT_EQ(assigned.GetType(), expected.GetType());
            EXPECT_FALSE(assigned.IsNull());
            EXPECT_EQ(assigned.GetTimestamp(), expected.GetTimestamp());  // every bit of the value
            EXPECT_EQ(assigned.GetLength(), expected.GetLength());
            EXPECT_EQ(assigned.GetAllocated(), expected.GetAllocated());
            // A stale length or buffer size left by the copy would come out when the store takes a
            // text again.
            assigned.SetString("after");
            EXPECT_EQ(assigned.GetBytes(), "after");
        }
    }
}

TEST(SQLValueStore, KeepsArrayElementsWhenTheyFit) {
    SQLValueStore store;
    store.SetArray(5);
    for (int32_t i = 0; i < 5; ++i) store.GetElement(i).SetInteger(i + 10);
    // Shrinking only lowers the count. Elements 3 and 4 keep their values out of sight, so growing
    // back to 5 finds 14 again.
    store.SetArray(3);
    EXPECT_EQ(store.GetCount(), 3);
    EXPECT_EQ(store.GetElement(2).GetInteger(), 12);
    store.SetArray(5);
    EXPECT_EQ(store.GetElement(4).GetInteger(), 14);
    // Six elements exceed the five allocated, so a new array of undefined elements replaces the
    // old one and the values are gone. For arrays the allocated size counts elements.
    store.SetArray(6);
    EXPECT_EQ(store.GetElement(0).GetType(), QUARL_UNDEFINED);
    EXPECT_EQ(store.GetAllocated(), 6u);
}

TEST(SQLValueStore, ComparesByThreeValuedLogic) {
    const test::TextEnvironment environment;
    struct Row {
        SQLValueStore left, right;
        int32_t oper;
        SQLTruthValue result;
    };
    // Trailing blanks do not count in texts. Raw bytes compare unsigned, so FF is above 01, and a
    // prefix is below the longer value. NaN is above 1 but not equal to itself. In arrays a pair
    // with a NULL leaves the result unknown unless another pair settles it: {1, NULL} against {1,
    // 5} is unknown, against {2, 5} it is unequal. Arrays of different counts are unequal.
    const Row kTable[] = {
        {integer(2), real(2.0), kCompEqual, kTruthTrue},
        {real(1.5), integer(2), kCompLessThan, kTruthTrue},
        {string("ab"), string("ab  "), kCompEqual, kTruthTrue},
        {string("ab"), string("ab  "), kCompNotEqual, kTruthFalse},
        {string("ab"), string("abc"), kCompLessThan, kTruthTrue},
        {string("b"), string("abc"), kCompGreaterThanOrEqual, kTruthTrue},
        {null_integer(), integer(1), kCompEqual, kTruthUnknown},
        {integer(1), null_integer(), kCompNotEqual, kTruthUnknown},
        {null_integer(), null_integer(), kCompLessThanOrEqual, kTruthUnknown},
        {raw("\x01\x02"), raw("\x01\x02\x03"), kCompLessThan, kTruthTrue},
        {raw("\x01\x02"), raw("\x01\x02"), kCompGreaterThanOrEqual, kTruthTrue},
        {raw("\xff"), raw("\x01\x02"), kCompGreaterThan, kTruthTrue},
        {real(NAN), real(1), kCompGreaterThan, kTruthTrue},
        {real(NAN), real(NAN), kCompEqual, kTruthFalse},
        {array({integer(1), null_integer()}), array({integer(1), integer(5)}), kCompEqual, kTruthUnknown},
        {array({integer(1), null_integer()}), array({integer(1), integer(5)}), kCompNotEqual, kTruthUnknown},
        {array({integer(1), null_integer()}), array({integer(2), integer(5)}), kCompEqual, kTruthFalse},
        {array({integer(1), null_integer()}), array({integer(2), integer(5)}), kCompNotEqual, kTruthTrue},
        {array({}), array({}), kCompEqual, kTruthTrue},
        {array({integer(1)}), array({integer(1), integer(2)}), kCompEqual, kTruthFalse},
    };
    int row_number = 0;
    for (const Row& row : kTable) {
        EXPECT_EQ(SQLValueStore::Compare(row.left, row.right, row.oper), row.result) << "row " << row_number;
        ++row_number;
    }
}

TEST(SQLValueStore, TellsIdentityForGrouping) {
    const test::TextEnvironment environment;
    // Unlike Compare, IsEqual answers just true or false: two NULLs are the same, and a NULL
    // differs from 0 even though this one has a 0 underneath.
    EXPECT_TRUE(null_integer().IsEqual(null_integer()));
    EXPECT_FALSE(null_integer().IsEqual(integer(0)));
    EXPECT_TRUE(string("a ").IsEqual(string("a")));
    // The language is part of the identity, while trailing blanks in the text are not.
    EXPECT_FALSE(ml_string("en", "x").IsEqual(ml_string("nl", "x")));
    EXPECT_TRUE(ml_string("en", "x  ").IsEqual(ml_string("en", "x")));
    EXPECT_TRUE(array({integer(1), null_integer()}).IsEqual(array({integer(1), null_integer()})));
    EXPECT_FALSE(array({integer(1)}).IsEqual(array({integer(2)})));
}

TEST(SQLValueStore, IsEmptyWhenNullZeroOrBlank) {
    EXPECT_TRUE(string("   ").IsEmpty());
    EXPECT_FALSE(string(" a ").IsEmpty());
    EXPECT_FALSE(real(NAN).IsEmpty());
    EXPECT_TRUE(real(0.0).IsEmpty());
    // The s suffix keeps both zero bytes; a plain literal would end at the first one and pass no
    // bytes at all.
    EXPECT_TRUE(raw("\0\0"s).IsEmpty());
    EXPECT_FALSE(array({}).IsEmpty());
    // The 0 makes the array empty although the 1 is not, yet an array without elements does not
    // count as empty.
    EXPECT_TRUE(array({integer(1), integer(0)}).IsEmpty());
    EXPECT_TRUE(null_integer().IsEmpty());
    EXPECT_TRUE(ml_string("en", "  ").IsEmpty());
}

TEST(SQLValueStoreDeathTest, StopsForATypeItCannotHandle) {
    SQLValueStore blob;
    blob.SetBlob("x", 1);
    // The message contains single backslashes. Each is written as four here, halved once by the
    // C++ literal and once by the regular expression.
    EXPECT_DEATH(blob.IsEmpty(),
                 "in file db\\\\lib\\\\sql\\\\include\\\\sqlvaluestore, line [0-9]+\\.\n"
                 "Internal error:\nSQLValueStore::IsEmpty\\(\\) not implemented for QUARL_BLOB");
    SQLValueStore undefined;
    EXPECT_DEATH(
        SQLValueStore().Assign(undefined),
        "in file db\\\\lib\\\\sql\\\\valuestore\\\\sqlvaluestore, line [0-9]+\\.\nInternal error:\nUnexpected type 0");
    // Past the fast copy of numbers, to a store that holds a text.
    SQLValueStore text = string("abc");
    EXPECT_DEATH(text.Assign(undefined), "Unexpected type 0");
    EXPECT_DEATH(SQLValueStore::Compare(integer(1), string("a"), kCompEqual), "Unexpected types 1 and 2");
    EXPECT_DEATH(SQLValueStore::Compare(integer(1), integer(2), 6), "Unexpected compOper 6");
    // Both the types and the operator are wrong, and the message is about the types, so they are
    // checked before the operator.
    EXPECT_DEATH(SQLValueStore::Compare(integer(1), string("a"), -1), "Unexpected types 1 and 2");
    // The cast works in one direction only: an integer becomes a real in the cast test below, but
    // a real does not become an integer.
    EXPECT_DEATH(SQLValueStore().CopyAndCast(real(1), QUARL_INTEGER),
                 "SQLValueStore::CopyAndCast: Cannot cast type REAL to type INTEGER");
}

TEST(SQLValueStore, ConcatenatesTextsAndBytes) {
    SQLValueStore result;
    // One raw operand makes the whole result raw, with the text added as its bytes: 01 and then 61
    // for the letter a.
    result.Concatenate(raw("\x01"), string("a"));
    EXPECT_EQ(result.GetType(), QUARL_RAW);
    EXPECT_EQ(result.GetBytes(), "\x01\x61");
    result.Concatenate(string("a"), null_integer());
    EXPECT_TRUE(result.IsNull());
    SQLValueStore text = string("ab");
    // The store is both operands and the result, so its two characters must be read twice before
    // they are overwritten.
    text.Concatenate(text, text);
    EXPECT_EQ(text.GetBytes(), "abab");
    EXPECT_STREQ(text.GetData(), "abab");
}

TEST(SQLValueStore, CastsTextToOneMLStringPerDataLanguage) {
    // The language list read here is shared state that the cast consults: it decides how many
    // elements the array below gets.
    al_read_data_langs("en_US:b\nnl   :a\nde   :a\nfr   :+\n");
    SQLValueStore result;
    result.CopyAndCast(string("x"), QUARL_ML_STRING);
    ASSERT_EQ(result.GetType(), QUARL_ARRAY);
    ASSERT_EQ(result.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        // The cast does not know the language of a plain text, so the elements all get the same
        // "und" and not the languages from the list.
        EXPECT_EQ(result.GetElement(i).GetLanguage(), "und  ");
        EXPECT_EQ(result.GetElement(i).GetBytes(), "x");
    }
    // The result still holds the array of the previous cast, which has to give way to a plain
    // number.
    result.CopyAndCast(integer(3), QUARL_REAL);
    EXPECT_EQ(result.GetType(), QUARL_REAL);
    EXPECT_EQ(result.GetReal(), 3.0);
    // An array is cast element by element and keeps its count.
    result.CopyAndCast(array({integer(1), integer(2)}), QUARL_REAL);
    EXPECT_EQ(result.GetElement(1).GetReal(), 2.0);
}

TEST(SQLValueStore, EditsTextInPlace) {
    const test::TextEnvironment environment;
    SQLValueStore text = string("ab  ");
    text.TrimTrailingBlanks();
    EXPECT_EQ(text.GetLength(), 2);
    text.PadWithSpaces(2);
    EXPECT_STREQ(text.GetData(), "ab  ");
    text.Append("cd", 2);
    text.ToUpper();
    EXPECT_STREQ(text.GetData(), "AB  CD");
    text.ToLower();
    EXPECT_EQ(text.GetBytes(), "ab  cd");
    // Cutting the length also sets a new closing zero, otherwise the C string would still read on
    // into the old text.
    text.SetLength(1);
    EXPECT_STREQ(text.GetData(), "a");

    // A four-byte character whose second byte is 0xC0 or more takes two columns, another one column.
    SQLValueStore wide = string("a\x9B\xC1\x01\x02z");
    // The width is 1 + 2 + 1 = 4, so two blanks follow the 6 bytes. The narrow text below has
    // width 3 and gets three blanks, which makes 9 bytes.
    wide.PadToWidth(6);
    EXPECT_EQ(wide.GetLength(), 8);
    SQLValueStore narrow = string("a\x9B\x01\xC1\x02z");
    narrow.PadToWidth(6);
    EXPECT_EQ(narrow.GetLength(), 9);
    // The text is already 6 columns wide; padding never cuts, so the smaller width changes
    // nothing.
    narrow.PadToWidth(2);
    EXPECT_EQ(narrow.GetLength(), 9);
    SQLValueStore ml = ml_string("en", "x");
    // Reserve makes the text itself longer: two blanks are added after the x, and the language in
    // front stays as it was.
    ml.Reserve(2);
    EXPECT_EQ(ml.GetBytes(), "x  ");
    EXPECT_EQ(ml.GetLanguage(), "en   ");

    SQLValueStore bytes = raw("\x01");
    bytes.AppendZeros(2);
    EXPECT_EQ(bytes.GetBytes(), "\x01\0\0"s);
    EXPECT_FALSE(bytes.IsPrintableAscii());
    // The blank (20) and the tilde (7E) are the two ends of printable ASCII, so both limits have
    // to be included.
    EXPECT_TRUE(string("Ab ~").IsPrintableAscii());
    SQLValueStore filled;
    // A filled text has no language of its own either and gets "und", with the character repeated
    // 3 times.
    filled.SetFilledMLString('-', 3);
    EXPECT_EQ(filled.GetLanguage(), "und  ");
    EXPECT_EQ(filled.GetBytes(), "---");
}

}  // namespace
}  // namespace tarv
