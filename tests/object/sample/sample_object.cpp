/*
 * Builds the object that the tests start from, with the caller's bytes as the body of main.
 * sample_object fills the tables first, then writes the start code and lets add_function append
 * each function's SUB_TEXT header, body and SUB_LINK trailer. Tables refer to each other by
 * position, so the order of the entries is part of what tests rely on.
 */
#include "object/sample/sample_object.h"

namespace tarv::test {
namespace {

using namespace object;
using namespace object::flag;
using enum Opcode;

// The number and the offset are taken before anything is appended, so they are the new entry's
// index and the place of its SUB_TEXT. The size counts header and body but not the trailer: a body
// of one RET gives 7 + 1 = 8.
void add_function(ObjectFile& object, std::string name, const std::vector<CodeByte>& body, const SubLink& link) {
    const int number = object.functions.size();
    const int size = opcode_info(SUB_TEXT).length + body.size();
    object.functions.push_back({.name = std::move(name), .offset = static_cast<uint32_t>(object.code.size())});
    // CodeByte keeps the low eight bits of an int, so a size of 300 is written as 1 and 44. Two
    // bytes carry the size and one the number, which limits them to 65535 and 255.
    for (const auto& part : {code_of({SUB_TEXT, 0, 0, size >> 8, size, 0, number}), code_of(body)}) {
        object.code.insert(object.code.end(), part.begin(), part.end());
    }
    append_sub_link(object.code, link);
}

Prototype twice_prototype() {
    Prototype prototype;
    prototype.name = "twice";
    prototype.flags = kFunction | kExtern | kLong;
    // An index into the object's functions: twice has to stay the second one added.
    prototype.function = 1;
    prototype.min_arguments = 1;
    prototype.max_arguments = 2;
    prototype.description = "Doubles a number.";
    prototype.arguments.resize(2);
    prototype.arguments[0].name = "n";
    prototype.arguments[0].flags = kLong | kWhereUsed;
    prototype.arguments[0].where_used = 5;
    prototype.arguments[1].name = "cells";
    prototype.arguments[1].flags = kDouble | kArray | kBased | kRefArg;
    prototype.arguments[1].sizes = {0, 0};
    return prototype;
}

}  // namespace

std::vector<uint8_t> code_of(const std::vector<CodeByte>& bytes) {
    std::vector<uint8_t> code;
    for (const CodeByte byte : bytes) code.push_back(byte.value);
    return code;
}

ObjectFile sample_object(const std::vector<CodeByte>& main_body) {
    ObjectFile object;
    object.header.startdate = 733471;
    object.header.object_flags = object_flag::kDll | object_flag::kDebug;
    object.prototypes = {twice_prototype()};
    object.used_dlls = {"olibrary"};
    object.symbols = {
        {.flags = kLong | kExtern, .name = "total"},
        {.flags = kString, .sizes = {20}, .name = "main.name", .domain = 1},
        {.flags = kString | kArray | kFixed, .sizes = {10, 3, 300}, .name = "grid"},
        {.flags = kString | kArray | kFixed | kExtern | kDdName, .name = "tcmcs001.desc"},
        {.flags = kLong, .name = "twice.n"},
    };
    object.builtins = {"exit", "len"};
    // Code names a string by its offset, so adding one before these would move the offsets 0 and
    // 6.
    object.strings.add("abc");
    object.strings.add("b");
    object.doubles = {"1.5e3"};
    object.domains = {"tcname"};
    object.idents = {"@(#)sample"};
    object.compnr_checks = {1, 2, 3};
    object.usage = "A sample.";

    // The call's distance counts from the byte after its opcode: 0 + 1 + 4 = 5, which is where
    // main begins, right behind these five bytes.
    object.code = code_of({F_JSR_0P, 0, 4, JSR_0P_B, 0});
    // Symbol 4 is left out here and listed by twice alone, so main may not use it although it
    // exists.
    add_function(object, "main", main_body, {.locals = {1}, .statics = {0, 2, 3}});
    add_function(object, "twice", {TXY_ADD, 0, 4, 0, 4, RET}, {.arguments = {{4, false}}});
    object.functions.push_back({.name = "other", .external = true, .dll = 1});
    return object;
}

}  // namespace tarv::test
