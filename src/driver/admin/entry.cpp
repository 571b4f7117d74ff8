#include "driver/admin/entry.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "driver/admin/environment_files.h"
#include "driver/admin/installation.h"
#include "driver/admin/option_sets.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "env/system/version.h"
#include "memory/allocator.h"
#include "platform/file.h"
#include "util/strings.h"
#include "xml/accessors.h"
#include "xml/parser.h"
#include "xml/search.h"

namespace tarv::dbadm {
namespace {

constexpr uint32_t kNewFileMode = 0600;
constexpr size_t kIdRoom = 7;
/// The areas of the default pool: a run holds little besides its document.
constexpr int64_t kDefaultPoolArea = 65536;

enum class Mode { kNone, kWrite, kProcess };

/// On standard output, as every message of these programs: the installation front end reads that stream.
void print_usage(const char* program) {
    std::printf("Usage: %s -C|-x <file> [<environment name>]\n", program);
}

/// A slot through its wrapper: the traces, and on success the check of what it had to do.
int wrapped(const char* wrapper, const std::function<int()>& slot, uint32_t obligation = 0,
            const char* action = nullptr, const char* call = nullptr) {
    trace_entry(wrapper);
    if (!slot || slot() != 0) return 1;
    if (obligation != 0 && (dbadm_run().contract & obligation) == 0) {
        std::printf("Implementation error for action '%s':\n\tNo call to %s()", action, call);
        std::fflush(stdout);
        dbadm_end_run(1);
    }
    return trace_return(wrapper);
}

int dbadmStartup(const DatabaseModule& module) {
    return wrapped("dbadmStartup", module.initialize);
}

int dbadmDiscovery(const DatabaseModule& module, const char* environment) {
    const auto slot = [&] { return module.discovery ? module.discovery(environment) : 1; };
    trace_entry("dbadmDiscovery");
    if (slot() != 0) return 1;
    const uint32_t done = dbadm_run().contract;
    const char* missing = (done & kContractOptionSet) == 0 ? "dbadmOptionSetCreate"
                          : (done & kContractHelpId) == 0  ? "dbadmHelpIdPutValue"
                                                           : nullptr;
    if (missing) {
        std::printf("Implementation error for action '%s':\n\tNo call to %s()", "Discovery", missing);
        std::fflush(stdout);
        dbadm_end_run(1);
    }
    return trace_return("dbadmDiscovery");
}

int dbadmValidateConnect(const DatabaseModule& module, int option_set) {
    trace_entry("dbadmValidateConnect");
    const int slot = module.validate_connect ? module.validate_connect(option_set) : 1;
    const int written = dbadmDriverResourceWrite();
    return trace_return("dbadmValidateConnect", slot != 0 || written != 0 ? 1 : 0);
}

int dbadmValidateConf(const DatabaseModule& module, int option_set) {
    trace_entry("dbadmValidateConf");
    const int slot = module.validate_conf ? module.validate_conf(option_set) : 1;
    return trace_return("dbadmValidateConf", slot != 0 ? 1 : 0);
}

int dbadmValidateInput(const DatabaseModule& module, int option_set) {
    trace_entry("dbadmValidateInput");
    if (!module.validate_input || module.validate_input(option_set) != 0) return trace_return("dbadmValidateInput", 1);
    if ((dbadm_run().contract & kContractDriverString) == 0) {
        std::printf("Implementation error for action '%s':\n\tNo call to %s()", "ValidateInput",
                    "dbadmDriverStringPutValue");
        std::fflush(stdout);
        dbadm_end_run(1);
    }
    return trace_return("dbadmValidateInput");
}

/// The work of one action; its dispatch line first.
int dispatch(DbadmAction action, const DatabaseModule& module, int id) {
    const auto with_id = [&](const std::function<int(int)>& slot) {
        return std::function<int()>(slot ? std::function<int()>([&slot, id] { return slot(id); }) : nullptr);
    };
    switch (action) {
        case DbadmAction::kDatabaseCheck:
            std::printf("\tDispatching ValidateConnect...\n");
            return dbadmValidateConnect(module, id);
        case DbadmAction::kValidateConf:
            std::printf("\tDispatching ValidateConf...\n");
            return dbadmValidateConf(module, id);
        case DbadmAction::kValidate:
            std::printf("\tDispatching ValidateInput...\n");
            if (const int result = dbadmValidateInput(module, id)) return result;
            return wrapped("dbadmGenerateStorage", with_id(module.generate_storage), kContractStorageFile,
                           "GenerateStorage", "dbadmStorageFilePutValue");
        case DbadmAction::kValidateStorage:
            std::printf("\tDispatching ValidateStorage...\n");
            return wrapped("dbadmValidateStorage", with_id(module.validate_storage));
        case DbadmAction::kDatabaseAdd:
            std::printf("\tDispatching DatabaseAdd...\n");
            return wrapped("dbadmDatabaseAdd", with_id(module.database_add));
        case DbadmAction::kUninstall:
            std::printf("\tDispatching DatabaseRemove...\n");
            return wrapped("dbadmDatabaseRemove", with_id(module.database_remove));
        case DbadmAction::kLoadStart:
            std::printf("\tDispatching DatabaseLoadStart...\n");
            return wrapped("dbadmDatabaseLoadStart", with_id(module.load_start));
        case DbadmAction::kLoadComplete:
            std::printf("\tDispatching DatabaseLoadComplete...\n");
            return wrapped("dbadmDatabaseLoadComplete", with_id(module.load_complete));
        case DbadmAction::kNone: break;
    }
    return 0;
}

/// How many symbolic links are followed to the file itself, as the system follows them.
constexpr int kMostLinks = 40;

/// The file that the installation file's name stands for: itself, or the end of the symbolic links at that name, so
/// that a link stays and its target gets the new text. A name that is no link, or a link that cannot be read, is
/// itself.
std::string file_behind(const std::string& path) {
    std::string file = path;
    for (int followed = 0; followed < kMostLinks; ++followed) {
        const auto status = platform::link_status(file);
        if (!status || !status->is_symbolic_link()) break;
        const auto target = platform::read_symbolic_link(file);
        if (!target || target->empty()) break;
        const size_t slash = file.rfind('/');
        file = target->front() == '/' || slash == std::string::npos ? *target : file.substr(0, slash + 1) + *target;
    }
    return file;
}

/// The file's mode, or that of a new installation file, which holds enciphered passwords.
uint32_t mode_of(const std::string& path) {
    const auto status = platform::file_status(path);
    return status ? status->mode & 07777 : kNewFileMode;
}

/// The new text of the installation file, in a file of its folder that this run made, under a name that nobody
/// else can have taken, until it replaces the file.
struct Draft {
    std::string file;  // that the draft replaces
    std::string path;  // of the draft
    StreamPtr stream;
};

/// A name of the file's folder that is not taken: it is made new, never opened through a link, with the mode of the
/// file before anything is written into it. Nothing when it cannot be made so.
std::optional<Draft> open_draft(const std::string& path) {
    Draft draft{.file = file_behind(path)};
    const size_t slash = draft.file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : draft.file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? draft.file : draft.file.substr(slash + 1);
    const uint32_t mode = mode_of(draft.file);
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        draft.path = formatted("%s.%s.%08x", folder.c_str(), name.c_str(), random());
        auto made = platform::open_file(draft.path, {.access = platform::Access::kReadWrite,
                                                     .create = true,
                                                     .exclusive = true,
                                                     .no_link = true,
                                                     .permissions = 0600});
        if (!made && made.error().number == EEXIST) continue;
        if (!made) return std::nullopt;
        if (!platform::set_permissions(made->number(), mode)) {
            (void)platform::remove_file(draft.path);
            return std::nullopt;
        }
        draft.stream = sdopen(made->number(), "wt+");
        if (!draft.stream) {
            (void)platform::remove_file(draft.path);
            return std::nullopt;
        }
        made->release();
        return draft;
    }
    return std::nullopt;
}

/// Writes the document into the draft, which then replaces the file: 0, 6 when the draft cannot be made or put in
/// the file's place, 7 when the writing failed. The file stays as it was unless the result is 0. A draft that was made
/// before, as -x makes it with the file's opening, is written: that it cannot take the file's place is a failed write.
int write_back(const std::string& path, std::optional<Draft> draft) {
    const bool opened_before = draft.has_value();
    if (!draft) draft = open_draft(path);
    if (!draft) {
        std::printf("Cannot re-open XML file: %s\n", path.c_str());
        return 6;
    }
    const bool flushed = dbadmXmlFlushToFile(*draft->stream, dbadm_run().first) == 0;
    const bool closed = sclose(draft->stream) == 0;
    if (!flushed || !closed) {
        (void)platform::remove_file(draft->path);
        return 7;
    }
    if (!platform::rename_file(draft->path, draft->file)) {
        (void)platform::remove_file(draft->path);
        if (opened_before) return 7;
        std::printf("Cannot re-open XML file: %s\n", path.c_str());
        return 6;
    }
    return 0;
}

int write_new_file(const std::string& path, std::optional<Draft>& draft, const DatabaseModule& module,
                   const char* environment) {
    dbadmXmlCreateRoot();
    if (dbadmStartup(module) != 0) {
        std::printf("%s failed\n", "dbadmStartup");
        return 8;
    }
    const int result = dbadmDiscovery(module, environment);
    const int written = write_back(path, std::move(draft));
    std::printf("<<dbadm main\n");
    return written != 0 ? written : result;
}

int process_file(const std::string& path, StreamPtr input, const DatabaseModule& module) {
    InstallationRun& run = dbadm_run();
    ParsedXml parsed = xml_parse_stream(*input, XmlSpace::kByLines, *run.context);
    sclose(input);
    if (!parsed.first) {
        std::printf("Parsing of input file '%s' failed with error '%s'\n", path.c_str(), parsed.error.c_str());
        return 10;
    }
    run.first = parsed.first;
    run.root = xmlFindFirst(run.first, "RDBMS_INSTALLATION");
    if (!run.root) {
        std::printf("Fatal error: Find on node '%s' failed\n", "RDBMS_INSTALLATION");
        return 11;
    }
    std::printf("\tFound node '%s'\n", "RDBMS_INSTALLATION");
    run.active = dbadmOptionSetGetActive();
    if (!run.active) {
        std::printf("Failed to get active Option Set\n");
        return 12;
    }
    const auto id = xmlGetAttributeValue(run.active, "ID");
    if (!id || id->size() > kIdRoom) {
        std::printf("Failed to get active Option Set ID\n");
        return 13;
    }
    run.option_set = std::atoi(std::string(*id).c_str());
    if (dbadmStartup(module) != 0) {
        std::printf("%s failed\n", "dbadmStartup");
        return 8;
    }
    std::printf("\tRetrieve and dispatch actions\n");
    int result = 0;
    for (DbadmAction action; result == 0 && (action = dbadmActionGet()) != DbadmAction::kNone;) {
        result = dispatch(action, module, run.option_set);
    }
    const int written = write_back(path, std::nullopt);
    std::printf("<<dbadm main\n");
    return written != 0 ? written : result;
}

}  // namespace

int dbadm_main(int argc, char** argv, const DatabaseModule& module) {
    if (argc == 2 && (std::string_view(argv[1]).starts_with("-V") || std::string_view(argv[1]).starts_with("-v"))) {
        print_version();
        return 0;
    }
    std::printf(">>dbadm main\n");
    if (!std::getenv("QRV")) {
        std::printf("Error: QRV not set\n");
        return 2;
    }
    (void)mal_change_block_size_of_id(0, kDefaultPoolArea);
    log_start_tool(argv[0], kLogFile | kLogStderr);
    al_display_alloc_symbols();

    Mode mode = Mode::kNone;
    std::string path;
    const char* environment = nullptr;
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        // "--help" too is a letter other than x and C: the usage line, and 3.
        const char letter = argv[next][1];
        if (letter != 'x' && letter != 'C') {
            print_usage(argv[0]);
            return 3;
        }
        mode = letter == 'x' ? Mode::kWrite : Mode::kProcess;
        path = argv[next] + 2;
        if (path.empty()) {
            if (next + 1 < argc) {
                path = argv[++next];
            } else {
                print_usage(argv[0]);
            }
        }
    }
    if (next < argc) environment = argv[next];
    if (path.empty()) {
        print_usage(argv[0]);
        return 4;
    }

    std::printf("\tOpen file\n");
    std::optional<Draft> draft = mode == Mode::kWrite ? open_draft(path) : std::nullopt;
    StreamPtr stream = mode == Mode::kWrite ? nullptr : sopen(path, "rt");
    if (mode == Mode::kWrite ? !draft : !stream) {
        std::printf("Cannot open XML file: %s\n", path.c_str());
        return 5;
    }
    dbadm_begin_run(module.word);
    if (!dbadm_run().context) {
        std::printf("xmlCreateContext failed\n");
        if (draft) (void)platform::remove_file(draft->path);
        return 9;
    }
    std::printf("\tMain processing\n");
    int result = 0;
    try {
        result = mode == Mode::kWrite ? write_new_file(path, draft, module, environment)
                                      : process_file(path, std::move(stream), module);
    } catch (const RunEnded& ended) {
        result = ended.code;
    }
    // A draft that a run ended in the middle of a slot left behind, or that the writing did not take.
    if (draft && draft->stream) {
        sclose(draft->stream);
        (void)platform::remove_file(draft->path);
    }
    std::fflush(stdout);
    return result;
}

}  // namespace tarv::dbadm
