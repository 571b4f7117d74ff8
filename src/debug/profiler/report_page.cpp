/*
 * Writes the HTML report of one process's profile, from the header and summaries to the call graph
 * and flat profile. prof_link_arcs comes first and chains the recorded arcs to their callers and
 * callees; prof_report_page then has a ReportWriter turn the chains into lists, merge them, total
 * the items and print a group of sections for each sort. The sections share the process's
 * ProfState: its items are sorted and ranked anew before each group, and the links carry those
 * ranks, so the order of the steps matters.
 */
#include "debug/profiler/report_page.h"

#include <algorithm>
#include <ctime>

#include "builtins/dictionary/tools_table.h"
#include "db/common/errors.h"
#include "debug/profiler/call_graph.h"
#include "debug/profiler/report_order.h"
#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "env/system/host_names.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/users/user_record.h"
#include "object/instruction.h"
#include "platform/process.h"
#include "util/bytes.h"
#include "vm/debug_flags.h"
#include "vm/machine.h"
#include "vm/process/stopping.h"

namespace tarv::profiler {
namespace {

constexpr size_t kToolsVersionLength = 30;

// The pointer is null until set_tools_table gives one, and the reader is not owned here.
builtins::ToolsTableReader*& tools_table() {
    static builtins::ToolsTableReader* reader = nullptr;
    return reader;
}

bool traces(int32_t level) {
    return trace_level() >= level;
}

// A total of 0 gives 0 and not a division by zero, so a profile too short to measure prints plain
// zeros. A value of 0.25 in a total of 2 gives 12.5.
double percent(double value, double total) {
    return total == 0 ? 0 : value / total * 100;
}

// The arcs of these records are told apart by the key of their label when lists are merged, and
// collect_prof_totals counts their time as the caller's own.
bool is_wait_or_builtin(const ProfRecord& record) {
    return record.kind == RecordKind::kBuiltin || record.kind == RecordKind::kSpecial;
}

/// The name of a record with its object, for a page.
std::string shown(const ProfRecord& record, bool depth_one_mark = false) {
    // The result is already escaped for HTML and must not pass through html() again.
    return html(prof_display_name(record, true, depth_one_mark));
}

// From trace level 5 on, the 8-byte key is shown in front of the text; below that the text stands
// alone, and it is empty for a label of 8 bytes or fewer.
std::string label_text(const ProfArc& arc) {
    return std::string(traces(5) ? std::string_view(arc.label) : arc.text());
}

/// The primary and secondary measures of a sort.
struct Measures {
    // 1 ranks by run time and shows CPU time beside it; other values do the reverse. The same
    // number is the first part of the section anchors, as in #profile.1.1 for run time, merged.
    int sort;
    double primary(const ProfTimes& times) const { return sort == 1 ? times.run.in_seconds() : times.cpu(); }
    double secondary(const ProfTimes& times) const { return sort == 1 ? times.cpu() : times.run.in_seconds(); }
    const char* primary_name() const { return sort == 1 ? "run time" : "cpu time"; }
    const char* secondary_name() const { return sort == 1 ? "cpu time" : "run time"; }
};

// Lives for one page and owns none of page, process and state, which must outlast it. write() runs
// the steps in the order in which they depend on each other: the section methods assume that
// prepare() has built the lists and that sort_items() has set the ranks.
class ReportWriter {
public:
    // With prof_rtime 1, sorts_ is 2 and the loops run sort 0 for CPU time and sort 1 for run
    // time; with prof_rtime 0 the CPU sections stand alone.
    ReportWriter(HtmlPage& page, mir_process& process, ProfState& state)
        : page_(page), process_(process), state_(state), mode_(mode_of(process)), sorts_(mode_.prof_rtime + 1) {}

    void write(ReportKind kind);

private:
    bool writes_unmerged() const { return mode_.prof_non_merged != 1; }
    // The merged mode comes first and is present in either case, which the summaries' links to
    // #0.1 rely on.
    std::vector<int> merge_modes() const { return writes_unmerged() ? std::vector{1, 0} : std::vector{1}; }

    void head();
    void header_block();
    void legend();
    double wait_sum() const;
    void summary();
    void contents();
    void prepare();
    void prof_build_arc_lists(uint32_t arc);
    std::vector<uint32_t> accululate_arcs_m(std::vector<uint32_t> list, bool parents);
    void collect_prof_totals(ProfRecord& record);
    void consistency_check(const ProfRecord& record, const ProfTimes& parents_self, const ProfTimes& parents_desc,
                           const ProfTimes& children);
    void query_rows();
    void prof_query_summary();
    void prof_wait_summary();
    void prof_object_summary(int sort, int merged);
    void prof_call_graph(int sort, int merged);
    void prof_call_graph_entry(ProfRecord& record, int sort, int merged);
    void prof_flat_profile(int sort, int merged);
    void flat_line(const ProfRecord& record, const ProfTimes& times, uint32_t count, int sort, const std::string& name);
    /// A link to a record in the list of its own object, which names it without the object.
    std::string record_link(const ProfRecord& record, int sort, int merged, bool depth_one_mark = false) const;
    std::string rtime_link(const ProfRecord& record) const;
    void prof_arc_dump(uint32_t index);
    // Ranks start at 1 and follow the order just made. The anchors and links of a section are
    // built from them, so no other ranking may come between this call and the last line of that
    // section.
    void sort_items(RecordOrder order) {
        sort_records(state_.items, order);
        for (size_t index = 0; index < state_.items.size(); ++index)
            state_.items[index]->rank = static_cast<int>(index) + 1;
    }

    HtmlPage& page_;
    mir_process& process_;
    ProfState& state_;
    // Declared before sorts_, which is computed from it: members are initialised in the order of
    // their declaration.
    const ProfMode& mode_;
    const int sorts_;
    bool broken_ = false;  // the runtime is to stop, and the page is left as it is
};

void ReportWriter::head() {
    const std::string session = html(process_.session_name);
    page_.printf("<HTML>\n<HEAD>%s\n<TITLE>\nCall Graph (v2.0) of %s pid %d\n</TITLE></HEAD><BODY BGCOLOR=\"#DFDFDF\">",
                 kStyleSheet, session.c_str(), process_.pid);
    page_.printf("<H2>Call Graph for session %s pid %d<BR></H2>\n", session.c_str(), process_.pid);
}

// Looks the version up once for the runtime and keeps what it got, an error text included. Later
// reports therefore do not query again, even if the table has become readable since.
std::string tools_version() {
    ProfileRuntime& runtime = profile_runtime();
    if (std::exchange(runtime.tools_version_read, true)) return runtime.tools_version;
    std::string_view text;
    // The key is the pacc, padded or cut to 8 characters, with verstt behind it: a pacc of abc
    // gives abc, five blanks and verstt. With no reader set the error stays 0, and the empty text
    // then leads to "(qdm error 0)".
    const int32_t error = tools_table()
                              ? tools_table()->dd_table_message(text, builtins::ToolsTableReader::Mode::kFind,
                                                                formatted("%-8.8sverstt", user_record().pacc.c_str()))
                              : 0;
    // Without the table there is no cursor to close, and the reader would tell the user so again.
    if (tools_table() && error != E_QDM_NO_DD) {
        std::string_view closed;
        tools_table()->dd_table_message(closed, builtins::ToolsTableReader::Mode::kClose);
    }
    runtime.tools_version = error != 0 || text.empty() ? formatted("(qdm error %d)", error)
                                                       : std::string(text.substr(0, kToolsVersionLength));
    return runtime.tools_version;
}

void ReportWriter::header_block() {
    const std::string version = tools_version();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Without a display port, or when the port knows of no Windows client, the ui user line is
    // still printed and its value is empty.
    const std::optional<DisplayPort::WindowsClient> client =
        ports().display ? ports().display->windows_client() : std::nullopt;
    page_.printf("<pre>\n");
    page_.printf("hostname    : <B>%s</B>\n", html(get_host_name()).c_str());
    page_.printf("user        : <B>%s</B>\n", html(user_record().name).c_str());
    page_.printf("ui user     : <B>%s</B>\n", html(client ? client->user_text : "").c_str());
    page_.printf("qrv         : <B>%s</B>\n", html(get_qrv_dir()).c_str());
    page_.printf("comp, pacc  : <B>%03d, %s</B>\n", process_.company, html(user_record().pacc).c_str());
    page_.printf("4GL tools   : <B>%s</B>\n", html(version).c_str());
    page_.printf("vekta      : <B>%s</B>\n", html(al_get_program_name()).c_str());
    page_.printf("karnet  : <B>%s (%s, %s, %s)</B>\n", version_field(100), version_field(0), version_field(3),
                 version_field(4));
    // std::tm counts years from 1900 and months from 0, so month 0 has to print as 01.
    page_.printf("date/time   : <B>%04d %02d %02d %02d:%02d:%02d</B>\n", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // This is the operating system's id of the running program, whereas the title carries the pid
    // of the profiled process. The two must not be exchanged, or the link leads to another page.
    page_.printf("system info : <A HREF=\"profile.%d.html\">profile.%d.html </A> \n", platform::process_id(),
                 platform::process_id());
    const EndReason reason = profile_of(process_).end_reason;
    if (reason == EndReason::kKilled) page_.printf("<I>NOTE: process has been killed</I>\n");
    if (reason == EndReason::kError) page_.printf("<I>NOTE: process has been terminated due to an error</I>\n");
    page_.printf("</pre>\n");
}

// The granularity shown for CPU time is one tick of the clock rate. The rate is 0 until a first
// profile exists, so the legend belongs to reports of a process that has one.
void ReportWriter::legend() {
    page_.printf("<H3>Legend:</H3>\n");
    page_.printf(
        "<pre>\nrtime/run time: time it takes to run, also known as 'wall clock' or 'elapsed time'\ncpu time      : "
        "processor time used\nwait time     : included in run time when a process is waiting on UI, processes, etc. "
        "\nutime         : cpu time executed in user space\nstime         : cpu time executed in system space "
        "(Operating system time)\n<I>note 1. Due to rounding not all times might sum up exactly.\n     2. cpu time has "
        "a granularity of %4.2fs, run times have a granularity of 0.001s.\n</I></pre>\n",
        1.0 / prof_ticks_per_second());
}

// One line of the wait lines in the summary: the specials whose run times it adds up, and its
// format. With linked set the format takes the sum and the id of a special, and without it the sum
// alone, so the flag and the conversions in the format must agree.
struct WaitGroup {
    std::vector<int32_t> specials;
    const char* format;
    bool linked;
};

// The numbers are SpecialId values, and each from 0 to 10 stands in exactly one group. A kind
// added to the enum but not here would count in wait_sum() and be missing from these lines and
// their total.
const WaitGroup kWaitGroups[] = {
    {{0}, "           <B>%9.3fs</B> <A HREF=\"#spec.%d\">UI wait time</A> <I> Evitable wait time </I>\n", true},
    {{5},
     "           <B>%9.3fs</B> <A HREF=\"#spec.%d\">Interprocess wait times</A> <I> Inevitable wait time for other "
     "processes</I>\n",
     true},
    {{4, 6, 8, 9},
     "           <B>%9.3fs</B> <A HREF=\"#spec.%d\">Interprocess run  time</A> <I> Inevitable processing time "
     "executed by other processes (includes zoom, java, run.prog and html/cURL)</I>\n",
     true},
    {{1, 2, 3, 7, 10}, "           <B>%9.3fs</B> Other waiting or processing times</I>\n", false},
};

// Adds up the process-wide specials, not those of the single objects. contents() and write() both
// ask whether this is 0, so the link to the wait section and the section itself appear together.
double ReportWriter::wait_sum() const {
    double sum = 0;
    for (const ProfRecord& special : state_.specials) sum += special.tot_self.run.in_seconds();
    return sum;
}

void ReportWriter::summary() {
    page_.printf("<H2>Summary:</H2>\n");
    page_.printf("<pre><A HREF=\"#profile.0.1\">cpu time</A>   : <B>%7.3fs</B>\n",
                 state_.total_utime + state_.total_stime);
    // The bound is the finest step that three printed decimals can show. The same bound drops
    // single groups below, and a dropped group is missing from the total too.
    if (wait_sum() >= 0.001) {
        page_.printf("<A HREF=\"#runtime\">wait time</A></I>  : (included in run tume)\n");
        double total = 0;
        int lines = 0;
        for (const WaitGroup& group : kWaitGroups) {
            double sum = 0;
            for (const int32_t id : group.specials) sum += state_.specials[id].tot_self.run.in_seconds();
            if (sum < 0.001) continue;
            total += sum;
            ++lines;
            // A group links its first special, as the other summaries' links do, even where that one has no line of
            // its own in the summary of wait times.
            if (group.linked) {
                page_.printf(group.format, sum, group.specials.front());
            } else {
                page_.printf(group.format, sum);
            }
        }
        // Groups of 1.200 and 0.300 s print two lines and a total of 1.500. With one line the
        // total would only repeat it, so it is left out.
        if (lines > 1) page_.printf("           + -------------\ntotal        <B>%7.3fs</B>\n", total);
    }
    // Linked on purpose even without run-time sections, whose anchor is then missing: the page keeps one layout.
    page_.printf("<A HREF=\"#profile.1.1\">run time</A>   : <B>%7.3fs</B>\n", state_.total_rtime);
    page_.printf("</pre>");
}

void ReportWriter::contents() {
    page_.printf("<H3><A HREF=\"#query\"> Query Summary</A></H3>");
    if (wait_sum() != 0) page_.printf("<H3><A HREF=\"#runtime\">Summary of various wait times</A></H3>");
    // write() runs the same two loops, so the entries here find their anchors. With prof_rtime 1
    // and prof_non_merged 0 they give 0.1, 1.1, 0.0 and 1.0, where the first digit is the sort and
    // the second is 1 for merged.
    for (const int merged : merge_modes()) {
        for (int sort = 0; sort < sorts_; ++sort) {
            page_.printf("<DL>\n");
            page_.printf("<DT><H3>%s total sort %s</H3>\n", Measures{sort}.primary_name(),
                         merged ? "merged" : "non merged");
            page_.printf("<DD><A HREF=\"#object.%d.%d\"> Object Summary</A><BR>", sort, merged);
            page_.printf("<DD><A HREF=\"#profile.%d.%d\"> Call Graph</A><BR>", sort, merged);
            page_.printf("<DD><A HREF=\"#flatprofile.%d.%d\"> Flat Profile</A><BR>", sort, merged);
            page_.printf("</DL>\n");
        }
    }
}

// Prints an arc next to the totals of the record it calls, so that the two can be compared by eye.
void ReportWriter::prof_arc_dump(uint32_t index) {
    const ProfArc& arc = state_.arcs[index];
    const ProfRecord* const callee = arc.callee;
    const ProfRecord* const parent = arc.parent;
    static const ProfRecord kNone;
    // An arc without a callee falls back to an empty record, whose zeros and blank names are
    // printed instead.
    const ProfRecord& self = callee ? *callee : kNone;
    // Depth is stored from 0 and shown from 1, so a shown depth of 0 is left to mean that there is
    // no parent. The first child and parent numbers are the recorded ones, and those in brackets
    // are the merged ones, which are 0 before prepare() has run.
    page_.printf(
        "ARC %5d: object %25s function %s [depth %d] parent %s [depth %d] nr children %d (%d) nr parents %d (%d) "
        "%s\n    arc   self_rtime %7.3f self_stime %7.3f self_utime %7.3f \n    arc   desc_rtime %7.3f desc_stime "
        "%7.3f desc_utime %7.3f count %5d\n",
        index, html(self.object_name).c_str(), html(self.name).c_str(), self.depth + 1,
        parent ? html(parent->name).c_str() : "&lt;no parent&gt;", parent ? parent->depth + 1 : 0, self.n_child_arcs,
        static_cast<int>(self.merged_children.size()), self.n_parent_arcs, static_cast<int>(self.merged_parents.size()),
        html(label_text(arc)).c_str(), arc.tot_self.run.in_seconds(), arc.tot_self.system.in_seconds(),
        arc.tot_self.user.in_seconds(), arc.tot_desc.run.in_seconds(), arc.tot_desc.system.in_seconds(),
        arc.tot_desc.user.in_seconds(), arc.count);
    page_.printf(
        "    prof  self_rtime %7.3f self_stime %7.3f self_utime %7.3f count %5u\n    prof  desc_rtime %7.3f "
        "desc_stime %7.3f desc_utime %7.3f \n",
        self.tot_self.run.in_seconds(), self.tot_self.system.in_seconds(), self.tot_self.user.in_seconds(), self.count,
        self.tot_desc.run.in_seconds(), self.tot_desc.system.in_seconds(), self.tot_desc.user.in_seconds());
}

// Merges the arcs of a list that share a parent, or for children a callee, into new arcs and
// returns the indices of these. Sorting first brings equal ends together, so an arc need only be
// compared with the last group. The recorded arcs stay as they are, because the non-merged
// sections still print them. Two arcs to one function with counts of 3 and 4 become one with 7.
std::vector<uint32_t> ReportWriter::accululate_arcs_m(std::vector<uint32_t> list, bool parents) {
    // A list that ends before its count is a broken profile, and so is the runtime that kept it.
    if (std::ranges::any_of(list, [&](uint32_t index) { return index == 0 || index >= state_.arcs.size(); })) {
        broken_ = true;
        vek_error("Broken profile: arc index 0 in a list of %s", parents ? "parents" : "children");
        return {};
    }
    const auto key_record = [&](uint32_t index) {
        return parents ? state_.arcs[index].parent : state_.arcs[index].callee;
    };
    std::ranges::stable_sort(list, [&](uint32_t a, uint32_t b) {
        const ProfArc& x = state_.arcs[a];
        const ProfArc& y = state_.arcs[b];
        // std::less gives a total order even to pointers into different objects. The order serves
        // to group equal ends and means nothing on the page; the sections sort the merged arcs by
        // time afterwards.
        if (parents) return std::less<>()(x.parent, y.parent);
        if (x.callee != y.callee) return std::less<>()(x.callee, y.callee);
        return x.key() < y.key();
    });
    std::vector<uint32_t> merged;
    for (const uint32_t index : list) {
        ProfRecord* const key = key_record(index);
        const uint32_t group = merged.empty() ? 0 : merged.back();
        // Waits and built-ins are split further by label key, so two sql.parse arcs with different
        // keys stay two lines, while the arcs of a function are merged whatever their labels.
        const bool starts = merged.empty() || key_record(group) != key ||
                            (key && is_wait_or_builtin(*key) && state_.arcs[index].key() != state_.arcs[group].key());
        if (starts) {
            // A group begins as a copy of its first arc, put at the end of the arc vector, and
            // keeps that arc's label. push_back may move the vector, so no reference to an arc may
            // be held across it; into and arc below are taken only where nothing is appended.
            const ProfArc copy = state_.arcs[index];
            state_.arcs.push_back(copy);
            // prof_arc_free() subtracts this count, which keeps the merged copies outside the
            // range of recorded arcs.
            ++state_.n_merged_arcs;
            merged.push_back(static_cast<uint32_t>(state_.arcs.size() - 1));
            continue;
        }
        ProfArc& into = state_.arcs[group];
        const ProfArc& arc = state_.arcs[index];
        ProfRecord* const other_into = parents ? into.callee : into.parent;
        ProfRecord* const other_arc = parents ? arc.callee : arc.parent;
        // For a function, the far ends within one group ought to be the same record. A difference
        // is written to the debug output and nothing more: the times and counts are added all the
        // same.
        if (key && !is_wait_or_builtin(*key) && other_into != other_arc) {
            page_.debug(
                parents
                    ? "SOMETHING ROTTEN IN MY KINGDOM!!!! Arcs don't have the same parent prof %p (%s) vs %p (%s)\n"
                    : "SOMETHING ROTTEN IN MY KINGDOM!!!! Arcs don't have the same self   prof %p (%s) vs %p (%s)\n",
                static_cast<void*>(other_into), other_into ? html(other_into->name).c_str() : "<<NO PROF!!!>",
                static_cast<void*>(other_arc), other_arc ? html(other_arc->name).c_str() : "<<NO PROF!!!>");
        }
        const std::string_view name = key ? std::string_view(key->name) : std::string_view("??");
        sum_prof_time(into.tot_self, arc.tot_self, " accululate_arcs_m PROF tot_self %s", name);
        sum_prof_time(into.tot_desc, arc.tot_desc, " accululate_arcs_m PROF tot_desc %s", name);
        into.count += arc.count;
    }
    return merged;
}

// Builds the lists of the record that the arc calls. Callers pass a record's first parent arc,
// whose callee is that record. A record without parent arcs passes 0, and arc 0 leads to the top
// level once linking has set its callee.
void ReportWriter::prof_build_arc_lists(uint32_t arc) {
    if (arc >= state_.arcs.size() || !state_.arcs[arc].callee) return;
    ProfRecord& record = *state_.arcs[arc].callee;
    if (record.listed) return;
    // Each list has as many entries as the record counts, however its chain ends.
    const auto chain = [&](uint32_t first, int32_t count, uint32_t ProfArc::*next) {
        std::vector<uint32_t> list;
        // With a count of 3, a chain of 7 and 4 gives 7, 4, 0: the missing entry turns up as index
        // 0, which accululate_arcs_m reports. A chain that is longer than the count, or runs in a
        // loop, is cut off at the count.
        for (uint32_t index = first; std::ssize(list) < count;
             index = index != 0 && index < state_.arcs.size() ? state_.arcs[index].*next : 0) {
            list.push_back(index);
        }
        return list;
    };
    record.parent_list = chain(record.parent_arcs, record.n_parent_arcs, &ProfArc::next_parent);
    record.merged_parents = accululate_arcs_m(record.parent_list, true);
    if (broken_) return;
    record.child_list = chain(record.first_child_arc, record.n_child_arcs, &ProfArc::next_child);
    record.merged_children = accululate_arcs_m(record.child_list, false);
    if (broken_) return;
    // Set only after both lists are merged, so a record given up half way is not taken for a
    // finished one.
    record.listed = true;
}

void ReportWriter::consistency_check(const ProfRecord& record, const ProfTimes& parents_self,
                                     const ProfTimes& parents_desc, const ProfTimes& children) {
    // The comparison runs at trace level 3 or more and only if PROF_CHECK_USER holds the name of
    // the current user; other reports leave it out.
    const std::optional<std::string> checker = al_getenv("PROF_CHECK_USER");
    if (!traces(3) || !checker || *checker != user_record().name) return;
    struct Part {
        const char* format;
        double record;
        double arcs;
    };
    const Part self[] = {
        {"curr   prof utime %7.3f vs arc %7.3f\n", record.tot_self.user.in_seconds(), parents_self.user.in_seconds()},
        {"curr   prof stime %7.3f vs arc %7.3f\n", record.tot_self.system.in_seconds(),
         parents_self.system.in_seconds()},
        {"curr   prof rtime %7.3f vs arc %7.3f\n", record.tot_self.run.in_seconds(), parents_self.run.in_seconds()}};
    const Part desc[] = {
        {"desc_p prof utime %7.3f vs arc %7.3f\n", record.tot_desc.user.in_seconds(), parents_desc.user.in_seconds()},
        {"desc_p prof stime %7.3f vs arc %7.3f\n", record.tot_desc.system.in_seconds(),
         parents_desc.system.in_seconds()},
        {"desc_p prof rtime %7.3f vs arc %7.3f\n", record.tot_desc.run.in_seconds(), parents_desc.run.in_seconds()}};
    // The descendant time is checked against the children's arcs, and shown beside the parents' sum.
    const bool desc_differs_at[] = {record.tot_desc.user.in_seconds() != children.user.in_seconds(),
                                    record.tot_desc.system.in_seconds() != children.system.in_seconds(),
                                    record.tot_desc.run.in_seconds() != children.run.in_seconds()};
    // Doubles can be compared exactly here, because both sides come from whole seconds and
    // nanoseconds through the same in_seconds(): equal times give equal doubles.
    const bool self_differs = std::ranges::any_of(self, [](const Part& part) { return part.record != part.arcs; });
    if (!self_differs && !std::ranges::any_of(desc_differs_at, std::identity())) return;
    page_.printf("<H1> SOMETHING ROTTEN IN MY KINGDOM? </H1><pre>");
    page_.printf("PROF function %s\n", shown(record).c_str());
    for (const Part& part : self) {
        if (part.record != part.arcs) page_.printf(part.format, part.record, part.arcs);
    }
    for (size_t component = 0; component < std::size(desc); ++component) {
        if (desc_differs_at[component])
            page_.printf(desc[component].format, desc[component].record, desc[component].arcs);
    }
    // Follows the chain of recorded parent arcs, not the merged list, and also stops when the
    // chain comes back to its first arc.
    for (uint32_t index = record.parent_arcs, first = index; index != 0;) {
        prof_arc_dump(index);
        index = state_.arcs[index].next_parent;
        if (index == first) break;
    }
}

// Sums the merged arcs for the check, then fills tot_self_b and the fields ending in _all, which
// the flat profile prints. tot_self_b is the record's own time, that of its waits and built-ins,
// and the own time of its deeper recursion levels: 2 s itself, 0.5 s in sql.parse and 1 s at the
// next depth give 3.5 s.
void ReportWriter::collect_prof_totals(ProfRecord& record) {
    ProfTimes parents_self, parents_desc, children;
    for (const uint32_t index : record.merged_parents) {
        sum_prof_time(parents_self, state_.arcs[index].tot_self, "collect_prof_totals for tot_self   PROF %s",
                      record.name);
        sum_prof_time(parents_desc, state_.arcs[index].tot_desc, "collect_prof_totals for tot_desc_p PROF %s",
                      record.name);
    }
    record.tot_self_b = record.tot_self;
    for (const uint32_t index : record.merged_children) {
        const ProfArc& arc = state_.arcs[index];
        const std::string_view callee = arc.callee ? std::string_view(arc.callee->name) : std::string_view("??");
        constexpr const char* kChildren = "collect_prof_totals for tot_desc_c PROF %s from %s";
        // A callee's own time and the time of its descendants are both descendant time for the
        // caller, so this sum is what consistency_check holds against tot_desc.
        sum_prof_time(children, arc.tot_self, kChildren, record.name, callee);
        sum_prof_time(children, arc.tot_desc, kChildren, record.name, callee);
        if (arc.callee && is_wait_or_builtin(*arc.callee)) {
            constexpr const char* kVekta = "collect_prof_totals tot_self_b PROF %s from vekta function %s";
            sum_prof_time(record.tot_self_b, arc.tot_self, kVekta, record.name, callee);
            sum_prof_time(record.tot_self_b, arc.tot_desc, kVekta, record.name, callee);
        }
    }
    record.count_all = record.count;
    record.ticks_all = record.ticks;
    record.alloc_all = record.alloc;
    record.free_all = record.free;
    // The record itself is the outermost level and slot 0 of the table is not used, so the deeper
    // levels start at 1. The walk also ends at the table's size and at the first empty slot.
    for (int32_t depth = 1; depth <= record.max_depth && depth < std::ssize(record.depth_table); ++depth) {
        const ProfRecord* const deeper = record.depth_table[depth];
        if (!deeper) break;
        sum_prof_time(record.tot_self_b, deeper->tot_self,
                      "collect_prof_totals tot_self_b PROF %s from recurs function %s", record.name, deeper->name);
        record.count_all += deeper->count;
        record.ticks_all += deeper->ticks;
        record.alloc_all += deeper->alloc;
        record.free_all += deeper->free;
    }
    consistency_check(record, parents_self, parents_desc, children);
}

// The lists have to exist before the totals, since collect_prof_totals reads the merged lists.
// After a broken chain no totals are made, and write() gives up the page.
void ReportWriter::prepare() {
    state_.n_merged_arcs = 0;
    for (size_t index = 0; index < state_.items.size(); ++index) {
        ProfRecord& record = *state_.items[index];
        // A first rank in the present order of the items; sort_items() replaces it before the
        // sections are printed.
        record.rank = static_cast<int32_t>(index) + 1;
        record.listed = false;
        prof_build_arc_lists(record.parent_arcs);
    }
    for (ProfRecord& special : state_.specials) {
        special.listed = false;
        prof_build_arc_lists(special.parent_arcs);
    }
    if (broken_) return;
    for (ProfRecord* record : state_.items) collect_prof_totals(*record);
}

// Gathers the arcs that call query records and folds them into rows, one for each parse. It reads
// parent_list, the recorded arcs, and so depends on prepare().
void ReportWriter::query_rows() {
    state_.query_rows.clear();
    state_.query_arcs.clear();
    if (state_.queries.empty()) return;
    page_.printf("<pre>\n");
    for (ProfRecord* record : state_.queries) {
        if (traces(3))
            page_.printf("%d arcs for %s\n", static_cast<int>(record->parent_list.size()), shown(*record).c_str());
        for (const uint32_t arc : record->parent_list) {
            state_.query_arcs.push_back(arc);
            if (traces(5)) prof_arc_dump(arc);
        }
    }
    page_.printf("</pre>\n");
    // Sorting by key and then by query_kind brings the arcs of one query together, with its parse
    // ahead of exec, fetch and skip. The rows below are cut from this order.
    std::ranges::stable_sort(state_.query_arcs, [&](uint32_t a, uint32_t b) {
        const ProfArc& x = state_.arcs[a];
        const ProfArc& y = state_.arcs[b];
        return std::pair(x.key(), x.callee->query_kind) < std::pair(y.key(), y.callee->query_kind);
    });
    if (traces(3)) {
        page_.printf("found %d prof query objects total %d arcs\n", static_cast<int>(state_.queries.size()),
                     static_cast<int>(state_.query_arcs.size()));
    }
    std::vector<QueryRow>& rows = state_.query_rows;
    // One row is there from the start, so rows.back() is valid for the first arc, whatever its
    // kind.
    rows.emplace_back();
    for (const uint32_t index : state_.query_arcs) {
        const ProfArc& arc = state_.arcs[index];
        // query_kind has to be 1 to 4 for a record in queries, because less one it is the index
        // into the arrays of four in QueryRow.
        const int kind = arc.callee->query_kind - 1;
        // A parse opens a new row if the last one already has a parse, and other kinds join the
        // last row. Parse and exec under key A, then parse and exec under key B, make two rows.
        // Two exec arcs in one row add their counts and times, while arcs[kind] keeps the index of
        // the later one.
        if (kind == 0) {
            if (rows.back().has_parse) rows.emplace_back();
            rows.back().has_parse = true;
        }
        QueryRow& row = rows.back();
        row.arcs[kind] = index;
        constexpr const char* kKindTotals[] = {"parse tot %s", "exec  tot %s", "fetch tot %s", "skip  tot %s"};
        sum_prof_time(row.total, arc.tot_self, "query tot %s", arc.callee->name);
        sum_prof_time(row.times[kind], arc.tot_self, kKindTotals[kind], arc.callee->name);
        row.counts[kind] += arc.count;
    }
    state_.query_rtime = {};
    state_.query_counts = {};
    // In the order of the totals: all, fetch, exec, parse, skip.
    constexpr int kKinds[] = {2, 1, 0, 3};
    for (const QueryRow& row : rows) {
        state_.query_rtime[0] += row.total.run.in_seconds();
        for (int column = 0; column < 4; ++column) {
            state_.query_rtime[column + 1] += row.times[kKinds[column]].run.in_seconds();
            state_.query_counts[column] += row.counts[kKinds[column]];
        }
    }
    if (traces(3)) {
        page_.printf("found %d prof query objects total %d query objects\n", static_cast<int>(state_.queries.size()),
                     static_cast<int>(rows.size()));
    }
}

void ReportWriter::prof_query_summary() {
    page_.printf("<A NAME=\"query\"></A> <H2>Query Summary</H2>");
    if (state_.query_rows.empty()) {
        page_.printf("<I>No queries found for session %s</I>", html(process_.session_name).c_str());
        return;
    }
    const char* const header = "%8.8s  %7.7s  %7.7s  %7.7s  %7.7s  %7.7s  %7.7s  %7.7s  %7.7s  %7.7s %s\n";
    page_.printf("<TT>\n<pre>");
    page_.printf(header, "", "rtime", "", "", "", "", "count", "", "", "", "");
    page_.printf(header, "query id", "total", "fetch", "exec", "parse", "skip", "fetch", "exec", "parse", "skip",
                 "location");
    page_.printf("<hr>");
    // Pointers are sorted, so query_rows keeps its own order; the vector must not grow while they
    // are in use.
    std::vector<QueryRow*> rows;
    for (QueryRow& row : state_.query_rows) rows.push_back(&row);
    std::ranges::stable_sort(rows, [](const QueryRow* a, const QueryRow* b) {
        return std::pair(a->total.run.seconds, a->total.run.nanoseconds) >
               std::pair(b->total.run.seconds, b->total.run.nanoseconds);
    });
    const char* const line = "%s  %7.3f  %7.3f  %7.3f  %7.3f  %7.3f  %7u  %7u  %7u  %7u %s\n";
    const std::array<double, 5>& rtime = state_.query_rtime;
    const std::array<uint32_t, 4>& counts = state_.query_counts;
    page_.printf(line, "<B>TOTALS  ", rtime[0], rtime[1], rtime[2], rtime[3], rtime[4], counts[0], counts[1], counts[2],
                 counts[3], "</B>");
    page_.printf("<hr>");
    for (const QueryRow* row : rows) {
        // The id and the location both come from the parse arc, so a row without one is not
        // listed, though its times are in the totals above.
        if (!row->has_parse) continue;
        const ProfArc& parse = state_.arcs[row->arcs[0]];
        const std::string key(parse.key());
        const std::string id = formatted("<A HREF=\"#query id %8.8s\">%8.8s</A>", key.c_str(), key.c_str());
        std::string location;
        if (parse.parent) {
            // The anchor belongs to the merged CPU section, so this summary has to be written
            // while rank still holds the order of that section.
            location = formatted("<A HREF=\"#0.1.%d\">%s</A>", parse.parent->rank, shown(*parse.parent).c_str());
            if (sorts_ == 2) location += " " + rtime_link(*parse.parent);
        }
        page_.printf(line, id.c_str(), row->total.run.in_seconds(), row->times[2].run.in_seconds(),
                     row->times[1].run.in_seconds(), row->times[0].run.in_seconds(), row->times[3].run.in_seconds(),
                     row->counts[2], row->counts[1], row->counts[0], row->counts[3], location.c_str());
    }
    page_.printf("</pre></TT>");
}

std::string ReportWriter::rtime_link(const ProfRecord& record) const {
    return formatted("<A HREF=\"#1.1.%d\"><I>(rtime)</I></A>", record.rank_rtime);
}

// Gathers the waits of the objects into the process-wide specials and lists the callers of each
// kind. The counts and lists are refilled from objects_data and therefore start empty; the times
// are those that state_.specials already holds. The parent lists it copies must have been built by
// prepare().
void ReportWriter::prof_wait_summary() {
    for (int32_t id = 0; id < kSpecialCount; ++id) {
        ProfRecord& total = state_.specials[id];
        total.count = 0;
        total.n_parent_arcs = 0;
        total.parent_list.clear();
        for (ObjectProfile& object : state_.objects_data) {
            const ProfRecord& special = object.specials[id];
            total.count += special.count;
            total.n_parent_arcs += special.n_parent_arcs;
            total.parent_list.insert(total.parent_list.end(), special.parent_list.begin(), special.parent_list.end());
        }
        total.merged_parents = accululate_arcs_m(total.parent_list, true);
        total.summary_name = special_name(id);
    }
    std::vector<ProfRecord*> specials;
    for (ProfRecord& special : state_.specials) specials.push_back(&special);
    sort_records(specials, RecordOrder::kRunTimeWithDescendants);
    page_.printf("<A NAME=\"runtime\"></A> <H2>Summary of various wait times</H2>");
    page_.printf("<pre>\n");
    page_.printf("%7s : %9.9s %-13.13s %-45.45s %-30.30s %s", " rtime", "u+stime", "count", "type/vekta call", "name",
                 "index");
    for (ProfRecord* special : specials) {
        if (special->count == 0) continue;
        page_.printf("<hr>");
        page_.printf("<B>%7.3f</B> : (%7.3f) %-6.6s %-6u <A NAME=\"spec.%d\"><B>%s</B></A>\n",
                     special->tot_self.run.in_seconds(), special->tot_self.cpu(), "", special->count,
                     special->special_id, html(special->summary_name).c_str());
        special->listed = false;
        // A merged arc keeps the label of its first arc alone. For zooms and interprocess waits
        // the recorded arcs are therefore listed one by one, each with its own text; the other
        // kinds show one line for a caller.
        const bool as_recorded = special->special_id == kProcessZoom || special->special_id == kInterprocess;
        std::vector<uint32_t> arcs = as_recorded ? special->parent_list : special->merged_parents;
        sort_arcs(arcs, state_, ArcOrder::kParentRunTime);
        sort_arcs(special->child_list, state_, ArcOrder::kChildRunTime);
        special->listed = true;
        // kParentRunTime puts the smallest first, so walking backwards lists the largest first.
        for (auto arc = arcs.rbegin(); arc != arcs.rend(); ++arc) {
            const ProfArc& wait = state_.arcs[*arc];
            const ProfRecord* const parent = wait.parent;
            // Ranks start at 1, so 0 marks a wait that has no parent record.
            const int rank = parent ? parent->rank : 0;
            std::string text = formatted(
                "%7.3f : (%7.3f) %6u/%-6u <FONT COLOR=\"#008B00\"><I>%-50s</I></FONT> <A HREF=\"#0.1.%d\"><I>%-60s</I> "
                "[%d]</A> ",
                (wait.tot_self.run.in_seconds() + wait.tot_desc.run.in_seconds()),
                wait.tot_self.cpu() + wait.tot_desc.cpu(), wait.count, special->count, std::string(wait.text()).c_str(),
                rank, parent ? shown(*parent).c_str() : "", rank);
            if (sorts_ == 2 && parent) text += rtime_link(*parent) + " ";
            page_.printf("%s\n", text.c_str());
        }
    }
    page_.printf("</pre>\n");
}

// The name is given without its object, so the link fits lists that already stand under the
// object's heading. The rank in it is that of the section being written.
std::string ReportWriter::record_link(const ProfRecord& record, int sort, int merged, bool depth_one_mark) const {
    return formatted("<A HREF=\"#%d.%d.%d\">%s</A>", sort, merged, record.rank,
                     html(prof_display_name(record, false, depth_one_mark)).c_str());
}

void ReportWriter::prof_object_summary(int sort, int merged) {
    const Measures measures{sort};
    page_.printf("<A NAME=\"object.%d.%d\"></A>", sort, merged);
    if (state_.objects.empty()) {
        page_.printf("<H4> no object summary </H4>\n");
        return;
    }
    // A copy is sorted, so state_.objects keeps its order for the next section.
    std::vector<ProfRecord*> objects = state_.objects;
    sort_records(objects, sort == 1 ? RecordOrder::kRunTime : RecordOrder::kCpu);
    const double total = sort == 1 ? state_.total_rtime : state_.total_utime + state_.total_stime;
    page_.printf("<H2>%s per object </H2><BR>", measures.primary_name());
    page_.printf("<TT><pre>\n%-30.30s %-11.11s %-11.11s  %-7.7s  %-7.7s\n<hr>", "object", measures.primary_name(),
                 measures.secondary_name(), "perc", "perc_t");
    double running = 0;
    for (const ProfRecord* object : objects) {
        const double primary = measures.primary(object->tot_self_b);
        const double secondary = measures.secondary(object->tot_self_b);
        // The column perc_t shows this running sum: objects with 50 and 30 percent show 50 and
        // then 80.
        running += percent(primary, total);
        const std::string name = html(object->name);
        // An object without time in this sort gets no function list below and so has no anchor;
        // its name is printed without a link.
        if (primary != 0) {
            page_.printf("<A HREF=\"#%s.%d\">%-30.30s</A> <B>%7.3f</B>     %7.3f   %7.1f  %7.1f\n", name.c_str(), sort,
                         name.c_str(), primary, secondary, percent(primary, total), running);
        } else {
            page_.printf("%-30.30s <B>%7.3f</B>     %7.3f   %7.1f  %7.1f\n", name.c_str(), primary, secondary,
                         percent(primary, total), running);
        }
    }
    for (const ProfRecord* object : objects) {
        const double primary = measures.primary(object->tot_self_b);
        if (primary == 0) continue;
        const std::string name = html(object->name);
        page_.printf(
            "<hr><A NAME=\"%s.%d\"></A>functions for object <B>%s</B>  total <B>%7.3f</B> (%s %7.3f) perc %7.1f\n",
            name.c_str(), sort, name.c_str(), primary, measures.secondary_name(),
            measures.secondary(object->tot_self_b), percent(primary, total));
        page_.printf("%-11.11s   %-11.11s %-7.7s    %-7.7s %5s %s\n<hr>", measures.primary_name(),
                     measures.secondary_name(), "perc", "perc_t", "count", "function");
        std::vector<ProfRecord*> functions;
        // Functions that were not called are dropped before the sorting and have no line, even if
        // the others do not reach the 90 percent at which the list ends.
        for (ProfRecord* function : object->functions) {
            if (function->count != 0) functions.push_back(function);
        }
        sort_records(functions, sort == 1 ? RecordOrder::kRunTime : RecordOrder::kCpu);
        double share = 0;
        for (const ProfRecord* function : functions) {
            const double value = measures.primary(function->tot_self_b);
            share += percent(value, primary);
            // A recursive function first gets an unlinked line for all its depths together. Linked
            // lines for the outermost depth and for each deeper one follow, since each depth is a
            // record with a rank of its own.
            const std::string link = function->max_depth == 0 ? record_link(*function, sort, merged)
                                                              : html(prof_display_name(*function, false, false));
            page_.printf("<B>%7.3f</B>     %7.3f    %7.1f    %7.1f %8u %s", value,
                         measures.secondary(function->tot_self_b), percent(value, primary), share, function->count_all,
                         link.c_str());
            page_.printf("\n");
            if (function->max_depth != 0) {
                page_.printf("%7.7s     %7.7s     %7.7s   %7.7s <I>%8u %s</I>\n", "", "", "", "", function->count,
                             record_link(*function, sort, merged, true).c_str());
                for (int32_t depth = 1; depth <= function->max_depth && depth < std::ssize(function->depth_table);
                     ++depth) {
                    const ProfRecord* const deeper = function->depth_table[depth];
                    if (!deeper) break;
                    page_.printf("%7.7s     %7.7s     %7.7s   %7.7s <I>%8u %s</I>\n", "", "", "", "", deeper->count,
                                 record_link(*deeper, sort, merged).c_str());
                }
            }
            // Tested after the line is printed, so the function that passes 90 percent is still
            // shown: shares of 60, 25, 10 and 5 print three lines.
            if (share > 90) break;
        }
    }
    page_.printf("</pre></TT>\n");
}

/// An sql.parse label with a SELECT is broken before its FROM, WHERE, AND and OR.
std::string broken_query(std::string text) {
    // The search starts at the first SELECT, and a text without one comes back unchanged. SELECT a
    // FROM t WHERE b becomes three lines: the blanks before FROM and before WHERE are replaced by
    // line breaks, so the length stays the same.
    size_t at = text.find("SELECT");
    if (at == std::string::npos) return text;
    for (;;) {
        size_t next = text.find("FROM", at);
        if (next == std::string::npos) next = text.find("WHERE", at);
        // npos is the largest size_t, so min picks the word that was found, or the nearer one if
        // both were.
        if (next == std::string::npos) next = std::min(text.find("AND", at), text.find("OR", at));
        if (next == std::string::npos) return text;
        if (next > 0 && text[next - 1] == ' ') text[next - 1] = '\n';
        // Stepping past the first letter of the word keeps the next search from finding it again,
        // which would loop for ever.
        at = next + 1;
    }
}

// Leaves its TT and pre elements open. The flat profile, which write() prints next, goes on inside
// them and closes them.
void ReportWriter::prof_call_graph(int sort, int merged) {
    const Measures measures{sort};
    page_.printf("<A NAME=\"profile.%d.%d\"></A>", sort, merged);
    page_.printf("<H2>%s total sort %s</H2>\n", measures.primary_name(), merged ? "merged" : "non merged");
    page_.printf("<TT>\n");
    page_.printf(
        "<pre>\n              <B>%-11.11s</B>        %-11.11s      called/total      parents\nindex %5.5s   <B>self    "
        "desc</B>       self     desc    called+self   name          index\n                                        "
        "          called/total      children\n",
        measures.primary_name(), measures.secondary_name(), "%time");
    for (ProfRecord* record : state_.items) {
        if (record->count == 0) continue;
        // The merged and the recorded lists are separate, so a section sorts in place only the
        // lists that it prints.
        std::vector<uint32_t>& parents = merged ? record->merged_parents : record->parent_list;
        std::vector<uint32_t>& children = merged ? record->merged_children : record->child_list;
        if (parents.size() > 1) sort_arcs(parents, state_, sort == 1 ? ArcOrder::kParentRunTime : ArcOrder::kParentCpu);
        if (children.size() > 1) sort_arcs(children, state_, sort == 1 ? ArcOrder::kChildRunTime : ArcOrder::kChildCpu);
        // prepare() has left this set, and an earlier section may have too; prof_call_graph_entry
        // would take the record for one already printed and skip it.
        record->listed = false;
        prof_call_graph_entry(*record, sort, merged);
    }
}

// Prints one entry: a line for each caller, the record's own line, then a line for each callee. An
// arc's line shows its calls over the count of the called record, so a caller that made 3 of 10
// calls shows 3/10.
void ReportWriter::prof_call_graph_entry(ProfRecord& record, int sort, int merged) {
    if (record.count == 0 || record.listed) return;
    const Measures measures{sort};
    const char* const arc_line = "%6.6s %5.5s <B>%8.3f %8.3f</B> %9.3f %9.3f %6u/%-6u     %s\n";
    page_.printf("<A NAME=\"%d.%d.%d\"></A><hr>\n", sort, merged, record.rank);
    for (const uint32_t index : merged ? record.merged_parents : record.parent_list) {
        const ProfArc& arc = state_.arcs[index];
        // A parent that is missing or has no name is shown as the session's top level, without
        // times and without a link.
        if (!arc.parent || arc.parent->name.empty()) {
            page_.printf("                                                                    top level session %s\n",
                         html(process_.session_name).c_str());
            continue;
        }
        const std::string link = formatted("<A HREF=\"#%d.%d.%d\">%s [%d]</A>", sort, merged, arc.parent->rank,
                                           shown(*arc.parent).c_str(), arc.parent->rank);
        page_.printf(arc_line, "", "", measures.primary(arc.tot_self), measures.primary(arc.tot_desc),
                     measures.secondary(arc.tot_self), measures.secondary(arc.tot_desc), arc.count, record.count,
                     link.c_str());
    }
    const double total = sort == 1 ? state_.total_rtime : state_.total_utime + state_.total_stime;
    const std::string name = formatted("<A NAME=\"%d.%d.%d\"></A><B>%s</B> [%d]", sort, merged, record.rank,
                                       shown(record).c_str(), record.rank);
    // The %time column takes own and descendant time together: 1 s and 3 s in a total of 8 s print
    // 50.0.
    page_.printf("%-6.6s %5.1f <B>%8.3f %8.3f</B> %9.3f %9.3f %6u %6.6s %s\n", formatted("[%d]", record.rank).c_str(),
                 percent(measures.primary(record.tot_self) + measures.primary(record.tot_desc), total),
                 measures.primary(record.tot_self), measures.primary(record.tot_desc),
                 measures.secondary(record.tot_self), measures.secondary(record.tot_desc), record.count, "",
                 name.c_str());
    for (const uint32_t index : merged ? record.merged_children : record.child_list) {
        const ProfArc& arc = state_.arcs[index];
        if (!arc.callee) continue;
        const ProfRecord& child = *arc.callee;
        std::string link;
        // A function is told by its name alone. For a wait or built-in the arc's label follows the
        // name, because several lines may lead to the same record and differ in nothing else.
        if (!is_wait_or_builtin(child)) {
            link = formatted("<A HREF=\"#%d.%d.%d\">%s [%d]</A>", sort, merged, child.rank, shown(child).c_str(),
                             child.rank);
        } else {
            std::string text = label_text(arc);
            if (child.name == "sql.parse") text = broken_query(std::move(text));
            link = formatted("<A HREF=\"#%d.%d.%d\"><I>%-30s</I> [%d] </A><FONT COLOR=\"#008B00\"> <I> %s</I></FONT>",
                             sort, merged, child.rank, shown(child).c_str(), child.rank, text.c_str());
        }
        page_.printf(arc_line, "", "", measures.primary(arc.tot_self), measures.primary(arc.tot_desc),
                     measures.secondary(arc.tot_self), measures.secondary(arc.tot_desc), arc.count, child.count,
                     link.c_str());
    }
    record.listed = true;
}

void ReportWriter::flat_line(const ProfRecord& record, const ProfTimes& times, uint32_t count, int sort,
                             const std::string& name) {
    // At least 1, so a record without calls does not divide by zero.
    const uint32_t calls = std::max<uint32_t>(record.count, 1);
    const double user = times.user.in_seconds();
    const double system = times.system.in_seconds();
    const double run = times.run.in_seconds();
    // The two formats take the same arguments in the same order and differ only in which columns
    // are bold, so a change to the columns has to be made in both.
    page_.printf(sort == 1
                     ? "%8u %7.3f %7.3f %7.3f  %7.3f %7.3f %7.3f  <B>%7.3f %7.3f %7.3f</B> %7.0u %7.0u %9.0u %s\n"
                     : "%8u <B>%7.3f %7.3f %7.3f  %7.3f %7.3f %7.3f</B>  %7.3f %7.3f %7.3f %7.0u %7.0u %9.0u %s\n",
                 count, user, user / calls, percent(user, state_.total_utime), system, system / calls,
                 percent(system, state_.total_stime), run, run / calls, percent(run, state_.total_rtime),
                 static_cast<uint32_t>(record.alloc_all), static_cast<uint32_t>(record.free_all),
                 static_cast<uint32_t>(record.ticks_all), name.c_str());
}

void ReportWriter::prof_flat_profile(int sort, int merged) {
    page_.printf("\n\n");
    page_.printf("<A NAME=\"flatprofile.%d.%d\"></A>", sort, merged);
    page_.printf("DUMP Flat Profile\n\n");
    page_.printf("Totals: utime %7.3f stime %7.3f rtime %7.3f\n", state_.total_utime, state_.total_stime,
                 state_.total_rtime);
    const char* const header = "%8s %7s %7s %5s %%  %7s %7s %5s %%  %7s %7s %5s %% %7s %7s %9s function\n";
    page_.printf(header, "count", "utime", "call", "perc", "stime", "call", "perc", "rtime", "call", "perc", "alloc",
                 "free", "ticks");
    // A copy is sorted, because state_.items must keep the order that its ranks stand for; the
    // links below lead to call graph entries by those ranks.
    std::vector<ProfRecord*> items = state_.items;
    sort_records(items, sort == 1 ? RecordOrder::kRunTime : RecordOrder::kCpu);
    for (const ProfRecord* record : items) {
        // Depth records are left out because their counts and own times are already in the
        // outermost record, through count_all and tot_self_b. Object headers drop out as well,
        // since linking sets their function to null.
        if (record->count == 0 || record->kind != RecordKind::kFunction || !record->function ||
            record->is_depth_record) {
            continue;
        }
        const std::string link = formatted("<A HREF=\"#%d.%d.%d\">%s [%d]</A>", sort, merged, record->rank,
                                           shown(*record).c_str(), record->rank);
        flat_line(*record, record->tot_self_b, record->count_all, sort, link);
    }
    page_.printf("\nDUMP TMS Profile\n\n");
    page_.printf(header, "count", "utime", "call", "perc", "stime", "call", "perc", "rtime", "call", "perc", "alloc",
                 "free", "ticks");
    for (const std::unique_ptr<ProfRecord>& timer : state_.timers) {
        if (!timer || timer->count == 0) continue;
        // flat_line prints the fields ending in _all, so they are set here from the timer's plain
        // counts, on a copy that leaves the timer as it was.
        ProfRecord shown_timer = *timer;
        shown_timer.alloc_all = timer->alloc;
        shown_timer.free_all = timer->free;
        shown_timer.ticks_all = timer->ticks;
        // Timers have no entry in the call graph to link to.
        const std::string name = timer->object_name.empty() ? timer->name : timer->name + ":" + timer->object_name;
        // The time of a timer is taken from cur_self, where functions pass tot_self_b.
        flat_line(shown_timer, timer->cur_self, timer->count, sort, html(name));
    }
    page_.printf("</pre></TT>\n");
}

// Any kind other than kHeaderOnly gets the full page. The legend, summary and contents do without
// the lists; the steps after prepare() need them. Both forms end the document themselves, so
// nothing may be printed to the page afterwards.
void ReportWriter::write(ReportKind kind) {
    head();
    header_block();
    if (kind == ReportKind::kHeaderOnly) {
        page_.printf("<I>This file is dumped for information purposes only\n</I>");
        page_.printf("<I>The process '%s' doesn't contain any optimizeable Application Code\n</I>",
                     html(process_.session_name).c_str());
        page_.printf("</BODY>\n</HTML>\n");
        return;
    }
    legend();
    summary();
    contents();
    page_.debug("<H1>\nWalk function tree\n</H1>\n>");
    if (traces(5)) {
        page_.printf("<H1>\nDump of all arcs\n</H1>\n<pre>");
        // Runs before prepare(), while the arcs are still those that were recorded. Arc 0 is
        // dumped along with them.
        for (uint32_t arc = 0; arc <= state_.prof_arc_free(); ++arc) prof_arc_dump(arc);
    }
    page_.debug("</pre>\n");
    prepare();
    // After a broken chain the page stops here, without the sections and without its closing tags.
    if (broken_) return;
    query_rows();
    // The summaries are printed while the items are ranked by CPU time, yet they link to the
    // run-time section too, so the ranks for it are saved now.
    if (sorts_ == 2) {
        sort_records(state_.items, RecordOrder::kRunTimeWithDescendants);
        for (size_t index = 0; index < state_.items.size(); ++index) {
            state_.items[index]->rank_rtime = static_cast<int32_t>(index) + 1;
        }
    }
    bool first = true;
    for (const int merged : merge_modes()) {
        for (int sort = 0; sort < sorts_; ++sort) {
            sort_items(sort == 1 ? RecordOrder::kRunTimeWithDescendants : RecordOrder::kCpuWithDescendants);
            // The summaries are printed once, directly after the first sort_items(). That call is
            // for sort 0, merged, and their links to #0.1 use its ranks.
            if (std::exchange(first, false)) {
                prof_query_summary();
                if (wait_sum() != 0) prof_wait_summary();
            }
            prof_object_summary(sort, merged);
            prof_call_graph(sort, merged);
            prof_flat_profile(sort, merged);
        }
    }
    // Leaves the items ordered by tot_self_b CPU time once the page is done; their ranks stay
    // those of the last section.
    sort_records(state_.items, RecordOrder::kCpu);
    page_.printf("</BODY>\n</HTML>\n");
}

// Puts the arcs recorded at one call site into the parent chain of their callee and the child
// chain of their parent. It must run once for an arc: a second run would count the arc twice and
// overwrite its links. Slot 0 means that no arc was recorded at the site.
void prof_link_site_arcs(HtmlPage& page, ProfState& state, uint32_t slot, ProfRecord& default_parent) {
    if (slot == 0) return;
    // A site names a recorded arc, so an index past the last of these is reported on the page and
    // not followed.
    if (slot > state.prof_arc_free()) {
        page.printf("FATAL ERROR arc_index (%d) >prof_arc_free (%d)\n", slot, state.prof_arc_free());
        return;
    }
    for (uint32_t index = slot; index != 0; index = state.arcs[index].next_at_site) {
        ProfArc& arc = state.arcs[index];
        if (arc.callee) {
            page.debug(
                "   ARC: count %3d function %-30s [depth %d] utime %7.3f stime %7.3f rtime %7.3f utime %7.3f "
                "stime %7.3f rtime %7.3f\n",
                arc.count, html(arc.callee->name).c_str(), arc.callee->depth + 1, arc.tot_self.user.in_seconds(),
                arc.tot_self.system.in_seconds(), arc.tot_self.run.in_seconds(), arc.tot_desc.user.in_seconds(),
                arc.tot_desc.system.in_seconds(), arc.tot_desc.run.in_seconds());
        }
        // An arc that already has a parent keeps it. Otherwise it gets the function whose code
        // holds the call site, or the object's header.
        if (!arc.parent) {
            page.debug("    adding parent %p (%s) vs %p (%s)\n", nullptr, "##NONE##",
                       static_cast<void*>(&default_parent),
                       default_parent.name.empty() ? "##NONE##" : html(default_parent.name).c_str());
            arc.parent = &default_parent;
        }
        // Arc without a callee is given a parent but stays out of both chains, so it does not
        // appear in the lists.
        if (!arc.callee) continue;
        // Parents are added at the front: arcs 5 and then 8 to one callee leave parent_arcs at 8,
        // from which next_parent leads to 5 and then to 0, the end.
        arc.next_parent = arc.callee->parent_arcs;
        arc.callee->parent_arcs = index;
        ++arc.callee->n_parent_arcs;
        // Children are added at the end and so keep the order in which the sites are visited.
        // last_child_arc saves a walk along the chain for each of them.
        arc.next_child = 0;
        if (arc.parent->last_child_arc != 0) {
            state.arcs[arc.parent->last_child_arc].next_child = index;
        } else {
            arc.parent->first_child_arc = index;
        }
        arc.parent->last_child_arc = index;
        ++arc.parent->n_child_arcs;
    }
}

// Walks the object's code to learn in which function each call site lies, and links the arcs of a
// site with that function as the default parent. An object without call sites has nothing to link
// and is left untouched.
void prof_link_object_arcs(HtmlPage& page, ProfState& state, ObjectProfile& object) {
    const oic_instance& instance = *object.instance;
    page.debug(" Arc for object %s\n", html(instance.name()).c_str());
    if (instance.call_sites.empty()) return;
    ProfRecord& header = object.header;
    header.function = nullptr;
    // The call graph skips records with a count of 0, so a count of 1 keeps the header in it.
    header.count = 1;
    header.ticks = 0;
    // Cleared before the walk, which adds to these chains whenever a call outside a function is
    // found.
    header.parent_arcs = header.first_child_arc = header.last_child_arc = 0;
    header.n_parent_arcs = header.n_child_arcs = 0;
    header.object_name = instance.name();
    // Done once for the profile: arc 0 then has the top level as its callee, which is how
    // prof_build_arc_lists reaches that record through index 0.
    if (!std::exchange(state.arcs_prepared, true)) state.arcs[0].callee = &state.top_level;
    const object::Code code = instance.object->file.code;
    // Calls that come before the first SUB_TEXT belong to the header.
    ProfRecord* parent = &header;
    // Stepping by whole instructions keeps operand bytes from being read as opcodes, and a length
    // of 0 ends the walk, as position could not move on. The site of a call lies two bytes before
    // its end: at position 100 with length 6 it is call_sites[104].
    for (uint32_t position = 0, length; (length = object::instruction_length(code, position)) > 0; position += length) {
        const auto opcode = static_cast<object::Opcode>(code[position]);
        // SUB_TEXT names the function that the calls after it belong to. The index is in the bytes
        // at offsets 5 and 6, high byte first, hence the minimum of 7: bytes 1 and 2 give 258. An
        // index past the object's functions leaves the parent as it was.
        if (opcode == object::Opcode::SUB_TEXT && length >= 7) {
            const uint16_t index = load_big_endian<uint16_t>(&code[position + 5]);
            if (index < object.functions.size()) {
                parent = &object.functions[index];
                if (parent->count != 0)
                    page.debug("  Fun: %s\n", parent->name.empty() ? "<??\?>" : html(parent->name).c_str());
            }
        } else if (object::is_call(opcode) && length >= 2) {
            // Calls through a variable among them: their arcs are recorded at their calling position as any other's,
            // and a call graph without them would lose those calls.
            prof_link_site_arcs(page, state, instance.call_sites[position + length - 2], *parent);
        }
    }
}

}  // namespace

// The reader is not owned and must outlive its use; null takes it out again. A version that has
// already been looked up is kept, so a new reader does not change it.
void set_tools_table(builtins::ToolsTableReader* reader) {
    tools_table() = reader;
}

// Has to run before prof_report_page, and once for a profile: the report follows the chains made
// here, and without them the lists would be empty. Instances without an event have no entry in
// by_instance and are passed over.
void prof_link_arcs(HtmlPage& page, mir_process& process) {
    ProfState* const state = state_of(process);
    if (!state) return;
    for (const std::unique_ptr<oic_instance>& instance : process.instances) {
        if (const auto found = state->by_instance.find(instance.get()); found != state->by_instance.end()) {
            prof_link_object_arcs(page, *state, *found->second);
        }
    }
}

// A process without a state gets nothing written to its page, not even the header.
void prof_report_page(HtmlPage& page, mir_process& process, ReportKind kind) {
    ProfState* const state = state_of(process);
    if (!state) return;
    ReportWriter(page, process, *state).write(kind);
}

}  // namespace tarv::profiler
