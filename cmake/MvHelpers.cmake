# mv_add_test(TARGET SOURCES file... LIBS lib... [DEPENDS target...] [SLOW regex]): one GoogleTest
# program, its tests discovered for ctest. DEPENDS names what its tests load at run time; the
# tests whose names match SLOW carry the label `slow`, so that `ctest -LE slow` leaves them out, and
# a timeout of their own: on a loaded two-core machine they outlast the presets' default.
function(mv_add_test target)
  cmake_parse_arguments(arg "" "SLOW" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE MV_BIN_DIR="${MV_BIN_DIR}" MV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests DISCOVERY_TIMEOUT 60)
  if(arg_SLOW)
    # Read by ctest after the discovered tests, whose names are in ${target}_TESTS then.
    set(labels ${CMAKE_CURRENT_BINARY_DIR}/${target}_slow.cmake)
    file(WRITE ${labels}
         "foreach(name IN LISTS ${target}_TESTS)\n"
         "  if(name MATCHES [[${arg_SLOW}]])\n"
         "    set_tests_properties(\"\${name}\" PROPERTIES LABELS slow TIMEOUT 900)\n"
         "  endif()\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
  endif()
endfunction()

# mv_compile_rc(TARGET OUT RC DEPENDS...): a resource script into a resource-only PE32+ library.
function(mv_compile_rc target out rc)
  get_filename_component(stem ${out} NAME_WE)
  # Both tools take a leading '/' as an option mark, so an absolute path such as /check/... would
  # read as the option /c: dash options, '--' before the script, and the .res by its relative name.
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${MV_LLVM_RC} -nologo -I ${PROJECT_SOURCE_DIR}/resources -I ${PROJECT_SOURCE_DIR}/resources/include -fo ${stem}.res -- ${rc}
    COMMAND ${MV_LLD_LINK} -nologo -dll -noentry -machine:x64 -out:${out} ${stem}.res
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${rc} ${ARGN}
    COMMENT "Resource library ${out}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
