/*
 * Prepares the special items of a report layout, such as titles, labels, dates and page numbers,
 * and emits the program lines that print them. read_specials loads the items of one layout, keeps
 * labels apart in labels_, has resolve_labels find their texts and lets expand_labels turn them
 * into items per printed line in specials_. special then writes the code for a single item. With
 * settings_.runtime_labels titles go through labels_ too, texts come from one batch call, and
 * runtime_label collects setup and adjustment code for the generated program. Expansion has to
 * precede special, which uses the label numbers and lengths set there.
 */
#include <algorithm>

#include "builtins/label_resolution/label_batch.h"
#include "db/dictionary/dictionary.h"
#include "programs/ravlen/generator.h"
#include "text/char_tables.h"
#include "text/encoding.h"
#include "text/width.h"
#include "util/lookup_keys.h"
#include "util/strings.h"

namespace tarv::ravlen {
namespace {

// The values are compared with the "spec" column, running from 1 to 8, so the order must not
// change. kLabel is 8 here and has nothing to do with the token of that name in script.cpp; the
// anonymous namespaces keep the two apart.
enum SpecialKind { kCompany = 1, kCompanyNumber, kDate, kTime, kRecordNumber, kPageNumber, kTitle, kLabel };
// The values 0 and 1 have no name here: they mean that label_alignment has to work out the
// alignment.
enum Alignment { kLeft = 2, kRight = 3, kCentre = 4 };

constexpr int kMaxLabelLines = 3;

int width_of(std::string_view text) {
    return TSSmbs_width_default(text);
}

/// Inserts before the first item at the same or a later place.
void insert_item(std::vector<Item>& list, Item item) {
    // The list stays sorted by row, then column, provided that items enter it only this way. Of
    // two items at the same place, the one inserted later stands first.
    const auto place = std::ranges::find_if(list, [&](const Item& other) {
        return other.row > item.row || (other.row == item.row && other.column >= item.column);
    });
    list.insert(place, std::move(item));
}

std::string without_leading_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

}  // namespace

void Generator::read_specials(const LayoutContext& layout) {
    // Both lists are rebuilt for each layout, but label_counter_ is left alone, so label numbers
    // run on from one layout to the next.
    specials_.clear();
    labels_.clear();
    DefinitionTable& table = tables_.specials;
    for (bool found = tables_.read_sequence(table, layout.kind, layout.field, layout.sequence, 0); found;
         found = table.read(DB_NEXT) && table.in_range()) {
        Item item;
        item.kind = table.number("spec");
        item.column = table.number("xpos");
        item.row = table.number("ypos");
        item.length = table.number("plen");
        // The attributes are packed as bits 1, 4 and 8 for font_sequences; cfbo and cful both set
        // give 1 + 8 = 9.
        item.font = (table.number("cfbo") == 1 ? 1 : 0) + (table.number("cfre") == 1 ? 4 : 0) +
                    (table.number("cful") == 1 ? 8 : 0);
        item.colour = table.number("colr");
        item.layout_kind = table.number("layt");
        item.height = table.number("lhgt");
        item.alignment = table.number("adjr");
        item.fill = table.number("ficf") == 1;
        item.by_domain = table.number("mult") == 1;
        if (item.kind == kTitle && settings_.runtime_labels) {
            // In this mode the title is handled as a label with its own code. A height of 0 is
            // raised to 1 before it goes into the batch request and the generated code.
            item.label_code = title_label_;
            item.alignment = kCentre;
            if (item.height == 0) item.height = 1;
            insert_item(labels_, std::move(item));
        } else if (item.kind == kTitle) {
            item.text = description_;
            item.has_text = true;
            const int width = width_of(item.text);
            // Centres the title by moving its column: a text of width 11 in a field of length 40
            // at column 10 moves by 29 / 2 = 14 to column 24, with length 11. A wider text keeps
            // the field's length, and special cuts it to that.
            if (width < item.length) {
                item.column += (item.length - width) / 2;
                item.length = width;
            }
            // The parameter is read for the first title only and then kept; without a parameter
            // row the value is 0 and the title stays as it is.
            if (!upper_title_) {
                upper_title_ = tables_.parameters.read(DB_FIRST) ? tables_.parameters.number("upre") : 0;
            }
            if (*upper_title_ == 1) TSSstrntoupper_sb(item.text);
            insert_item(specials_, std::move(item));
        } else if (item.kind == kLabel) {
            item.label_code = table.text("clab");
            insert_item(labels_, std::move(item));
        } else {
            insert_item(specials_, std::move(item));
        }
    }
    resolve_labels();
    expand_labels();
}

void Generator::resolve_labels() {
    if (settings_.runtime_labels) {
        resolve_labels_lts();
        return;
    }
    for (Item& label : labels_) {
        // lookup_label overwrites its size arguments, with -1 if it finds nothing, so it gets
        // copies and the label keeps its defined size.
        int length = label.length, height = label.height;
        if (std::optional<std::string> text = lookup_label(label.label_code, length, height)) {
            label.text = std::move(*text);
            label.has_text = true;
        }
    }
}

void Generator::resolve_labels_lts() {
    if (labels_.empty()) return;
    const std::string& vrc = settings_.label_vrc;
    // Splits the setting at fixed positions into parts of 2, 4, 2 and 4 characters: "ABCDEFGHIJKL"
    // gives "AB", "CDEF", "GH" and "IJKL". substr throws if the string has fewer than 8
    // characters.
    LabelBatchRequest request{language_, vrc.substr(0, 2), vrc.substr(2, 4), vrc.substr(6, 2), vrc.substr(8, 4), {}};
    for (Item& label : labels_) {
        const bool title = label.kind == kTitle;
        const int context = title ? 2 : 1;
        // The context, 2 for a title and 1 for a label, goes into both the key and the request.
        // The key is kept on the label because runtime_label writes it into the generated code.
        label.lookup_key = label_lookupkey_hash(label.label_code, static_cast<uint32_t>(context));
        LabelBatchItem item;
        item.code = without_trailing_blanks(label.label_code);
        item.context = context;
        item.height = label.height;
        item.length = label.length;
        item.title = title;
        request.labels.push_back(std::move(item));
    }
    label_resolve_batch(request);
    // The answers are matched by index, so request.labels must keep the order of labels_. A blank
    // answer leaves has_text false, and expand_labels then shows the label code instead.
    for (size_t i = 0; i < labels_.size(); ++i) {
        const std::string_view text = without_trailing_blanks(request.labels[i].text);
        labels_[i].has_text = !text.empty();
        labels_[i].text = text;
    }
}

// Walks downwards through the rows of one label code, starting at the requested size. Rows of
// equal height and length form a group; chain_ picks one row per group, and the group whose text
// has the best score wins. Without a usable group the result is empty and both sizes become -1.
std::optional<std::string> Generator::lookup_label(const std::string& code, int& length, int& height) {
    // The request stays as asked while the walk goes on; the found group's size is returned at the end.
    const int requested_length = length, requested_height = height;
    int found_length = -1, found_height = -1;
    DefinitionTable& table = tables_.labels;
    const std::string package = tables_.reports.text("cpac");
    const auto set_key = [&](int key_height, int key_length, bool highest) {
        table.set("clan", language_);
        table.set("cpac", package);
        table.set("clab", code);
        table.set("lhgt", key_height);
        table.set("leng", key_length);
        table.set("vers", highest ? "~~~~" : "");
        table.set("rele", highest ? "~~" : "");
        table.set("cust", highest ? "~~~~" : "");
    };
    // Starting with the highest version key makes the downward read meet the requested size itself
    // first, whatever version its rows have.
    set_key(requested_height, requested_length, true);
    const auto matches = [&] {
        return table.trimmed("clan") == language_ && table.text("cpac") == package && table.text("clab") == code;
    };
    std::optional<std::string> result;
    int best = -1;
    bool found = table.read(DB_LE);
    while (found && matches()) {
        const int row_length = table.number("leng");
        // A row can still be too long here, because a group of smaller height may have a greater
        // length than the one asked for.
        if (row_length > requested_length) {
            // The row's own height stays in the key: the requested one would find this row again.
            set_key(table.number("lhgt"), requested_length, true);
            found = table.read(DB_LT);
            continue;
        }
        const int group_height = table.number("lhgt");
        std::optional<size_t> best_position;
        std::string kept_text;
        bool kept_expired = false;
        for (bool in_group = true; in_group;) {
            const std::string vrc = table.text("vers") + table.text("rele") + table.text("cust");
            const auto position = std::ranges::find(chain_, vrc);
            if (position != chain_.end()) {
                const size_t index = static_cast<size_t>(position - chain_.begin());
                // A lower index in chain_ takes precedence. Rows whose version is not in chain_
                // are ignored.
                if (!best_position || index < *best_position) {
                    best_position = index;
                    kept_text = table.trimmed("desc");
                    // The expiry belongs to the chosen row alone. If that row is expired the whole
                    // group drops out, even when a row further down the chain is not.
                    kept_expired = table.number("expi") != 2;
                }
                // Nothing can come before index 0, so the remaining rows of the group need no
                // reading.
                if (index == 0) break;
            }
            in_group = table.read(DB_PREV) && matches() && table.number("lhgt") == group_height &&
                       table.number("leng") == row_length;
        }
        if (best_position && !kept_expired) {
            // Height counts against a text: width 20 at height 2 scores 18, width 12 at height 1
            // scores 11. As best starts at -1, a text narrower than its height cannot win, and on
            // a tie the group met first stays.
            const int score = width_of(kept_text) - group_height;
            if (score > best) {
                best = score;
                result = kept_text;
                found_length = row_length;
                found_height = group_height;
            }
        }
        // The key is set anew because the inner loop may have stopped in the middle of the group
        // or already read a row beyond it.
        set_key(group_height, row_length, false);
        found = table.read(DB_LT);
    }
    length = found_length;
    height = found_height;
    return result;
}

// Returns a stored alignment other than 0 and 1 unchanged. Otherwise the result is left, unless
// by_domain is set and the column's domain asks for something else; a missing column or domain
// gives a warning and left.
int Generator::label_alignment(const Item& label) {
    int alignment = label.alignment;
    if (alignment == 0 || alignment == 1) {
        alignment = kLeft;
        if (label.by_domain) {
            const std::string column_name(without_trailing_blanks(label.label_code));
            const qpd_column* const column = qpd_get_field(column_name);
            if (!column || !column->domain) {
                // Domain types 1 to 5 and 9 align right without a look at the domain's adjust
                // character, which decides for the other types.
                warning("Column %s not found in DD for adjusting label", column_name.c_str());
            } else if ((column->domain->type >= 1 && column->domain->type <= 5) || column->domain->type == 9) {
                alignment = kRight;
            } else {
                const char adjust = column->domain->adjust;
                alignment = adjust == 'c' ? kCentre : adjust == 'r' ? kRight : kLeft;
            }
        }
    }
    return alignment;
}

/// Cuts at single "%" signs, or in run-time label mode at line ends, into at most 3 lines; the third takes the rest,
/// in which a line end of run-time label mode becomes a blank. A broken multibyte character is reported and ends the
/// cutting.
static int split_label_lines(std::string_view trimmed, bool line_ends, std::string lines[kMaxLabelLines], int& broken) {
    int count = 0;
    std::string current;
    for (size_t at = 0; at < trimmed.size();) {
        // The text gathered so far still becomes the last line; what follows the broken character
        // is lost.
        if (static_cast<unsigned char>(trimmed[at]) == kTssLeadByte && TSSmbs2wc(trimmed.substr(at)) == 0) {
            ++broken;
            break;
        }
        if (line_ends && trimmed[at] == '\n') {
            if (count < kMaxLabelLines - 1) {
                lines[count++] = std::move(current);
                current.clear();
            } else {
                current += ' ';
            }
            ++at;
        } else if (!line_ends && trimmed[at] == '%' && at + 1 < trimmed.size() && trimmed[at + 1] == '%') {
            // A doubled sign is tested first and stands for one printed "%", so "Order%No%%" gives
            // "Order" and "No%".
            current += '%';
            at += 2;
        } else if (!line_ends && trimmed[at] == '%' && count < kMaxLabelLines - 1) {
            // Two cuts at most leave room for the last line. "A%B%C%D" therefore gives "A", "B"
            // and "C%D", and a single sign at the very end, as in "A%", gives an empty last line.
            lines[count++] = std::move(current);
            current.clear();
            ++at;
        } else {
            // A multibyte character is copied as a whole 4 bytes, so none of its later bytes is
            // examined as a "%" or a line end.
            const size_t size = trimmed[at] == '\x9B' ? 4 : 1;
            current += trimmed.substr(at, size);
            at += size;
        }
    }
    lines[count++] = std::move(current);
    return count;
}

// Cuts the text into lines and places each within label.length. With fill, blanks are added to the
// text and the offset stays 0; without fill, the offset moves the column. Returns the number of
// lines, 0 for a blank text.
int Generator::split_label(const Item& label, const std::string& text, std::string lines[3], int offsets[3]) {
    const std::string trimmed(without_trailing_blanks(text));
    if (trimmed.empty()) return 0;
    const int alignment = label_alignment(label);
    int broken = 0;
    cutting_label_ = true;
    const int count = split_label_lines(trimmed, false, lines, broken);
    cutting_label_ = false;
    if (broken != 0) warning("TSS Error %d\n", broken);
    for (int index = 0; index < count; ++index) {
        std::string& text_line = lines[index];
        offsets[index] = 0;
        if (text_line.empty()) continue;
        // Negative if the line is wider than the label, hence the max calls below. For a centred "
        // Total" of width 7 in a label of length 20, free is 13 and half of it 6: with fill, six
        // blanks go in front and seven behind; without fill, "Total" moves 6 columns.
        const int free = label.length - width_of(text_line);
        if (alignment == kRight) {
            if (label.fill) {
                text_line.insert(0, static_cast<size_t>(std::max(free, 0)), ' ');
            } else {
                offsets[index] = std::max(free, 0);
            }
        } else if (alignment == kCentre) {
            if (label.fill) {
                text_line.insert(0, static_cast<size_t>(std::max(free, 0) / 2), ' ');
            } else {
                // The free width is that of the line as it was cut, its leading blanks still counted.
                text_line = without_leading_blanks(text_line);
                offsets[index] = std::max(free, 0) / 2;
            }
        } else {
            text_line = without_leading_blanks(text_line);
        }
        if (label.fill) {
            // Measured again, since the branches above may have added or removed leading blanks.
            const int padding = label.length - width_of(text_line);
            if (padding > 0) text_line.append(static_cast<size_t>(padding), ' ');
        }
    }
    return count;
}

// Places nothing itself, because r_label.adjust does that in the generated program: the offsets
// stay 0 and no blanks are added. The alignment is stored in the label so that the items copied
// from it carry it to runtime_label.
int Generator::split_label_lts(Item& label, const std::string& text, std::string lines[3], int offsets[3]) {
    label.alignment = label_alignment(label);
    const std::string trimmed(without_trailing_blanks(text));
    int broken = 0;
    cutting_label_ = true;
    if (!trimmed.empty()) split_label_lines(trimmed, true, lines, broken);
    cutting_label_ = false;
    if (broken != 0) warning("TSS Error %d\n", broken);
    for (int index = 0; index < kMaxLabelLines; ++index) offsets[index] = 0;
    // As many lines as the label is high, and at most three: the third holds the rest of the text.
    return std::clamp(label.height, 1, kMaxLabelLines);
}

void Generator::expand_labels() {
    for (Item& label : labels_) {
        if (label.has_text) {
            std::string lines[kMaxLabelLines];
            int offsets[kMaxLabelLines] = {};
            const int count = settings_.runtime_labels ? split_label_lts(label, label.text, lines, offsets)
                                                       : split_label(label, label.text, lines, offsets);
            for (int index = 0; index < count; ++index) {
                // The copy has to follow the split, which may have changed the label's alignment.
                Item item = label;
                item.column = label.column + offsets[index];
                item.row = label.row + index;
                item.text = lines[index];
                // length becomes the width of this line, while label_length and first_column keep
                // the label's defined place for the run-time adjustment.
                item.length = width_of(item.text);
                item.line_index = index + 1;
                // Lines get a number each, not labels, because each line has its own r_label entry
                // in the generated program.
                item.label_number = ++label_counter_;
                item.label_length = label.length;
                item.first_column = label.column;
                insert_item(specials_, std::move(item));
            }
        } else {
            Item item = label;
            // The label code stands in for the missing text, cut to the label's length. The max
            // matters because a negative length would turn into a huge size_t and cut nothing.
            item.text = std::string(without_trailing_blanks(label.label_code))
                            .substr(0, static_cast<size_t>(std::max(label.length, 0)));
            item.has_text = true;
            item.length = width_of(item.text);
            item.line_index = 1;
            item.label_number = ++label_counter_;
            item.label_length = label.length;
            item.first_column = label.column;
            insert_item(specials_, std::move(item));
        }
    }
}

// Builds an expression for the item's value and emits one r_append_line call with it. Lines the
// value depends on, as for a long date, are emitted first. An unknown kind ends the run with
// AbnormalEnd.
void Generator::special(const Item& item, LineState& line_state) {
    ++line_state.items;
    std::string value;
    switch (item.kind) {
        case kCompany: value = "company$"; break;
        case kCompanyNumber: value = "edit$(compnr,\"999\")"; break;
        case kDate:
            flags_ |= kDates;
            // Only a length of 8 uses the short form. For other lengths the generated code first
            // copies r.today$ into r.todayl$ if that is blank, so a value set by the script is
            // kept.
            if (item.length == 8) {
                value = "r.today$";
            } else {
                line_text("if isspace(r.todayl$) then ");
                line_text("     r.todayl$ = r.today$");
                line_text("endif");
                value = "r.todayl$";
            }
            break;
        case kTime:
            flags_ |= kDates;
            value = "r.hour$";
            break;
        case kRecordNumber: {
            std::string counter = "1";
            if (item.layout_kind == kLayoutDetail) {
                aggregate(3, counter, "1", nullptr);
                counter += "+1";
            } else {
                aggregate(1, counter, "1", nullptr);
            }
            // The doubled percent sign leaves one in the output: a length of 6 gives
            // sprintf$("%6d",...).
            value = formatted("sprintf$(\"%%%dd\",%s)", item.length, counter.c_str());
            break;
        }
        case kPageNumber: value = formatted("sprintf$(\"%%%dd\",lattr.pageno)", item.length); break;
        case kTitle:
        case kLabel:
            // Items from expand_labels have a length equal to their text width and become plain
            // literals. The other form serves a title wider than its field: at length 30 it gives
            // sprintf$("%.30s",...), which cuts the text when it prints.
            value = width_of(item.text) == item.length
                        ? '"' + string_literal_body(item.text) + '"'
                        : formatted("sprintf$(\"%%.%ds\",\"%s\")", item.length, string_literal_body(item.text).c_str());
            // The literal moves into the setup code as the starting value of the r_label entry,
            // and the printed expression refers to that entry.
            if (settings_.runtime_labels) value = runtime_label(item, value);
            break;
        default: error("'%d': bad report special", item.kind); throw AbnormalEnd{};
    }
    const auto [opening, closing] = font_sequences(item.font, item.colour);
    if (settings_.runtime_labels && (item.kind == kTitle || item.kind == kLabel)) {
        // The column is read from r_label.xpos when the program runs, as the adjustment call is
        // handed that variable. The text after "|" is a comment in the generated program.
        line("r_append_line(r_label.xpos(%d), %s, %s, %s, REP_SPECIAL) | label code %s", item.label_number,
             opening.c_str(), value.c_str(), closing.c_str(),
             std::string(without_trailing_blanks(item.label_code)).c_str());
        return;
    }
    line("r_append_line(%d, %s, %s, %s, REP_SPECIAL) | rep_special", item.column, opening.c_str(), value.c_str(),
         closing.c_str());
}

// Appends the entry's assignments to label_init_ and its adjustment call to label_adjust_, then
// returns the expression that prints the entry. Called once per item, since each call appends both
// parts again.
std::string Generator::runtime_label(const Item& item, const std::string& literal) {
    const int n = item.label_number;
    const auto init = [&](const std::string& text) { label_init_ += '\t' + text + '\n'; };
    const auto adjust = [&](const std::string& text) { label_adjust_ += '\t' + text + '\n'; };
    // Splits the generated code over several functions: label 100, 200 and so on closes the
    // current pair and opens the next. Both buffers switch together, so init and adjust functions
    // with the same number belong together.
    if (n % 100 == 0) {
        init("return(0)");
        label_init_ += "}\n\n";
        adjust("return(0)");
        label_adjust_ += "}\n\n";
        ++label_function_;
        label_init_ += formatted("function long r_label.init.%d()\n{\n", label_function_);
        label_adjust_ += formatted("function long r_label.adjust.%d()\n{\n", label_function_);
    }
    static constexpr const char* kLines[] = {"FIRST", "SECOND", "THIRD"};
    // line_index counts from 1; the clamp keeps the index within the three names.
    const char* const which = kLines[std::clamp(item.line_index, 1, kMaxLabelLines) - 1];
    init(formatted("r_label.code(1,%d) = \"%s\"", n,
                   string_literal_body(without_trailing_blanks(item.label_code)).c_str()));
    init(formatted("r_label.lhgt(%d) = %d", n, item.height));
    init(formatted("r_label.leng(%d) = %d", n, item.label_length));
    // Titles get an extra flag here and their own context below, matching the separate context
    // used for them in resolve_labels_lts.
    init(formatted("r_label.flag(%d) = RESOLVE.LABELS.%s.LINE %s", n, which,
                   item.kind == kTitle ? "+RESOLVE.LABELS.STRETCHABLE.WIDTH" : ""));
    init(formatted("r_label.cont(%d) = %s", n, item.kind == kTitle ? "ttadv.cont.description" : "ttadv.cont.general"));
    init(formatted("r_label.key(1,%d) = \"%s\"", n, string_literal_body(item.lookup_key).c_str()));
    init(formatted("r_label.xpos(%d) = %d", n, item.first_column));
    init(formatted("r_label.value(1,%d) = %s", n, literal.c_str()));
    // The last case covers a label without text: it did not pass through split_label_lts, so its
    // alignment may still be 0 or 1.
    const char* const alignment = item.alignment == kLeft     ? "ttadv.adju.left"
                                  : item.alignment == kRight  ? "ttadv.adju.right"
                                  : item.alignment == kCentre ? "ttadv.adju.centre"
                                                              : "ttadv.adju.none";
    // Passes the label's full length rather than the width of the text, because the text may be a
    // different one when the program runs.
    adjust(
        formatted("r_label.value(1,%d) = r_label.adjust(r_label.value(1,%d), %d, %s, %s, %d, r_label.xpos(%d), "
                  "r_label.leng(%d))",
                  n, n, n, alignment, item.fill ? "ttyeno.yes" : "ttyeno.no", item.label_length, n, n));
    // For entry 12 this gives r_label.value(1,12;r_label.leng(12)), so the length used is the one
    // held in the entry at run time.
    return formatted("r_label.value(1,%d;r_label.leng(%d))", n, n);
}

}  // namespace tarv::ravlen
