# One static library per source folder (or per list of folders that form one unit), its
# sources found by glob so that a new file needs no edit here. Folders that reference each
# other link both ways (CMake repeats cyclic static libraries on the link line).
function(vl_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  set(globs)
  foreach(f IN LISTS folder)
    list(APPEND globs ${CMAKE_SOURCE_DIR}/src/${f}/*.cpp ${CMAKE_SOURCE_DIR}/src/${f}/*.h
         ${CMAKE_SOURCE_DIR}/src/${f}/*.qrc)
  endforeach()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${globs})
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest executable per test folder; every test is registered with CTest.
# NAME gives the executable for a sub-folder (media/ui -> test_mediaui); EXCLUDE drops
# a sub-folder that has its own executable.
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
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
