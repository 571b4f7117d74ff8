#include "env/settings/switches.h"

namespace tarv {

SwitchTable<false>& al_switches() {
    static SwitchTable<false> table;
    return table;
}

SwitchTable<true>& al_value_switches() {
    static SwitchTable<true> table;
    return table;
}

}  // namespace tarv
