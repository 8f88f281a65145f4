# Shared helpers for the project's targets.

# Precompiled Qt headers, shared by every target of the project.
set(ZUVARO_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
  <QtCore/QList> <QtCore/QHash> <QtCore/QVariant> <QtCore/QPointer>
  <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonValue> <QtCore/QTimer>
  <functional> <memory> <optional>)

function(zuvaro_pch target)
  target_precompile_headers(${target} PRIVATE ${ZUVARO_PCH_HEADERS})
endfunction()

function(zuvaro_pch_widgets target)
  target_precompile_headers(${target} PRIVATE ${ZUVARO_PCH_HEADERS} <QtWidgets/QWidget>)
endfunction()

# zuvaro_add_test(<name> SOURCES <files...> LIBS <targets...> [ENVIRONMENT <K=V>...] [LABELS ...])
# Builds one QtTest executable and registers it with CTest, headless.
function(zuvaro_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_DISABLE_STACK_DUMP=1;TZ=UTC;LC_ALL=C.UTF-8;${ARG_ENVIRONMENT}"
    LABELS "${ARG_LABELS}")
endfunction()
