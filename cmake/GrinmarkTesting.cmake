# grinmark_add_test(<name> [SOURCES ...] [LIBS ...])
# Builds tst_<name>.cpp (or the given sources) and runs it through tests/testenv.sh,
# which gives it a private session bus and temporary home and XDG directories.
# The shared test headers in tests/auto (testhelpers.h) are on its include path.
function(grinmark_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
    if(NOT ARG_SOURCES)
        set(ARG_SOURCES tst_${name}.cpp)
    endif()
    add_executable(tst_${name} ${ARG_SOURCES})
    grinmark_target_defaults(tst_${name})
    target_include_directories(tst_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/auto")
    target_link_libraries(tst_${name} PRIVATE Qt5::Test ${ARG_LIBS})
    target_compile_definitions(tst_${name} PRIVATE ${ARG_DEFINES})
    add_test(NAME ${name} COMMAND sh "${PROJECT_SOURCE_DIR}/tests/testenv.sh" $<TARGET_FILE:tst_${name}>)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_PLUGIN_PATH=${GRINMARK_BUILD_PLUGIN_DIR};QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
