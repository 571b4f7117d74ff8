// Runs of row-source trees whose spill files fail to be written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sql/exec/row_source.h"

namespace tarv::test {

/// The names of the files in the temporary directory.
std::vector<std::string> temporary_files();

/// Runs a tree that `make` builds, then a new one with its first write to a file failing, then one with its second
/// failing, and so on until a run succeeds. Every failed run must throw "QP020", every run must leave no temporary
/// file once the tree is broken and gone, and the run that succeeds must deliver the rows of the first. Answers how
/// many runs failed.
int run_with_each_write_failing(const std::function<std::unique_ptr<SQLRowSource>()>& make);

}  // namespace tarv::test
