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

# The factory presets go into the "Factory" folder of the preset root, which lives in the data folder
# of whoever installs ($XDG_DATA_HOME, else .local/share below the prefix, a home folder; see
# corvane_framework/presets/PresetFolders.h), so the destination is found at install time.
set(PLUMORA_FACTORY_PRESETS_SOURCE "${CMAKE_SOURCE_DIR}/resources/presets/Factory")
install(CODE "
    set(plumora_data_home \"\$ENV{XDG_DATA_HOME}\")
    if(NOT plumora_data_home MATCHES \"^/\")
        set(plumora_data_home \"\${CMAKE_INSTALL_PREFIX}/.local/share\")
    endif()
    file(INSTALL \"${PLUMORA_FACTORY_PRESETS_SOURCE}\" DESTINATION \"\${plumora_data_home}/Corvane Audio/presets/Plumora\")
")
