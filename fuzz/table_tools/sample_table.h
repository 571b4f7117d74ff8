// The sample dictionary's table of every type, in an environment of its own, for the fuzzers of the table tools' row
// readers.
#pragma once

#include <cstdlib>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"
#include "table_tools/dump_fields.h"
#include "text/locale.h"

namespace tarv {

struct SampleTable {
    SampleTable() {
        test::install_sample_dictionary(environment);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        TSSchange_locale(kDefaultLocaleName, [](TssErrorKind, std::string_view) {});
        table = qpd_get_table("tctst001");
        if (!table) std::abort();
        columns = qdm_dump_columns(*table);
    }

    test::Environment environment;
    const qpd_table* table = nullptr;
    ColumnVector columns;
};

}  // namespace tarv
