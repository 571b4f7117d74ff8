#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xml/context.h"

namespace tarv {
class al_stream;
}

namespace tarv::dbadm {

/// What the run holds of its installation file. One run handles one file and ends.
struct InstallationRun {
    XmlContextLink context;
    xml_node* first = nullptr;   // of the document's top-level nodes
    xml_node* root = nullptr;    // RDBMS_INSTALLATION
    xml_node* active = nullptr;  // the OPTION_SET whose CURRENT is "TRUE"; none while the file is written anew
    int option_set = 0;          // the active one's ID
    uint32_t contract = 0;       // the kContract bits of what the module has done
    std::string word;            // the module's
};

/// The run of this process. A test may begin a fresh one.
InstallationRun& dbadm_run();
void dbadm_begin_run(std::string_view word);

// Contract bits: which obligatory calls the module has made in this run. They are never cleared.
constexpr uint32_t kContractOptionSet = 1, kContractHelpId = 2, kContractDriverString = 4, kContractStorageFile = 8;

/// Every value read from the file fits in 1025 bytes with its terminator; a longer one counts as missing, for a value
/// cut short would be another.
constexpr size_t kValueLimit = 1024;

/// Ends the run with this exit code, without writing the file: a precondition of a function was broken, or the module
/// broke its contract.
struct RunEnded {
    int code;
};
[[noreturn]] void dbadm_end_run(int code);

/// The actions that the front end queues, by the names of ACTION's attributes.
enum class DbadmAction {
    kNone = 0,
    kDatabaseCheck = 2,
    kValidateConf = 3,
    kValidate = 4,
    kValidateStorage = 6,
    kDatabaseAdd = 7,
    kUninstall = 8,
    kLoadStart = 9,
    kLoadComplete = 10,
};

/// A new document of a comment and the root with its children, as -x writes it.
void dbadmXmlCreateRoot();
/// Takes the next queued action out of ACTION; kNone when there is none, or its name is unknown (and stays).
DbadmAction dbadmActionGet();
/// Writes the document's top-level nodes, then frees them. 0, or nonzero when the writer failed.
int dbadmXmlFlushToFile(al_stream& stream, xml_node* first);

/// The first element `name` at or below `base` of which `base` is the parent, from that one on among its siblings,
/// whose `attribute` is `value`.
xml_node* dbadmGetChildNodeByAttributeValue(xml_node* base, std::string_view name, std::string_view attribute,
                                            std::string_view value);
xml_node* dbadmOptionSetGetActive();

/// The value of an attribute, refused as missing when it is longer than kValueLimit.
std::optional<std::string> dbadm_attribute(const xml_node* element, std::string_view name);

}  // namespace tarv::dbadm
