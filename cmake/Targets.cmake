# The shapes that this project's targets take. Sources are found by folder, so adding a file needs no edit here.

# keldb_library(<name> [EXCLUDE <regex>] [PUBLIC <libraries>...] [PRIVATE <libraries>...])
# The static library keldb_<name>, made of every source below the current folder whose path does not match EXCLUDE.
function(keldb_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX ${ARG_EXCLUDE})
  endif()
  add_library(keldb_${name} STATIC ${sources})
  target_include_directories(keldb_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(keldb_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# keldb_embed(<target> <function> <file>)
# Compiles the file into the target as `std::string_view keldb::resources::<function>()`.
function(keldb_embed target function file)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  set(script ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${source} -DFUNCTION=${function} -P ${script}
    DEPENDS ${file} ${script}
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()

# keldb_plugin(<name> <sources>...)
# The plug-in package plugins/<name>.so of the build folder. The server that loads it supplies the exports it calls.
function(keldb_plugin name)
  add_library(${name}_plugin MODULE ${ARGN})
  target_include_directories(${name}_plugin PRIVATE ${PROJECT_SOURCE_DIR}/include)
  # The server has a KelFileVersion too, which must not take the place of the package's own.
  target_link_options(${name}_plugin PRIVATE LINKER:-Bsymbolic)
  set_target_properties(${name}_plugin PROPERTIES OUTPUT_NAME ${name} PREFIX ""
                        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins)
endfunction()

# keldb_test(<name> <libraries>...)
# The GoogleTest program <name>_test, made of the sources in the current folder. CTest runs each test case in a
# process of its own, under the label <name>.
function(keldb_test name)
  file(GLOB sources CONFIGURE_DEPENDS *.cpp)
  add_executable(${name}_test ${sources})
  target_link_libraries(${name}_test PRIVATE ${ARGN} keldb_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()
