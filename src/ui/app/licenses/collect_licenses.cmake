# Writes the licence folder that ships beside velmora: one text per component (see
# components.cmake) and index.txt, one line per component: file, shown name and licence,
# separated by tabs, in the order the settings page lists them.
# cmake -DOUT=<folder> -DVELMORA_LICENSES_WINDOWS=ON|OFF -DVELMORA_QT_VERSION=… \
#       -DVELMORA_QCORO_VERSION=… -DVELMORA_SQLITE_VERSION=… -P collect_licenses.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/components.cmake)

if(NOT OUT)
  message(FATAL_ERROR "collect_licenses: OUT is not set")
endif()
foreach(source IN LISTS VELMORA_LICENSE_SOURCES)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "collect_licenses: ${source} is missing (run scripts/setup)")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(index "")
foreach(component IN LISTS VELMORA_LICENSE_COMPONENTS)
  list(GET ${component} 0 name)
  list(GET ${component} 1 title)
  list(GET ${component} 2 licence)
  string(STRIP "${title}" title)
  set(text "")
  set(part)
  foreach(item IN LISTS ${component})
    if(item STREQUAL "COPYRIGHT" OR item STREQUAL "TEXTS")
      set(part ${item})
    elseif(part STREQUAL "COPYRIGHT")
      file(READ ${item} copyright)
      string(APPEND text "${copyright}\n")
    elseif(part STREQUAL "TEXTS")
      file(READ ${VELMORA_COMMON_LICENSES}/${item} full)
      string(APPEND text "\n----------------------------------------------------------------------\n"
        "${item} (on Debian ${VELMORA_COMMON_LICENSES}/${item}):\n\n${full}")
    endif()
  endforeach()
  # Notepad on older Windows shows a file with bare line feeds as one line.
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUT}/${name} "${text}")
  string(APPEND index "${name}\t${title}\t${licence}\r\n")
endforeach()
file(WRITE ${OUT}/index.txt "${index}")
