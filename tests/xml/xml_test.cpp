#include <gmock/gmock.h>

#include <cstring>

#include "text/support/text_environment.h"
#include "util/strings.h"
#include "xml/accessors.h"
#include "xml/parser.h"
#include "xml/search.h"
#include "xml/tree.h"
#include "xml/writer.h"

namespace tarv {
namespace {

using testing::HasSubstr;

struct Xml : testing::Test {
    xml_node* parse(std::string_view document, XmlSpace space = XmlSpace::kPreserve) {
        const ParsedXml parsed = xml_parse_memory(document, space, context);
        EXPECT_EQ(parsed.error, "");
        return parsed.first;
    }

    /// Without the declaration.
    static std::string written(XmlRange range, XmlLayout layout = XmlLayout::kCompact) {
        std::string text;
        const int64_t result = xml_write_string(text, range, layout);
        return result < 0 ? std::to_string(result) : text.substr(text.find("?>") + 2);
    }

    /// The attributes n of the nodes that an enumeration lists.
    static std::string listed(const xml_node* enumeration) {
        std::string numbers;
        for (xml_node* entry = xmlGetFChild(enumeration); entry; entry = entry->next) {
            numbers += xmlGetAttributeValue(xmlNodeByHashId(std::stoi(*xmlGetData(entry))), "n").value_or("-");
        }
        return numbers;
    }

    test::TextEnvironment environment{test::Store::kUnicode};
    xml_context context;
};

TEST_F(Xml, WhatIsWrittenParsesToTheSameTree) {
    const std::string document =
        "<a x=\"&lt;\u00e9&quot;\" y=\"\"> one\n<b/>&amp;&apos;\u4e2d\U0001F600<c><d>two</d></c></a>";
    xml_node* root = parse(document);
    EXPECT_EQ(written({root}), document);
    EXPECT_EQ(xmlListCmp({root}, {parse(written({root}))}), 0);
    for (const char* other : {"<a y='' x='1'/>", "<a x='1' y=''><b/></a>", "<b x='1' y=''/>"}) {
        EXPECT_EQ(xmlListCmp({parse("<a x='1' y=''/>")}, {parse(other)}), 1) << other;
    }
    EXPECT_EQ(xmlListCmp({parse("<a><b/><c/></a>")}, {parse("<a><b><c/></b></a>")}), 1);
}

TEST_F(Xml, WhiteSpaceFollowsTheMode) {
    const char* document = "<a>\n  one\n  two\n<b xml:space='preserve'> <c/></b> </a>";
    const std::pair<XmlSpace, const char*> cases[] = {{XmlSpace::kByLines, "  one   two"},
                                                      {XmlSpace::kPreserve, "\n  one\n  two\n    "},
                                                      {XmlSpace::kCollapse, "one two  "}};
    for (const auto& [space, data] : cases) EXPECT_EQ(xmlGetData(parse(document, space)), data);
}

TEST_F(Xml, TextAroundAnElementAndPreservedBlanksBecomeDataNodes) {
    const auto children = [](const xml_node* parent) {
        std::string kinds;
        for (const xml_node* child = parent->first_child; child; child = child->next)
            kinds +=
                child->type == XmlType::kData ? "[" + std::string(child->text()) + "]" : std::string(child->text());
        return kinds;
    };
    EXPECT_EQ(children(parse("<a>x<b/>y</a>", XmlSpace::kByLines)), "[x]b[y]");
    const char* preserved = "<a xml:space='preserve'> <b/> </a>";
    EXPECT_EQ(children(parse(preserved, XmlSpace::kCollapse)), "[ ]b[ ]");
    EXPECT_EQ(children(parse(preserved, XmlSpace::kByLines)), "b");
    EXPECT_EQ(children(parse("<a xml:space='default'> <b/> </a>", XmlSpace::kPreserve)), "b");
}

TEST_F(Xml, FaultsAreToldAndLeaveNoNodes) {
    const auto nested = [](int depth) {
        std::string opening, closing;
        for (; depth > 0; --depth, closing += "</a>") opening += "<a>";
        return opening + closing;
    };
    std::string bomb = "<!DOCTYPE a [<!ENTITY e0 'explosive'>";
    for (char level = '1'; level <= '9'; ++level) {
        bomb += std::string("<!ENTITY e") + level + " '";
        for (int i = 0; i < 10; ++i) bomb += std::string("&e") + static_cast<char>(level - 1) + ';';
        bomb += "'>";
    }
    const std::pair<std::string, const char*> cases[] = {{"<a>\n &x;</a>", "Line: 2;Col: 1; undefined entity"},
                                                         {"<a/><b/>", "Line: 1;Col: 4; junk after document element"},
                                                         {nested(255), "No more stack entries available"},
                                                         {bomb + "]><a>&e9;</a>", "unknown parser error message 43"}};
    for (const auto& [document, error] : cases)
        EXPECT_EQ(xml_parse_memory(document, XmlSpace::kByLines, context).error, error);
    for (int32_t id = INT32_MAX; id > INT32_MAX - 300; --id) EXPECT_FALSE(xmlNodeByHashId(id));
    EXPECT_TRUE(parse(nested(254)));
}

TEST_F(Xml, AStreamCarriesOneDocumentAfterTheOther) {
    const std::string first = "<?xml version='1.0'?>\r\n<?p q?><a>" + std::string(32730, 'x') + "</a><!-- c -->\r\n";
    for (const char* mode : {"rb", "rt"}) {
        const StreamPtr file = sopen_path(environment.write("two.xml", first + "<?xml version='1.0'?><b/>"), mode);
        EXPECT_THAT(written({xml_parse_stream(*file, XmlSpace::kByLines, context).first}),
                    testing::StartsWith("<?p q ?><a>xx"));
        EXPECT_EQ(written({xml_parse_stream(*file, XmlSpace::kByLines, context).first}), "<b/>") << mode;
    }
}

TEST_F(Xml, ThePrettyLayoutAndTheFailuresOfWriting) {
    xml_node* root = parse("<a><b x='1'/><c>t</c></a>");
    EXPECT_EQ(written({root}, XmlLayout::kPretty), "\n<a>\n\t<b\n\t\tx=\"1\"\n\t/>\n\t<c>t</c>\n</a>\n");
    xml_node* type = xmlNewNode("a", nullptr, context, XmlType::kDocumentType);
    xmlSetAttribute(type, "NAMEURL", "u");
    xmlNewData("<!ELEMENT a ANY>", type, context);
    EXPECT_EQ(written({type}), "<!DOCTYPE a SYSTEM \"u\" [<!ELEMENT a ANY>]>");

    char buffer[30];
    EXPECT_EQ(xmlWriteToMemory(buffer, {root}, XmlLayout::kCompact), 46);
    EXPECT_EQ(xmlWriteToBuffer(buffer, {root}, XmlLayout::kCompact), kXmlOutputFailed);
    EXPECT_EQ(xmlWriteToBuffer({buffer, 20}, {root}, XmlLayout::kCompact), kXmlNoRoomAtAll);

    std::string text = "a\1" + test::tss("\uFFFE\u00e9");
    xmlNewData(text, root, context);
    EXPECT_EQ(written({root}), "-4");
    EXPECT_EQ(xmlReplaceInvalidCharacters(text, '?'), 2);
    EXPECT_EQ(test::utf8(text), "a??\u00e9");

    EXPECT_EQ(xml_escape_tss(test::tss("<\u00e9 & \"'>")), "&lt;\u00e9 &amp; &quot;&apos;&gt;");
    EXPECT_EQ(xml_escape_tss("a\1"), std::nullopt);
}

TEST_F(Xml, OnlyTheEscapingOfATextConvertsQuietly) {
    const std::string unmappable = "a\x9B\x41\x41\x41";
    std::string buffer;
    EXPECT_EQ(xml_escape_tss(unmappable), std::nullopt);
    EXPECT_EQ(test::take_reports(), "");
    EXPECT_EQ(xmlTssToUtf8Converter(unmappable, buffer), std::nullopt);
    EXPECT_THAT(test::take_reports(), HasSubstr("Can't convert character 0x9b414141"));
}

TEST_F(Xml, OnlyTextInsideElementsIsEscapedAndDeepLinesKeepTheirTabs) {
    xml_node* top = xmlNewData("<&>\"'", nullptr, context);
    xml_node* element = xmlNewDataElement("a", "<&>\"'", nullptr, context);
    EXPECT_EQ(written({top, top}), "<&>\"'");
    EXPECT_EQ(written({element}), "<a>&lt;&amp;&gt;&quot;&apos;</a>");

    xml_node *root = xmlNewElement("d", nullptr, context), *leaf = root;
    for (int depth = 1; depth <= 20; ++depth) leaf = xmlNewElement("d", leaf, context);
    xmlNewElement("e", leaf, context);
    EXPECT_THAT(written({root}, XmlLayout::kPretty), HasSubstr("\n" + std::string(21, '\t') + "<e/>\n"));

    // Unescaped text is not checked either.
    EXPECT_EQ(written({xmlNewData("a\1b", nullptr, context)}), "a\1b");
    std::string text;
    EXPECT_EQ(xml_write_string(text, {xmlNewDataElement("x", "a\1b", nullptr, context)}, XmlLayout::kCompact),
              kXmlForbiddenCharacter);
    EXPECT_THAT(text, testing::EndsWith("<x>a"));
}

TEST_F(Xml, RangesMoveAndAreCopiedToEveryPlace) {
    const std::pair<XmlPlace, const char*> cases[] = {{XmlPlace::kBefore, "<r><a/><b/><t><c/></t><u/></r>"},
                                                      {XmlPlace::kAfter, "<r><t><c/></t><a/><b/><u/></r>"},
                                                      {XmlPlace::kEndOfList, "<r><t><c/></t><u/><a/><b/></r>"},
                                                      {XmlPlace::kFirstChild, "<r><t><a/><b/><c/></t><u/></r>"},
                                                      {XmlPlace::kLastChild, "<r><t><c/><a/><b/></t><u/></r>"}};
    for (const auto& [place, expected] : cases) {
        xml_node *moved = parse("<r><a/><b/><t><c/></t><u/></r>"), *copied = parse("<r><t><c/></t><u/></r>");
        const XmlRange range{nullptr, xmlFindFirst(moved, "b")};
        EXPECT_TRUE(xml_duplicate_place(place, range, copied->first_child, context));
        EXPECT_TRUE(xmlMoveList(place, range, xmlFindFirst(moved, "t")));
        EXPECT_EQ(written({moved}), expected);
        EXPECT_EQ(written({copied}), expected);
        EXPECT_FALSE(xmlMoveList(place, {nullptr, moved->last_child}, xmlFindFirst(moved, "c")));
    }
}

TEST_F(Xml, NoRangeMovesIntoItselfAndACopyOwnsItsTexts) {
    xml_node* root = parse("<r><a/><b><c/></b><d/></r>");
    xml_node *a = xmlFindFirst(root, "a"), *b = xmlFindFirst(root, "b"), *c = xmlFindFirst(root, "c");
    EXPECT_EQ(xmlMoveList(XmlPlace::kBefore, XmlRange::only(b), a), b);
    EXPECT_EQ(written({root}), "<r><b><c/></b><a/><d/></r>");
    EXPECT_FALSE(xmlMoveList(XmlPlace::kAfter, {b, a}, a));
    EXPECT_FALSE(xmlMoveList(XmlPlace::kLastChild, XmlRange::only(b), c));
    EXPECT_FALSE(xmlMoveList(XmlPlace::kFirstChild, {nullptr, a}, c));
    EXPECT_FALSE(xmlMoveList(XmlPlace::kNowhere, XmlRange::only(a), b));
    EXPECT_EQ(written({root}), "<r><b><c/></b><a/><d/></r>");
    EXPECT_EQ(xmlMoveList(XmlPlace::kEndOfList, XmlRange::only(b), a), b);
    EXPECT_EQ(written({root}), "<r><a/><d/><b><c/></b></r>");
    EXPECT_EQ(xmlUnlinkList(XmlRange::only(a)), a);
    EXPECT_EQ(xmlGetParent(a), nullptr);

    xml_node* source = parse("<e z='1' y='2' x='3'><f>text</f></e>");
    xml_context other;
    xml_node* copy = xmlDuplicateList({source}, other);
    EXPECT_EQ(written({copy}), written({source}));
    EXPECT_EQ(copy->attributes->name(), "z");
    EXPECT_NE(copy->string, source->string);
    EXPECT_NE(copy->first_child->first_child->string, source->first_child->first_child->string);
    EXPECT_TRUE(xmlDeleteList({copy}, other));

    EXPECT_FALSE(xmlNewNode("x", nullptr, context, static_cast<XmlType>(5)));
    EXPECT_FALSE(xmlNewElement("x", xmlFindFirst(source, "f")->first_child, context));
    EXPECT_FALSE(xmlDeleteList({}, context));
}

TEST_F(Xml, OnlyTheFirstOfTwoNamesakesGetsTextWhenItIsEmpty) {
    xml_node* root = parse("<a><b/><b><c/></b></a>");
    EXPECT_EQ(xmlRewriteDataElement(root, "b", "1", context), 0);
    EXPECT_EQ(written({root}), "<a><b>1</b><b><c/></b></a>");
    root = parse("<a><b>x<c/></b><b><c/>y</b></a>");
    EXPECT_EQ(xmlRewriteDataElement(root, "b", "2", context), 0);
    EXPECT_EQ(written({root}), "<a><b>2</b><b>2</b></a>");
}

TEST_F(Xml, DataElementsAreReadAndRewritten) {
    xml_node* root = parse("<a><b><c/>x<d/>z</b><b>y</b></a>");
    EXPECT_EQ(xmlGetDataElement(root, "b"), "x zy");
    EXPECT_EQ(xmlGetDataElementLength(root, "b"), 5u);
    EXPECT_EQ(xmlRewriteDataElement(root, "b", "1", context), 0);
    EXPECT_EQ(xmlRewriteDataElement(root, "e", "2", context), 0);
    EXPECT_EQ(written({root}), "<a><b>1</b><b>1</b><e>2</e></a>");
    EXPECT_EQ(xmlGetDt(parse("<a dt='ui8'/>")).type, XmlDataType::kUi8);
    EXPECT_EQ(xmlGetDt(parse("<a dt='xml.node'/>")).type, XmlDataType::kXmlNode);
}

TEST_F(Xml, SingleNodesAnswerForThemselves) {
    xml_node* root = parse("<r><a>x<b>y</b></a><e/><?p old?><d dt='INT' q='1' s='2'/></r>");
    xml_node *a = xmlFindFirst(root, "a"), *e = xmlFindFirst(root, "e"), *d = xmlFindFirst(root, "d");
    EXPECT_EQ(xmlGetNameValue(a->first_child), std::nullopt);
    EXPECT_EQ(xmlGetData(a), "x y");
    EXPECT_EQ(xmlGetData(e), "");
    EXPECT_EQ(std::tuple(xmlGetDataLength(a), xmlGetDataLength(e), xmlGetDataLength(a->first_child)),
              std::tuple(3u, 0u, 1u));
    EXPECT_EQ(xmlGetDataElementLength(root, "a"), 3u);

    const DeclaredType declared = xmlGetDt(d);
    EXPECT_EQ(declared.type, XmlDataType::kUnknown);
    EXPECT_EQ(declared.text, "INT");
    EXPECT_EQ(xmlGetDt(e).type, XmlDataType::kString);
    EXPECT_EQ(xmlGetDt(e).text, "XML attribute 'dt=' not specified");
    EXPECT_EQ(xmlGetDt(a->first_child).text, "Invalid XML node");
    EXPECT_EQ(xmlGetAttributeNameValue(d, 0), "dt");
    EXPECT_EQ(xmlGetAttributeNameValue(d, 3), "s");
    EXPECT_EQ(xmlGetAttributeNameValue(d, 4), std::nullopt);
    EXPECT_TRUE(xmlDeleteAttribute(d, "none"));
    EXPECT_TRUE(xmlDeleteAttribute(d, "q"));
    EXPECT_EQ(xmlGetNumAttributes(d), 2);

    EXPECT_FALSE(xmlSetData(a, "z"));
    EXPECT_TRUE(xmlSetData(e->next, "p new"));
    EXPECT_EQ(written({root}), "<r><a>x<b>y</b></a><e/><?p new ?><d dt=\"INT\" s=\"2\"/></r>");

    EXPECT_EQ(xmlGetNumSib(a->first_child->next->first_child), 0);
    EXPECT_EQ(xmlGetNumSib(e), 3);
    EXPECT_EQ(std::pair(xmlGetLNumSib(e), xmlGetRNumSib(e)), std::pair(1, 2));
    EXPECT_EQ(xmlGetNumChilds(root), 4);
    EXPECT_EQ(xmlGetNumChilds(a->first_child), 0);

    xml_node* pair = parse("<r><b>x</b><b>y</b></r>");
    EXPECT_EQ(xmlGetDataElement(pair, "b"), "xy");
    EXPECT_EQ(xmlGetDataElementLength(pair, "b"), 3u);
}

TEST_F(Xml, PatternsAndNamesFindTheirNodes) {
    xml_node* root = parse("<r n='0'><a n='1'><b n='2' k='x y'/></a><b n='3'><b n='4'/></b><c n='5'/></r>");
    const std::pair<const char*, const char*> cases[] = {
        {"?<b>", "234"},       {"-<b>", "324"},          {"<r><b>", "3"},        {"<r>.lChild", "5"},
        {"?<k=\"x y\">", "2"}, {"?< =\"3\">^<b>", "43"}, {"?<b k>.parent", "1"}, {"<r><a>right", "35"},
        {"?<c>left.", "3"},    {"?<b n=\"2\"x>", ""},    {"nothing", ""}};
    for (const auto& [pattern, numbers] : cases) {
        EXPECT_EQ(listed(xmlFindMatch(root, pattern, context)), numbers) << pattern;
    }
    EXPECT_EQ(listed(xmlFindNodes(root, "b", 2, context).root), "23");
    EXPECT_FALSE(xmlFindNodes(root, "z", 0, context).root);

    const XmlEnumeration sets = xmlFindSetOfSiblingNodes(root, "b", 0, context);
    ASSERT_EQ(sets.count, 3);
    EXPECT_EQ(xmlGetNameValue(sets.root->first_child), "e1");
    EXPECT_EQ(listed(sets.root->first_child->first_child), "3");
}

TEST_F(Xml, PatternsHaveTheirLimitsAndRangesCompareDeeply) {
    xml_node* root = parse("<s n='1'><a n='2'>t<b n='3'/></a><s n='4'><c n='5'/></s></s>");
    std::string longest = "<s>";
    for (int i = 0; i < 31; ++i) longest += "lChild.parent.";
    longest += "lChild";
    // A selected node hands on the rest of its list; between two selecting steps goes a step to the first child.
    const std::pair<std::string, const char*> cases[] = {
        {"<s>fChild", "2"},          {"<s><a>", "2"}, {"<s><b>", ""},           {"?<a>lChild", "35"}, {"?<c>^<s>", ""},
        {"?<a>right<s>fChild", "5"}, {longest, "4"},  {longest + ".parent", ""}};
    for (const auto& [pattern, numbers] : cases) {
        EXPECT_EQ(listed(xmlFindMatch(root, pattern, context)), numbers) << pattern;
    }
    xml_node* deep = xmlFindFirst(root, "c");
    EXPECT_EQ(listed(xmlFindMatch(deep, "^<s>", context)), "41");
    EXPECT_EQ(listed(xmlFindMatch(deep, "^<c>", context)), "5");
    EXPECT_EQ(xmlGetNumChilds(xmlFindMatch(root, longest + ".parent", context)), 0);

    EXPECT_EQ(xmlListCmp({root}, {root}), 0);
    EXPECT_EQ(xmlListCmp({parse("<a x='1' y='2'/>")}, {parse("<a y='2' x='1'/>")}), 1);
    EXPECT_EQ(xmlListCmp({parse("<a><b/>t</a>")}, {parse("<a><b/>u</a>")}), 1);
    EXPECT_EQ(xmlListCmp({parse("<a><b/></a>")}, {parse("<a><b/><b/></a>")}), 1);
    EXPECT_EQ(xmlListCmp({}, {root}), -1);
}

TEST_F(Xml, EachTextIsKeptOnceWhileItHasUsers) {
    std::vector<xml_node*> nodes;
    for (int i = 0; i < 3000; ++i) nodes.push_back(xmlNewData(std::to_string(i), nullptr, context));
    for (int i = 0; i < 3000; i += 3) xmlDeleteList({nodes[i]}, context);
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 != 0) {
            EXPECT_EQ(xmlNewData(std::to_string(i), nullptr, context)->string, nodes[i]->string) << i;
        }
    }
    for (int i = 0; i < 3000; i += 3) EXPECT_EQ(xmlNewData(std::to_string(i), nullptr, context)->string->second, 1);
}

TEST_F(Xml, AVeryDeepTreeNeedsNoDeepStack) {
    xml_node *root = xmlNewElement("a", nullptr, context), *leaf = root;
    for (int depth = 1; depth < 100'000; ++depth) leaf = xmlNewElement("a", leaf, context);
    xmlNewDataElement("z", "deep", leaf, context);

    xml_node* copy = xmlDuplicateList({root}, context);
    EXPECT_EQ(xmlListCmp({root}, {copy}), 0);
    EXPECT_EQ(xmlGetData(xmlFindFirstMatch(copy, "-<z>")), "deep");
    EXPECT_EQ(xmlFindSetOfSiblingNodes(copy, "z", 0, context).count, 1);
    EXPECT_EQ(written({copy}).size(), 700'011u);
    EXPECT_TRUE(xmlDeleteList({copy}, context));
}

TEST_F(Xml, ContextsTraceTheirLifeAndKeepWhatAStrangerFrees) {
    std::string trace;
    xml_debugging().trace = [&](const std::string& line) { trace += line; };
    XmlContextLink other = CreateContext(), second_link = LinkContext(other);
    EXPECT_EQ(trace, "CreateContext: Node 00000000, Context 0[" + formatted("%02x", other->tag()) +
                         "]\nLinkContext: Node 00000000, Context 0[" + formatted("%02x", other->tag()) + "]\n");

    trace.clear();
    xml_node* first = xmlNewElement("a", nullptr, *other);
    ASSERT_TRUE(first);
    EXPECT_THAT(trace, HasSubstr(formatted("SetContextId: Node 00000000, Context %d[", other->pool_id())));
    EXPECT_NE(other->pool_id(), 0);

    xml_node* data = xmlNewData("text", nullptr, context);
    EXPECT_FALSE(context.xml_new_node(XmlType::kElement, "child", data));
    EXPECT_FALSE(data->first_child);

    // A node freed through a context that did not make it is emptied, reported and never used again.
    trace.clear();
    const int32_t id = first->id;
    context.xml_free_node(*first);
    EXPECT_FALSE(xml_node_is_valid(first));
    EXPECT_THAT(trace,
                HasSubstr(formatted("*** error ***, Node %8x was created on context [%02x]\n", id, other->tag())));
    for (int i = 0; i < 200; ++i) EXPECT_NE(xmlNewElement("b", nullptr, *other), first);

    trace.clear();
    EXPECT_FALSE(xmlGetParent(xml_no_such_node()));
    EXPECT_THAT(trace, HasSubstr("*** error *** Invalid Node Access ***:xmlGetParent: Node ffffffff"));
    DeleteContext(other);
    EXPECT_THAT(trace, HasSubstr("DeleteContext -> UnlinkContext"));
    DeleteContext(second_link);
    EXPECT_THAT(trace, HasSubstr("\nDeleteContext: Node 00000000"));
    xml_debugging() = {};
}

TEST_F(Xml, TheNodesOfADeletedContextAreGoneEverywhere) {
    std::string trace;
    xml_debugging().trace = [&](const std::string& line) { trace += line; };
    XmlContextLink other = CreateContext(), second_link = LinkContext(other);
    xml_node *root = parse("<a><b/><c/></a>"), *guest = xmlNewElement("guest", nullptr, *other);
    xml_node* own_below_guest = xmlNewElement("own", guest, context);
    xmlMoveList(XmlPlace::kAfter, {guest}, root->first_child);
    const int32_t id = guest->id;

    DeleteContext(other);
    EXPECT_TRUE(xml_node_is_valid(guest));
    UnlinkContext(second_link);
    EXPECT_FALSE(xmlGetParent(guest));
    EXPECT_THAT(trace, HasSubstr("*** error *** Free Node Access ***:xmlGetParent: Node 00000000, Context -1[00]\n"));
    EXPECT_FALSE(xmlNodeByHashId(id));
    EXPECT_EQ(written({root}), "<a><b/><c/></a>");
    EXPECT_FALSE(xmlGetParent(own_below_guest));
    EXPECT_EQ(xmlNewElement("next", nullptr, context)->id, id);

    xml_debugging() = {.mark_freed_ids = true};
    const int32_t root_id = root->id;
    xmlDeleteList({root}, context);
    EXPECT_TRUE(xmlNodeByHashId(root_id) && !xml_node_is_valid(xmlNodeByHashId(root_id)));
}

TEST_F(Xml, ANodeWhoseStateIsOverwrittenIsInvalidNotFree) {
    std::string trace;
    xml_debugging().trace = [&](const std::string& line) { trace += line; };
    for (const uint8_t overwritten : {3, 0x55, 0xff}) {
        xml_node* node = xmlNewElement("a", nullptr, context);
        std::memcpy(&node->state, &overwritten, sizeof overwritten);
        trace.clear();
        EXPECT_FALSE(xmlGetParent(node));
        EXPECT_EQ(trace, "*** error *** Invalid Node Access ***:xmlGetParent: Node ffffffff, Context -1[00]\n")
            << int{overwritten};
    }
    xml_node* node = xmlNewElement("b", nullptr, context);
    static xml_node stranger{.id = 7, .state = xml_node::State::kInUse, .type = XmlType::kElement};
    for (const xml_node* elsewhere : {reinterpret_cast<xml_node*>(reinterpret_cast<char*>(node) + 4), &stranger}) {
        trace.clear();
        EXPECT_FALSE(xmlGetParent(elsewhere));
        EXPECT_EQ(trace, "*** error *** Invalid Node Access ***:xmlGetParent: Node ffffffff, Context -1[00]\n");
    }
    xml_debugging() = {};
}

}  // namespace
}  // namespace tarv
