/*
 * Generates five layers of label dumps, has the program build an index over them in two stages,
 * and checks what the index gives for 100000 labels. The same arithmetic rules decide what
 * write_layer puts into the dumps and what expected_texts expects back, so a change to a rule
 * reaches both sides. The test looks up every label first, then has the reader fetch the texts in
 * one go, and last compares the program's own listing with the same expected map.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "builtins/labels/index_lookup.h"
#include "label_files.h"
#include "support/environment.h"
#include "util/lookup_keys.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

struct Variant {
    uint8_t height;
    uint8_t length;
};
constexpr Variant kVariants[] = {{1, 10}, {2, 20}, {3, 40}};

// The layers, nearest first: the VRC, two ancestors, and the two VRCs of the ancestor index.
const char* const kLayers[] = {"B61C", "B61B", "B61A", "B60", "B59"};
constexpr int kLabels = 100000;

// The contexts repeat every four labels: label 5 gets 1, label 6 gets 10. Half of all labels thus
// have a context that expected_texts settles variant by variant.
uint8_t context_of(int i) {
    constexpr uint8_t contexts[] = {0, 1, 10, 7};
    return contexts[i % 4];
}

// The periods 3, 5, 7, 2 and 11 share no factor, so every combination of layers occurs, including
// none: label 17 is in no layer. Layer 3 holds even labels, which rules out contexts 1 and 7
// there.
bool present(int layer, int i) {
    switch (layer) {
        case 0: return i % 3 == 0;
        case 1: return i % 5 < 2;
        case 2: return i % 7 < 3;
        case 3: return i % 2 == 0;
        default: return i % 11 < 4;
    }
}

// Outside contexts 1 and 10 a label has exactly one variant per layer. Within them the test on j
// == layer % 3 guarantees at least one: label 1 in layer 1 has variant 1 alone, label 5 there has
// all three.
bool has_variant(int layer, int i, int j) {
    const uint8_t context = context_of(i);
    if (context != 1 && context != 10) return j == (i + layer) % 3;
    // The shift drops the two bits that already fix the context, so that the choice of variants
    // varies within one context.
    return ((i >> 2) + layer + j) % 2 == 0 || j == layer % 3;
}

std::string label_text(int i, int layer, int j) {
    const Variant v = kVariants[j];
    std::string last = "c" + std::to_string(i) + kLayers[layer] + "v" + std::to_string(j);
    // This pads or cuts. For label 99999 in B61C variant 0 becomes "c99999B61C", which loses "v0"
    // but still names its layer.
    last.resize(v.length, '.');
    std::string text;
    for (int line = 1; line < v.height; ++line) text += "l\n";
    return text + last;
}

std::string code_of(int i) {
    return "lbl" + std::to_string(i);
}

/// What the index must give for each label and variant: the text of the nearest layer that has it.
std::map<std::pair<int, int>, std::string> expected_texts() {
    std::map<std::pair<int, int>, std::string> texts;
    for (int i = 0; i < kLabels; ++i) {
        const uint8_t context = context_of(i);
        // With these contexts each variant is sought through the layers by itself; with the others
        // the nearest layer that has the label settles it and hides those behind.
        const bool per_variant = context == 1 || context == 10;
        bool taken = false;
        for (int layer = 0; layer < 5 && !taken; ++layer) {
            if (!present(layer, i)) continue;
            // The ancestor index is one more layer, built by the same rules from its own two.
            if (!per_variant && layer < 3) taken = true;
            if (!per_variant && layer == 3) taken = true;
            // Must stay the same condition as in write_layer, or the expected map no longer fits
            // the dumps.
            const bool expired = layer == 0 && i % 97 == 0;
            for (int j = 0; j < 3; ++j) {
                // An expired variant is kept under -j - 1, so it still blocks farther layers.
                // Label 582 has variants 0 and 1 expired in B61C, stored as -1 and -2; B61A then
                // supplies variant 2, but its variant 1 is hidden.
                if (!has_variant(layer, i, j) || texts.contains({i, j}) || texts.contains({i, -j - 1})) continue;
                texts[{i, expired ? -j - 1 : j}] = label_text(i, layer, j);
            }
        }
    }
    // The expired markers have done their blocking and must not count as labels to be found.
    std::erase_if(texts, [](const auto& entry) { return entry.first.second < 0; });
    return texts;
}

void write_layer(const Environment& environment, int layer) {
    Dump dump;
    dump.vrc = kLayers[layer];
    dump.unique_id = std::string("id-") + kLayers[layer];
    for (int i = 0; i < kLabels; ++i) {
        if (!present(layer, i)) continue;
        for (int j = 0; j < 3; ++j) {
            if (!has_variant(layer, i, j)) continue;
            // Records of the nearest layer carry 1 for each label divisible by 97, which the index
            // is expected to leave out; the rest carry 2.
            const uint8_t expired = layer == 0 && i % 97 == 0 ? 1 : 2;
            dump.records.push_back({code_of(i), context_of(i), expired, kVariants[j].height, kVariants[j].length,
                                    label_text(i, layer, j)});
        }
    }
    environment.write(std::string("labels/") + kLayers[layer] + ".lab", dump_bytes(dump));
}

struct Lookup {
    bool found = false;
    std::string text;
    int32_t height = -1;
    int32_t width = -1;
};

// Serves the lookups that must fail. The successful ones need a result that stays in place until
// the texts are read, so the test makes those itself.
Lookup look_up(LabelIndexLookup& index, std::string_view key, const LabelWish& wish) {
    Lookup result{false, std::string(40, '?'), -1, -1};
    result.found = index.idx_find_label(key, wish, {result.text, &result.height, &result.width});
    return result;
}

class Ixlor : public testing::Test {
protected:
    ProgramResult ixlor(std::vector<std::string> arguments) const { return environment_.run("ixlor", arguments); }

    Environment environment_;
};

TEST_F(Ixlor, FindsEveryLabelOfTheNearestVrcThroughTheReader) {
    for (int layer = 0; layer < 5; ++layer) write_layer(environment_, layer);
    // The base index has to exist before the second run names it with -i. This run gives options
    // and values apart, the next one mostly joined.
    const ProgramResult base =
        ixlor({"-l", "2", "-p", "tc", "-t", "ISO-8859-1", "-vrc", "B60", "-a", "B59", "-d", "labels"});
    ASSERT_EQ(base.status, 0) << base.errors;
    const ProgramResult built = ixlor(
        {"-l2", "-ptc", "-tISO-8859-1", "-vrcB61C", "-aB61B", "-a", "B61A", "-iB60", "-dlabels", "-d", "nowhere"});
    ASSERT_EQ(built.status, 0) << built.errors;
    EXPECT_EQ(built.errors, "");

    const std::map<std::pair<int, int>, std::string> texts = expected_texts();
    std::map<int, std::vector<int>> variants_of;
    for (const auto& [label, text] : texts) variants_of[label.first].push_back(label.second);
    LabelIndexLookup index(sopen(environment_.path("labels/B61C.idx"), "rb"), environment_.path("labels"));
    ASSERT_TRUE(index.ReadIdxdRootItem());
    std::vector<std::pair<std::string, std::string>> read;  // text wanted, and the field it goes into
    std::vector<Lookup> lookups;
    // The index is handed pointers into these elements before the texts are read, so the vector
    // must not reallocate while it grows.
    lookups.reserve(texts.size());
    int not_found = 0;
    for (int i = 0; i < kLabels; ++i) {
        const std::string key = label_lookupkey_hash(code_of(i), context_of(i));
        const auto variants = variants_of.find(i);
        if (variants == variants_of.end()) {
            // The wish is at least as high and as long as any entry of kVariants, so size is no
            // reason for the miss.
            EXPECT_FALSE(look_up(index, key, {3, 70, 0}).found) << code_of(i);
            ++not_found;
            continue;
        }
        for (const int j : variants->second) {
            const Variant v = kVariants[j];
            Lookup& lookup = lookups.emplace_back();
            // The question marks show up in the comparison if a field is not filled to its end.
            lookup.text.assign(40, '?');
            lookup.found =
                index.idx_find_label(key, {v.height, v.length, 0}, {lookup.text, &lookup.height, &lookup.width});
            ASSERT_TRUE(lookup.found) << code_of(i) << " variant " << j;
            EXPECT_EQ(lookup.height, v.height);
            EXPECT_EQ(lookup.width, v.length);
            // A field is 40 characters, cut or filled with blanks. Variant 2 has 4 characters of
            // leading lines and 40 of text, so its last 4 are lost; variant 0 gets 30 blanks.
            std::string wanted = texts.at({i, j}).substr(0, 40);
            wanted.resize(40, ' ');
            read.emplace_back(wanted, "");
        }
    }
    // Guards against a pattern that leaves the failing lookups untested.
    EXPECT_GT(not_found, 1000);
    // The texts are compared after this call, while height and width were already there after each
    // lookup.
    ASSERT_TRUE(index.read_labels_from_dump());
    for (size_t k = 0; k < lookups.size(); ++k) ASSERT_EQ(lookups[k].text, read[k].first) << k;

    // The listing shows every label record once.
    const ProgramResult listing = ixlor({"-ri", "labels/B61C.idx"});
    ASSERT_EQ(listing.status, 0) << listing.errors;
    std::istringstream lines(listing.output);
    std::set<std::string> seen;
    size_t label_lines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("LabelCode=")) continue;
        ++label_lines;
        // The part before the VRC identifies the label, so the same label listed from two layers
        // counts as a duplicate.
        EXPECT_TRUE(seen.insert(line.substr(0, line.find("\tVRC="))).second) << line;
    }
    EXPECT_EQ(label_lines, texts.size());
    EXPECT_THAT(listing.output,
                testing::StartsWith("Language=\"2\"\tPackage=\"tc\"\tVRC=\"B61C\"\tTssLocale=\"ISO-8859-1\""
                                    "\nVRC=\"B61C\"\tUniqueId=\"id-B61C\"\nVRC=\"B61B\""));
}

}  // namespace
}  // namespace tarv::test
