#pragma once

/** The parameters' IDs: what states, presets, hosts and the renderer's --set store and look up, so a
    stored name never changes. Each constant converts wherever a juce::String or const char* ID is taken;
    a misspelt name does not compile. */
namespace ParamIDs
{
inline constexpr char power[] = "power";
inline constexpr char hostBypass[] = "host_bypass";
inline constexpr char inputGain[] = "input_gain";
inline constexpr char outputGain[] = "output_gain";
inline constexpr char focus[] = "focus";
inline constexpr char push[] = "push";
inline constexpr char harmonics[] = "harmonics";
inline constexpr char dimension[] = "dimension";
inline constexpr char harmonicsType[] = "harmonics_type";
inline constexpr char ceiling[] = "ceiling";
inline constexpr char linearPhase[] = "linearphase";
inline constexpr char dither[] = "dither";
inline constexpr char quality[] = "quality";
inline constexpr char stereoMode[] = "stereo";
inline constexpr char stereoLink[] = "stlink";
/** Hidden: saved with the state but not shown to the host. */
inline constexpr char truePeak[] = "truepeak";
inline constexpr char help[] = "help";
} // namespace ParamIDs
