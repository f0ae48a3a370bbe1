# Installs the plug-ins where Linux hosts look for them: ~/.vst3, ~/.lv2, and the programs in ~/.local/bin.
# The folders are relative to the install prefix, which defaults to the home folder of whoever
# configured the build (CMake's own default, /usr/local, makes no sense for these folders);
# scripts/install passes the current home folder (`--prefix "$HOME"`), so the files land in the home
# of whoever installs, not of whoever configured.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix: a home folder" FORCE)
endif()
get_target_property(PLUMORA_VST3_BUNDLE Plumora_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(PLUMORA_LV2_BUNDLE Plumora_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${PLUMORA_VST3_BUNDLE}" DESTINATION ".vst3" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${PLUMORA_LV2_BUNDLE}" DESTINATION ".lv2" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:Plumora_Standalone>" DESTINATION ".local/bin")
if(TARGET plumora-render)
    install(PROGRAMS "$<TARGET_FILE:plumora-render>" DESTINATION ".local/bin")
endif()
# The factory presets need no step here: they are built into the plug-ins and the renderer, which
# write any that are missing into the user's preset folder when they start.
