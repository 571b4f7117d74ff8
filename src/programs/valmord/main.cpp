// The login daemon: remote users log on and get the boot program of an environment as their own account.
#include "programs/valmord/daemon.h"

int main(int argc, char** argv) {
    return tarv::logind_program_main({argv, static_cast<size_t>(argc)});
}
