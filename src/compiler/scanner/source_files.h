#pragma once

#include <string>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/options.h"

namespace tarv::compiler {

struct SourceText {
    std::string path;      // where it was found
    std::string contents;  // as stored
};

/// Where the scanner gets its files.
class SourceProvider {
public:
    virtual ~SourceProvider() = default;

    /// Reads a source or an include file, or ends the compilation. A plain name that begins with 'i' has versions: the
    /// highest one up to the digit `variant` is taken.
    virtual SourceText src_read_file(const std::string& name, char variant) = 0;

    /// The path to read for a name in angle brackets; when there is no such file, the last one that was tried.
    virtual std::string open_include_file(const std::string& name) = 0;
};

/// The files of the environment and the file system.
class SourceFiles : public SourceProvider {
public:
    SourceFiles(const CompileOptions& options, Diagnostics& diagnostics)
        : options_(options), diagnostics_(diagnostics) {}

    SourceText src_read_file(const std::string& name, char variant) override;
    std::string open_include_file(const std::string& name) override;

private:
    void src_check_overwrite(const std::string& source_path) const;

    const CompileOptions& options_;
    Diagnostics& diagnostics_;
};

}  // namespace tarv::compiler
