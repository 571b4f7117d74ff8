#include "programs/pirok/report.h"

#include <algorithm>
#include <functional>

#include "env/trace/trace_log.h"

namespace tarv::pirok {
namespace {

constexpr const char* kTarvSqlColour = "#008B00";
constexpr const char* kNativeColour = "#8B0000";
constexpr std::string_view kDashes = "----------------";

const char* operation_name(uint16_t subtype) {
    static constexpr const char* kNames[] = {"parse", "exec", "fetch", "break", "close"};
    const uint16_t operation = subtype >= 100 ? subtype - 100 : subtype;
    if (operation >= 1 && operation <= 5) return kNames[operation - 1];
    return operation == 9 ? "retry" : "";
}

enum class Ranking { kTotal, kMaximum };

class Report {
public:
    Report(const TraceAnalysis& analysis, const ReportOptions& options)
        : analysis_(analysis), options_(options), out_(options.html, options.record_separator) {}

    std::string write();

private:
    std::string host_text(const TraceHost& host) const {
        return options_.show_ip ? host.dotted() : trace_host_name(host);
    }
    std::string time_text(const std::optional<TimeStamp>& time, std::string_view unknown) const {
        return time ? al_format_timestamp(*time, options_.date_format) : std::string(unknown);
    }
    const std::string& fs() const { return options_.field_separator; }

    void process_link_open(const Process& process) {
        out_.tagf("<A HREF=\"#P.%d.%d\">", process.id, process.host.link_number());
    }
    void session_link_open(const Session& session) {
        out_.tagf("<A HREF=\"#S.%d.%d.%d.%d\">", session.process->id, session.process->host.link_number(), session.id,
                  session.generation);
    }
    /// Queries known only from their operations have no detail to link to.
    bool query_link_open(const Query& query) {
        if (!query.text) return false;
        out_.tagf("<A HREF=\"#Q.%d.%d.%d\">", query.process->id, query.process->host.link_number(), query.id);
        return true;
    }
    void close_link() { out_.tag("</A>"); }

    void query_text_cell(const Query& query);
    void ranking(Ranking ranking, std::vector<Query*> queries);
    void ranking_header(Ranking ranking, int level);
    void query_line(const Query& query, int level);
    void query_detail(const Query& query);
    void text_section(bool tarv_sql);
    void groups_section();
    void process_detail(const Process& process);
    void session_detail(const Session& session, int level);
    void session_reference(const Session& session);
    std::vector<Process*> process_order() const;
    std::vector<Session*> session_order(const Process& process) const;

    const TraceAnalysis& analysis_;
    const ReportOptions& options_;
    ReportText out_;
};

void Report::query_text_cell(const Query& query) {
    if (!query.text) return;
    out_.tagf("<A HREF=\"#T.%d\">", query.text->number);
    out_.tagf("<FONT COLOR=\"%s\">", query.kind == QueryKind::kTarvSql ? kTarvSqlColour : kNativeColour);
    const size_t room = static_cast<size_t>(std::max<int64_t>(0, options_.line_length - int64_t(out_.column())));
    std::string cell = query.text->normalised.substr(0, room);
    cell.resize(room, ' ');
    out_.quoted(cell);
    out_.tag("</FONT>");
    close_link();
}

void Report::ranking_header(Ranking ranking, int level) {
    const auto columns = [&](std::string_view qid, std::string_view figure, std::string_view exec,
                             std::string_view fetch, std::string_view text) {
        out_.indent(level);
        out_.textf("%-*.*s ", 4, 4, std::string(qid).c_str());
        out_.textf("%*.*s ", 10, 10, std::string(figure).c_str());
        if (ranking == Ranking::kTotal) {
            out_.textf("%*.*s ", 7, 7, std::string(exec).c_str());
            out_.textf("%*.*s ", 7, 7, std::string(fetch).c_str());
        }
        out_.text(text);
        out_.end_line();
    };
    const std::string three_pieces = std::string(kDashes) + std::string(kDashes) + std::string(kDashes);
    columns("Qid", ranking == Ranking::kTotal ? "Tot time" : "Max time", "# exec", "# fetch", "Query text");
    columns(kDashes, kDashes, kDashes, kDashes, three_pieces);
}

void Report::ranking(Ranking ranking, std::vector<Query*> queries) {
    const auto figure = [&](const Query* q) { return ranking == Ranking::kTotal ? q->total : q->maximum; };
    std::ranges::stable_sort(queries, [&](const Query* a, const Query* b) {
        return figure(a) != figure(b) ? figure(a) > figure(b) : a->id < b->id;
    });
    ranking_header(ranking, 0);
    const size_t shown = std::min(queries.size(), static_cast<size_t>(std::max(0, options_.top)));
    for (size_t i = 0; i < shown; ++i) {
        const Query& query = *queries[i];
        const bool linked = query_link_open(query);
        out_.textf("%*d ", 4, query.id);
        if (linked) close_link();
        out_.textf("%*.5f ", 10, trace_seconds(figure(&query)));
        if (ranking == Ranking::kTotal) {
            out_.textf("%*lld ", 7, static_cast<long long>(query.figures ? query.figures->exec.count : 0));
            out_.textf("%*lld ", 7, static_cast<long long>(query.figures ? query.figures->fetch.count : 0));
        }
        query_text_cell(query);
        out_.end_line();
    }
    if (queries.size() <= shown) return;
    if (ranking == Ranking::kTotal) {
        int64_t total = 0, executions = 0, fetches = 0;
        for (size_t i = shown; i < queries.size(); ++i) {
            total += queries[i]->total;
            if (queries[i]->figures) {
                executions += queries[i]->figures->exec.count;
                fetches += queries[i]->figures->fetch.count;
            }
        }
        out_.textf("%*s ", 4, "***");
        out_.textf("%*.5f ", 10, trace_seconds(total));
        out_.textf("%*lld ", 7, static_cast<long long>(executions));
        out_.textf("%*lld ", 7, static_cast<long long>(fetches));
    }
    if (out_.html()) out_.textf("%d out of %zu queries reported.", options_.top, queries.size());
    out_.end_line();
}

void Report::query_line(const Query& query, int level) {
    out_.indent(level);
    const bool linked = query_link_open(query);
    out_.textf("%*d ", 4, query.id);
    if (linked) close_link();
    out_.textf("%*.5f ", 10, trace_seconds(query.total));
    out_.textf("%*lld ", 7, static_cast<long long>(query.figures ? query.figures->exec.count : 0));
    out_.textf("%*lld ", 7, static_cast<long long>(query.figures ? query.figures->fetch.count : 0));
    query_text_cell(query);
    out_.end_line();
}

void Report::query_detail(const Query& query) {
    const Process& process = *query.process;
    out_.indent(1);
    out_.tagf("<A NAME=Q.%d.%d.%d></A>", process.id, process.host.link_number(), query.id);
    out_.textf("Qid %d", query.id);
    if (query.group) {
        // Only groups of more than one query have an entry to link to.
        const QueryGroup& group = *query.group;
        if (group.printed)
            out_.tagf("<A HREF=\"#G.%d.%d.%d\">", group.process->id, group.process->host.link_number(), group.key);
        out_.textf(" (gid %d)", group.key);
        if (group.printed) close_link();
    } else {
        out_.text(" (gid --)");
    }
    out_.pad_to(20);
    process_link_open(process);
    if (options_.show_host) out_.text(host_text(process.host) + fs());
    out_.textf("Pid %d", process.id);
    close_link();
    out_.text(fs());
    if (query.session) {
        session_link_open(*query.session);
        out_.textf("Sid %d", query.session->id);
        if (query.session->generation != 0) out_.textf("(%d)", query.session->generation);
        close_link();
    } else {
        out_.text("Sid --");
    }
    out_.end_line();
    if (!query.location.empty()) {
        out_.indent(1);
        out_.label("3GL location");
        out_.quoted(query.location);
        out_.end_line();
    }
    if (query.db_calls) {
        out_.indent(1);
        out_.label("DB-calls");
        out_.textf("%lld", static_cast<long long>(query.db_calls->count));
        out_.end_line();
    }
    if (query.figures && query.figures->parse.total != 0) {
        for (const std::string& line : statistics_lines(*query.figures)) {
            out_.indent(1);
            out_.text(line);
            out_.end_line();
        }
        return;
    }
    if (query.last) {
        out_.indent(1);
        out_.label("Last");
        out_.textf("%-5.5s", operation_name(query.last->subtype));
        out_.textf(" %s", time_text(query.last->time, "").c_str());
        out_.end_line();
    }
    if (query.longest) {
        out_.indent(1);
        out_.label("Max");
        out_.text(operation_name(query.longest->subtype));
        out_.textf(" %s", time_text(query.longest->time, "").c_str());
        out_.textf(" duration %.4f sec", trace_seconds(query.longest->duration));
        out_.end_line();
    }
}

void Report::text_section(bool tarv_sql) {
    for (TextEntry* entry : analysis_.texts_in_chain_order()) {
        if (tarv_sql ? entry->queries.empty() || entry->queries.front()->kind != QueryKind::kTarvSql : entry->printed) {
            continue;
        }
        entry->printed = true;
        out_.tagf("<A NAME=T.%d></A>", entry->number);
        out_.tagf("<FONT COLOR=\"%s\">", tarv_sql ? kTarvSqlColour : kNativeColour);
        out_.quoted(entry->text);
        out_.tag("</FONT>");
        out_.end_line();
        for (const Query* query : entry->queries) query_detail(*query);
        out_.tag("<HR>");
    }
}

void Report::groups_section() {
    for (const Process* process : analysis_.processes_in_chain_order()) {
        for (const auto& group : process->groups) {
            if (!group->printed) continue;
            out_.tagf("<A NAME=G.%d.%d.%d></A>", process->id, process->host.link_number(), group->key);
            ranking_header(Ranking::kTotal, 0);
            for (const Query* query : group->tarv_queries) query_line(*query, 0);
            for (const Query* query : group->driver_queries) query_line(*query, 0);
            out_.tag("<HR>");
        }
    }
}

std::vector<Process*> Report::process_order() const {
    std::vector<Process*> order = analysis_.processes_in_chain_order();
    const auto by_id = [](const Process* a, const Process* b) {
        return a->host.address() != b->host.address() ? a->host.address() < b->host.address() : a->id < b->id;
    };
    std::function<bool(const Process*, const Process*)> before = [&](const Process* a, const Process* b) {
        if (options_.order_on_id) return by_id(a, b);
        if (!a->parent != !b->parent) return !a->parent;
        if (a->parent && a->parent != b->parent) return before(a->parent, b->parent);
        const TimeStamp sa = a->start.value_or(TimeStamp{}), sb = b->start.value_or(TimeStamp{});
        if (trace_later(sb, sa)) return true;
        if (trace_later(sa, sb)) return false;
        return by_id(a, b);
    };
    std::ranges::stable_sort(order, before);
    return order;
}

std::vector<Session*> Report::session_order(const Process& process) const {
    std::vector<Session*> order;
    for (const auto& session : process.sessions) order.push_back(session.get());
    std::ranges::stable_sort(order, [&](const Session* a, const Session* b) {
        if (!options_.order_on_id) {
            const TimeStamp sa = a->start.value_or(TimeStamp{}), sb = b->start.value_or(TimeStamp{});
            if (trace_later(sa, sb) || trace_later(sb, sa)) return trace_later(sb, sa);
            if (a->stop.has_value() != b->stop.has_value()) return a->stop.has_value();
            if (a->stop && (trace_later(*a->stop, *b->stop) || trace_later(*b->stop, *a->stop))) {
                return trace_later(*b->stop, *a->stop);
            }
        }
        return a->id != b->id ? a->id < b->id : a->generation < b->generation;
    });
    return order;
}

void Report::session_reference(const Session& session) {
    session_link_open(session);
    if (options_.show_host) out_.text(host_text(session.process->host) + " ");
    out_.textf("pid %d sid %d", session.process->id, session.id);
    if (session.generation != 0) out_.textf("(%d)", session.generation);
    close_link();
}

void Report::session_detail(const Session& session, int level) {
    const Process& process = *session.process;
    out_.indent(level);
    out_.tagf("<A NAME=S.%d.%d.%d.%d></A>", process.id, process.host.link_number(), session.id, session.generation);
    out_.textf("Sid %d", session.id);
    if (session.generation != 0) out_.textf("(%d)", session.generation);
    out_.end_line();
    if (session.parent || process.parent) {
        out_.indent(level);
        out_.label("Parent session: ");
        if (session.parent) {
            session_reference(*session.parent);
        } else {
            out_.text("--");
        }
        out_.end_line();
    }
    if (!session.children.empty() || !process.children.empty()) {
        out_.indent(level);
        out_.label("Child sessions: ");
        if (session.children.empty()) out_.text("--");
        for (size_t i = 0; i < session.children.size(); ++i) {
            if (i != 0) out_.text(fs());
            session_reference(*session.children[i]);
        }
        out_.end_line();
    }
    if (!session.name.empty()) {
        out_.indent(level);
        out_.label("Name");
        out_.quoted(session.name);
        if (!session.location.empty()) {
            out_.end_line();
            out_.indent(level);
            out_.label("3GL location");
            out_.quoted(session.location);
        }
        out_.end_line();
    }
    out_.indent(level);
    out_.text("Start");
    if (session.stop) out_.text(fs() + "Stop");
    out_.pad_to(20);
    out_.text(time_text(session.start, ""));
    if (session.stop) {
        out_.text(fs() + time_text(session.stop, ""));
    } else {
        out_.end_line();
        out_.indent(level);
        out_.label("commit/abort");
        out_.text(time_text(session.last_commit, ""));
    }
    out_.end_line();
    if (session.queries.empty()) return;
    out_.indent(level);
    out_.text("Queries:");
    out_.end_line();
    std::vector<Query*> queries = session.queries;
    std::ranges::sort(queries, {}, &Query::id);
    ranking_header(Ranking::kTotal, level + 1);
    for (const Query* query : queries) query_line(*query, level + 1);
}

void Report::process_detail(const Process& process) {
    const auto process_name = [&](const Process& named) {
        process_link_open(named);
        if (options_.show_host) out_.text(host_text(named.host) + fs());
        out_.textf("Pid %d", named.id);
        close_link();
    };
    out_.tag("<H3>");
    out_.tagf("<A NAME=P.%d.%d></A>", process.id, process.host.link_number());
    if (options_.show_host) out_.text(host_text(process.host) + fs());
    out_.textf("Pid %d", process.id);
    out_.tag("</H3>");
    out_.end_line();
    out_.label("Program");
    out_.quoted(process.program);
    out_.end_line();
    out_.label("User");
    out_.quoted(process.user);
    out_.end_line();
    out_.label("Start" + fs() + "Stop");
    out_.text(time_text(process.start, "--") + fs() + time_text(process.exit, "--"));
    out_.end_line();
    if (process.parent) {
        out_.label("Parent process:");
        process_name(*process.parent);
        out_.end_line();
    }
    if (!process.children.empty()) {
        out_.label("Child processes:");
        for (const Process* child : process.children) {
            out_.pad_to(20);
            process_name(*child);
            out_.end_line();
        }
    }
    if (process.sessions.empty()) return;
    out_.text("Sessions:");
    out_.end_line();
    for (const Session* session : session_order(process)) {
        out_.text(">");
        session_detail(*session, 1);
    }
}

std::string Report::write() {
    out_.tag(trace_html_head("pirok"));
    for (const auto& [order, title] : {std::pair(Ranking::kTotal, "Queries ordered by total elapsed time"),
                                       std::pair(Ranking::kMaximum, "Queries ordered by maximum elapsed time")}) {
        out_.tag("<H2>");
        out_.text(title);
        out_.tag("</H2>");
        for (const auto& [kind, heading] :
             {std::pair(QueryKind::kTarvSql, "TarvSQL"), std::pair(QueryKind::kNative, "Native RDBMS SQL")}) {
            std::vector<Query*> queries = analysis_.queries_of_kind(kind);
            if (queries.empty()) continue;
            out_.tag("<BR><H3>");
            out_.text(heading);
            out_.tag("</H3>");
            out_.end_line();
            ranking(order, std::move(queries));
            out_.end_line();
        }
        out_.tag("<HR>");
    }

    for (const Process* process : analysis_.processes_in_chain_order()) {
        for (const auto& group : process->groups) {
            group->printed = group->tarv_queries.size() >= 2 || group->driver_queries.size() >= 2;
        }
    }
    out_.tag("<HR><H2>");
    out_.text("TarvSQL queries grouped by text");
    out_.tag("</H2><BR>");
    out_.end_line();
    text_section(true);
    out_.tag("<H2>");
    out_.text("RDBMS queries grouped by text");
    out_.tag("</H2><BR>");
    out_.end_line();
    text_section(false);
    out_.end_line();

    out_.tag("<H2>");
    out_.text("Query Groups");
    out_.tag("</H2><BR>");
    out_.end_line();
    groups_section();

    out_.tagf("<H2>Processes ordered by %s</H2><BR>", options_.order_on_id ? "Host/Pid" : "start time");
    for (const Process* process : process_order()) {
        out_.end_line();
        process_detail(*process);
        out_.end_line();
        out_.tag("<HR>");
    }
    out_.tag(kTraceHtmlTail);
    return out_.contents();
}

}  // namespace

std::string write_report(const TraceAnalysis& analysis, const ReportOptions& options) {
    return Report(analysis, options).write();
}

}  // namespace tarv::pirok
