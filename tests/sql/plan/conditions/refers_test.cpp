/*
 * Checks the printed form of the plan's REFERS predicate and what the phases of a plan do with it.
 * `refers` builds the predicate with or without its foreign key and path. One test searches the
 * dump for the lines that these parts add; the other passes a predicate through name resolution
 * and the checks until ExtractRefers hands it to a collector.
 */
#include "sql/plan/conditions/refers.h"

#include <gtest/gtest.h>

#include "condition_fixture.h"
#include "sql/plan/parse/scope.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv::test {
namespace {

std::unique_ptr<SQLVTSCIdentifier> identifier(const std::string& qualifier, const std::string& part) {
    return std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(qualifier),
                                               std::make_unique<SQLVTSCIdentifier::String>(part));
}

// A missing part is passed as a null pointer. The mode goes in as it is, so a test can use a
// number without a name.
std::unique_ptr<SQLVTSCRefers> refers(bool foreign_key, bool path, int32_t mode) {
    std::unique_ptr<SQLVTSCReferencePath> elements;
    if (path) {
        elements = std::make_unique<SQLVTSCReferencePath>();
        elements->push_back(identifier("tcsls001", "cuno"));
        elements->push_back(identifier("tcsls002", "orno"));
    }
    return std::make_unique<SQLVTSCRefers>(
        single(text("c1")), foreign_key ? identifier("tcsls001", "cuno") : nullptr,
        std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("tccom001")),
        std::move(elements), mode);
}

TEST(PlanRefers, DumpsOnlyTheLinesOfWhatThePredicateHas) {
    const std::string bare = dump_of([] { refers(false, false, SQLVTSCRefers::kClear)->Dump(); });
    EXPECT_EQ(bare.find("fromForeignKey: "), std::string::npos) << bare;
    EXPECT_EQ(bare.find("path: "), std::string::npos) << bare;
    EXPECT_TRUE(bare.starts_with("Refers(\n   from: (")) << bare;
    EXPECT_TRUE(bare.ends_with("\n   unrefMode: Clear\n)\n")) << bare;

    const std::string whole = dump_of([] { refers(true, true, SQLVTSCRefers::kAuto)->Dump(); });
    EXPECT_NE(whole.find("\n   fromForeignKey: "), std::string::npos) << whole;
    EXPECT_NE(whole.find("\n   path: tcsls001.cuno, tcsls002.orno\n"), std::string::npos) << whole;
    EXPECT_NE(whole.find("\n   unrefMode: Auto\n"), std::string::npos) << whole;
    // The order of the lines is part of the printed form: foreign key, target, then path.
    EXPECT_LT(whole.find("fromForeignKey: "), whole.find("to: "));
    EXPECT_LT(whole.find("to: "), whole.find("path: "));

    // A mode without a name prints its label with nothing behind it.
    const std::string unnamed = dump_of([] { refers(false, false, 9)->Dump(); });
    EXPECT_NE(unnamed.find("\n   unrefMode: \n)\n"), std::string::npos) << unnamed;
}

TEST(PlanRefers, HasNoEvaluableFormAndIsLeftAsItIsByNamesAndChecks) {
    SQLVTSCSearchCondPtr predicate = refers(false, false, SQLVTSCRefers::kSkip);
    // Kept to recognise the object after ownership has moved: both name resolution and extraction
    // must hand on this very predicate, not a copy.
    SQLVTSCSearchCond* before = predicate.get();
    // There is no evaluable form, so a caller has to expect null here.
    EXPECT_EQ(predicate->CreateRS({}), nullptr);
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    CompnrRestrictionMap restrictions;
    // The call takes ownership and returns the condition to use from then on, so the result must
    // be stored. The object is determined before the argument is moved from, as C++17 orders it.
    predicate = predicate->ResolveNames(std::move(predicate), scopes, data, 0, restrictions, nullptr);
    EXPECT_EQ(predicate.get(), before);
    predicate->CheckTypes();
    predicate->CheckArrayUse();
    SQLVTReferCollector collector;
    // Null means that nothing of the condition remains in the tree. The collector owns the
    // predicate now, which keeps `before` valid for the last check.
    EXPECT_EQ(predicate->ExtractRefers(std::move(predicate), collector), nullptr);
    ASSERT_EQ(collector.size(), 1u);
    EXPECT_EQ(collector.front().get(), before);
}

}  // namespace
}  // namespace tarv::test
