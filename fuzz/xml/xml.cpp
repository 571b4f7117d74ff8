// The first line of the input is a pattern, and the rest a document.
#include <cstdlib>

#include "text/support/text_environment.h"
#include "util/strings.h"
#include "xml/accessors.h"
#include "xml/parser.h"
#include "xml/search.h"
#include "xml/tree.h"
#include "xml/writer.h"

using namespace tarv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const test::TextEnvironment environment(test::Store::kUnicode);
    std::string_view document(reinterpret_cast<const char*>(data), size);
    // A search's cost is a power of its number of steps.
    const std::string_view pattern = take_field(document, '\n').substr(0, 20);

    xml_context context;
    xml_node* first = xml_parse_memory(document, static_cast<XmlSpace>(size % 3), context).first;
    if (!first) return 0;
    xml_node* copy = xmlDuplicateList({first}, context);
    if (xmlListCmp({first}, {copy}) != 0) std::abort();

    xml_node* found = size < 200 ? xmlFindFirstMatchInList({copy}, pattern) : nullptr;
    xmlGetData(found);
    xmlMoveList(XmlPlace::kAfter, {found}, first);
    std::string text;
    xml_write_string(text, {first}, static_cast<XmlLayout>(size % 2));
    xmlDeleteList({first}, context);
    return 0;
}
