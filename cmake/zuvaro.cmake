# Shared helpers for the project's targets.

# One precompiled header for the whole tree: the Qt, QCoro and standard headers that most
# sources include, built once by zuvaro_pch and reused by every C++ target (zuvaro_share_pch
# below). Every target compiles with the same flags, so one copy serves them all; were a
# target's flags to differ, GCC's -Winvalid-pch warning says so and the headers are parsed
# instead, with that target's own include folders.
# QtTest stays out: its headers read per-target definitions (the test's own folders).
set(ZUVARO_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QHash> <QtCore/QSet> <QtCore/QMap> <QtCore/QVariant> <QtCore/QPointer> <QtCore/QTimer>
  <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonValue> <QtCore/QJsonDocument>
  <QtCore/QCborMap> <QtCore/QCborArray> <QtCore/QDateTime> <QtCore/QUrl> <QtCore/QDir>
  <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QDebug> <QtCore/QRegularExpression>
  <QtCore/QCoreApplication> <QtCore/QEvent> <QtCore/QStandardPaths>
  <QtGui/QImage> <QtGui/QPixmap> <QtGui/QPainter> <QtGui/QPainterPath> <QtGui/QColor>
  <QtGui/QFont> <QtGui/QFontMetricsF> <QtGui/QMouseEvent>
  <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QBoxLayout> <QtWidgets/QPushButton>
  <QtWidgets/QToolButton> <QtWidgets/QApplication>
  <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply> <QtNetwork/QNetworkRequest>
  <QtConcurrent/QtConcurrentRun>
  <QCoroTask> <QCoroFuture> <QCoroSignal> <QCoroNetworkReply>
  <algorithm> <array> <chrono> <cmath> <exception> <functional> <memory> <optional>
  <stdexcept> <utility> <vector>)

if(ZUVARO_SHARED_PCH)
  add_library(zuvaro_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch.cpp")
  # GCC takes a precompiled header only where every macro defined when it was built is defined
  # alike, so it is built with what every target has (Qt Core's definitions and the tree's own)
  # and takes the other modules' include folders without their QT_<MODULE>_LIB definitions.
  target_link_libraries(zuvaro_pch PRIVATE Qt6::Core)
  foreach(module Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent QCoro6::Core QCoro6::Network)
    target_include_directories(zuvaro_pch SYSTEM PRIVATE
      $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(zuvaro_pch PRIVATE ${ZUVARO_PCH_HEADERS})
  set_target_properties(zuvaro_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endif()

# Loading the precompiled header costs most of a second, more than an empty source. The sources
# include their moc output themselves (product sources their header's moc_<name>.cpp, test
# sources their own), which leaves the target's mocs_compilation.cpp empty: where every header of
# the target that declares a Q_OBJECT, Q_GADGET or Q_NAMESPACE has its moc output included by the
# source beside it or by another source of the target, that file is compiled without the
# header. (Guessing wrong only costs time.)
function(_zuvaro_skip_pch_for_empty_moc target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(headers)
  set(included)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
    if(path MATCHES "\\.(h|hpp)$")
      list(APPEND headers "${path}")
    elseif(path MATCHES "\\.cpp$")
      # AUTOMOC also reads the header beside a source, listed or not.
      string(REGEX REPLACE "\\.cpp$" ".h" sibling "${path}")
      if(EXISTS "${sibling}")
        list(APPEND headers "${sibling}")
      endif()
      # The moc outputs this source compiles itself.
      if(EXISTS "${path}")
        file(STRINGS "${path}" lines REGEX "^#include \"moc_[A-Za-z0-9_]+\\.cpp\"")
        foreach(line IN LISTS lines)
          string(REGEX REPLACE "^#include \"moc_([A-Za-z0-9_]+)\\.cpp\".*" "\\1" stem "${line}")
          list(APPEND included "${stem}")
        endforeach()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  foreach(header IN LISTS headers)
    if(EXISTS "${header}")
      file(STRINGS "${header}" declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(declares)
        # A source of the target that includes the header's moc output compiles it itself.
        cmake_path(GET header STEM stem)
        if(NOT stem IN_LIST included)
          return()
        endif()
      endif()
    endif()
  endforeach()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# zuvaro_share_pch(<dir>): every C++ target under <dir> that has no precompiled header of its own
# reuses zuvaro_pch. Called once, after every target exists, so new targets need nothing.
function(zuvaro_share_pch dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target STREQUAL "zuvaro_pch"
       OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT own AND NOT reused)
      target_precompile_headers(${target} REUSE_FROM zuvaro_pch)
      _zuvaro_skip_pch_for_empty_moc(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    zuvaro_share_pch("${subdir}")
  endforeach()
endfunction()

# zuvaro_add_test(<name> SOURCES <files...> LIBS <targets...> [ENVIRONMENT <K=V>...] [LABELS ...])
# Builds one QtTest executable and registers it with CTest, headless.
function(zuvaro_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS} zuvaro_test_classes)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  _zuvaro_register_test(${name} ${name} "${ARG_TIMEOUT}" "${ARG_LABELS}" "${ARG_ENVIRONMENT}")
endfunction()

# zuvaro_add_test_suite(<executable> SOURCES <files...> LIBS <targets...> [LABELS ...]
#                       [TIMEOUT <s>] [ENVIRONMENT <K=V>...] TESTS <test name>:<class>...)
# Many test files in one executable: each file ends with ZUVARO_TEST_MAIN(<class>)
# (tests/support/test_class_runner.h) and each class is a test of its own, named as given.
# The files are compiled together in unity batches, which costs far less than an executable
# each (the headers they share are read and their templates made once), so helpers in their
# anonymous namespaces need names of their own. A test that needs more of its own (another
# environment) is left out of TESTS and registered with zuvaro_add_test_class.
function(zuvaro_add_test_suite name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;LABELS;TESTS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS} zuvaro_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  foreach(_entry IN LISTS ARG_TESTS)
    string(REPLACE ":" ";" _parts "${_entry}")
    list(GET _parts 0 _test)
    list(GET _parts 1 _class)
    _zuvaro_register_test(${_test} ${name} "${ARG_TIMEOUT}" "${ARG_LABELS}"
      "ZUVARO_TEST_CLASS=${_class};${ARG_ENVIRONMENT}")
  endforeach()
endfunction()

# zuvaro_add_test_class(<name> EXECUTABLE <test executable> CLASS <QtTest class> [LABELS ...]
#                       [TIMEOUT <s>] [ENVIRONMENT <K=V>...])
# Registers one more test that runs a single class of an executable holding several
# (tests/support/test_class_runner.h): a long executable runs as several short tests in
# parallel, with one link.
function(zuvaro_add_test_class name)
  cmake_parse_arguments(ARG "" "EXECUTABLE;CLASS;TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  _zuvaro_register_test(${name} ${ARG_EXECUTABLE} "${ARG_TIMEOUT}" "${ARG_LABELS}"
    "${ARG_ENVIRONMENT};ZUVARO_TEST_CLASS=${ARG_CLASS}")
endfunction()

function(_zuvaro_register_test name executable timeout labels environment)
  add_test(NAME ${name} COMMAND ${executable})
  if(NOT timeout)
    set(timeout 120)
  endif()
  # Each test has a home folder of its own: the tests run in parallel, and Qt's test mode puts
  # every standard location under the home folder (~/.qttest).
  set(home "${CMAKE_BINARY_DIR}/test-homes/${name}")
  file(MAKE_DIRECTORY "${home}")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_DISABLE_STACK_DUMP=1;TZ=UTC;LC_ALL=C.UTF-8;HOME=${home};${environment}"
    LABELS "${labels}")

endfunction()
