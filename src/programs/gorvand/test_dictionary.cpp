#include "programs/gorvand/test_dictionary.h"

#include <cstdio>

#include "db/common/names.h"
#include "env/files/directories.h"
#include "util/strings.h"

namespace tarv {
namespace {

struct TestColumn {
    const char* name;
    const char* domain;
    const char* definition;
    bool duplicates = false;
};

/// Each has an index of its own.
constexpr TestColumn kColumns[] = {
    {"byte", "byte", ":TYPE:b\n:DIGV:3\n"},
    {"int", "integer", ":TYPE:i\n:DIGV:6\n"},
    {"float", "float", ":TYPE:f\n:DIGV:4\n:DIGA:2\n:DIVF:1\n"},
    {"long", "long", ":TYPE:l\n:DIGV:11\n"},
    {"string", "str20", ":TYPE:s\n:CLEN:20\n", true},
    {"date", "datm", ":TYPE:t\n:DIGV:8\n:HELP:414\n", true},
    {"double", "double", ":TYPE:d\n:DIGV:9\n:DIGA:6\n:DIVF:1\n"},
};

std::string domain_of(const std::string& table, const TestColumn& column) {
    return table.substr(0, kModuleNameLength) + '.' + column.domain;
}

std::string counter_domain(const std::string& table) {
    return table.substr(0, kPackageCodeLength) + "Refcnt";
}

std::string parts(const std::string& table, std::initializer_list<const char*> columns) {
    std::string text;
    for (const char* column : columns) text += formatted("%s.%-8s", table.c_str(), column);
    return text;
}

void print_field(const std::string& table, const char* column, const std::string& domain) {
    std::printf("F\n:NAME:%s.%s\n:DOMA:%s\n", table.c_str(), column, domain.c_str());
}

void print_index(int number, const std::string& key, bool duplicates) {
    std::printf("I\n:IDNO:%03d\n:KEYF:%s\n:ACTI:1\n%s", number, key.c_str(), duplicates ? ":DUPL:1\n" : "");
}

}  // namespace

void print_test_table(const std::string& table) {
    std::printf(":RELE:%s\n:DESC:Database Test File \n", al_version_text().c_str());
    for (const TestColumn& column : kColumns) print_field(table, column.name, domain_of(table, column));
    for (const char* counter : {"Refcntd", "Refcntu"}) print_field(table, counter, counter_domain(table));

    int number = 0;
    std::string all_columns;
    for (const TestColumn& column : kColumns) {
        print_index(++number, parts(table, {column.name}), column.duplicates);
        all_columns += parts(table, {column.name});
    }
    print_index(++number, parts(table, {"byte", "double", "string", "date", "float"}), false);
    std::printf("L\n:RELA:%s\n", all_columns.c_str());
}

void print_test_domains(const std::string& table) {
    std::printf("D\n:NAME:%s\n:TYPE:l\n", counter_domain(table).c_str());
    for (const TestColumn& column : kColumns) {
        std::printf("D\n:NAME:%s\n%s", domain_of(table, column).c_str(), column.definition);
    }
}

}  // namespace tarv
