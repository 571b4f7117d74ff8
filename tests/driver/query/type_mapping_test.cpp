/*
 * Checks the tables that translate between driver types, result set types, operand kinds and
 * evaluation classes, mostly as lists of pairs. Types without a translation are checked by the
 * result and by the message they leave, on stderr or in the query processor's trace. The last test
 * turns the rows of a result set into a set operand.
 */
#include "driver/framework/query/type_mapping.h"

#include <gmock/gmock.h>

#include "db/query/rds_sorted.h"

namespace tarv::driver {
namespace {

/// What the query processor traces while it lives.
class QueryTrace {
public:
    // The text is static because the writer captures nothing, and so it outlives each object. It
    // is emptied here to keep the lines of an earlier trace out.
    QueryTrace() {
        text().clear();
        qp_set_trace_writer([](std::string_view line) { text() += line; });
    }
    // Takes the writer away again, so that later tests do not add to the text.
    ~QueryTrace() { qp_set_trace_writer(nullptr); }
    static std::string& text() {
        static std::string lines;
        return lines;
    }
};

TEST(TypeMapping, DriverTypesGiveTheKindsOfOperands) {
    using enum ValueType;
    // Only the first entry names std::pair: it settles the list's element type, and the braced
    // entries are converted to it. The other lists here work the same way.
    for (const auto& [type, kind] : {std::pair(kChar, QpCode::kLong),
                                     {kShort, QpCode::kLong},
                                     {kLong, QpCode::kLong},
                                     {kDate, QpCode::kLong},
                                     {kTime, QpCode::kLong},
                                     {kFloat, QpCode::kDouble},
                                     {kDouble, QpCode::kDouble},
                                     {kString, QpCode::kString},
                                     {kRaw, QpCode::kString},
                                     {kTstring, QpCode::kString},
                                     {kBlob, QpCode::kString}}) {
        EXPECT_EQ(dbstype_to_qptype(type), kind) << static_cast<int>(type);
    }
    // The capture has to begin before the call that writes the message, and reading the text ends
    // it.
    testing::internal::CaptureStderr();
    // The cast makes a value that the function has no kind for. It answers kNone and reports the
    // number rather than failing.
    EXPECT_EQ(dbstype_to_qptype(static_cast<ValueType>(10)), QpCode::kNone);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Undefined type 10 in dbstype_to_qptype\n");
}

// The mapping is not one to one: packed and unpacked texts both give kString, and packed and
// unpacked raws both give kRaw. A reader of the driver type alone cannot tell which form the rows
// have.
TEST(TypeMapping, ResultSetTypesGiveDriverTypes) {
    using enum RdsType;
    for (const auto& [type, driver] : {std::pair(kByte, ValueType::kChar),
                                       {kShort, ValueType::kShort},
                                       {kLong, ValueType::kLong},
                                       {kFloat, ValueType::kFloat},
                                       {kDouble, ValueType::kDouble},
                                       {kText, ValueType::kString},
                                       {kPackedText, ValueType::kString},
                                       {kRaw, ValueType::kRaw},
                                       {kPackedRaw, ValueType::kRaw}}) {
        EXPECT_EQ(rdstype_to_dbstype(type), driver) << static_cast<int>(type);
    }
}

TEST(TypeMapping, EveryOperandHasAnEvaluationClass) {
    using enum ValueType;
    // Here the driver type decides, so a kString is byte text. An operand of kind QpCode::kString,
    // in the list further down, counts as multibyte text.
    for (const auto& [type, detail] : {std::pair(kChar, QpType::kInteger),
                                       {kDate, QpType::kInteger},
                                       {kTime, QpType::kInteger},
                                       {kFloat, QpType::kReal},
                                       {kTstring, QpType::kMultibyteText},
                                       {kBlob, QpType::kMultibyteText},
                                       {kString, QpType::kByteText},
                                       {kRaw, QpType::kByteText}}) {
        EXPECT_EQ(qs_operand_class(type), detail) << static_cast<int>(type);
    }
    // A missing operand is allowed and has no class.
    EXPECT_EQ(get_qp_type_detail(nullptr), QpType::kUnknown);
    for (const auto& [kind, detail] : {std::pair(QpCode::kSet, QpType::kUnknown),
                                       {QpCode::kString, QpType::kMultibyteText},
                                       {QpCode::kEnum, QpType::kInteger},
                                       {QpCode::kDouble, QpType::kReal},
                                       {QpCode::kServerCombined, QpType::kCombined}}) {
        // Only the kind is set; the class of these operands follows from that alone.
        const qp_operand operand{.type = kind};
        EXPECT_EQ(get_qp_type_detail(&operand), detail) << to_int(kind);
    }
    // The writer must be in place before the call below, or its line would be missed. The number
    // in that line is the value of QpCode::kTableView.
    const QueryTrace trace;
    const qp_operand view{.type = QpCode::kTableView};
    EXPECT_EQ(get_qp_type_detail(&view), QpType::kUnknown);
    EXPECT_THAT(QueryTrace::text(), testing::HasSubstr("Unexpected type 71 in get_qp_type_detail()\n"));
}

// A subquery's rows serve as a fixed set; raw keys among them are compared by their bytes, as texts are.
TEST(TypeMapping, AFixedSetIsReadFromItsFirstRowAlsoOfRawBytes) {
    // Both types get the same rows and must behave alike.
    for (const RdsType type : {RdsType::kText, RdsType::kRaw}) {
        const std::unique_ptr<qp_rds> rows = rds_open_single(type, 5, kRdsSorted);
        // The keys are given out of order, and the second has a zero byte in its middle. The
        // length 5 is therefore passed along: taken as a C string, that key would end after "aa".
        for (const char* text : {"bbbbb", "aa\0aa", "ccccc"})
            ASSERT_TRUE(rds_insert_distinct(*rows, ConstRow(text, 5)));
        qp_value value = qp_value::null();
        // The set points to the rows themselves and does not copy them, as the check on value.set
        // shows, so the rows have to live as long as the value is used. Afterwards the current
        // entry is the first, number 0, of three.
        ASSERT_TRUE(qs_make_fix_set(value, *rows)) << static_cast<int>(type);
        EXPECT_EQ(value.kind, QpCode::kSet);
        EXPECT_EQ(value.set, rows.get());
        EXPECT_EQ(rows->cur_entry, 0);
        EXPECT_EQ(rows->tot_entry, 3);
    }
}

}  // namespace
}  // namespace tarv::driver
