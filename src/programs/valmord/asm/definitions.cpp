#include "programs/valmord/asm/definitions.h"

#include <map>
#include <vector>

#include "env/log/log.h"
#include "env/streams/stream.h"
#include "programs/valmord/asm/debug_log.h"
#include "programs/valmord/asm/schema.h"
#include "util/strings.h"
#include "xml/context.h"
#include "xml/parser.h"

namespace tarv::asm_manager {
namespace {

std::optional<std::string> read_whole(const std::string& path) {
    StreamPtr stream = sopen_path(path, "r");
    if (!stream) return std::nullopt;
    std::optional<std::string> text = sread_all(*stream);
    sclose(stream);
    return text;
}

xml_node* document_element(xml_node* first) {
    for (xml_node* node = first; node; node = node->next) {
        if (node->type == XmlType::kElement) return node;
    }
    return nullptr;
}

/// One file through the schema; the result of asm_read_definitions for it.
int read_file(const std::string& path, const std::string& text, SchemaFile file, DefinitionReader& reader,
              xml_context& context) {
    const bool types = file == SchemaFile::kTypes;
    ParsedXml parsed = xml_parse_memory(text, XmlSpace::kCollapse, context);
    xml_node* const root = document_element(parsed.first);
    if (!root) {
        if (parsed.error.empty()) parsed.error = "no document element";
        asm_debug("Parsing of XML file '%s' failed, error: %s\n", path.c_str(), parsed.error.c_str());
        if (types) {
            log_mesg("asm_xml", 0, "Parsing of Type Definition file failed: %s\n", parsed.error.c_str());
        } else {
            log_mesg("asm_xml", 0, "Parsing of Instance Definition file failed: %s\n", parsed.error.c_str());
        }
        return kDefinitionsUnparsable;
    }
    if (!reader.read(*root, path, file)) {
        if (types) {
            log_mesg("asm_xml", 0, "Cannot read Type Definition file '%s' to memory", path.c_str());
        } else {
            log_mesg("asm_xml", 0, "Cannot read Instance Definition file '%s' to memory", path.c_str());
        }
        return kDefinitionsRejected;
    }
    return kDefinitionsRead;
}

void merge_into(const std::string& merge, const std::string& target) {
    if (merge.empty()) return;
    if (asm_merge_file(merge, target) != 0) {
        log_mesg("asm_xml", kLogWarning, "Merge of file '%s' to file '%s' failed. Changes are not applied.\n",
                 merge.c_str(), target.c_str());
    }
}

}  // namespace

AsmEnvironment* AsmDefinitions::find_environment(std::string_view directory) {
    for (AsmEnvironment& environment : environments) {
        if (equal_ignoring_case(environment.directory, directory)) return &environment;
    }
    return nullptr;
}

size_t AsmDefinitions::instance_count() const {
    size_t count = 0;
    for (const AsmEnvironment& environment : environments) count += environment.instances.size();
    return count;
}

std::string asm_definition_path(const std::string& home, std::string_view file_name) {
    return formatted("%s/lib/%.*s", home.c_str(), static_cast<int>(file_name.size()), file_name.data());
}

int asm_read_definitions(const std::string& home, const std::string& merge_types, const std::string& merge_instances,
                         AsmDefinitions& definitions, HostCheck is_this_host) {
    const std::string type_path = asm_definition_path(home, kTypeFileName);
    const std::string instance_path = asm_definition_path(home, kInstanceFileName);
    merge_into(merge_types, type_path);
    merge_into(merge_instances, instance_path);

    const std::optional<std::string> types = read_whole(type_path);
    if (!types) {
        log_mesg("asm_xml", 0, "Cannot open Type Definition file: %s. ASM is not yet configured.", type_path.c_str());
        asm_debug("Cannot open Type Definition file: %s\n", type_path.c_str());
        return kDefinitionsMissing;
    }
    const std::optional<std::string> instances = read_whole(instance_path);
    if (!instances) {
        log_mesg("asm_xml", 0, "Cannot open Instance Definition file: %s. ASM is not yet configured.",
                 instance_path.c_str());
        asm_debug("Cannot open Instance Definition file: %s\n", instance_path.c_str());
        return kDefinitionsMissing;
    }
    XmlContextLink context = CreateContext();
    DefinitionReader reader(definitions, is_this_host);
    int result = read_file(type_path, *types, SchemaFile::kTypes, reader, *context);
    if (result == kDefinitionsRead) {
        result = read_file(instance_path, *instances, SchemaFile::kInstances, reader, *context);
    }
    DeleteContext(context);
    return result;
}

}  // namespace tarv::asm_manager
