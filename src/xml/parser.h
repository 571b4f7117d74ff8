#pragma once

#include "env/streams/stream.h"
#include "xml/context.h"
#include "xml/conversion.h"

namespace tarv {

/// What becomes of white space. In the last two modes an attribute xml:space switches between them.
enum class XmlSpace {
    kByLines = 0,  // each line of a text is a node of its own, unless it is blank
    kPreserve = 1,
    kCollapse = 2,  // none at a text's ends, and single blanks within
};

struct ParsedXml {
    /// A list of the document element and the instructions around it; null after a failure, which leaves no nodes.
    xml_node* first = nullptr;
    std::string error;
};

ParsedXml xml_parse_memory(std::string_view document, XmlSpace space, xml_context& context,
                           XmlConverter convert = xmlUtf8ToCirvanter);

/// Stops at the XML declaration of a further document, and leaves the stream there.
ParsedXml xml_parse_stream(al_stream& stream, XmlSpace space, xml_context& context,
                           XmlConverter convert = xmlUtf8ToCirvanter);

}  // namespace tarv
