/*
 * Checks looking up, copying and deleting fields in a set of loaded forms. A form keeps its fields
 * in a vector and their order in links by index, so a field's slot and its place in the form can
 * differ. Copying and deleting address a field by its uniq number, which runs through all forms of
 * the set and is renumbered on each change, while lookups return slots. The forms come from
 * generated dumps loaded by dump_form, and a recording host logs what the code under test asks of
 * it.
 */
#include "builtins/display/forms/field_lists.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "display/formgen/formgen.h"

namespace tarv::builtins {
namespace {

using namespace std::string_literals;

// Writes each request as a line of text, so comparing calls with one string checks which requests
// came, with which names and in which order.
class RecordingHost : public FieldListHost {
public:
    bool format(LoadedField& field, bool) override {
        calls += "format " + field.text("fattr.currfld$") + " " + field.text("attr.domain$") + "\n";
        return false;
    }
    bool complete(LoadedField& field) override {
        calls += "complete " + field.text("fattr.currfld$") + "\n";
        return true;
    }
    void copy_symbol(const LoadedField& source, LoadedField& copy) override {
        calls += "copy " + source.text("fattr.currfld$") + " " + copy.text("fattr.currfld$") + "\n";
    }
    void mark_key_search(LoadedForm&) override { calls += "mark\n"; }
    std::string calls;
};

/// A sectioned dump of kind 3 with fields of these names, loaded.
LoadedForm dump_form(const std::vector<std::string>& names, RecordingHost& host, int32_t& running) {
    // The form goes through the real path: a description is written as dump bytes, read and then
    // loaded. A wrong result at any stage throws, so a test never continues with half a form.
    std::string description = "kind 3\nsection form\ndescription zeros 9\nsection flds\n";
    for (const std::string& name : names) description += "dump-field byte 1 byte 2 \"" + name + "\"\n";
    const std::string bytes = std::get<std::string>(test::formgen_write(description));
    auto file = read_form_dump(bytes, "F_FORM:d", 0);
    // The caller's counter goes into the load context, so forms loaded one after another with the
    // same counter get continuous uniq numbers.
    FormLoadContext context{host, running, 7};
    auto form = frm_load_form(std::get<FormDumpFile>(file), context, "F_FORM:d");
    if (auto* error = std::get_if<FormFileError>(&form)) throw std::runtime_error(error->text);
    return std::get<LoadedForm>(std::move(form));
}

std::string names_in_order(const LoadedForm& form) {
    std::string names;
    // Follows the links from first_field rather than the vector, so it shows the order in the form
    // and leaves out fields that were unlinked. Each entry is name:field_no/uniq.
    for (std::optional<size_t> at = form.first_field; at; at = form.fields[*at].next) {
        const LoadedField& field = form.fields[*at];
        names += field.text("fattr.currfld$") + ":" + std::to_string(field.field_no) + "/" +
                 std::to_string(field.uniq) + " ";
    }
    return names;
}

void set(LoadedForm& form, size_t field, std::string_view variable, int32_t value) {
    *form.fields[field].find(variable) = value;
}

TEST(FieldLists, TabsAreWalkedPastFieldsOfOtherTabs) {
    RecordingHost host;
    int32_t running = 0;
    LoadedForm form = dump_form({"a", "b", "c", "d"}, host, running);
    set(form, 0, "attrdf.frmn", 1);
    set(form, 1, "attrdf.frmn", 2);
    set(form, 2, "attrdf.frmn", 1);
    // The tabs are 1, 2, 1 and 0, so the step from slot 0 passes over slot 1 and lands on 2. From
    // slot 2 only the field of tab 0 follows, which does not belong to tab 1, so there is no next
    // one.
    EXPECT_EQ(next_on_tab(form, 0), 2u);
    EXPECT_EQ(next_on_tab(form, 2), std::nullopt);
    EXPECT_EQ(prev_on_tab(form, 2), 0u);
    EXPECT_EQ(next_on_tab(form, 3), std::nullopt);  // tab 0: the plain neighbour
    EXPECT_EQ(prev_on_tab(form, 3), 2u);
}

TEST(FieldLists, CopiesGoAfterTheirAnchorTakeItsEndMarksAndJoinTheRingOfTheirName) {
    RecordingHost host;
    int32_t running = 0;
    std::vector<LoadedForm> forms;
    // This form takes uniq 1, so the fields of the second form start at 2 although their field_no
    // starts at 1.
    forms.push_back(dump_form({"x"}, host, running));
    forms.push_back(dump_form({"a", "b", "c"}, host, running));
    forms[1].fields[1].flags |= kEndOfSequence;
    host.calls.clear();

    // After the last field: the copy becomes the last.
    EXPECT_EQ(copy_form_field(forms, 1, 4, 4, "c2", std::nullopt, host), 5);
    EXPECT_EQ(names_in_order(forms[1]), "a:1/2 b:2/3 c:3/4 c2:4/5 ");
    // The new record sits in slot 3, and the last-field mark has moved there from slot 2.
    EXPECT_EQ(forms[1].fields[3].flags, kLastField);
    EXPECT_EQ(forms[1].fields[2].flags, 0);

    // After the end of the sequence, under the source's name: the ring of the source, whose master it is.
    EXPECT_EQ(copy_form_field(forms, 1, 2, 3, "a", std::nullopt, host), 4);
    // The copy takes uniq 4 and pushes c from 4 to 5 and c2 from 5 to 6. A uniq number is thus
    // good only until the next copy or deletion.
    EXPECT_EQ(names_in_order(forms[1]), "a:1/2 b:2/3 a:3/4 c:4/5 c2:5/6 ");
    // New records are appended to the vector: the copy is third in the form but has slot 4, and
    // the slots of the other fields stay valid.
    const size_t copy = 4;
    EXPECT_EQ(forms[1].fields[copy].flags, kEndOfSequence);
    EXPECT_EQ(forms[1].fields[copy].is_copy, 1);
    // The ring links the fields of one name by slot and closes on itself: 0 leads to 4 and 4 back
    // to 0.
    EXPECT_EQ(forms[1].fields[0].copy_ring, copy);
    EXPECT_EQ(forms[1].fields[copy].copy_ring, 0u);
    EXPECT_EQ(master_of(forms[1], copy), 0u);
    EXPECT_EQ(find_field_by_name(forms[1], "a", LookupMode::kMaster, 0, 0), 0u);
    EXPECT_EQ(find_field_by_name(forms[1], "c2", LookupMode::kField, 0, 0), 3u);
    EXPECT_EQ(host.calls, "copy c c2\ncopy a a\n");

    // A new domain is resolved and the copy bound to its own variable.
    host.calls.clear();
    EXPECT_EQ(copy_form_field(forms, 1, 2, 2, "d", "tcamnt", host), 3);
    // With a domain given, the host is asked to format and then to complete the copy, and no
    // symbol is copied. The copy goes on although this host's format returns false.
    EXPECT_EQ(host.calls, "format d tcamnt\ncomplete d\n");

    // Source, anchor and form are each made invalid in turn, and each has an error code of its
    // own.
    EXPECT_EQ(copy_form_field(forms, 1, 99, 2, "e", std::nullopt, host), kFieldNotFound);
    EXPECT_EQ(copy_form_field(forms, 1, 2, 99, "e", std::nullopt, host), kAnchorNotFound);
    EXPECT_EQ(copy_form_field(forms, 7, 2, 2, "e", std::nullopt, host), kNoFieldsInForm);
}

TEST(FieldLists, DeletingMovesTheEndMarksAndRenumbersTheSet) {
    RecordingHost host;
    int32_t running = 0;
    std::vector<LoadedForm> forms;
    forms.push_back(dump_form({"a", "b", "c"}, host, running));
    forms.push_back(dump_form({"z"}, host, running));
    set(forms[0], 2, "attr.search", 1);
    // Loading the forms may have logged requests as well; only those of the deletions should
    // count.
    host.calls.clear();

    EXPECT_EQ(delete_form_field(forms, 0, 1, host), 0);
    EXPECT_EQ(forms[0].first_field, 1u);
    EXPECT_TRUE(forms[0].fields[1].flags & kFirstField);
    // The deleted record stays in its slot with a mark, so the slots of b and c do not shift.
    EXPECT_TRUE(forms[0].fields[0].flags & kDeletedField);
    EXPECT_EQ(names_in_order(forms[0]), "b:1/1 c:2/2 ");
    // Deleting in the first form also renumbers the second: z goes from uniq 4 to 3, while its
    // field_no stays 1.
    EXPECT_EQ(names_in_order(forms[1]), "z:1/3 ");
    EXPECT_EQ(find_field_by_name(forms[0], "a", LookupMode::kField, 0, 0), std::nullopt);

    EXPECT_EQ(delete_form_field(forms, 0, 2, host), 0);
    EXPECT_TRUE(forms[0].fields[1].flags & kLastField);
    // Two deletions give one request to mark the search field anew: c carried attr.search, a did
    // not.
    EXPECT_EQ(host.calls, "mark\n");
    // After the renumbering uniq 2 belongs to z in the other form, so the search for it must stay
    // within the given form.
    EXPECT_EQ(delete_form_field(forms, 0, 2, host), kFieldNotFound);

    // The only field of a form: the form still starts at the deleted record.
    EXPECT_EQ(delete_form_field(forms, 1, 2, host), 0);
    EXPECT_EQ(forms[1].first_field, 0u);
}

TEST(FieldLists, ClassicFormsCannotBeChanged) {
    RecordingHost host;
    int32_t running = 0;
    std::vector<LoadedForm> forms;
    forms.push_back(dump_form({"a"}, host, running));
    forms[0].kind = 2;
    // The source and the anchor exist, so only the kind of the form can be the reason for the
    // refusal.
    EXPECT_EQ(copy_form_field(forms, 0, 1, 1, "b", std::nullopt, host), kFormUnchangeable);
    EXPECT_EQ(delete_form_field(forms, 0, 1, host), kFormUnchangeable);
}

TEST(FieldLists, ACopyOfATextFieldStartsWithTheSourcesPreviousTextCutToItsLength) {
    // Binding gives the copy a display length of its own and an empty previous text, as the runtime does.
    struct BindingHost : RecordingHost {
        bool complete(LoadedField& field) override {
            field.display_len = 2;
            field.prev_value.assign(3, '\0');
            return true;
        }
    } host;
    int32_t running = 0;
    std::vector<LoadedForm> forms;
    forms.push_back(dump_form({"name", "other"}, host, running));
    for (LoadedField& field : forms[0].fields) *field.find("attr.type") = int32_t{6};
    forms[0].fields[0].display_len = 5;
    // The text with its padding is 6 bytes, the display length 5 plus one.
    forms[0].fields[0].prev_value = "abc"s + std::string(3, '\0');
    // The domain matters here: it makes the copy go through complete(), which sets the shorter
    // length. Its 3 bytes leave room for "ab" and the closing zero.
    const int32_t uniq = copy_form_field(forms, 0, 1, 2, "copy", "tcamnt", host);
    ASSERT_EQ(uniq, 3);
    EXPECT_EQ(forms[0].fields[2].prev_value, "ab"s + '\0');
}

TEST(FieldLists, FieldsOfAnArrayAreFoundByTheirElementAndTabbedFormsByTheCurrentTab) {
    RecordingHost host;
    int32_t running = 0;
    LoadedForm form = dump_form({"amount", "amount", "amount", "other"}, host, running);
    for (size_t i = 0; i < 3; ++i) {
        set(form, i, "attr.flags", 1);
        set(form, i, "attr.element", static_cast<int32_t>(i) + 1);
    }
    set(form, 1, "attr.element", -2);
    // The slots hold the elements 1, -2 and 3, and element 2 is found in the slot with -2, so the
    // sign does not count in the comparison.
    EXPECT_EQ(find_field_by_name(form, "amount", LookupMode::kField, 0, 2), 1u);
    EXPECT_EQ(find_field_by_name(form, "amount", LookupMode::kField, 0, 3), 2u);
    EXPECT_EQ(find_field_by_name(form, "amount", LookupMode::kField, 0, 9), std::nullopt);
    EXPECT_EQ(find_field_by_name(form, "none", LookupMode::kField, 0, 0), std::nullopt);

    // The flag of a field bound to an array, as classic records keep it: in the field alone.
    LoadedForm bound = dump_form({"qty", "qty"}, host, running);
    for (size_t i = 0; i < 2; ++i) {
        bound.fields[i].attr_flags = 1;
        set(bound, i, "attr.element", static_cast<int32_t>(i) + 1);
    }
    EXPECT_EQ(find_field_by_name(bound, "qty", LookupMode::kField, 0, 2), 1u);

    LoadedForm tabbed = dump_form({"t", "t", "t"}, host, running);
    *tabbed.header.find("fattr.ftype") = int32_t{5};
    set(tabbed, 0, "attrdf.frmn", 1);
    set(tabbed, 1, "attrdf.frmn", 2);
    set(tabbed, 2, "attrdf.frmn", 3);
    // The fields share a name and lie on tabs 1, 2 and 3. With kSameTab the tab number decides and
    // a tab without such a field gives nothing; with kField the number is ignored and the first
    // field is returned.
    EXPECT_EQ(find_field_by_name(tabbed, "t", LookupMode::kSameTab, 3, 0), 2u);
    EXPECT_EQ(find_field_by_name(tabbed, "t", LookupMode::kSameTab, 4, 0), std::nullopt);
    EXPECT_EQ(find_field_by_name(tabbed, "t", LookupMode::kField, 3, 0), 0u);
}

}  // namespace
}  // namespace tarv::builtins
