# The standard and Qt headers most sources include are precompiled per target (GCC; the
# clang trees are small and core-only). ccache caches the precompiled header and the objects
# built over it with sloppiness pch_defines,time_macros (scripts/build.sh); -fpch-preprocess
# keeps them cacheable when it falls back to preprocessing.
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them (a missing include shows there).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VL_PCH ON)
  add_compile_options(-fpch-preprocess)
else()
  set(VL_PCH OFF)
endif()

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
  if(VL_PCH)
    target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/precompiled.h)
  endif()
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
  if(VL_PCH)
    target_precompile_headers(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/precompiled_tests.h)
  endif()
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
