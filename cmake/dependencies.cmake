find_package(Threads REQUIRED)
find_package(BISON REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(EXPAT REQUIRED)
find_package(PostgreSQL REQUIRED)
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
