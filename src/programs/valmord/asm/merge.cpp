// Merging an update file into a definition file: an element of the source that has an identical element in the
// destination (the same name, and each of its attributes there with the same value) merges its children into that
// one; any other is moved over with its whole subtree.
#include <cerrno>

#include "env/log/log.h"
#include "platform/file.h"
#include "programs/valmord/asm/debug_log.h"
#include "programs/valmord/asm/definitions.h"
#include "xml/context.h"
#include "xml/parser.h"
#include "xml/tree.h"
#include "xml/writer.h"

namespace tarv::asm_manager {
namespace {

constexpr size_t kNameWidth = 30;
constexpr size_t kValueWidth = 512;

std::string_view cut(std::string_view text, size_t width) {
    return text.substr(0, width);
}

bool identical(const xml_node& source, const xml_node& destination) {
    if (destination.type != XmlType::kElement || cut(source.text(), kNameWidth) != cut(destination.text(), kNameWidth))
        return false;
    for (const xml_attribute* wanted = source.attributes; wanted; wanted = wanted->next) {
        bool present = false;
        for (const xml_attribute* have = destination.attributes; have && !present; have = have->next) {
            present = cut(wanted->name(), kNameWidth) == cut(have->name(), kNameWidth) &&
                      cut(wanted->value(), kValueWidth) == cut(have->value(), kValueWidth);
        }
        if (!present) return false;
    }
    return true;
}

/// The destination's level: the children of `parent`, or, without one, the top of the document from `top`.
struct Level {
    xml_node* parent = nullptr;
    xml_node** top = nullptr;

    xml_node* first() const { return parent ? parent->first_child : *top; }
};

bool merge_node(xml_node& source, Level destination) {
    const std::string name(source.text());
    const std::string parent_name = destination.parent ? std::string(destination.parent->text()) : std::string();
    asm_debug("Processing node: %s<%s>\n", parent_name.c_str(), name.c_str());
    asm_debug("Check for identical destination node: %s<%s>\n", parent_name.c_str(), name.c_str());
    xml_node* last = nullptr;
    for (xml_node* candidate = destination.first(); candidate; candidate = candidate->next) {
        last = candidate;
        if (!identical(source, *candidate)) continue;
        asm_debug("Identical node found: %s<%s>\n", parent_name.c_str(), name.c_str());
        for (xml_node* child = source.first_child; child;) {
            xml_node* const next = child->next;
            if (child->type == XmlType::kElement && !merge_node(*child, {candidate, nullptr})) return false;
            child = next;
        }
        return true;
    }
    if (last) {
        if (!xmlMoveList(XmlPlace::kAfter, XmlRange::only(&source), last)) {
            asm_debug("Failed to move source node to destination node: %s<%s>\n", parent_name.c_str(), name.c_str());
            return false;
        }
        asm_debug("Moved & added source node %s as sibling destination node\n", name.c_str());
    } else if (destination.parent) {
        if (!xmlMoveList(XmlPlace::kFirstChild, XmlRange::only(&source), destination.parent)) {
            asm_debug("Failed to insert node %s in destination node\n", name.c_str());
            return false;
        }
        asm_debug("Inserted source node %s as child in destination node\n", name.c_str());
    } else {
        *destination.top = xmlUnlinkList(XmlRange::only(&source));
        if (!*destination.top) {
            asm_debug("Failed to create new destination node: %s\n", name.c_str());
            return false;
        }
        asm_debug("Moved source node %s to new destination node\n", name.c_str());
    }
    return true;
}

xml_node* root_of(xml_node* first) {
    for (xml_node* node = first; node; node = node->next) {
        if (node->type == XmlType::kElement) return node;
    }
    return nullptr;
}

}  // namespace

int asm_merge_file(const std::string& source, const std::string& destination) {
    asm_debug("Open destination XML file (will be created if not existent): %s\n", destination.c_str());
    std::string destination_text;
    if (platform::Result<std::string> read = platform::read_file(destination)) {
        destination_text = std::move(*read);
    } else if (read.error().number != ENOENT) {
        log_mesg("asm_xml", 0, "Cannot open file: %s", destination.c_str());
        asm_debug("Cannot open destination merge file: %s\n", destination.c_str());
        return -1;
    }
    const platform::Result<std::string> source_text = platform::read_file(source);
    if (!source_text) {
        log_mesg("asm_xml", 0, "Cannot open file: %s", source.c_str());
        asm_debug("Cannot open input merge file: %s\n", source.c_str());
        return -1;
    }
    XmlContextLink context = CreateContext();
    asm_debug("Read source XML file: %s\n", source.c_str());
    ParsedXml from = xml_parse_memory(*source_text, XmlSpace::kCollapse, *context);
    xml_node* const source_root = root_of(from.first);
    if (!source_root) {
        asm_debug("Parsing of XML file '%s' failed, error: %s\n", source.c_str(), from.error.c_str());
        log_mesg("asm_xml", 0, "Parsing of XML file '%s' failed: %s. Merge will not be performed.\n", source.c_str(),
                 from.error.c_str());
        return -1;
    }
    xml_node* top = nullptr;
    if (!destination_text.empty()) {
        asm_debug("Read destination XML file: %s\n", destination.c_str());
        ParsedXml to = xml_parse_memory(destination_text, XmlSpace::kCollapse, *context);
        if (!to.first) {
            asm_debug("Parsing of XML file '%s' failed, error: %s. Merge will be skipped!\n", destination.c_str(),
                      to.error.c_str());
            log_mesg("asm_xml", 0, "Parsing of XML file '%s' failed: %s. Merge will be skipped.\n", destination.c_str(),
                     to.error.c_str());
            return -1;
        }
        top = to.first;
    }
    if (!merge_node(*source_root, {nullptr, &top})) {
        asm_debug("Merge of nodes failed\n");
        return -1;
    }
    // The old file stays whole until the merged one is complete.
    std::string merged;
    if (xml_write_string(merged, XmlRange{top, nullptr}, XmlLayout::kPretty) < 0 ||
        !platform::replace_file(destination, merged)) {
        log_mesg("asm_xml", 0, "Writing XML tree to file '%s' failed.\n", destination.c_str());
        asm_debug("Writing XML tree file '%s' failed.\n", destination.c_str());
        return -1;
    }
    return 0;
}

}  // namespace tarv::asm_manager
