/*
 * Plan side of UPPER and LOWER: checks and casts the single argument, then passes the flag on to
 * the evaluable SQLRSSCFold.
 */
#include "sql/plan/expressions/fold.h"

#include <string>

#include "sql/exec/expressions/fold.h"

namespace tarv {

SQLVTSCFold::SQLVTSCFold(int32_t to_upper, SQLVTSCValueExprPtr argument) : to_upper(to_upper) {
    AppendArgument(std::move(argument));
}

std::unique_ptr<SQLRSSCFunction> SQLVTSCFold::CreateRSFunction() const {
    return std::make_unique<SQLRSSCFold>(to_upper);
}

SQLVTSCValueExprPtr SQLVTSCFold::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    sql_cast(Argument(0), sql_function_argument_type(Argument(0)->GetTypeFlags(), QUARL_STRING), 1);
    return self;
}

// STRING needs to be just one of the argument's possible types; Cast settles on one of them
// afterwards.
void SQLVTSCFold::CheckTypes() {
    if (!CheckedArgumentTypes(0).Contains(QUARL_STRING))
        RaiseSyntaxError("42T32", std::string("Invalid type for expression in ") + GetFunctionName() +
                                      " function. Expected type STRING");
}

}  // namespace tarv
