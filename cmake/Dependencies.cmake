# Third-party libraries. SOCI ships no CMake package: its libraries are found by hand.
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)

find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
foreach(part core firebird mysql odbc sqlite3)
  find_library(SOCI_${part}_LIBRARY soci_${part} REQUIRED)
endforeach()
find_path(FIREBIRD_INCLUDE_DIR ibase.h PATH_SUFFIXES firebird REQUIRED)
find_library(FBCLIENT_LIBRARY fbclient REQUIRED)
find_path(MYSQL_INCLUDE_DIR mysql.h PATH_SUFFIXES mariadb mysql REQUIRED)
find_path(ODBC_INCLUDE_DIR sql.h REQUIRED)
# The client libraries under SOCI's MySQL and SQLite backends, called directly by the bulk copy
# of the in-memory ONU list (through the handles SOCI's sessions expose).
find_library(MYSQL_LIBRARY NAMES mariadb mysqlclient REQUIRED)
find_library(SQLITE3_LIBRARY sqlite3 REQUIRED)

add_library(orvalis_soci INTERFACE)
target_include_directories(orvalis_soci INTERFACE ${SOCI_INCLUDE_DIR} ${FIREBIRD_INCLUDE_DIR} ${MYSQL_INCLUDE_DIR} ${ODBC_INCLUDE_DIR})
target_link_libraries(orvalis_soci INTERFACE
  ${SOCI_core_LIBRARY} ${SOCI_firebird_LIBRARY} ${SOCI_mysql_LIBRARY}
  ${SOCI_odbc_LIBRARY} ${SOCI_sqlite3_LIBRARY} ${FBCLIENT_LIBRARY} ${MYSQL_LIBRARY} ${SQLITE3_LIBRARY} Boost::headers)

# libtelnet: the telnet protocol (option negotiation, sub-negotiation, IAC escaping) of the
# OLT command-line client.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBTELNET REQUIRED IMPORTED_TARGET libtelnet)
# systemd notification of the daemons (Type=notify, READY, STOPPING, WATCHDOG)
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
