#pragma once

// The files under the environment's lib that the drivers read. The environment's directory is always the root
// attribute QRV of the installation file, not the process's. Writers answer 0, or -1 with the reason in errno; they
// print nothing of their own.

#include <string>
#include <string_view>

namespace tarv::dbadm {

/// 0 when the environment's directory exists and its lib and lib/`directory` exist or were made.
int dbadmLibDirEnsure(std::string_view directory);

// The open modes of the line writers.
constexpr std::string_view kReplace = "wt+", kAppend = "at+";

/// "group:password".
int dbadmGroupLineWrite(std::string_view mode, std::string_view directory, std::string_view file,
                        std::string_view group, std::string_view password);
/// "user:database user:password:group".
int dbadmUserLineWrite(std::string_view mode, std::string_view directory, std::string_view file, std::string_view user,
                       std::string_view database_user, std::string_view password, std::string_view group);
/// "first:*:last", in the module's directory.
int dbadmListLineWrite(std::string_view mode, std::string_view file, std::string_view first, std::string_view last);

int dbadmGroupFileCreate(std::string_view group, std::string_view password);
int dbadmGroupFileAppend(std::string_view directory, std::string_view file, std::string_view group,
                         std::string_view password);
int dbadmUserFileCreate(std::string_view user, std::string_view database_user, std::string_view password,
                        std::string_view group);
int dbadmUserFileAppend(std::string_view directory, std::string_view file, std::string_view user,
                        std::string_view database_user, std::string_view password, std::string_view group);
int dbadmListFileCreate(std::string_view file, std::string_view first, std::string_view last);
int dbadmListFileAppend(std::string_view file, std::string_view first, std::string_view last);

// The resources of the run, which lib/defaults/db_resource receives. The file keeps its other lines.
constexpr size_t kResourceSlots = 500;
/// Sets or adds a resource and rewrites the file; -1 also when all slots are taken.
int dbadmResourceSet(std::string_view name, std::string_view value);
/// 0 and the value, or 1 and an empty one when the run has not set it.
int dbadmResourceGet(std::string_view name, std::string& value);
/// The same, and the slot is freed; the file is not rewritten.
int dbadmResourceTake(std::string_view name, std::string& value);
int dbadmResourceFileWrite();
/// lib/defaults/db_resource.hollin, the command server's: "rds_full:100".
int dbadmDriverResourceWrite();

/// Rewrites a driver's info file: the lines that begin with `prefix` edited by `mode` as qdb_info_open_read does.
int dbadmUpdateInfoFile(const std::string& path, int mode, std::string_view prefix, std::string_view line);
/// A new storage info file at `path`, of a table-space and an index-space line; neither path may exist yet.
int dbadmStorageInfoFileWrite(const std::string& path, const std::string& second_path, std::string_view table_space,
                              std::string_view index_space);

/// Forgets the resources of the run.
void dbadm_reset_resources();

}  // namespace tarv::dbadm
