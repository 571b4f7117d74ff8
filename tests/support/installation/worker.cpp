#include "support/installation/worker.h"

#include "support/runtime.h"
#include "support/sample_dictionary.h"

namespace tarv::test {

ProgramResult store_and_read_a_row(const Environment& environment) {
    install_tools_table(environment);
    install_program(environment, "worker", R"(table tttadv999
        function main() {
            db.create.table(tttadv999)
            ttadv999.keyr = "installed"
            ttadv999.desc = "by the clerk"
            db.insert(tttadv999)
            commit.transaction()
            ttadv999.desc = ""
            if db.first(tttadv999) = 0 then
                vek.mesg$(strip$(ttadv999.desc))
            endif
        })");
    return run_runtime(environment, {"./worker"});
}

ProgramResult read_the_row(const Environment& environment) {
    install_program(environment, "reader", R"(table tttadv999
        function main() {
            long failure
            failure = db.first(tttadv999)
            if failure = 0 then
                vek.mesg$(strip$(ttadv999.desc))
            else
                vek.mesg$("error " & str$(failure))
            endif
        })");
    return run_runtime(environment, {"./reader"});
}

}  // namespace tarv::test
