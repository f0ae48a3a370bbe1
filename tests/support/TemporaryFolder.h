#pragma once

#include <juce_core/juce_core.h>

namespace plumora::test
{
/** A fresh, empty folder below the system's temporary folder, deleted with everything in it when
    the object goes. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};
} // namespace plumora::test
