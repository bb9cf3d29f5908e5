# Precompiled headers shared across the build. Much of a translation unit's compile time here is
# parsing the same Qt, standard library and GoogleTest headers again; each target gets them parsed
# once, from one of four donor targets (Qt core or widgets; for the program, or with GoogleTest and
# the tests' compile options for the tests), chosen by what the target itself may include. A header
# set only adds headers a file could include anyway, so no file's meaning changes; a file that
# forgets an include of its own still fails in a build without them (TORVEL_PCH=OFF).

# Behind a compiler cache (a developer's launcher) a precompiled header came back from the cache
# that the compiler then crashed loading; with a launcher the headers are parsed in each file, as
# the cache saves that time anyway.
if(CMAKE_CXX_COMPILER_LAUNCHER OR DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  set(torvel_pch_default OFF)
else()
  set(torvel_pch_default ON)
endif()
option(TORVEL_PCH "Share precompiled Qt, standard library and GoogleTest headers" ${torvel_pch_default})

set(TORVEL_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <map> <memory> <mutex> <optional> <string> <thread> <utility> <vector>)
set(TORVEL_PCH_QT_CORE
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
  <QtCore/QObject> <QtCore/QPointer> <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir>
  <QtCore/QTimer> <QtCore/QVariant>)
set(TORVEL_PCH_QT_WIDGETS
  <QtGui/QAction> <QtWidgets/QApplication> <QtWidgets/QCheckBox> <QtWidgets/QComboBox>
  <QtWidgets/QDialog> <QtWidgets/QGroupBox> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
  <QtWidgets/QMessageBox> <QtWidgets/QPushButton> <QtWidgets/QTableWidget> <QtWidgets/QTabWidget>
  <QtWidgets/QVBoxLayout>)
set(TORVEL_PCH_TEST <gtest/gtest.h>)

# The libraries whose headers target may include: its own link libraries and, through them, what
# each one passes on to its users (private links of a library pass nothing to compile against).
function(torvel_compile_reach target out)
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending "")
  endif()
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current MATCHES "^\\$<LINK_ONLY:" OR current MATCHES "^::@" OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(TARGET ${current})
      get_target_property(aliased ${current} ALIASED_TARGET)
      if(aliased)
        list(APPEND pending ${aliased})
      endif()
      get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
      if(iface)
        list(APPEND pending ${iface})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(torvel_pch_donor flavour)
  set(anchor ${CMAKE_BINARY_DIR}/pch/${flavour}.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// The donor of the ${flavour} precompiled headers.\n")
  add_library(torvel_pch_${flavour} OBJECT ${anchor})
  set(headers ${TORVEL_PCH_STD} ${TORVEL_PCH_QT_CORE})
  set(libs Qt6::Core)
  if(flavour MATCHES "widgets")
    list(APPEND headers ${TORVEL_PCH_QT_WIDGETS})
    set(libs Qt6::Widgets)
  endif()
  if(flavour MATCHES "test")
    list(APPEND headers ${TORVEL_PCH_TEST})
    list(APPEND libs GTest::gtest)
    target_compile_options(torvel_pch_${flavour} PRIVATE ${TORVEL_TEST_COMPILE_OPTIONS})
  endif()
  target_link_libraries(torvel_pch_${flavour} PRIVATE ${libs})
  target_precompile_headers(torvel_pch_${flavour} PRIVATE ${headers})
  set_target_properties(torvel_pch_${flavour} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
endfunction()

function(torvel_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    torvel_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once, after every target is defined: hands each C++ target of the tree the donor that
# matches what it compiles against.
function(torvel_share_precompiled_headers)
  if(NOT TORVEL_PCH)
    return()
  endif()
  set(TORVEL_TESTS_DIR ${CMAKE_SOURCE_DIR}/tests)
  torvel_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(donors "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|MODULE_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^torvel_pch_")
      continue()
    endif()
    torvel_compile_reach(${target} reach)
    if("Qt6::Widgets" IN_LIST reach)
      set(flavour widgets)
    elseif("Qt6::Core" IN_LIST reach)
      set(flavour core)
    else()
      continue()
    endif()
    # The tests' targets compile with options of their own (tests/CMakeLists.txt), the same as the
    # donors with GoogleTest; the few without GoogleTest there parse their headers themselves.
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX TORVEL_TESTS_DIR "${dir}" NORMALIZE in_tests)
    if(in_tests)
      if(NOT ("GTest::gtest" IN_LIST reach OR "GTest::GTest" IN_LIST reach))
        continue()
      endif()
      string(APPEND flavour _test)
    endif()
    if(NOT flavour IN_LIST donors)
      torvel_pch_donor(${flavour})
      list(APPEND donors ${flavour})
    endif()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM torvel_pch_${flavour})
    # Most targets' file of generated meta-object code is empty, and loading the headers costs more
    # than the few that have one save.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      get_target_property(bin ${target} BINARY_DIR)
      set_source_files_properties(${bin}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    # A header set the compiler turns down (flags that differ from its donor's) is parsed again in
    # every file: say so rather than lose the time quietly.
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endforeach()
endfunction()

# Called once, after every target is defined: a target none of whose files declares a meta-object
# class gets no meta-object step. The step scans every file of its target and compiles what it
# finds, an empty file for most of the tests, benchmarks and simulators; a file that declares one
# (Q_OBJECT, Q_GADGET, Q_NAMESPACE), or the header beside it, keeps the step for its target.
function(torvel_automoc_where_needed)
  torvel_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|MODULE_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(needed FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        set(needed TRUE)
        break()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE file)
      cmake_path(REPLACE_EXTENSION file LAST_ONLY .h OUTPUT_VARIABLE header)
      foreach(candidate IN ITEMS ${file} ${header})
        if(EXISTS ${candidate})
          file(STRINGS ${candidate} declared REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
          if(declared)
            set(needed TRUE)
            break()
          endif()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()
