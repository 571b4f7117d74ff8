#include "driver/informix/names.h"

#include <algorithm>

#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kOwnerInNamedIndex = 30;
constexpr int kOwnerInNumberedIndex = 6;

int digits_of(int number) {
    return number < 10 ? 1 : number < 100 ? 2 : 3;
}

}  // namespace

std::string inf_table_name(std::string_view group, std::string_view table, int compnr) {
    return formatted("\"%.*s\".t%.*s%03d", static_cast<int>(group.size()), group.data(), static_cast<int>(table.size()),
                     table.data(), compnr);
}

std::string inf_single_row_table_name(std::string_view group) {
    return formatted("\"%.*s\".%s", static_cast<int>(group.size()), group.data(), "tarvdual");
}

std::string inf_index_name(std::string_view table_name, int number, std::string_view own_name) {
    const size_t dot = table_name.find('.');
    std::string_view owner = table_name.substr(0, dot == std::string_view::npos ? 0 : dot);
    if (owner.size() >= 2 && owner.front() == '"' && owner.back() == '"') owner = owner.substr(1, owner.size() - 2);
    std::string_view rest = dot == std::string_view::npos ? table_name : table_name.substr(dot + 1);
    if (rest.starts_with('t')) rest.remove_prefix(1);
    const auto text = [](std::string_view s) { return std::string(s); };
    if (!own_name.empty()) {
        return text(rest) + '_' + text(own_name) + '_' + text(owner.substr(0, kOwnerInNamedIndex));
    }
    const int digits = digits_of(number);
    const size_t room = static_cast<size_t>(std::max(kOwnerInNumberedIndex - digits, 0));
    return text(rest) + formatted("%.*d", digits, number) + 'a' + text(owner.substr(0, room));
}

}  // namespace tarv::driver
