/*
 * Tests the set of possible types that plan expressions collect, and the list that owns such
 * expressions. A set is a bit mask, and much of its behaviour turns on promotion: INTEGER may
 * become REAL and STRING may become ML_STRING, but not the other way round. The list is tested
 * with a small expression class that counts its destructions, so that ownership can be checked by
 * number.
 */
#include "sql/plan/expressions/type_flags.h"

#include <gtest/gtest.h>

#include "sql/plan/expressions/value_expr_list.h"

namespace tarv::test {
namespace {

constexpr uint32_t kIntegerLiteral =
    QUARL_INTEGER | QUARL_DATE | QUARL_TIMESTAMP | QUARL_INTERVAL_DAYS | QUARL_INTERVAL_SECONDS;

TEST(TypeFlags, UniqueTypeCountsPromotion) {
    struct Case {
        uint32_t set;
        bool unique;
        uint32_t type;
    };
    // Two types count as one if the first promotes to the second: INTEGER with REAL gives REAL.
    // INTEGER with DATE has no such link and an empty set has no type, so both give false.
    for (const Case& c : {Case{QUARL_INTEGER | QUARL_REAL, true, QUARL_REAL},
                          Case{QUARL_STRING | QUARL_ML_STRING, true, QUARL_ML_STRING}, Case{0, false, 99},
                          Case{QUARL_INTEGER | QUARL_DATE, false, 99}, Case{QUARL_BLOB, true, QUARL_BLOB}}) {
        // The start value 99 shows that the output is left untouched when there is no unique type.
        uint32_t type = 99;
        EXPECT_EQ(SQLVTTypeFlags(c.set).GetUniqueType(type), c.unique) << c.set;
        EXPECT_EQ(type, c.type) << c.set;
    }
}

TEST(TypeFlags, IntersectionPromotesEitherWay) {
    struct Case {
        uint32_t left, right, result;
    };
    // A type that matches only through promotion yields the wider one, whichever side it is on.
    // INTEGER or DATE against DATE leaves DATE, as INTEGER finds no partner, and STRING against
    // INTEGER leaves the empty set.
    for (const Case& c :
         {Case{QUARL_INTEGER, QUARL_REAL, QUARL_REAL}, Case{QUARL_REAL, QUARL_INTEGER, QUARL_REAL},
          Case{QUARL_STRING, QUARL_ML_STRING, QUARL_ML_STRING},
          Case{QUARL_INTEGER | QUARL_DATE, QUARL_DATE, QUARL_DATE}, Case{QUARL_STRING, QUARL_INTEGER, 0}}) {
        SQLVTTypeFlags flags(c.left);
        // The call changes the set itself and also returns the result, so both are compared.
        EXPECT_EQ(flags.IntersectPromoting(SQLVTTypeFlags(c.right)).Get(), c.result);
        EXPECT_EQ(flags.Get(), c.result);
    }
}

TEST(TypeFlags, PreferRealSingleAndPromotion) {
    SQLVTTypeFlags integer(kIntegerLiteral);
    // Without REAL in the set nothing is removed; with it, as in the next case, the date and time
    // types are dropped.
    EXPECT_EQ(integer.PreferReal().Get(), kIntegerLiteral);
    SQLVTTypeFlags real(QUARL_REAL | SQLVTTypeFlags::kDateTimes);
    EXPECT_EQ(real.PreferReal().Get(), static_cast<uint32_t>(QUARL_REAL));

    SQLVTTypeFlags flags(QUARL_STRING);
    // An empty mask is accepted and replaces STRING, whereas a mask of two types is refused and
    // leaves the set as it was.
    EXPECT_TRUE(flags.SetIfSingle(0));
    EXPECT_TRUE(flags.IsEmpty());
    EXPECT_FALSE(flags.SetIfSingle(QUARL_REAL | QUARL_INTEGER));
    EXPECT_TRUE(flags.IsEmpty());

    SQLVTTypeFlags numbers(QUARL_INTEGER | QUARL_REAL);
    // Promotable and needing promotion differ: the set can serve as REAL, but it already contains
    // REAL, so nothing has to be promoted.
    EXPECT_TRUE(numbers.IsPromotable(QUARL_REAL));
    EXPECT_FALSE(numbers.NeedsPromotion(QUARL_REAL));
    EXPECT_TRUE(SQLVTTypeFlags(QUARL_INTEGER).NeedsPromotion(QUARL_REAL));
    EXPECT_TRUE(SQLVTTypeFlags(QUARL_STRING).NeedsPromotion(QUARL_ML_STRING));
    EXPECT_FALSE(SQLVTTypeFlags(QUARL_REAL).IsPromotable(QUARL_INTEGER));
    SQLVTTypeFlags all;
    all.SetAll();
    // 1919 is 2047 less 128, so one bit below the highest is left out of the full set. The number
    // has to change if a type is added to it.
    EXPECT_EQ(all.Get(), 1919u);
    EXPECT_FALSE(all.Contains(QUARL_ARRAY));
}

// An expression with an identity: a copy gets the id plus 100, and each destruction adds one to a
// counter outside the object.
struct Marker final : SQLVTSCValueExpr {
    Marker(int id, int* deaths) : id(id), deaths(deaths) {}
    ~Marker() override { ++*deaths; }
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) override { return self; }
    SQLVTSCValueExprPtr Clone() const override { return std::make_unique<Marker>(id + 100, deaths); }
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext&) const override { return nullptr; }
    void AddTypeFlags(SQLVTTypeFlags&) override {}
    void Dump() const override {}
    void MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) override {}
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                     const SQLWhereUsedHook*, int32_t) override {
        return self;
    }
    int id;
    int* deaths;
};

TEST(ValueExprList, OwnsItsExpressionsAndHandsOutRemovedOnes) {
    // Declared before the survivor, whose destructor still writes to this counter when the test
    // ends.
    int deaths = 0;
    std::unique_ptr<SQLVTSCValueExpr> survivor;
    {
        SQLVTSCValueExprList list;
        list.Append(std::make_unique<Marker>(2, &deaths));
        list.Append(std::make_unique<Marker>(3, &deaths));
        list.Prepend(std::make_unique<Marker>(1, &deaths));
        EXPECT_EQ(list.Count(), 3);
        std::vector<int> seen;
        for (bool more = list.First(); more; more = list.Next()) {
            int id = static_cast<Marker&>(*list.Current()).id;
            seen.push_back(id);
            // Removal in the middle of a walk must not disturb it: after 2 is taken out, Next
            // still reaches 3. The caller owns the removed expression, and the id was read
            // beforehand because the current element is gone.
            if (id == 2) survivor = list.RemoveCurrent();
        }
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(list.Count(), 2);
        // Copies the two that remain, 1 and 3, in order, so the first copy has id 101.
        SQLVTSCValueExprList copy = list.Clone();
        EXPECT_EQ(static_cast<Marker&>(**copy.begin()).id, 101);
        EXPECT_TRUE(survivor->GetTypeFlags().IsEmpty());
    }
    EXPECT_EQ(deaths, 4);  // two in the list, two copies
    // The removed expression outlives the list and is not among the four destroyed.
    EXPECT_EQ(static_cast<Marker&>(*survivor).id, 2);
}

}  // namespace
}  // namespace tarv::test
