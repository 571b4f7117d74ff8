/*
 * Walks small directed graphs and compares the order of the visits, written as a string of
 * one-letter names, with the expected one. The fixture turns a text of edges into a graph, freezes
 * it, creates the iterator and gives it its initial nodes; the tests then step through it.
 * Whatever the graph or its iterator reports is collected in one string, so that tests can look at
 * the complaints too.
 */
#include <gmock/gmock.h>

#include "util/graph_iterator.h"

namespace tarv {
namespace {

using Requirement = GraphIterator::Requirement;

struct GraphWalk : testing::Test {
    /// Edges are pairs of one-letter names: "ab bc".
    GraphIterator& start(std::string_view edges, std::string_view initials, bool group_cycles = true) {
        // The graph is frozen after its last edge and before the iterator is created; in the other
        // order create gives nothing and add_edge is refused.
        for (const std::string_view edge : split(edges, ' ')) graph.add_edge(node(edge[0]), node(edge[1]));
        graph.freeze();
        walk = GraphIterator::create(graph, group_cycles);
        for (const char name : initials) walk->add_initial(node(name));
        return *walk;
    }

    GraphNode& node(char name) { return *graph.find({&name, 1}, true); }

    std::string visits(std::string_view skipping = "") {
        std::string order;
        // An inconsistent walk ends the loop early, so it shows up as an order that is too short.
        while (walk->next() && walk->check_consistency()) {
            order += walk->current()->name;
            if (skipping.find(order.back()) != skipping.npos) walk->skip_neighbors();
        }
        return order;
    }

    // Members are destroyed from the last to the first: the walk goes before the graph it was made
    // on, and the text outlives the graph whose reporter writes to it.
    std::string complaints;
    Graph graph{[this](const char*, const std::string& message) { complaints += message + '\n'; }};
    std::unique_ptr<GraphIterator> walk;
};

TEST_F(GraphWalk, VisitsANodeAfterAllThatItDependsOn) {
    // Node d waits for c although a leads to it directly, and x is left out because no edge leads
    // from a to it.
    start("ad ab bc cd xa", "a");
    EXPECT_EQ(visits(), "abcd");
    EXPECT_TRUE(walk->is_finished());
}

TEST_F(GraphWalk, FinishesACycleBeforeWhatDependsOnIt) {
    start("ab bc cb bd", "a");
    EXPECT_EQ(walk->rank(node('b')), walk->rank(node('c')));
    EXPECT_EQ(visits(), "abcd");
}

TEST_F(GraphWalk, SkipsInitialsAndNeighbors) {
    start("ab ba bc ad de", "a").skip_initials();
    // Node a is skipped itself but still leads to b and d; skipping the neighbors of b leaves out
    // c.
    const std::string order = visits("b");
    EXPECT_THAT(order, testing::UnorderedElementsAre('b', 'd', 'e'));
}

TEST_F(GraphWalk, ARequiredNodeOfTheSameCycleComesFirst) {
    start("ab ba", "ab").next();
    ASSERT_EQ(walk->current()->name, "a");
    EXPECT_EQ(walk->require(node('b')), Requirement::kNowCurrent);
    EXPECT_EQ(walk->require(node('a')), Requirement::kNotNeeded);
    EXPECT_THAT(complaints,
                testing::HasSubstr("required node a already on stack\nCurrent required node stack:\n -> b\n -> a"));

    // Requiring b put it on top of a, so this step goes back to the interrupted a and returns
    // false.
    EXPECT_FALSE(walk->next());
    EXPECT_EQ(walk->current()->name, "a");
    EXPECT_TRUE(walk->parent_caused_visit(node('b')));
    EXPECT_EQ(walk->require(node('b')), Requirement::kVisitedEarlier);
    EXPECT_EQ(visits(), "");
}

TEST_F(GraphWalk, ALongChainNeedsNoDeepStack) {
    for (int i = 0; i < 200'000; ++i)
        graph.add_edge(*graph.find(std::to_string(i), true), *graph.find(std::to_string(i + 1), true));
    start("", "0");
    // One call per node would be 200,000 calls deep; the rank equals the number of edges ahead.
    EXPECT_EQ(walk->rank(node('0')), 200'000);
}

TEST_F(GraphWalk, ANodeAddedAfterTheIteratorCanStillBeVisited) {
    start("ab", "");
    GraphNode& late = node('z');
    EXPECT_EQ(walk->rank(late), -1);
    // Node z is given first and visited last, in line with its rank of -1.
    EXPECT_TRUE(walk->add_initial(late));
    EXPECT_TRUE(walk->add_initial(node('a')));
    EXPECT_EQ(visits(), "abz");
    EXPECT_EQ(complaints, "");
}

TEST_F(GraphWalk, MisuseIsReported) {
    EXPECT_FALSE(GraphIterator::create(graph, true));
    start("ab", "a").next();
    EXPECT_FALSE(graph.add_edge(node('b'), node('a')));
    EXPECT_FALSE(walk->add_initial(node('b')));
    EXPECT_FALSE(graph.check_unused());
    EXPECT_EQ(split_lines(complaints).size(), 4u);
}

}  // namespace
}  // namespace tarv
