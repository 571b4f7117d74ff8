#pragma once

// The part of DB2's administrative interface that the administration program uses: attaching to an instance, the
// database directory, creating and dropping databases, their configuration, stopping and starting the instance, and
// the texts of outcomes. Each function fills the caller's sqlca, whose sqlcode is 0 for success, and returns it.
// Versioned functions take the version of their structures, kAdminVersion.

#include "driver/db2/cli/cli.h"

namespace tarv::cli {

constexpr uint32_t kAdminVersion = 9000000;

// The outcomes that the program tells apart.
constexpr int32_t SQL_RC_NO_DIRECTORY = -1031, SQL_RC_EMPTY_DIRECTORY = 1057, SQL_RC_BAD_INSTANCE = -1390,
                  SQL_RC_BAD_PASSWORD = -1403, SQL_RC_NO_DATABASE = -1013, SQL_RC_DATABASE_EXISTS = -1005;

/// The message tokens of an sqlca are separated by this byte.
constexpr char kTokenSeparator = '\xff';

struct db2DbDirOpenScanStruct {
    const char* piPath;    // null for the system database directory
    uint16_t oHandle;      // of the scan
    uint16_t oNumEntries;  // that the scan holds
};

struct db2DbDirInfo {
    char alias[8];  // blank-padded
    char dbname[8];
    char drive[215];  // the database's path
};

struct db2DbDirNextEntryStruct {
    uint16_t iHandle;
    db2DbDirInfo* poDbDirEntry;  // valid until the scan is closed
};

struct db2DbDirCloseScanStruct {
    uint16_t iHandle;
};

// Flags of a configuration request, and of each parameter in the answer.
constexpr uint32_t db2CfgDatabase = 1, db2CfgDatabaseManager = 2, db2CfgDelayed = 8;
constexpr uint32_t db2CfgParamAutomatic = 1, db2CfgParamComputed = 2;

// Configuration tokens, with the type that the value's address holds.
constexpr uint32_t SQLF_DBTN_DLCHKTIME = 9;        // uint32_t, milliseconds
constexpr uint32_t SQLF_DBTN_NEWLOGPATH = 20;      // text of up to 242 bytes
constexpr uint32_t SQLF_KTN_SHEAPTHRES = 21;       // uint32_t
constexpr uint32_t SQLF_DBTN_LOCKTIMEOUT = 34;     // int16_t
constexpr uint32_t SQLF_DBTN_COLLATE_INFO = 44;    // 260 bytes: a name of up to 256 bytes, then an int32_t type
constexpr uint32_t SQLF_DBTN_APPLHEAPSZ = 51;      // uint16_t
constexpr uint32_t SQLF_DBTN_DFT_EXTENT_SZ = 54;   // uint32_t
constexpr uint32_t SQLF_DBTN_LOGFIL_SIZ = 92;      // uint32_t, 4 KB pages
constexpr uint32_t SQLF_DBTN_CODESET = 120;        // text of up to 9 bytes
constexpr uint32_t SQLF_DBTN_TERRITORY = 121;      // text of up to 5 bytes
constexpr uint32_t SQLF_KTN_INTRA_PARALLEL = 306;  // int16_t

struct db2CfgParam {
    uint32_t token;
    char* ptrvalue;
    uint32_t flags;  // answered
};

struct db2Cfg {
    uint32_t numItems;
    db2CfgParam* paramArray;
    uint32_t flags;
    const char* dbname;  // for a database's configuration
};

// Collating sequences of a new database.
constexpr int32_t SQL_CS_NONE = -2, SQL_CS_UCA400_NO = -11, SQL_CS_NAMED = -14;

struct SQLETSCDESC {
    char sqlctype;     // 'P' path, 'F' file, 'D' device
    int32_t sqlcsize;  // pages
    int16_t sqlclen;
    char sqlcontr[260];  // the path, of up to 259 bytes
};

struct SQLETSDESC {
    char sqltsdid[8];  // "SQLTS001"
    int32_t sqlextnt, sqlprftc;
    double sqlpovhd, sqltrfrt;
    char sqltstyp;  // 'S' system managed, 'D' database managed
    int16_t sqlccnt;
    SQLETSCDESC* containr;
};

struct sqledbdesc {
    char sqldbdid[8];  // "SQLDBD02"
    int32_t sqldbccp;
    int32_t sqldbcss;  // the collating sequence
    char sqldbcmt[31];
    int16_t sqldbnsg;                            // segments
    int32_t sqltsext;                            // default extent size, or -1
    SQLETSDESC *sqlcatts, *sqlusrts, *sqltmpts;  // null for DB2's default
};

struct sqledbdescext {
    uint32_t sqlPageSize;
    char sqlCollationName[128];  // with SQL_CS_NAMED
};

struct SQLEDBTERRITORYINFO {
    char sqldbcodeset[10];
    char sqldblocale[6];
};

extern "C" {

TARV_EXPORT int sqleatin_api(const char* node, const char* user, const char* password, sqlca* outcome);
TARV_EXPORT int sqledtin_api(sqlca* outcome);

TARV_EXPORT int db2DbDirOpenScan(uint32_t version, db2DbDirOpenScanStruct* scan, sqlca* outcome);
TARV_EXPORT int db2DbDirGetNextEntry(uint32_t version, db2DbDirNextEntryStruct* entry, sqlca* outcome);
TARV_EXPORT int db2DbDirCloseScan(uint32_t version, db2DbDirCloseScanStruct* scan, sqlca* outcome);

TARV_EXPORT int db2CfgGet(uint32_t version, db2Cfg* request, sqlca* outcome);
TARV_EXPORT int db2CfgSet(uint32_t version, db2Cfg* request, sqlca* outcome);

/// `territory` may be null.
TARV_EXPORT int sqlecrea_api(const char* name, const char* alias, const char* path, sqledbdesc* description,
                             SQLEDBTERRITORYINFO* territory, char reserved, sqledbdescext* extension, sqlca* outcome);
TARV_EXPORT int sqledrpd_api(const char* name, const char* path, sqlca* outcome);

TARV_EXPORT int db2InstanceStop(uint32_t version, void* options, sqlca* outcome);
TARV_EXPORT int db2InstanceStart(uint32_t version, void* options, sqlca* outcome);
}

}  // namespace tarv::cli
