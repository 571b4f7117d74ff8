// The root's attributes, the option sets, the messages for the front end and the module's private attributes.
#include <algorithm>
#include <cstdio>

#include "driver/admin/dbadm.h"
#include "driver/admin/option_sets.h"
#include "xml/accessors.h"
#include "xml/search.h"
#include "xml/tree.h"

namespace tarv::dbadm {
namespace {

constexpr std::string_view kHelpAttributes[] = {
    "AUTHENTICATION_HELP_ID", "CONNECT_HELP_ID",      "CONFIGURATION_HELP_ID", "STORAGE_HELP_ID",
    "RESOURCE_HELP_ID",       "STORAGE_FILE_HELP_ID", "PARAM_FILE_HELP_ID",
};

/// The option sets by kind: the local and remote server, and Oracle's local instance and remote database.
constexpr std::pair<int, std::string_view> kOptionSetKinds[] = {
    {kLocalOptionSet, "ttmorv.dba.local"},
    {kRemoteOptionSet, "ttmorv.dba.remote"},
    {kOracleLocalOptionSet, "ttmorv.ora.optsetloc"},
    {kOracleRemoteOptionSet, "ttmorv.ora.optsetrem"},
};

int set_root_attribute(std::string_view name, std::string_view value) {
    xml_node* root = dbadm_run().root;
    return root && xmlSetAttribute(root, name, value) ? 0 : 1;
}

/// DB_ERROR, or nothing after the message that it is missing.
xml_node* error_element() {
    xml_node* error = xmlFindFirst(dbadm_run().root, "DB_ERROR");
    if (!error) std::printf("Fatal error: Find on node '%s' failed\n", "DB_ERROR");
    return error;
}

xml_node* private_attributes() {
    return xmlFindFirst(dbadm_run().root, "PRIVATE_ATTRIBUTES");
}

}  // namespace

int dbadmAttributeGet(std::string_view name, std::string& value) {
    trace_entry("dbadmAttributeGet");
    if (!copy_attribute(dbadm_run().root, name, value)) return 1;
    return trace_return("dbadmAttributeGet");
}

int dbadmAttributeSet() {
    trace_entry("dbadmAttributeSet");
    if (set_root_attribute("UNICODE_SUPPORTED", "TRUE") != 0) return 1;
    return trace_return("dbadmAttributeSet");
}

int dbadmMultibyteInstall() {
    trace_entry("dbadmMultibyteInstall");
    const std::string value = dbadm_attribute(dbadm_run().root, "MULTI_BYTE").value_or("");
    std::printf("<<dbadmMultibyteInstall %s\n", value.c_str());
    return value == "1" ? 1 : 0;
}

int dbadmRdbmsPutValue(const char* text) {
    trace_entry("dbadmRdbmsPutValue");
    if (!text || set_root_attribute("RDBMS", text) != 0) return 1;
    return trace_return("dbadmRdbmsPutValue");
}

int dbadmDriverStringPutValue(const char* text) {
    trace_entry("dbadmDriverStringPutValue");
    dbadm_run().contract |= kContractDriverString;
    if (!text || set_root_attribute("TABLE_DEF", text) != 0) return 1;
    return trace_return("dbadmDriverStringPutValue");
}

int dbadmStorageFilePutValue(std::string_view directory, std::string_view file) {
    trace_entry("dbadmStorageFilePutValue");
    InstallationRun& run = dbadm_run();
    run.contract |= kContractStorageFile;
    if (!run.root) return 1;
    std::string path = dbadm_attribute(run.root, "QRV").value_or("");
    path.append("/lib/").append(directory).append("/").append(file);
    if (set_root_attribute("STORAGE_FILE_NAME", path) != 0) return 1;
    return trace_return("dbadmStorageFilePutValue");
}

int dbadmDatabaseExists(int flag) {
    trace_entry("dbadmDatabaseExists");
    if (set_root_attribute("DATABASE_EXISTS", true_or_false(flag == 1)) != 0) return 1;
    return trace_return("dbadmDatabaseExists");
}

int dbadmDatabaseValidateConf(int flag) {
    trace_entry("dbadmDatabaseValidateConf");
    if (set_root_attribute("DATABASE_VALIDATE_CONF", true_or_false(flag == 1)) != 0) return 1;
    return trace_return("dbadmDatabaseValidateConf");
}

int dbadmHelpIdPutValue(int kind, int help_id) {
    trace_entry("dbadmHelpIdPutValue");
    dbadm_run().contract |= kContractHelpId;
    const std::string number = std::to_string(help_id);
    if (kind == kOptionSetHelp) {
        if (set_root_attribute("OPTION_SET_HELP_ID", number) != 0) return 1;
        return trace_return("dbadmHelpIdPutValue");
    }
    const std::string_view attribute = kind >= kAuthenticationHelp && kind <= kParamFileHelp
                                           ? kHelpAttributes[kind - kAuthenticationHelp]
                                           : "OPTION_SET_HELP_ID";
    const int result = for_each_option_set(
        kAllOptionSets, [&](xml_node* set) { return xmlSetAttribute(set, attribute, number) ? 0 : 1; });
    if (result != 0) return result;
    return trace_return("dbadmHelpIdPutValue");
}

int dbadmOptionSetCreate(int kind) {
    trace_entry("dbadmOptionSetCreate");
    InstallationRun& run = dbadm_run();
    if (!run.root) {
        std::printf("\tFatal: Value of xmlIdRoot not set!\n");
        dbadm_end_run(14);
    }
    run.contract |= kContractOptionSet;
    const auto* known = std::ranges::find(kOptionSetKinds, kind, &std::pair<int, std::string_view>::first);
    if (known == std::end(kOptionSetKinds)) return 1;
    xml_node* set = xmlNewElement("OPTION_SET", run.root, *run.context);
    if (!set) return 1;
    xmlSetAttribute(set, "NAME", known->second);
    xmlSetAttribute(set, "ID", std::to_string(kind));
    xmlSetAttribute(set, "CURRENT", "FALSE");
    for (const std::string_view attribute : kHelpAttributes) xmlSetAttribute(set, attribute, "");
    return trace_return("dbadmOptionSetCreate");
}

int dbadmMessagePut(int severity, const char* code, const char* message) {
    trace_entry("dbadmMessagePut");
    xml_node* error = error_element();
    if (!error) return 1;
    if (code) xmlSetAttribute(error, "ERROR_CODE", code);
    if (message) xmlSetAttribute(error, "ERROR_MESSAGE", message);
    std::printf("Severity: %d\nError code: %s\nError message: %s\n", severity, code ? code : "(null)",
                message ? message : "(null)");
    return trace_return("dbadmMessagePut");
}

int dbadmMessageNumberPut(int number) {
    trace_entry("dbadmMessageNumberPut");
    if (dbadmMessagePut(3, "1300", std::to_string(number).c_str()) != 0) return 1;
    return trace_return("dbadmMessageNumberPut");
}

int dbadmMessageLog(int severity, std::string_view text) {
    trace_entry("dbadmMessageLog");
    xml_node* error = error_element();
    if (!error || !xmlNewDataElement("ERROR_LOG_RECORD", text, error, *dbadm_run().context)) return 1;
    std::printf("Severity: %d\nError log: %.*s\n", severity, static_cast<int>(text.size()), text.data());
    return trace_return("dbadmMessageLog");
}

int dbadmPrivateAttributePut(std::string_view name, std::string_view value) {
    trace_entry("dbadmPrivateAttributePut");
    xml_node* attributes = private_attributes();
    if (!attributes) {
        std::printf("Fatal error: Find on node '%s' failed\n", "PRIVATE_ATTRIBUTES");
        return 1;
    }
    std::printf("\tFound node '%s'\n", "PRIVATE_ATTRIBUTES");
    if (!xmlSetAttribute(attributes, name, value)) return 1;
    return trace_return("dbadmPrivateAttributePut");
}

int dbadmPrivateAttributeGet(std::string_view name, std::string& value) {
    trace_entry("dbadmPrivateAttributeGet");
    if (!copy_attribute(private_attributes(), name, value)) return 1;
    return trace_return("dbadmPrivateAttributeGet");
}

int dbadmPrivateAttributeDelete(std::string_view name) {
    trace_entry("dbadmPrivateAttributeDelete");
    xml_node* attributes = private_attributes();
    if (!attributes || !xmlGetAttributeValue(attributes, name)) return 1;
    std::printf("\tFound attribute '%.*s'\n", static_cast<int>(name.size()), name.data());
    if (!xmlDeleteAttribute(attributes, name)) return 1;
    return trace_return("dbadmPrivateAttributeDelete");
}

}  // namespace tarv::dbadm
