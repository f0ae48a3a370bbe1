/*
 * Overwrites two environment variables with paths below base, which as a member exists before the
 * constructor body runs.
 */
#include "TemporaryUserFolders.h"
#include <cstdlib>

namespace plumora::test
{
TemporaryUserFolders::TemporaryUserFolders()
{
    ::setenv ("XDG_DATA_HOME", base.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", base.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
}
} // namespace plumora::test
