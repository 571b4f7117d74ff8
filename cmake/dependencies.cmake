find_package(Threads REQUIRED)
find_package(BISON REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(EXPAT REQUIRED)
find_package(PostgreSQL REQUIRED)
# The libraries that libpq needs, most first by how many of the system loader's symbol lookups each answers when a
# stand-in is loaded (counted with LD_DEBUG=bindings, about 10,900 in all). The loader looks a symbol up in the
# libraries of a load in the order of their needs, and each library that it passes costs a look at its table. In
# libpq's own order these come behind the C++ runtime, the C library and libpq: the cryptography library 17 deep for
# its 3,800 lookups of its own symbols, the arithmetic library 35. A stand-in names them first (TARV_LIBPQ_NEEDS_FIRST):
# the same libraries are loaded, and since none defines a symbol that another library of the load defines, each symbol
# is bound where it was, which the DB2 stand-in's tests check. Only those that this libpq needs are named.
set(libpq_lookups_most_first libcrypto.so.3 libgnutls.so.30 libnettle.so.8 libkrb5.so.3 libunistring.so.2 libgmp.so.10
    libldap-2.5.so.0 libhogweed.so.6 libssl.so.3 libkrb5support.so.0 liblber-2.5.so.0 libgssapi_krb5.so.2
    libk5crypto.so.3 libp11-kit.so.0 libsasl2.so.2 libtasn1.so.6 libkeyutils.so.1 libffi.so.8
    libcom_err.so.2 libidn2.so.0 libresolv.so.2)
execute_process(COMMAND ldd ${PostgreSQL_LIBRARY} OUTPUT_VARIABLE libpq_needs RESULT_VARIABLE libpq_needs_read
    ERROR_QUIET)
if(NOT libpq_needs_read EQUAL 0)
    message(STATUS "ldd did not read ${PostgreSQL_LIBRARY}: the stand-ins keep libpq's own order of its libraries")
    set(libpq_needs "")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/libpq_needs.cmake)
tarv_needs_named_first("${libpq_needs}" "${libpq_lookups_most_first}" TARV_LIBPQ_NEEDS_FIRST)
find_library(NETTLE_LIBRARY nettle REQUIRED)
find_package(CURL REQUIRED)
find_library(LDAP_LIBRARY ldap REQUIRED)
find_library(LBER_LIBRARY lber REQUIRED)

find_package(GTest CONFIG REQUIRED)
find_package(benchmark REQUIRED)
find_package(SQLite3 REQUIRED)
include(GoogleTest)

find_library(CUPS_LIBRARY cups REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
# The file manager's property-page plugin is built against the file manager's own Qt 5, and only it links them. They
# are found before Qt 6, whose targets would make KDE's libraries ask for Qt 6's Qt 5 compatibility, and the names
# without a version (Qt::Core) are left to Qt 6.
set(QT_NO_CREATE_VERSIONLESS_TARGETS ON)
set(QT_NO_CREATE_VERSIONLESS_FUNCTIONS ON)
find_package(KF5KIO REQUIRED)
unset(QT_NO_CREATE_VERSIONLESS_TARGETS)
unset(QT_NO_CREATE_VERSIONLESS_FUNCTIONS)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test)
