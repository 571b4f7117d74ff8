/*
 * Binds statement values into database bind variables, one at a time through SQLRSValueBind and as
 * a set through SQLRSFetchParameters. A test puts a value into a parameter, constant or outer row,
 * runs the bind and reads the outcome from the qps_holder that its variable was taken from. The
 * set has a fixed order: add the binds, resolve their value stores against a prepare context, then
 * call Bind, which may be repeated when the sources change. Settings changed in dbs_properties()
 * outlive a test, so a test that changes them puts them back itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "driver/agent/fetch_parameters.h"
#include "driver/common/server_property.h"
#include "driver/framework/query/query_table.h"
#include "sql/base/exceptions.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/wire/parameter.h"

namespace tarv::driver::test {
namespace {

/// A statement parameter bound into a variable that has no column, as a condition's parameter reference is.
struct Bound {
    // The null column leaves the variable without a layout of its own. It is taken from the
    // holder, so what a bind writes into it shows in holder.value().
    Bound() {
        holder.assign(qp_value::of(0));
        variable = &holder.variable(arena, nullptr);
    }

    SQLValueStore& value() { return parameter.GetValueStore(); }
    std::string_view text() const { return holder.value().text; }

    // Declared before the holder that is handed it, so it is destroyed after the holder.
    qp_arena arena{"test"};
    SQLParameter parameter;
    qps_holder holder;
    // Not owned: it is the address of what holder.variable() returned, so a copied Bound would
    // still point at the variable of its source.
    qps_bind_var* variable;
};

// Runs one Copy that has to throw. The catch also takes classes derived from Exception, so with
// the general SQLException the SQLSTATE is what tells one refusal from another; an unrelated
// exception escapes and fails the test.
template <class Exception>
void expect_refusal(SQLRSValueBind& bind, const char* state) {
    try {
        bind.Copy();
        ADD_FAILURE() << "no " << state;
    } catch (const Exception& exception) {
        EXPECT_STREQ(exception.GetSQLState(), state);
    }
}

TEST(ValueBind, FitsItsFirstValueAndThenRefusesAnotherShape) {
    Bound bound;
    // More than the first text needs, yet size() is 5 below: the variable takes the length of the
    // value.
    bound.variable->free_size = 10;
    SQLRSValueBind bind(bound.parameter, *bound.variable);
    bound.value().SetInteger(0);
    bind.Reshape();  // a variable of an integer
    bound.value().SetString("abcde");
    bind.Copy();
    EXPECT_TRUE(bind.IsBound());
    EXPECT_EQ(bound.text(), "abcde");
    EXPECT_EQ(bound.variable->size(), 5);
    // The shape number serves as a change marker: equal after each refusal, greater once a
    // reshaped bind has copied again.
    const uint32_t shape = bound.variable->shape;

    // Once bound at 5 characters, only that length fits: 6 gives 22001, 4 gives 22026, and a value
    // of another type gives QP010.
    bound.value().SetString("abcdef");
    expect_refusal<SQLExDEStringDataRightTruncation>(bind, "22001");
    bound.value().SetString("abcd");
    expect_refusal<SQLExDEStringDataLengthMismatch>(bind, "22026");
    bound.value().SetReal(1.5);
    expect_refusal<SQLException>(bind, "QP010");
    EXPECT_EQ(bound.variable->shape, shape) << "a refusal changes no shape";
    EXPECT_EQ(bound.text(), "abcde");

    // Reshape only gives up the old shape; the Copy after it takes the type and length of the
    // value present by then.
    bind.Reshape();
    EXPECT_FALSE(bind.IsBound());
    bind.Copy();
    EXPECT_EQ(bound.variable->type(), ValueType::kDouble);
    EXPECT_EQ(bound.holder.value().real.value, 1.5);
    EXPECT_GT(bound.variable->shape, shape);
}

TEST(ValueBind, BindsAnIntegerThatBecomesARealAfterAReshape) {
    Bound bound;
    SQLRSValueBind bind(bound.parameter, *bound.variable);
    bound.value().SetInteger(7);
    bind.Copy();
    EXPECT_EQ(bound.holder.value().integer, 7);
    EXPECT_EQ(bound.variable->type(), ValueType::kLong);
    bound.value().SetReal(2.25);
    // Numbers are not converted either way: a real is refused by an integer variable here, and an
    // integer by a double one below.
    expect_refusal<SQLException>(bind, "QP010");
    bind.Reshape();
    bind.Copy();
    EXPECT_EQ(bound.variable->type(), ValueType::kDouble);
    bound.value().SetInteger(3);
    expect_refusal<SQLException>(bind, "QP010");
}

TEST(ValueBind, BindsEmptyTextsNullsAndTimesAsTheDatabaseTakesThem) {
    Bound bound;
    SQLRSValueBind bind(bound.parameter, *bound.variable);
    bound.value().SetString("");
    bind.Copy();
    // An empty text arrives as a single blank, which keeps it apart from the null bound next.
    EXPECT_EQ(bound.text(), " ");

    bound.value().SetNull();
    // No Reshape is needed although the bind holds a text: a null fits the shape already taken.
    bind.Copy();
    EXPECT_TRUE(bound.holder.value().is_null());
    EXPECT_TRUE(bind.IsBound());

    Bound time;
    SQLRSValueBind stamp(time.parameter, *time.variable);
    time.value().SetTimestamp((int64_t{1} << 32) + 1234);
    stamp.Copy();
    EXPECT_EQ(time.holder.value().integer, 1234) << "the low 32 bits";
}

TEST(ValueBind, RefusesATextLongerThanTheDatabaseTakesEvenWhenUnbound) {
    Bound bound;
    SQLRSValueBind bind(bound.parameter, *bound.variable);
    // The limit is tested before there is any shape. The refused 5 characters leave the bind open,
    // so the 4 that follow bind without a Reshape.
    dbs_properties().max_string_length = 4;
    bound.value().SetString("abcde");
    expect_refusal<SQLExDEStringDataRightTruncation>(bind, "22001");
    bound.value().SetString("abcd");
    bind.Copy();
    EXPECT_EQ(bound.text(), "abcd");
    dbs_properties().max_string_length = 0;
}

TEST(ValueBind, BindsSingleByteTextsAsSuchInTheUnicodeStore) {
    dbs_properties().sql_flags |= kSqlUnicodeText;
    Bound bound;
    SQLRSValueBind bind(bound.parameter, *bound.variable);
    bound.value().SetString("abcd");
    bind.Copy();
    EXPECT_EQ(bound.variable->type(), ValueType::kString);
    // Also four bytes, so their number is not the reason for the refusal: the same bytes bind
    // after a Reshape, as kTstring instead of kString.
    bound.value().SetString("\x9B\xC0\x80\x80");
    expect_refusal<SQLExDEStringDataRightTruncation>(bind, "22001");
    bind.Reshape();
    bind.Copy();
    EXPECT_EQ(bound.variable->type(), ValueType::kTstring);
    dbs_properties().sql_flags &= ~kSqlUnicodeText;
    bind.Reshape();
    bound.value().SetString("abcd");
    bind.Copy();
    EXPECT_EQ(bound.variable->type(), ValueType::kTstring) << "outside the Unicode store every text is multibyte";
}

TEST(ValueBind, KeepsTheLayoutOfItsColumnWhenFixed) {
    qp_arena arena{"test"};
    dbs_column column;
    column.type = ValueType::kString;
    column.size = 5;
    qps_holder holder;
    holder.assign(qp_value::of(std::string_view("x")));
    // The variable takes its layout from the column, and the last argument of the bind fixes it
    // there.
    qps_bind_var& variable = holder.variable(arena, &column);
    SQLParameter parameter;
    SQLRSValueBind bind(parameter, variable, true);

    // Seven characters for a column of five pass because the two beyond it are blanks; the seven
    // of "abcdefg" below are refused.
    parameter.GetValueStore().SetString("abcde  ");
    bind.Copy();
    EXPECT_EQ(holder.value().text, "abcde") << "blanks beyond the column are cut";
    parameter.GetValueStore().SetString("abc");
    bind.Copy();
    // Only the three characters given are compared; what fills the column behind them is left
    // open.
    EXPECT_EQ(holder.value().text.substr(0, 3), "abc");
    parameter.GetValueStore().SetString("abcdefg");
    expect_refusal<SQLExDEStringDataRightTruncation>(bind, "22001");
    bind.Reshape();
    EXPECT_EQ(variable.column, &column) << "a fixed bind is never reshaped";
}

// A substring call without a length has no value in length, and its bound_length is then not
// compared.
struct SubstringCase {
    int32_t start;
    std::optional<int32_t> length;
    int32_t bound_start, bound_length;
};

TEST(FetchParameters, ClipSubstringsToTheirText) {
    // The text has 5 characters, counted from 1. Start 0 with length 3 covers positions 0 to 2, of
    // which 1 and 2 exist, hence 1 and 2. Start 7 lies past the end and becomes 1. A negative
    // length is passed on unchanged.
    const SubstringCase cases[] = {{0, 3, 1, 2}, {7, std::nullopt, 1, 0}, {2, std::nullopt, 2, 4}, {2, -1, 2, -1}};
    for (const auto& [start, length, bound_start, bound_length] : cases) {
        qp_arena arena{"test"};
        qps_holder start_holder, length_holder;
        start_holder.assign(qp_value::of(0));
        length_holder.assign(qp_value::of(0));
        SQLRSFetchParameters parameters;
        parameters.AddSubstrBind(
            std::make_shared<SQLRSSCStringConst>("abcde"), std::make_shared<SQLRSSCIntegerConst>(start),
            length ? std::make_shared<SQLRSSCIntegerConst>(*length) : nullptr, start_holder.variable(arena, nullptr),
            length ? &length_holder.variable(arena, nullptr) : nullptr);
        SQLPrepareContext context(0, 1);
        parameters.ResolveValueStores(context);
        parameters.Bind();
        EXPECT_EQ(start_holder.value().integer, bound_start) << start;
        if (length) {
            EXPECT_EQ(length_holder.value().integer, bound_length) << start;
        }
    }
}

TEST(FetchParameters, BindANullSubstringStartAsNullBounds) {
    qp_arena arena{"test"};
    SQLParameter start;
    // The start is a typed parameter without a value. It makes the length null as well, although
    // that is the constant 2.
    start.SetType(QUARL_INTEGER, 0, 1);
    start.SetNull();
    qps_holder start_holder, length_holder;
    SQLRSFetchParameters parameters;
    parameters.AddSubstrBind(std::make_shared<SQLRSSCStringConst>("abcde"),
                             std::make_shared<SQLRSSCParameterRef>(&start), std::make_shared<SQLRSSCIntegerConst>(2),
                             start_holder.variable(arena, nullptr), &length_holder.variable(arena, nullptr));
    SQLPrepareContext context(0, 1);
    parameters.ResolveValueStores(context);
    // Put in after resolving, so the null found below can only come from Bind.
    start_holder.assign(qp_value::of(9));
    parameters.Bind();
    EXPECT_TRUE(start_holder.value().is_null());
    EXPECT_TRUE(length_holder.value().is_null());
}

TEST(FetchParameters, NameTheirTablesAndBindOuterColumns) {
    qp_arena arena{"test"};
    SQLRSFetchParameters parameters;
    // The aliases are written into these elements through the references given to AddTable, so the
    // vector must not grow afterwards. Eleven tables reach the step from a9 to b0.
    std::vector<qps_table> tables(11);
    for (qps_table& table : tables) parameters.AddTable(table);

    SQLValueStore outer;
    outer.SetString("outer");
    qps_holder holder;
    holder.assign(qp_value::of(std::string_view("x")));
    // Level -1 is the buffer one below the top of the stack, column 0 its first value. A reference
    // one level out therefore counts for depth 1 but not for depth 2.
    parameters.AddOuterRefBind(-1, 0, holder.variable(arena, nullptr));
    EXPECT_TRUE(parameters.HasOuterReferences(1));
    EXPECT_FALSE(parameters.HasOuterReferences(2));
    EXPECT_FALSE(parameters.IsIndependent(1));
    EXPECT_TRUE(parameters.IsIndependent(2));

    SQLPrepareContext context(0, 1);
    // The outer row goes first and the fetch's own, empty level on top of it; in the other order
    // -1 would find no column.
    context.GetStack().PushBuffer({&outer});
    context.GetStack().PushBuffer({});
    parameters.ResolveValueStores(context);
    EXPECT_EQ(tables[0].alias, "a0");
    EXPECT_EQ(tables[9].alias, "a9");
    EXPECT_EQ(tables[10].alias, "b0");
    parameters.Bind();
    EXPECT_EQ(holder.value().text, "outer");
    // The store is resolved by address: a change made after resolving reaches the next Bind, so
    // the store has to outlive the binds.
    outer.SetNull();
    parameters.Bind();
    EXPECT_TRUE(holder.value().is_null());
}

TEST(FetchParameters, BindOuterColumnsOfEveryTypeAsTheDatabaseTakesThem) {
    struct Case {
        std::function<void(SQLValueStore&)> set;
        qp_value expected;
    };
    const Case cases[] = {
        {[](SQLValueStore& v) { v.SetInteger(-7); }, qp_value::of(-7)},
        {[](SQLValueStore& v) { v.SetDate(738000); }, qp_value::of(738000)},
        {[](SQLValueStore& v) { v.SetIntervalDays(-3); }, qp_value::of(-3)},
        {[](SQLValueStore& v) { v.SetTimestamp(1'700'000'000); }, qp_value::of(1'700'000'000)},
        {[](SQLValueStore& v) { v.SetIntervalSeconds(-90); }, qp_value::of(-90)},
        {[](SQLValueStore& v) { v.SetReal(-2.5); }, qp_value::of(qp_double{-2.5})},
        {[](SQLValueStore& v) { v.SetRaw(std::string_view("\x01\0\x02", 3)); },
         qp_value::of(std::string_view("\x01\0\x02", 3))},
    };
    for (const Case& test : cases) {
        qp_arena arena{"test"};
        SQLValueStore outer;
        test.set(outer);
        qps_holder holder;
        // Starting as a text, the holder shows that the bind changes the type too.
        holder.assign(qp_value::of(std::string_view("x")));
        SQLRSFetchParameters parameters;
        parameters.AddOuterRefBind(-1, 0, holder.variable(arena, nullptr));
        SQLPrepareContext context(0, 1);
        context.GetStack().PushBuffer({&outer});
        context.GetStack().PushBuffer({});
        parameters.ResolveValueStores(context);
        parameters.Bind();
        const qp_value& bound = holder.value();
        SCOPED_TRACE(static_cast<int>(outer.GetType()));
        // All four fields are compared, so those that a kind does not use must also be as
        // qp_value::of leaves them.
        EXPECT_EQ(bound.kind, test.expected.kind);
        EXPECT_EQ(bound.integer, test.expected.integer);
        EXPECT_EQ(bound.real.value, test.expected.real.value);
        EXPECT_EQ(bound.text, test.expected.text);
    }
}

TEST(FetchParameters, RestoreWhatAFailedConversionAdded) {
    qp_arena arena{"test"};
    SQLRSFetchParameters parameters;
    qps_table first, second;
    SQLParameter parameter;
    qps_holder holder;
    parameters.AddTable(first);
    parameters.Mark();
    // Nothing was added since the mark, so this takes nothing away. The mark stays valid, and the
    // second Restore below goes back to the same single table.
    parameters.Restore();
    EXPECT_EQ(parameters.GetTables().size(), 1u);
    parameters.AddTable(second);
    parameters.AddParamBind(parameter, holder.variable(arena, nullptr));
    parameters.AddOuterRefBind(-1, 0, holder.variable(arena, nullptr));
    EXPECT_FALSE(parameters.IsIndependent(0));
    parameters.Restore();
    EXPECT_EQ(parameters.GetTables().size(), 1u);
    EXPECT_FALSE(parameters.HasValueBinds());
    EXPECT_TRUE(parameters.IsIndependent(5));
}

}  // namespace
}  // namespace tarv::driver::test
