# The standard and Qt headers most sources include are precompiled (cmake/precompiled.h; the
# tests add cmake/precompiled_tests.h). ccache caches the precompiled header and the objects
# built over it with sloppiness pch_defines,time_macros (scripts/build.sh); GCC's
# -fpch-preprocess keeps them cacheable when it falls back to preprocessing, and clang must not
# stamp the header's time into it. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them
# (a missing include shows there).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fpch-preprocess)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# The Qt modules a target reaches: their QT_*_LIB macros, and the headers the precompiled header
# takes in for it (__has_include), are the same for every target that reaches the same ones.
function(vl_qt_reach target out)
  set(seen)
  set(reach)
  get_target_property(todo ${target} LINK_LIBRARIES)
  while(todo)
    list(POP_FRONT todo item)
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::")
      list(APPEND reach ${item})
    endif()
    get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND todo ${more})
    endif()
  endwhile()
  list(SORT reach)
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()

# Test code keeps line tables only (enough for a failure's backtrace and the sanitizers' reports):
# full debug information of the gtest and Qt templates in every test object made them compile a
# quarter slower and their programs twice the size to link. The precompiled header the tests share
# is built alike, or GCC would not take it.
function(vl_test_debug_level target)
  if(CMAKE_BUILD_TYPE MATCHES "Deb")
    target_compile_options(${target} PRIVATE -g1)
  endif()
endfunction()

# Run once every target exists (at the end of tests/CMakeLists.txt). GCC: the targets that reach
# the same Qt modules share one precompiled header, so that a tree holds a few of some 200 MB
# rather than one per target. GCC takes it only where every macro it was built under is defined
# alike, so a small library of its own builds it with those modules' macros alone; made in the
# tests' folder, it defines QT_TESTCASE_BUILDDIR as the tests do. Clang refuses a header
# precompiled under other macros at all: there each target has its own (they are small).
function(vl_precompile_headers)
  get_property(targets GLOBAL PROPERTY VL_PCH_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    set(header ${CMAKE_SOURCE_DIR}/cmake/precompiled.h)
    set(kind lib)
    if(type STREQUAL "EXECUTABLE")
      set(header ${CMAKE_SOURCE_DIR}/cmake/precompiled_tests.h)
      set(kind test)
    endif()
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_precompile_headers(${target} PRIVATE ${header})
      continue()
    endif()
    vl_qt_reach(${target} reach)
    string(REPLACE "Qt6::" "" modules "${reach}")
    string(REPLACE ";" "_" modules "${modules}")
    set(owner vl_pch_${kind}_${modules})
    if(NOT TARGET ${owner})
      set(stub ${CMAKE_BINARY_DIR}/stubs/${owner}.cpp)
      file(CONFIGURE OUTPUT ${stub} CONTENT "// builds the precompiled header only\n")
      add_library(${owner} STATIC EXCLUDE_FROM_ALL ${stub})
      set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTORCC OFF)
      target_link_libraries(${owner} PRIVATE ${reach})
      if(kind STREQUAL "test")
        target_link_libraries(${owner} PRIVATE GTest::gtest)
        vl_test_debug_level(${owner})
      endif()
      target_precompile_headers(${owner} PRIVATE ${header})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endforeach()
endfunction()

# One static library per source folder, or per group of folders whose classes are tied both
# ways, its sources found by glob so that a new file needs no edit here. A library links only
# libraries below it (tools/check_layers.py fails on a cycle).
function(vl_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(dir IN ITEMS ${folder} ${ARG_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE dirsrcs CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h
         ${CMAKE_SOURCE_DIR}/src/${dir}/*.qrc)
    list(APPEND srcs ${dirsrcs})
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp)
    # Written only when it differs, so that configuring again rebuilds and relinks nothing.
    file(CONFIGURE OUTPUT ${stub} CONTENT "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VL_PCH_TARGETS ${name})
endfunction()

# One GoogleTest executable per test folder; every test is registered with CTest.
# NAME gives the executable for a sub-folder (media/ui -> test_mediaui); EXCLUDE drops
# a sub-folder that has its own executable. The tests carry the label VL_TEST_LABEL names
# where they are declared (ctest -L), and the executables are kept in the global property
# VL_TESTS_<label>.
function(vl_folder_tests folder)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  set(exe test_${folder})
  if(ARG_NAME)
    set(exe ${ARG_NAME})
  endif()
  add_executable(${exe} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/isolatedconfig.cpp)
  vl_test_debug_level(${exe})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} vl_testsupport GTest::gtest GTest::gtest_main)
  set_property(GLOBAL APPEND PROPERTY VL_PCH_TARGETS ${exe})
  set(labels)
  if(VL_TEST_LABEL)
    set(labels LABELS ${VL_TEST_LABEL})
    set_property(GLOBAL APPEND PROPERTY VL_TESTS_${VL_TEST_LABEL} ${exe})
  endif()
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    # One value per property: the discovery flattens a list value into name/value pairs. The
    # tests find the sources through the VL_SOURCE_DIR definition of vl_testsupport.
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen ${labels})
endfunction()
