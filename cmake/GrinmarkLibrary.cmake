# grinmark_target_defaults(<target> [INSTALL_DIR <dir>])
# What every target of the project gets: its warnings, Qt string safety and sanitizers,
# hidden symbols, and, when it is installed to <dir>, a RUNPATH relative to itself that
# finds the project's libraries, so that a prefix works wherever it is put.
function(grinmark_target_defaults target)
    cmake_parse_arguments(ARG "" "INSTALL_DIR" "" ${ARGN})
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:grinmark_build_options>)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(ARG_INSTALL_DIR)
        grinmark_relative_path(to_libdir "${ARG_INSTALL_DIR}" "${CMAKE_INSTALL_LIBDIR}")
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
    endif()
endfunction()

# grinmark_relative_path(<var> <from dir> <to dir>)
# The path from one install directory to another; each relative to the prefix, or absolute.
function(grinmark_relative_path var from to)
    foreach(dir from to)
        if(IS_ABSOLUTE "${${dir}}")
            set(${dir}_full "${${dir}}")
        else()
            set(${dir}_full "${CMAKE_INSTALL_PREFIX}/${${dir}}")
        endif()
    endforeach()
    file(RELATIVE_PATH relative "${from_full}" "${to_full}")
    if(relative STREQUAL "")
        set(relative ".")
    endif()
    set(${var} "${relative}" PARENT_SCOPE)
endfunction()

# grinmark_add_library(<target> EXPORT_NAME <name> INCLUDE_DIR <dir below include/> SOURCES ... HEADERS ...)
# A shared library of the package: an alias Grinmark::<name>, an export header
# <target>_export.h, hidden symbols, a soname, and its public headers installed.
function(grinmark_add_library target)
    cmake_parse_arguments(ARG "" "EXPORT_NAME;INCLUDE_DIR" "SOURCES;HEADERS" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    add_library(Grinmark::${ARG_EXPORT_NAME} ALIAS ${target})
    generate_export_header(${target})
    grinmark_target_defaults(${target} INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME} VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})
    set(include_dir "${CMAKE_INSTALL_INCLUDEDIR}/${ARG_INCLUDE_DIR}")
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}> $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}>
        $<INSTALL_INTERFACE:${include_dir}>)
    install(TARGETS ${target} EXPORT GrinmarkTargets)
    install(FILES ${ARG_HEADERS} "${CMAKE_CURRENT_BINARY_DIR}/${target}_export.h" DESTINATION "${include_dir}")
endfunction()
