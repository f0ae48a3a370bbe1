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

set(PLUMORA_JUCE_MODULES
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_gui_extra)

# name: the library; ARGN: extra compile definitions (the host-side build enables plug-in hosting).
function(plumora_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${PLUMORA_JUCE_MODULES}
        PUBLIC juce::juce_recommended_config_flags juce::pkgconfig_JUCE_IMG_LINUX_DEPS PkgConfig::FLAC ${X11_LIBRARIES})
    target_compile_definitions(${name}
        PUBLIC ${PLUMORA_JUCE_DEFINITIONS} ${ARGN}
        INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name}
        INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

plumora_add_juce_library(juce_plugin_modules JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_LV2=0)
