# The third-party components that velmora ships with, and where their licence texts come from:
# the copyright files of the Debian packages the build takes them from (the Windows SDK is
# built from the same Debian sources), followed by the full texts those files name only by
# their place in /usr/share/common-licenses, which a Windows machine lacks.
# Each component is one list:
#   <file name> <shown name> <licence> COPYRIGHT <copyright files...> TEXTS <common licences...>
# VELMORA_LICENSE_COMPONENTS names the lists. Included by src/app/CMakeLists.txt (for the
# dependencies) and by collect_licenses.cmake (which writes the folder).

set(VELMORA_DEBIAN_DOC /usr/share/doc)
set(VELMORA_COMMON_LICENSES /usr/share/common-licenses)

set(velmora_license_qt Qt.txt "Qt ${VELMORA_QT_VERSION}" "LGPL-3.0"
  COPYRIGHT ${VELMORA_DEBIAN_DOC}/libqt6core6/copyright
  TEXTS LGPL-3 GPL-3)
set(velmora_license_httpserver Qt-HttpServer.txt "Qt HttpServer ${VELMORA_QT_VERSION}" "GPL-3.0"
  COPYRIGHT ${VELMORA_DEBIAN_DOC}/libqt6httpserver6/copyright
  TEXTS GPL-3)
set(velmora_license_qcoro QCoro.txt "QCoro ${VELMORA_QCORO_VERSION}" "MIT"
  COPYRIGHT ${VELMORA_DEBIAN_DOC}/libqcoro6core0/copyright
  TEXTS)
set(velmora_license_sqlite SQLite.txt "SQLite ${VELMORA_SQLITE_VERSION}" "Public Domain"
  COPYRIGHT ${VELMORA_DEBIAN_DOC}/libsqlite3-0/copyright
  TEXTS)
# libstdc++ and libgcc_s come from GCC, libwinpthread from mingw-w64.
set(velmora_license_mingw MinGW-Runtime.txt "MinGW-w64-Laufzeit (GCC, winpthreads)" "GPL-3.0 mit GCC-Laufzeitausnahme, MIT"
  COPYRIGHT ${VELMORA_DEBIAN_DOC}/gcc-mingw-w64-base/copyright ${VELMORA_DEBIAN_DOC}/mingw-w64-common/copyright
  TEXTS GPL-3)
set(velmora_license_inter Inter.txt "Schrift Inter" "OFL-1.1"
  COPYRIGHT ${VELMORA_DEBIAN_DOC}/fonts-inter/copyright
  TEXTS Apache-2.0)
set(velmora_license_material Material-Icons.txt "Material Design Icons" "Apache-2.0"
  COPYRIGHT ${VELMORA_DEBIAN_DOC}/fonts-material-design-icons-iconfont/copyright
  TEXTS Apache-2.0)

set(VELMORA_LICENSE_COMPONENTS velmora_license_qt velmora_license_httpserver velmora_license_qcoro
  velmora_license_sqlite)
# Only the Windows package carries the compiler's runtime DLLs.
if(VELMORA_LICENSES_WINDOWS)
  list(APPEND VELMORA_LICENSE_COMPONENTS velmora_license_mingw)
endif()
list(APPEND VELMORA_LICENSE_COMPONENTS velmora_license_inter velmora_license_material)

# Every file that goes into the folder.
set(VELMORA_LICENSE_SOURCES)
foreach(component IN LISTS VELMORA_LICENSE_COMPONENTS)
  set(part)
  foreach(item IN LISTS ${component})
    if(item STREQUAL "COPYRIGHT" OR item STREQUAL "TEXTS")
      set(part ${item})
    elseif(part STREQUAL "COPYRIGHT")
      list(APPEND VELMORA_LICENSE_SOURCES ${item})
    elseif(part STREQUAL "TEXTS")
      list(APPEND VELMORA_LICENSE_SOURCES ${VELMORA_COMMON_LICENSES}/${item})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES VELMORA_LICENSE_SOURCES)
