/*
 * Times two ways of reading the same generated XML text from memory: building a tarv document
 * model, and a bare expat pass whose handlers do nothing, as a baseline.
 */
#include <benchmark/benchmark.h>
#include <expat.h>

#include "text/support/text_environment.h"
#include "util/strings.h"
#include "xml/parser.h"

namespace tarv {
namespace {

const std::string& orders() {
    static const std::string document = [] {
        std::string text = "<orders>\n";
        for (int i = 0; i < 2000; ++i) {
            // The remainders make values recur at different intervals: order 725 gets customer
            // 125, item-25, quantity 5 and price 25.50.
            text += formatted(
                "  <order number=\"%d\" status=\"open\">\n    <customer>Customer number %d</customer>\n"
                "    <line item=\"item-%d\"><quantity>%d</quantity><price>%d.50</price></line>\n  </order>\n",
                i, i % 300, i % 50, i % 20, i % 700);
        }
        return text + "</orders>\n";
    }();
    return document;
}

void build_model(benchmark::State& state) {
    static const test::TextEnvironment environment;
    for (auto _ : state) {
        // A fresh context each round keeps one round's model out of the next, and its construction
        // and destruction count in the time.
        xml_context context;
        if (!xml_parse_memory(orders(), XmlSpace::kByLines, context).first) state.SkipWithError("not parsed");
    }
}
BENCHMARK(build_model)->Name("parse/tarv");

void parse_only(benchmark::State& state) {
    for (auto _ : state) {
        const XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(
            parser, [](void*, const char*, const char**) {}, [](void*, const char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
        // The final flag ends the document, after which expat takes no more input without a reset,
        // so each round creates its own parser.
        XML_Parse(parser, orders().data(), static_cast<int>(orders().size()), true);
        XML_ParserFree(parser);
    }
}
BENCHMARK(parse_only)->Name("parse/expat");

}  // namespace
}  // namespace tarv
