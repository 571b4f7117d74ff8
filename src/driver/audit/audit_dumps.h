// The dumps of the audit log: images (flag 02), table descriptions (04), headers (010) and written transactions (020).
#pragma once

#include <string_view>

#include "driver/audit/audit_table.h"
#include "driver/audit/trail_format.h"

namespace tarv::driver {

struct dbs_dd;

void dump_image(const char* caller, const AuditDd& dd, std::string_view image);
void dump_audit_dd(const char* caller, const AuditDd& audit, const dbs_dd& dd);
void dump_info_header(const char* caller, const InfoHeader& header);
void dump_seq_header(const char* caller, const SeqHeader& header);
void dump_tran_header(const char* caller, const TranHeader& header);
void dump_written(const char* caller, const AuditDd& dd, int32_t seq, int32_t offset, const AuditDd* next);

}  // namespace tarv::driver
