#include "driver/db2/calls/trace_header.h"

#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr std::string_view kHeader =
    R"text(// This cpp file is a generated trace that consists of the following "sections":
//
// - Connection parameters for SQLConnect
// - Helper functions
// - The actual trace (marked by ****** Begin/End of trace ******)
// - Functions to create and populate the necessary tables

// This cpp file should be compiled with (C++ compiler name may differ per platform):
//	<a C++ compiler> <compilerflags> -o <outname> {file} -I<DB2HOME directory>/include -L<DB2HOME directory>/lib -ldb2

// - It is required to have the DB2 include and lib files available
// - The compilation mode is typically 32-bit mode (e.g. -q32 for AIX)
// - Some DB2 platforms may require lib32 instead of lib dir for 32-bit builds

// To replay the trace you should have a database "{owner}", or you can change the
// DB_NAME variable below. 

// You should also have two users: {user}/********, who has SELECT, INSERT, UPDATE, DELETE
// privileges on all objects and {owner}/******** (the owner), who has ALL PRIVILEGES.
// You may choose to use other users/passwords by changing the USER_*/OWNER_*
// variables below.
//
// The trace replays successfully if the program silently terminates with exit status 0.
//
//

#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <assert.h>
#include <string>
#include <list>
#include <iostream>
#include <sstream>
using namespace std;

// Connection parameters
const char *USER_NAME = "{user}";
const char *USER_PWD = "********";
const char *DB_NAME = "{owner}";
// For ddl statements we use a different user/pwd
const char *OWNER_NAME = "{owner}";
const char *OWNER_PWD = "********";
const char *DB2_CMD = "db2";
const char *HOST_NAME = NULL;

{includes}
typedef enum { STR, SESS, STMT } ;

// To disable the checks: #define M_EXPECT_EQUALS (void)
static int __line;
#define M_EXPECT_EQUALS (__line = __LINE__,0) ? (void)0 : m_expect_equals

template <class E, class R>
void m_expect_equals( const E& expected, const R& returned, int kind, const char *message )
{
   if ( expected == returned ) return;
   cout << "!!! Error (line " << __line << ")" << endl;
   cout << "  Expected value:" << expected << endl;
   cout << "  Returned value:" << returned << endl;
   if ( kind == STR ) cout << "   error: " << message << endl;
}

const char *enum_str[7] =    {"Nul","Int","Flt","Dbl","Str","Raw","Dtm"};

class Value
{
public:
   enum Kind { Nul, Int, Flt, Dbl, Str, Raw, Dtm };
   Value( const string& t, Kind k ) : text(t), kind(k) {}
   bool operator==( const Value& other ) const { return kind == other.kind && text == other.text; }
   string text;
   Kind kind;
};

ostream& operator<<( ostream& out, const Value& value )
{
   return out << "[" << enum_str[value.kind] << "]\"" << value.text << "\"";
}

class ValueList
{
public:
   ValueList() {}
   ValueList( const string& text, Value::Kind kind ) { values.push_back(Value(text,kind)); }
   ValueList& operator+=( const ValueList& other )
   {
      values.insert(values.end(),other.values.begin(),other.values.end());
      return *this;
   }
   ValueList operator+( const ValueList& other ) const { ValueList sum(*this); return sum += other; }
   bool operator==( const ValueList& other ) const { return values == other.values; }
   list<Value> values;
};

ostream& operator<<( ostream& out, const ValueList& all )
{
   for ( list<Value>::const_iterator it = all.values.begin(); it != all.values.end(); ++it )
      out << ( it == all.values.begin() ? "" : "," ) << *it;
   return out;
}

template <class N>
string m_number( const char *format, N number )
{
   char text[64];
   sprintf(text,format,number);
   return text;
}

struct Null : ValueList { Null() : ValueList("",Value::Nul) {} };
struct I : ValueList { I( int i ) : ValueList(m_number("%d",i),Value::Int) {} };
struct F : ValueList { F( float f ) : ValueList(m_number("%.7g",f),Value::Flt) {} };
struct D : ValueList { D( double d ) : ValueList(m_number("%.15lg",d),Value::Dbl) {} };

struct S : ValueList
{
   S( const string& s ) : ValueList(s,Value::Str) {}
   S( const char *s, int length ) : ValueList(string(s,length),Value::Str) {}
   S( const char *s ) : ValueList(s,Value::Str) {}
};

struct T : ValueList
{
   T( int yy, int mm, int dd, int h, int m, int s )
   {
      char text[80];
      sprintf(text,"%04d/%02d/%02d %02d:%02d:%02d",yy,mm,dd,h,m,s);
      values.push_back(Value(text,Value::Dtm));
   }
};

void create_tables(void);

// Global variables
SQLRETURN rc;
SQLINTEGER rpc;
SQLCHAR sql_state[SQL_SQLSTATE_SIZE + 1];
SQLINTEGER sql_code;
SQLCHAR sql_mess[SQL_MAX_MESSAGE_LENGTH + 1];
SQLSMALLINT sql_mess_len;
DATE_STRUCT date;
TIMESTAMP_STRUCT timestamp;
ValueList m_expect;

// Types
typedef int bs4;

// Helper functions
void date_set( int yy, int mm, int dd )
{
   date.year = yy;
   date.month = mm;
   date.day = dd;
}

void timestamp_set( int yy, int mm, int dd, int h, int m, int s )
{
   timestamp.year = yy;
   timestamp.month = mm;
   timestamp.day = dd;
   timestamp.hour = h;
   timestamp.minute = m;
   timestamp.second = s;
   timestamp.fraction = 0;
}

int main(void)
{
   // Create the tables needed to run this trace
   create_tables();
   // ****** Begin of trace ******

)text";

}  // namespace

std::string db2_trace_header(const std::string& file_name, const std::string& user, const std::string& owner) {
    std::string includes;
    for (const char* line : {"#include \"sql.h\"", "#include \"sqlcli1.h\"", "#include \"sqlenv.h\"",
                             "#include \"sqlcodes.h\"", "#include \"sqlaprep.h\"", "#include \"sqlstate.h\""}) {
        includes.append(line).append("\n");
    }
    const std::string text = replace_all(replace_all(kHeader, "{includes}", includes), "{file}", file_name);
    return replace_all(replace_all(text, "{user}", user), "{owner}", owner);
}

}  // namespace tarv::driver
