#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

TEST (StandaloneAudio, OffersJackBesideAlsa)
{
    // The Standalone's audio settings list the device manager's default types.
    juce::AudioDeviceManager devices;
    juce::StringArray types;
    for (auto* type : devices.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");
}
