# JUCE's modules are compiled once into static libraries that every target links, so the plug-in,
# the renderer, the tests and the benchmarks share one build of each module.

pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
find_package(X11 REQUIRED)

set(PLUMORA_JUCE_DEFINITIONS
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Plumora"
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
if(PLUMORA_LOG_ASSERTIONS)
    list(APPEND PLUMORA_JUCE_DEFINITIONS JUCE_LOG_ASSERTIONS=1)
endif()

# The modules the DSP library uses (juce_dsp needs juce_audio_formats), and the rest that the plug-in,
# its editor and the renderer add on top of them.
set(PLUMORA_JUCE_DSP_MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp)
set(PLUMORA_JUCE_PLUGIN_MODULES
    juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_devices juce_audio_processors juce_audio_utils)

# name: the library; MODULES: the modules compiled into it; BASE: the library that holds the modules they
# depend on (linked publicly), so that no module is compiled twice into a program; DEFINITIONS: extra
# compile definitions (the host-side build enables plug-in hosting).
function(plumora_add_juce_library name)
    cmake_parse_arguments(ARG "" "BASE" "MODULES;DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)
    set(all_modules ${PLUMORA_JUCE_DSP_MODULES} ${PLUMORA_JUCE_PLUGIN_MODULES})
    foreach(module ${ARG_MODULES})
        # A module target brings the sources of every module it depends on (and so does $<TARGET_PROPERTY>,
        # which follows the links): only the module's own properties are read, and its links to other
        # modules left out; the system libraries it names stay.
        foreach(property SOURCES COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_OPTIONS LINK_LIBRARIES)
            get_target_property(values ${module} INTERFACE_${property})
            if(NOT values)
                continue()
            endif()
            if(property STREQUAL "SOURCES")
                target_sources(${name} PRIVATE ${values})
            elseif(property STREQUAL "COMPILE_DEFINITIONS")
                target_compile_definitions(${name} PUBLIC ${values})
            elseif(property STREQUAL "INCLUDE_DIRECTORIES")
                target_include_directories(${name} PUBLIC ${values})
            elseif(property STREQUAL "COMPILE_OPTIONS")
                target_compile_options(${name} PUBLIC ${values})
            else()
                list(REMOVE_ITEM values ${all_modules})
                target_link_libraries(${name} PUBLIC ${values})
            endif()
        endforeach()
    endforeach()
    target_link_libraries(${name} PUBLIC ${ARG_BASE} juce::juce_recommended_config_flags)
    target_compile_definitions(${name} PUBLIC ${PLUMORA_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# The DSP library and its tests link juce_dsp_modules alone; everything else links juce_plugin_modules,
# which holds the other modules and links juce_dsp_modules.
plumora_add_juce_library(juce_dsp_modules MODULES ${PLUMORA_JUCE_DSP_MODULES})
target_link_libraries(juce_dsp_modules PUBLIC PkgConfig::FLAC)
plumora_add_juce_library(juce_plugin_modules BASE juce_dsp_modules MODULES ${PLUMORA_JUCE_PLUGIN_MODULES}
    DEFINITIONS JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_LV2=0)
target_link_libraries(juce_plugin_modules PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS ${X11_LIBRARIES})
