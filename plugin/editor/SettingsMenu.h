#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane { class ParameterManager; }

/** The engine settings behind the header's gear: three switch rows (Linear Phase, Stereo
    Processing, Stereo Link), a separator and three choice rows (Dither, Quality, True Peak). Every
    row change is one complete host gesture on its parameter, except True Peak, a hidden setting
    written through the registry ("True Peak: BS.1770" / "True Peak: Precise"); rows read the values
    afresh on each build. Message thread. */
struct SettingsMenu
{
    enum ItemIds { linearPhaseId = 101, stereoId = 102, stereoLinkId = 103, ditherId = 201, qualityId = 202, truePeakId = 203 };

    /** The menu's rows; a parameter the registry does not hold as a host parameter gets no row. */
    static juce::PopupMenu build (corvane::ParameterManager& registry, juce::LookAndFeel& lookAndFeel);
};
