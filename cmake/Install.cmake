# Installs the plug-ins where Linux hosts look for them: ~/.vst3, ~/.lv2, and the programs in ~/.local/bin.
set(PLUMORA_USER_HOME "$ENV{HOME}")
get_target_property(PLUMORA_VST3_BUNDLE Plumora_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(PLUMORA_LV2_BUNDLE Plumora_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${PLUMORA_VST3_BUNDLE}" DESTINATION "${PLUMORA_USER_HOME}/.vst3" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${PLUMORA_LV2_BUNDLE}" DESTINATION "${PLUMORA_USER_HOME}/.lv2" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:Plumora_Standalone>" DESTINATION "${PLUMORA_USER_HOME}/.local/bin")
if(TARGET plumora-render)
    install(PROGRAMS "$<TARGET_FILE:plumora-render>" DESTINATION "${PLUMORA_USER_HOME}/.local/bin")
endif()

# The factory presets go into the "Factory" folder of the preset root, which lives in the user's data
# folder ($XDG_DATA_HOME, default ~/.local/share; see corvane_framework/presets/PresetFolders.h).
set(PLUMORA_DATA_HOME "$ENV{XDG_DATA_HOME}")
if(NOT PLUMORA_DATA_HOME MATCHES "^/")
    set(PLUMORA_DATA_HOME "${PLUMORA_USER_HOME}/.local/share")
endif()
install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/presets/Factory"
        DESTINATION "${PLUMORA_DATA_HOME}/Corvane Audio/presets/Plumora")
