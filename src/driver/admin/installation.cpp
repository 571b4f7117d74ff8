#include "driver/admin/installation.h"

#include <algorithm>
#include <cstdio>

#include "env/streams/stream.h"
#include "xml/accessors.h"
#include "xml/search.h"
#include "xml/tree.h"
#include "xml/writer.h"

namespace tarv::dbadm {
namespace {

/// The areas of the document's own pool: a run's document is small.
constexpr size_t kDocumentPoolArea = 16384;

constexpr std::string_view kComment = "\n<!-- Tarv Software Installer DBADM Input file for '<svr>'-->";

/// The root's attributes in the order that a new file has them, with their first values.
constexpr std::pair<std::string_view, std::string_view> kRootAttributes[] = {
    {"QRV", ""},
    {"RDBMS", ""},
    {"LOCALE", ""},
    {"MULTI_BYTE", ""},
    {"DATABASE_EXISTS", ""},
    {"DATABASE_VALIDATE_CONF", ""},
    {"TABLE_DEF", ""},
    {"STORAGE_FILE_NAME", ""},
    {"OPTION_SET_HELP_ID", ""},
    {"UNICODE_SUPPORTED", "FALSE"},
    {"UNICODE_ENABLED", "FALSE"},
    {"ZERO_WIDTH_FACTOR", "0"},
};

constexpr std::pair<std::string_view, DbadmAction> kActions[] = {
    {"DBADM_DATABASE_CHECK", DbadmAction::kDatabaseCheck},
    {"DBADM_DATABASE_VALIDATE_CONF", DbadmAction::kValidateConf},
    {"DBADM_DATABASE_VALIDATE", DbadmAction::kValidate},
    {"DBADM_DATABASE_VALIDATE_STORAGE", DbadmAction::kValidateStorage},
    {"DBADM_DATABASE_ADD", DbadmAction::kDatabaseAdd},
    {"DBADM_DATABASE_UNINSTALL", DbadmAction::kUninstall},
    {"DBADM_DATABASE_LOAD_START", DbadmAction::kLoadStart},
    {"DBADM_DATABASE_COMPLETE", DbadmAction::kLoadComplete},
};

}  // namespace

InstallationRun& dbadm_run() {
    static InstallationRun run;
    return run;
}

void dbadm_begin_run(std::string_view word) {
    dbadm_run() = {.context = CreateContext(kDocumentPoolArea), .word = std::string(word)};
}

void dbadm_end_run(int code) {
    throw RunEnded{code};
}

std::optional<std::string> dbadm_attribute(const xml_node* element, std::string_view name) {
    const auto value = element ? xmlGetAttributeValue(element, name) : std::nullopt;
    if (!value || value->size() > kValueLimit) return std::nullopt;
    return std::string(*value);
}

void dbadmXmlCreateRoot() {
    InstallationRun& run = dbadm_run();
    xml_context& context = *run.context;
    run.first = xmlNewData(kComment, nullptr, context);
    run.root = xmlNewElement("RDBMS_INSTALLATION", nullptr, context);
    xmlMoveList(XmlPlace::kAfter, XmlRange::only(run.root), run.first);
    for (const auto& [name, value] : kRootAttributes) xmlSetAttribute(run.root, name, value);
    xmlNewElement("ACTION", run.root, context);
    xml_node* error = xmlNewElement("DB_ERROR", run.root, context);
    xmlSetAttribute(error, "ERROR_CODE", "");
    xmlSetAttribute(error, "ERROR_MESSAGE", "");
    xmlNewElement("PRIVATE_ATTRIBUTES", run.root, context);
}

DbadmAction dbadmActionGet() {
    xml_node* action = xmlFindFirst(dbadm_run().root, "ACTION");
    if (!action) {
        std::printf("Find on node '%s' failed\n", "ACTION");
        return DbadmAction::kNone;
    }
    const auto name = xmlGetAttributeNameValue(action, 1);
    if (!name) {
        std::printf("\tFind attribute in node ACTION failed\n");
        return DbadmAction::kNone;
    }
    const std::string taken(*name);
    const auto* known =
        std::ranges::find(kActions, std::string_view(taken), &std::pair<std::string_view, DbadmAction>::first);
    if (known == std::end(kActions)) {
        std::printf("ACTION attribute '%s' does not match any known actions\n", taken.c_str());
        return DbadmAction::kNone;
    }
    std::printf("\tAction '%s' found\n", taken.c_str());
    return xmlDeleteAttribute(action, taken) ? known->second : DbadmAction::kNone;
}

int dbadmXmlFlushToFile(al_stream& stream, xml_node* first) {
    const int64_t written = xml_write_stream(stream, {first, nullptr}, XmlLayout::kPretty);
    if (first) xmlDeleteList({first, nullptr}, *first->context);
    InstallationRun& run = dbadm_run();
    if (run.first == first) run.first = run.root = run.active = nullptr;
    return written < 0 ? 1 : 0;
}

xml_node* dbadmGetChildNodeByAttributeValue(xml_node* base, std::string_view name, std::string_view attribute,
                                            std::string_view value) {
    const std::string wanted(name), key(attribute), text(value);
    for (xml_node* node = base ? xmlFindFirst(base, name) : nullptr; node; node = node->next) {
        if (!node->is_named(name)) {
            std::printf("\tSibling name '%s' does not match target '%s'\n", std::string(node->text()).c_str(),
                        wanted.c_str());
            continue;
        }
        if (node->parent != base) {
            std::printf("\tNode '%s' is not a child of the Base node\n", wanted.c_str());
            continue;
        }
        if (dbadm_attribute(node, attribute) == text) {
            std::printf("\tFound target child node '%s' with attribute '%s' having value '%s'\n", wanted.c_str(),
                        key.c_str(), text.c_str());
            return node;
        }
    }
    std::printf("\tCannot find target child node '%s' with attribute '%s' having value '%s'\n", wanted.c_str(),
                key.c_str(), text.c_str());
    return nullptr;
}

xml_node* dbadmOptionSetGetActive() {
    xml_node* active = dbadmGetChildNodeByAttributeValue(dbadm_run().root, "OPTION_SET", "CURRENT", "TRUE");
    if (!active) return nullptr;
    for (const char* name : {"NAME", "ID", "CURRENT"}) {
        std::printf("\tValue of '%s' is '%s'\n", name, dbadm_attribute(active, name).value_or("").c_str());
    }
    return active;
}

}  // namespace tarv::dbadm
