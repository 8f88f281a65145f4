# Core is the application's lowest floor: fails when a file under app/core includes a header of
# app/shared or app/features, or when a target defined under app/core links a target defined
# under either (LINKS, worked out when the build was configured). Run with -DROOT=<source tree>.
set(problems "")
foreach(link IN LISTS LINKS)
  string(APPEND problems "  links upward: ${link}\n")
endforeach()
file(GLOB_RECURSE sources "${ROOT}/app/core/*.h" "${ROOT}/app/core/*.cpp")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"app/(features|shared)/")
  foreach(line IN LISTS includes)
    file(RELATIVE_PATH name "${ROOT}" "${source}")
    string(APPEND problems "  includes upward: ${name}: ${line}\n")
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "app/core reaches above itself:\n${problems}")
endif()
message(STATUS "app/core includes and links nothing of app/shared or app/features")
