/*
 * Creates a randomly named folder on construction and removes its whole tree on destruction; a
 * name already taken is replaced by a free one.
 */
#include "TemporaryFolder.h"

namespace plumora::test
{
TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("plumora-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}
} // namespace plumora::test
