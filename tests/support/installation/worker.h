#pragma once

#include "support/environment.h"
#include "support/programs.h"

namespace tarv::test {

/// The runtime's proof that a database works for the environment's product user: the 4GL program `worker` makes the
/// tools' table tttadv999 through the driver that the environment's table definitions name, stores a row and reads it
/// back. Its output is the row's text, "by the clerk\n".
ProgramResult store_and_read_a_row(const Environment& environment);

/// Reads the row that `store_and_read_a_row` stored, as an account may whom the table's grants let in; the output is
/// the same. The table and the program must have been installed by `store_and_read_a_row`.
ProgramResult read_the_row(const Environment& environment);

}  // namespace tarv::test
