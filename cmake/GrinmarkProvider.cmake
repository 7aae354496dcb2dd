# grinmark_add_provider(<format> SOURCES ... [LIBS ...])
# The provider plug-in facetpack_<format>, with the metadata facetpack_<format>.json
# beside its sources: a module in the plug-in namespace of the build tree (which
# mirrors the install tree, so QT_PLUGIN_PATH finds it uninstalled) and of the
# install tree. The target grinmark_providers depends on every provider.
function(grinmark_add_provider format)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(target facetpack_${format})
    set(dir "zorvel/emoticonsthemes")
    add_library(${target} MODULE ${ARG_SOURCES} ${target}.json)
    grinmark_target_defaults(${target} INSTALL_DIR "${GRINMARK_PLUGIN_INSTALL_DIR}/${dir}")
    set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${GRINMARK_BUILD_PLUGIN_DIR}/${dir}")
    target_link_libraries(${target} PRIVATE Grinmark::Grinmark Grinmark::VxCoreAddons grinmark_shared grinmark_providershared
        ${ARG_LIBS})
    install(TARGETS ${target} DESTINATION "${GRINMARK_PLUGIN_INSTALL_DIR}/${dir}")
    add_dependencies(grinmark_providers ${target})
endfunction()
