#include "compiler/error_document.h"

#include <cerrno>
#include <cstdio>

#include "xml/accessors.h"
#include "xml/tree.h"
#include "xml/writer.h"

namespace tarv::compiler {
namespace {

void xmlErrorSetNumber(xml_node* element, std::string_view name, uint32_t number) {
    xmlSetAttribute(element, name, std::to_string(number));
}

/// A source may hold control characters, and so may a message about it; XML has no way to write them.
std::string writable(std::string text) {
    for (char& c : text) {
        if (c >= '\0' && c < ' ' && c != '\t' && c != '\n' && c != '\r') c = ' ';
    }
    return text;
}

void add_message(const ErrorDocument::Message& message, xml_node* root, xml_context& context) {
    xml_node* const element = xmlNewElement(message.level != 0 ? "warning" : "error", root, context);
    xmlSetAttribute(element, "source", writable(message.source));
    xmlErrorSetNumber(element, "line", message.line);
    if (message.level != 0) xmlErrorSetNumber(element, "level", message.level);
    xmlNewData(writable(message.text), element, context);
}

void add_summary(const MessageTotals& totals, xml_node* root, xml_context& context) {
    xml_node* const summary = xmlNewElement("summary", root, context);
    if (totals.too_many_errors) xmlSetAttribute(summary, "tooManyErrors", "true");
    if (totals.warnings != 0) xmlErrorSetNumber(summary, "numberOfWarnings", totals.warnings);
    if (totals.suppressed_warnings != 0) {
        xmlErrorSetNumber(summary, "numberOfSuppressedWarnings", totals.suppressed_warnings);
    }
    xmlErrorSetNumber(summary, "numberOfErrors", totals.errors);
}

}  // namespace

bool ErrorDocument::xmlErrorOpen(const std::string& path) {
    path_ = path;
    file_ = sopen(path, "w");
    if (!file_) std::fprintf(stderr, "Cannot open XML output file %s (errno=%d)\n", path.c_str(), errno);
    return file_ != nullptr;
}

bool ErrorDocument::xmlErrorClose() {
    xml_context context;
    xml_node* const root = xmlNewElement("compileResult", nullptr, context);
    xmlSetAttribute(root, "rootFileName", writable(root_file_name_));
    for (const Message& message : messages_) add_message(message, root, context);
    add_summary(totals_, root, context);

    const bool is_written = xml_write_stream(*file_, XmlRange::only(root), XmlLayout::kPretty) >= 0;
    if (sclose(file_) == 0 && is_written) return true;
    std::fprintf(stderr, "Cannot write XML output file %s (errno=%d)\n", path_.c_str(), errno);
    return false;
}

}  // namespace tarv::compiler
