# Build helpers shared by every folder of the tree.
#
# orv_library(<name> [DEPS libs...] [UI_DEPS libs...])
#   Builds the QtCore-only library <name> from the *.cpp/*.h files of the
#   current folder and its subfolders (one per concern) except ui/ and,
#   when a ui/ subfolder exists, the Widgets library <name>_ui from ui/ and
#   its subfolders (linked to <name>).  Resources (*.qrc) of either part are
#   compiled in.
# orv_test(<name> [GUI] [DEPS libs...])
#   One test executable from the *.cpp files of the current folder and its
#   subfolders, except those with a CMakeLists.txt of their own (ui/ is the
#   usual one), discovered before the run.
# orv_add_subdirs(<dir>...)
#   add_subdirectory for each listed folder that exists.

set(ORV_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(ORV_CCACHE ccache)
  if(ORV_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ORV_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${ORV_CCACHE})
  endif()
endif()

find_program(ORV_LLD ld.lld)
if(ORV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra -Wno-deprecated-declarations)
# In the gcc build a warning is an error, in the libraries, the programs and
# the tests alike (scripts/checks/warnings_as_errors.sh holds it there).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()
add_compile_definitions(QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)

# One precompiled header of each kind serves every target of that kind: a
# small anchor library compiles it once and the others reuse it, instead of
# each target compiling (and keeping on disk) a copy of its own.  The anchor
# is made by the first target that asks for it; its compile definitions are
# those every user has, so the compiler accepts the header for each of them.
function(orv_pch_anchor out pch)
  string(REGEX REPLACE "\\.h$" "" _kind ${pch})
  set(_anchor orv_${_kind}_anchor)
  if(NOT TARGET ${_anchor})
    set(_src ${CMAKE_BINARY_DIR}/pch/${_kind}_anchor.cpp)
    if(NOT EXISTS ${_src})
      file(WRITE ${_src} "// Compiles the shared precompiled header ${pch}.\n")
    endif()
    add_library(${_anchor} STATIC ${_src})
    target_include_directories(${_anchor} PRIVATE ${ORV_ROOT})
    if(pch STREQUAL "pch_tests.h")
      target_link_libraries(${_anchor} PRIVATE orv_testmain_core)
      target_compile_definitions(${_anchor} PRIVATE ORV_TEST_FIXTURES="${ORV_ROOT}/tests/fixtures")
    elseif(pch STREQUAL "pch_widgets.h")
      target_link_libraries(${_anchor} PRIVATE Qt6::Widgets Qt6::Gui)
    else()
      target_link_libraries(${_anchor} PRIVATE Qt6::Core)
    endif()
    target_precompile_headers(${_anchor} PRIVATE ${ORV_ROOT}/cmake/${pch})
  endif()
  set(${out} ${_anchor} PARENT_SCOPE)
endfunction()

function(orv_apply_common target pch)
  target_include_directories(${target} PUBLIC ${ORV_ROOT})
  if(ORV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  endif()
  if(pch)
    orv_pch_anchor(_anchor ${pch})
    target_precompile_headers(${target} REUSE_FROM ${_anchor})
  endif()
endfunction()

# The sources under dir (recursively), less those below a subfolder that
# holds a CMakeLists.txt of its own or is named in ARGN.
function(orv_glob_sources out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  file(GLOB_RECURSE _lists ${dir}/*/CMakeLists.txt)
  set(_skip ${ARGN})
  foreach(_l ${_lists})
    get_filename_component(_d ${_l} DIRECTORY)
    list(APPEND _skip ${_d})
  endforeach()
  foreach(_d ${_skip})
    list(FILTER _all EXCLUDE REGEX "^${_d}/")
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

function(orv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;UI_DEPS" ${ARGN})
  orv_glob_sources(_src ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/ui)
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_DEPS})
  orv_apply_common(${name} pch_core.h)
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    orv_glob_sources(_ui ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    if(_ui)
      add_library(${name}_ui STATIC ${_ui})
      target_link_libraries(${name}_ui PUBLIC ${name} Qt6::Widgets Qt6::Gui ${ARG_UI_DEPS})
      orv_apply_common(${name}_ui pch_widgets.h)
    endif()
  endif()
endfunction()

function(orv_test name)
  cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
  orv_glob_sources(_src ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${name} ${_src})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE orv_testmain_gui ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE orv_testmain_core ${ARG_DEPS})
  endif()
  orv_apply_common(${name} pch_tests.h)
  target_compile_definitions(${name} PRIVATE ORV_TEST_FIXTURES="${ORV_ROOT}/tests/fixtures")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

function(orv_add_subdirs)
  foreach(_d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/CMakeLists.txt)
      add_subdirectory(${_d})
    endif()
  endforeach()
endfunction()
