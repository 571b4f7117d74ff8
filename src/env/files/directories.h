#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "env/streams/stream.h"

// Where an environment keeps things. Directories are worked out at first use and then kept.

namespace tarv {

/// The environment's root, $QRV, without a trailing slash; empty when it is not known.
std::string get_qrv_dir();
/// These two ignore an empty text.
void set_qrv_dir(std::string_view directory);
void al_set_qrv_tmp(std::string_view directory);

/// The first that can be written of $QRV_TMP, $QRV/tmp and the system's temporary directory.
std::optional<std::string> al_get_qrv_tmp();
/// $QRV_BIN, or $QRV/bin.
std::string al_get_qrv_bin();
/// $QRV_LOG, or $QRV/log.
std::string al_get_log_dir();

/// The host of the remote environment: the one set here, or $QRV_REM.
std::optional<std::string> al_get_qrv_rem();
void al_set_qrv_rem(std::optional<std::string> host);
/// While on, path lists hold only remote alternatives. Returns the previous value.
bool al_set_remote_only(bool on);

/// The version that file names carry: 62, written "6.2".
std::string al_version_text();
void al_set_version(int version);

/// The path of the versioned program `name` in $QRV_BIN or $QRV/bin, and whether it exists there.
struct ProgramFile {
    std::string path;
    bool exists;
};
ProgramFile al_bin_file_exists(std::string_view name);

enum class PathList { kEverywhere, kLocalOnly };

/// The template that looks for each of the ';'-separated `names` below the root, here and in the remote environment.
std::string al_qrv_path_template(std::string_view names, PathList where = PathList::kEverywhere);
/// Opens the first file of that template: `al_qrv_path_list("lib/datecurr")`.
StreamPtr al_qrv_path_list(std::string_view names, std::string_view mode = "rt",
                           PathList where = PathList::kEverywhere);

/// Makes `path` and the missing directories above it. False when that fails, or when it exists already.
bool create_path_directories(std::string_view path);

}  // namespace tarv
