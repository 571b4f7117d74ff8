#include <gtest/gtest.h>

#include <vector>

#include "vm/fast/executor.h"

namespace tarv::fast {
namespace {

Op call_of(CallSite& site) {
    return {.code = Code::kCall, .x = &site};
}

Op return_from(CallSite& site, Code code = Code::kReturnHereLong) {
    return {.code = code, .w = &site};
}

// A call that the trace returns from with a value takes no mark of the string stack only where nothing in between can
// push or drop a string: a step, a kernel, a text stored or a return with none would leave the stack elsewhere.
TEST(StringMarks, ACallTakesNoMarkOnlyWhereNothingWithinTouchesTheStringStack) {
    struct Case {
        std::vector<Code> within;
        Code leave;
        bool keeps;
    };
    const Case kCases[] = {
        {{}, Code::kReturnHereLong, true},
        {{Code::kMultiplyLong, Code::kLoadDouble, Code::kIfDoubles, Code::kPushVariable},
         Code::kReturnHereDouble,
         true},
        {{Code::kSubscript, Code::kStoreLongElement, Code::kSquareRoot}, Code::kReturnHereLong, true},
        {{Code::kCheckLongList, Code::kLoadLongOfList, Code::kLoadDoubleOfList, Code::kStoreLongOfList,
          Code::kStoreDoubleOfList},
         Code::kReturnHereDouble,
         true},
        {{Code::kAddLong, Code::kStep}, Code::kReturnHereLong, false},
        {{Code::kKernel}, Code::kReturnHereLong, false},
        {{Code::kStoreJoined}, Code::kReturnHereDouble, false},
        {{Code::kDropTemporaries}, Code::kReturnHereLong, false},
        {{Code::kPushLiteral, Code::kKernel}, Code::kReturnHereLong, false},
        {{Code::kAddLong}, Code::kReturnHereNothing, false},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << &test - kCases);
        CallSite site{};
        std::vector<Op> ops{{.code = Code::kAddLong}, call_of(site)};
        for (const Code code : test.within) ops.push_back({.code = code});
        ops.push_back(return_from(site, test.leave));
        keep_string_marks(ops);
        EXPECT_EQ(site.keeps_strings, test.keeps);
    }
}

// An inner call is settled before the one around it, which keeps the mark only if the inner one does; a call that the
// trace does not return from keeps none, nor does one around it.
TEST(StringMarks, ACallAroundAnotherKeepsTheMarkOnlyWhereThatOneDoes) {
    CallSite outer{}, inner{}, later{};
    std::vector<Op> ops{call_of(outer),     call_of(inner), {.code = Code::kMultiplyLong}, return_from(inner),
                        return_from(outer), call_of(later), {.code = Code::kAddLong}};
    keep_string_marks(ops);
    EXPECT_TRUE(inner.keeps_strings);
    EXPECT_TRUE(outer.keeps_strings);
    EXPECT_FALSE(later.keeps_strings);

    CallSite around{}, step_within{};
    ops = {call_of(around),          call_of(step_within),     {.code = Code::kStep},
           return_from(step_within), {.code = Code::kAddLong}, return_from(around)};
    keep_string_marks(ops);
    EXPECT_FALSE(step_within.keeps_strings);
    EXPECT_FALSE(around.keeps_strings);

    CallSite open{}, closed{};
    ops = {call_of(open), call_of(closed), return_from(closed), {.code = Code::kAddLong}};
    keep_string_marks(ops);
    EXPECT_TRUE(closed.keeps_strings);
    EXPECT_FALSE(open.keeps_strings);
}

// A link within the call from which another trace can go on in it, as it carries the calls, may lead to code that
// touches the string stack before the return: the call takes its mark.
TEST(StringMarks, ACallKeepsNoMarkWhereALinkWithinCarriesItsCalls) {
    for (const bool carries_calls : {false, true}) {
        SCOPED_TRACE(carries_calls);
        CallSite site{};
        Op link{.code = Code::kIfLess};
        const int within = 0;
        if (carries_calls) link.w = &within;
        std::vector<Op> ops{call_of(site), link, {.code = Code::kAddLong}, return_from(site)};
        keep_string_marks(ops);
        EXPECT_EQ(site.keeps_strings, !carries_calls);
        EXPECT_EQ(ops[3].code, carries_calls ? Code::kReturnHereLong : Code::kReturnHereKeptLong);
    }
}

// Such a call's return has a form that sets no mark, unless it copies references back.
TEST(StringMarks, AReturnThatCopiesNothingBackAndKeepsTheMarkHasAFormOfItsOwn) {
    CallSite plain{}, copying{};
    const Reference reference{};
    const References references(&reference, 1);
    Op copies_back = return_from(copying, Code::kReturnHereDouble);
    copies_back.z = &references;
    std::vector<Op> ops{call_of(plain), {.code = Code::kAddLong}, return_from(plain), call_of(copying), copies_back};
    keep_string_marks(ops);
    EXPECT_EQ(ops[2].code, Code::kReturnHereKeptLong);
    EXPECT_EQ(ops[4].code, Code::kReturnHereDouble);
    EXPECT_TRUE(plain.keeps_strings);
    EXPECT_TRUE(copying.keeps_strings);
}

}  // namespace
}  // namespace tarv::fast
