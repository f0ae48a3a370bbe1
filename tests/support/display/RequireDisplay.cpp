// Linked into the programs whose every test opens windows: without a display they all skip, with the
// reason, instead of waiting for windows that never appear.
#include "support/Display.h"
#include <gtest/gtest.h>

namespace
{
class DisplayRequired final : public testing::Environment
{
    void SetUp() override
    {
        if (! plumora::test::displayAvailable())
            GTEST_SKIP() << plumora::test::noDisplayMessage;
    }
};

[[maybe_unused]] testing::Environment* const displayRequired = testing::AddGlobalTestEnvironment (new DisplayRequired);
} // namespace
