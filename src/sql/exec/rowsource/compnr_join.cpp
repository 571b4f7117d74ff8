/*
 * Joins left rows to a right side whose tables depend on company numbers taken from the left row.
 * The constructor puts the right child under a cloner and registers each company-number column as
 * an outer reference that feeds one parameter; the cloner later reads the same parameter objects
 * to choose its copy. The column numbers are kept here as well, because DoClone hands them to the
 * constructor again, so Simplify has to keep them in step with the children.
 */
#include "sql/exec/rowsource/compnr_join.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/names.h"
#include "sql/base/value_types.h"
#include "sql/exec/rowsource/cloner.h"
#include "sql/exec/simplify_info.h"
#include "sql/wire/parameter.h"

namespace tarv {

// The base class is initialised before the members, so the cloner gets its copy of `parameters`
// before the list is moved into compnr_parameters. After that the body may use only the members,
// not the moved arguments.
SQLRSCompnrJoin::SQLRSCompnrJoin(int32_t join_type, std::unique_ptr<SQLRowSource> left,
                                 std::unique_ptr<SQLRowSource> right, SQLSearchCondPtr condition,
                                 std::vector<int32_t> columns, std::vector<SQLParameter*> parameters,
                                 SQLParameter* language_parameter)
    : SQLRSJoin(join_type, std::move(left),
                std::make_unique<SQLRSCloner>(std::move(right), parameters, language_parameter), std::move(condition)),
      compnr_columns(std::move(columns)),
      compnr_parameters(std::move(parameters)),
      language_parameter(language_parameter) {
    // Columns and parameters are paired by position up to the end of the shorter list, so columns
    // {4, 7} with one parameter register only column 4.
    for (size_t i = 0; i < compnr_parameters.size() && i < compnr_columns.size(); ++i) {
        compnr_parameters[i]->SetType(QUARL_INTEGER, 0, 1);
        AddOuterReference(compnr_columns[i], *compnr_parameters[i]);
    }
}

SQLRSCompnrJoin::~SQLRSCompnrJoin() = default;

SQLRowSource* SQLRSCompnrJoin::CombineJoin(const SQLDatabaseInstance*&, int32_t&, SQLEnclosingCondList*,
                                           int32_t& combined) {
    // The caller decides by this flag, so it is set explicitly; the instance and the table count
    // are left untouched and the children are not asked.
    combined = 0;
    return this;
}

// The constructor puts the copy of the right child, itself a cloner, under one more cloner.
std::unique_ptr<SQLRowSource> SQLRSCompnrJoin::DoClone(SQLCloneContext context) {
    std::unique_ptr<SQLRowSource> left = Left().DoClone(context);
    std::unique_ptr<SQLRowSource> right = Right().DoClone(context);
    SQLSearchCondPtr condition = Condition() != nullptr ? Condition()->Clone(context) : nullptr;
    return std::make_unique<SQLRSCompnrJoin>(GetJoinType(), std::move(left), std::move(right), std::move(condition),
                                             compnr_columns, compnr_parameters, language_parameter);
}

void SQLRSCompnrJoin::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSCompnrJoin(" << sql_endl << sql_indent;
    log << "JoinType: " << sql_join_type_name(GetJoinType()) << sql_endl;
    for (size_t i = 0; i < compnr_columns.size() && i < compnr_parameters.size(); ++i) {
        log << "ColumnId: " << static_cast<uint32_t>(compnr_columns[i]) << " Parameter: ";
        compnr_parameters[i]->Print();
        log << sql_endl;
    }
    log << "LeftRS: ";
    Left().PrintColumnDescriptors();
    log << "RightRS: ";
    Right().PrintColumnDescriptors();
    log << "Join condition: ";
    if (Condition() != nullptr) {
        Condition()->Print();
    } else {
        log << "-- none --" << sql_endl;
    }
    log << sql_unindent << ")" << sql_endl;
}

SQLRowSource* SQLRSCompnrJoin::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSCompnrJoin", info, "in");
    // The company-number columns are reported as used before the base class simplifies the
    // children. Otherwise a column that feeds only a parameter could be dropped as unneeded.
    if (info != nullptr) {
        for (const int32_t column : compnr_columns)
            info->Usage().Add(column, LanguageUsage{.languages = sql_full_language_set(), .langInd = 0});
    }
    SQLRSJoin::Simplify(info);
    // The mapping is read only after the base class has run, and an empty one means that the
    // numbers stand. If column 5 has become column 2, the 5 kept here must become 2, or a later
    // DoClone would register the wrong column.
    if (info != nullptr && !info->Mapping().empty()) {
        for (int32_t& column : compnr_columns) column = sql_mapped_column(info->Mapping(), column);
    }
    sql_trace_simplify(*this, "SQLRSCompnrJoin", info, "out");
    return this;
}

}  // namespace tarv
