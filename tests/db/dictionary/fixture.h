#pragma once

#include <gmock/gmock.h>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "support/sample_dictionary.h"

namespace tarv {

/// An empty dictionary over the sample files.
class DictionaryFixture : public testing::Test {
protected:
    explicit DictionaryFixture(test::Store store = test::Store::kClassic) : environment(store) {
        test::install_sample_dictionary(environment);
        start_program();
    }

    /// What a program does at its start, again after the process was pointed at another environment.
    static void start_program() {
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
    }

    std::string write(std::string_view name, std::string_view contents) {
        return test::write_dictionary_file(environment, name, contents);
    }

    test::Environment environment;
};

}  // namespace tarv
