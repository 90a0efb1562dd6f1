# mv_add_test_folder(NAME LIBS...): one GoogleTest program per test folder, from every .cpp in it.
function(mv_add_test_folder name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE MV_BIN_DIR="${MV_BIN_DIR}"
                                               MV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${name}"
                                               MV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests DISCOVERY_TIMEOUT 60)
endfunction()

# mv_compile_rc(TARGET OUT RC DEPENDS...): a resource script into a resource-only PE32+ library.
function(mv_compile_rc target out rc)
  get_filename_component(stem ${out} NAME_WE)
  # Both tools take a leading '/' as an option mark, so an absolute path such as /check/... would
  # read as the option /c: dash options, '--' before the script, and the .res by its relative name.
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${MV_LLVM_RC} -nologo -I ${PROJECT_SOURCE_DIR}/resources -fo ${stem}.res -- ${rc}
    COMMAND ${MV_LLD_LINK} -nologo -dll -noentry -machine:x64 -out:${out} ${stem}.res
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${rc} ${ARGN}
    COMMENT "Resource library ${out}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

# mv_sources_or_empty(VAR): while a library is being written it may have no sources yet; give
# it an empty translation unit so that the tree still configures.
function(mv_sources_or_empty var)
  if(NOT ${var})
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// intentionally empty\n")
    endif()
    set(${var} ${empty} PARENT_SCOPE)
  endif()
endfunction()
