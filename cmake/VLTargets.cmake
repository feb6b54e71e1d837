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

# Which of Qt6::Gui, Qt6::Widgets, Qt6::Test and Qt6::Network a target reaches through the
# project's libraries: what the precompiled headers take in or read for it (QTest reads
# QT_NETWORK_LIB).
function(vl_qt_reach target out)
  set(seen)
  set(reach)
  get_target_property(todo ${target} LINK_LIBRARIES)
  while(todo)
    list(POP_FRONT todo item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::(Gui|Widgets|Test|Network)$")
      list(APPEND reach ${CMAKE_MATCH_1})
      if(item STREQUAL "Qt6::Widgets")
        list(APPEND reach Gui)
      endif()
    elseif(item MATCHES "^vl_" AND TARGET ${item})
      get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND todo ${more})
      endif()
    endif()
  endwhile()
  list(REMOVE_DUPLICATES reach)
  if(NOT "Test" IN_LIST reach)
    list(REMOVE_ITEM reach Network)
  endif()
  list(SORT reach)
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()

# Run once every target exists. GCC: the first library (test program) of each set of Qt modules
# precompiles the header, the others of that set reuse it, so that a tree holds a few precompiled
# headers of some 200 MB rather than one per target; the macros that differ between them (the
# QT_*_LIB of modules whose headers are not precompiled, VL_*) are none the headers read. Clang
# refuses a header precompiled under other macros: there each target has its own (they are small).
function(vl_precompile_headers)
  get_property(targets GLOBAL PROPERTY VL_PCH_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    set(header ${CMAKE_SOURCE_DIR}/cmake/precompiled.h)
    if(type STREQUAL "EXECUTABLE")
      set(header ${CMAKE_SOURCE_DIR}/cmake/precompiled_tests.h)
    endif()
    vl_qt_reach(${target} reach)
    string(MAKE_C_IDENTIFIER "${type}_${reach}" key)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND DEFINED owner_${key})
      target_precompile_headers(${target} REUSE_FROM ${owner_${key}})
    else()
      target_precompile_headers(${target} PRIVATE ${header})
      set(owner_${key} ${target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vl_precompile_headers)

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
