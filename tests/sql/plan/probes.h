// Plan conditions whose behaviour in each phase a test sets, and which record what they were asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/base/logger.h"
#include "sql/client/compnr_set.h"
#include "sql/exec/conditions/probes.h"
#include "sql/plan/conditions/search_condition.h"

namespace tarv::test {

/// What probes were asked, in order, as "name:phase".
using ProbeLog = std::vector<std::string>;

// A test builds a probe, sets the public fields to choose how it behaves, puts it in a plan as a
// condition, and then compares the log with the phases it expects. The log belongs to the test and
// must outlive the probe and its clones; a null log records nothing.
class PlanProbe final : public SQLVTSCSearchCond {
public:
    PlanProbe(std::string name, ProbeLog* log, int32_t line = 0) : name(std::move(name)), log(log) {
        lineNumber = line;
    }

    // The call is noted before a failure is thrown, so the log shows the attempt too. On success
    // the execution probe answers with the truth value set at that moment.
    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext&) const override {
        Note("CreateRS");
        if (fail_create) throw SQLException("QP999", 0, "probe " + name);
        return std::make_unique<ProbeCondition>(answer);
    }
    void Dump() const override {
        Note("Dump");
        SQLLogger& logger = SQLLogger::Instance();
        // The log entry is made in either case, but the name is written only when some trace flag
        // is on.
        if (logger.GetFlags() != 0) logger << name << sql_endl;
    }
    // The level is part of the entry: a probe "p" mapped at level 2 logs "p:MapColumnIds2".
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList&) override {
        Note("MapColumnIds" + std::to_string(level));
    }
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                      CompnrRestrictionMap& restrictions, const SQLWhereUsedHook*) override {
        Note("ResolveNames");
        // With no table to restrict, the probe hands itself back and stays in the plan.
        if (restricts < 0) return self;
        restrictions.Insert(restricts, restriction);
        // A null result tells the caller that the restriction has taken over the whole condition.
        // In that case self still owns the probe, which is destroyed when the call ends, so a test
        // must not use it afterwards.
        return used_up ? nullptr : std::move(self);
    }
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) override {
        Note("ExtractRefers");
        if (!refers) return self;
        // Ownership goes to the collector and null goes back to the caller, so the condition has
        // left the tree but lives on.
        collector.push_back(std::move(self));
        return nullptr;
    }
    void CheckArrayUse() override {
        Note("CheckArrayUse");
        if (array_error) RaiseSyntaxError("42I50", "array of " + name);
    }
    void CheckTypes() override { Note("CheckTypes"); }
    SQLVTSCSearchCondPtr Clone() const override {
        auto copy = std::make_unique<PlanProbe>(name + "'", log);
        copy->refers = refers;
        copy->restricts = restricts;
        copy->restriction = restriction;
        copy->used_up = used_up;
        copy->answer = answer;
        return copy;
    }

    std::string name;
    ProbeLog* log;
    bool refers = false;                                                      // a REFERS TO predicate
    int32_t restricts = -1;                                                   // the table id it restricts, or -1
    // Taken into account only when restricts is 0 or more. Clones share this one set.
    SQLVTCompnrSetExprRef restriction = std::make_shared<SQLVTCompnrSet>(5);  // and how
    bool used_up = false;  // with a restriction: nothing is left of it
    bool fail_create = false;
    bool array_error = false;
    SQLTruthValue answer = kTruthTrue;

private:
    void Note(const std::string& phase) const {
        if (log != nullptr) log->push_back(name + ":" + phase);
    }
};

}  // namespace tarv::test
