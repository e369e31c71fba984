# The Debian package: the installation root under /opt/orvalis, the systemd units, a system user
# and maintainer scripts. `scripts/package` builds it with CPack.
set(ORVALIS_RAIZ_PACOTE /opt/orvalis)

# Files that only the package carries. They are installed with absolute destinations, so they
# stay out of the plain `cmake --install` into dist/ (EXCLUDE_FROM_ALL) and the package pulls them
# in through its component list.
install(FILES packaging/parametros.ini DESTINATION configs COMPONENT pacote EXCLUDE_FROM_ALL)
file(GLOB ORVALIS_UNIDADES ${PROJECT_SOURCE_DIR}/packaging/orvalis-*.service)
install(FILES ${ORVALIS_UNIDADES} DESTINATION /lib/systemd/system COMPONENT pacote EXCLUDE_FROM_ALL)
# Examples for the operator to adapt: the proxy in front of several servers, the dashboard.
install(FILES packaging/nginx-orvalis.conf packaging/grafana-orvalis.json
        DESTINATION /usr/share/doc/orvalis/examples COMPONENT pacote EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalis)
set(CPACK_PACKAGE_VENDOR "Orvalis")
set(CPACK_PACKAGE_CONTACT "Orvalis <operacao@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Back-office integration server for FiberHome OLTs and MikroTik routers")
set(CPACK_PACKAGE_DESCRIPTION
  "One authenticated remote-procedure interface over HTTP in front of the fibre access network, the management systems' databases and the routers; with the SNMP collector, the walk tool and the database optimizer.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${ORVALIS_RAIZ_PACOTE})
set(CPACK_PACKAGE_FILE_NAME "orvalis_${PROJECT_VERSION}_amd64")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies are read from the binaries by dpkg-shlibdeps. The Firebird engine and the
# ODBC driver manager's tools are loaded at run time, not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, adduser, systemd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/deb/postinst
  ${PROJECT_SOURCE_DIR}/packaging/deb/prerm
  ${PROJECT_SOURCE_DIR}/packaging/deb/postrm
  ${PROJECT_SOURCE_DIR}/packaging/deb/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# One package holding the default install and the package-only files.
get_cmake_property(ORVALIS_COMPONENTES COMPONENTS)
set(CPACK_COMPONENTS_ALL ${ORVALIS_COMPONENTES} pacote)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_NAME orvalis)
set(CPACK_DEBIAN_FILE_NAME "orvalis_${PROJECT_VERSION}_amd64.deb")
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
