#pragma once

// Vertex's sales-tax product as the bridge calls it: the location library "location" (functions Loc...) and the tax
// library "vst" (functions Vst...). Handles are opaque; texts go in NUL-terminated and come back into buffers of the
// lengths below, with room for the NUL.

#include <cstdint>

#include "platform/export.h"

extern "C" {
typedef struct LocConnection* LocConnHdl;
typedef struct LocSearch* LocFindContext;
typedef struct LocLocation* LocRef;
typedef struct VstConnection* VstConnHdl;
typedef struct VstTransaction* VstHdl;

TARV_EXPORT LocConnHdl LocCreateConnHdl(void);
/// 0, else one of the kLocDb... codes.
TARV_EXPORT int32_t LocOpenDb(LocConnHdl connection, const char* database, const char* server, const char* user,
                              const char* password);
TARV_EXPORT int32_t LocCloseDb(LocConnHdl connection);
/// 1 once released.
TARV_EXPORT int32_t LocReleaseConnHdl(LocConnHdl connection);
TARV_EXPORT LocFindContext LocCreateFindContext(LocConnHdl connection);
/// Non-zero when the criteria are taken; `state_kind` 2 and `city_kind` 1 say that state and city are names.
TARV_EXPORT int32_t LocSetNameCriteria(LocFindContext context, int32_t state_kind, const char* state, int32_t city_kind,
                                       const char* city, const char* zip);
/// Fills up to `room` references and returns how many; 0 at the end. `more` tells whether others follow.
TARV_EXPORT int32_t LocGetLocations(LocFindContext context, LocRef* locations, int32_t room, int32_t* more);
/// The geo code as a number.
TARV_EXPORT int32_t LocGetGeoCode(LocRef location);
/// A name of the location: (2, 1) city, (0, 0) state, (1, 1) county, cut to `max_length` characters.
TARV_EXPORT void LocGetName(LocRef location, int32_t kind, int32_t option, char* buffer, int32_t max_length);
/// Its geo code as text, into kLocGeoCodeLength + 1 bytes.
TARV_EXPORT void LocGetGeoCodeString(LocRef location, char* buffer);
/// 1 once the batch is released.
TARV_EXPORT int32_t LocRelease(LocRef* locations, int32_t count);
TARV_EXPORT int32_t LocDestroyFindContext(LocFindContext context);

TARV_EXPORT VstConnHdl VstCreateConnHdl(void);
/// 0, else one of the kVstDb... codes. `mode` 2 opens for writing.
TARV_EXPORT int32_t VstOpenDb(VstConnHdl connection, int32_t kind, const char* database, const char* server,
                              const char* user, const char* password, int32_t mode);
TARV_EXPORT int32_t VstCloseDb(VstConnHdl connection, int32_t kind);
TARV_EXPORT int32_t VstReleaseConnHdl(VstConnHdl connection);
TARV_EXPORT void* VstGetDatabaseConnHdl(VstConnHdl connection, int32_t kind);
TARV_EXPORT VstHdl VstCreateHdl(void);
TARV_EXPORT int32_t VstReleaseHdl(VstHdl transaction);
/// Forgets the invoice, to begin the next.
TARV_EXPORT int32_t VstResetHdl(VstHdl transaction);
/// Appends `text` to the trace file `file`.
TARV_EXPORT void VstDebugHdl(VstHdl transaction, const char* file, const char* text);

TARV_EXPORT int32_t VstSetInvJuris(VstHdl transaction, int32_t kind, int32_t one, int32_t geo_code, int32_t indicator);
TARV_EXPORT int32_t VstSetInvDetail(VstHdl transaction, const char* detail, const char* invoice, const char* customer,
                                    const char* second_customer, int32_t invoice_flag, const char* company,
                                    const char* code, int32_t write_register);
/// `rate_sum` and `amount_sum` are 0 but for a line submitted again with the taxes it was given.
TARV_EXPORT int32_t VstSetLineDetail(VstHdl transaction, int32_t line, int32_t customer_type, int32_t transaction_type,
                                     int32_t one, double amount, const char* user_area, const char* code,
                                     const char* second_code, double rate_sum, double amount_sum);
TARV_EXPORT int32_t VstSetLineProd(VstHdl transaction, int32_t line, int32_t quantity, const char* product,
                                   int32_t zero);
TARV_EXPORT int32_t VstSetLineLocal(VstHdl transaction, int32_t line, int32_t level, int32_t taxability,
                                    int32_t tax_code, int32_t zero, const char* code, double amount,
                                    double override_amount, double override_rate);
/// 0 or 8 once calculated, else one of the kVstCalc... codes.
TARV_EXPORT int32_t VstCalcTax(VstConnHdl connection, VstHdl transaction);

TARV_EXPORT int32_t VstGetInvDetail(VstHdl transaction, char* invoice, char* customer, char* second_customer,
                                    char* company, int32_t* write_register);
TARV_EXPORT int32_t VstGetLineDetail(VstHdl transaction, int32_t line, int32_t* situs, double* extended_amount,
                                     double* value_a, double* value_b, char* user_area);
TARV_EXPORT int32_t VstGetLineProd(VstHdl transaction, int32_t line, char* product);
TARV_EXPORT int32_t VstGetLineLocal(VstHdl transaction, int32_t line, int32_t level, int32_t* status, double* amount,
                                    double* rate, int32_t* add_to);
TARV_EXPORT int32_t VstGetLineLocalAddtl(VstHdl transaction, int32_t line, int32_t kind, int32_t* status,
                                         double* amount, double* rate, int32_t* situs, int32_t* add_to);
}

namespace tarv::tax::vertex {

inline constexpr int32_t kLocGeoCodeLength = 10;
/// Buffer lengths of the texts that come back, without the NUL.
inline constexpr int32_t kInvoiceLength = 31, kCustomerLength = 33, kCompanyLength = 6, kUserAreaLength = 26,
                         kProductLength = 33;

enum DatabaseKind : int32_t { kLocationDb = 0, kRateDb = 1, kRegisterDb = 2, kTdmDb = 3 };
inline constexpr int32_t kReadMode = 0, kWriteMode = 2;

enum LocDbCode : int32_t { kLocDbInvalidDataSource = 1, kLocDbDatabaseError = 112 };
enum VstDbCode : int32_t {
    kVstDbInvalidDb = 1,
    kVstDbInvalidDataSource = 2,
    kVstDbInvalidUser = 3,
    kVstDbInvalidPassword = 4,
    kVstDbFail = 5,
};

enum Level : int32_t { kState = 0, kCounty = 1, kCity = 2, kDistrict = 3 };
enum AdditionalKind : int32_t { kAdditionalCounty = 0, kAdditionalCity = 1, kAdditionalDistrict = 2 };
enum JurisdictionKind : int32_t { kShipTo = 0, kShipFrom = 1, kOrderAcceptance = 2 };
enum Taxability : int32_t { kTaxable = 1, kNotTaxable = 2 };
enum Situs : int32_t { kSitusShipTo = 2, kSitusShipFrom = 3, kSitusOrderAcceptance = 4 };
/// Add-to indicators of a district.
inline constexpr int32_t kAddToCity = 1, kAddToCounty = 2;
/// The location status of a level that has no rate.
inline constexpr int32_t kNoRate = 22;
inline constexpr int32_t kCalcDone = 0, kCalcDoneWithNotes = 8;

}  // namespace tarv::tax::vertex
