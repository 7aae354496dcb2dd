# grinmark_add_library(<target> EXPORT_NAME <name> INCLUDE_DIR <dir below include/> SOURCES ... HEADERS ...)
# A shared library of the package: an alias Grinmark::<name>, an export header
# <target>_export.h, hidden symbols, a soname, and its public headers installed.
function(grinmark_add_library target)
    cmake_parse_arguments(ARG "" "EXPORT_NAME;INCLUDE_DIR" "SOURCES;HEADERS" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    add_library(Grinmark::${ARG_EXPORT_NAME} ALIAS ${target})
    generate_export_header(${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME} VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR} CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set(include_dir "${CMAKE_INSTALL_INCLUDEDIR}/${ARG_INCLUDE_DIR}")
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}> $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}>
        $<INSTALL_INTERFACE:${include_dir}>)
    install(TARGETS ${target} EXPORT GrinmarkTargets)
    install(FILES ${ARG_HEADERS} "${CMAKE_CURRENT_BINARY_DIR}/${target}_export.h" DESTINATION "${include_dir}")
endfunction()
