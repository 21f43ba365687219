// The client of the demonstration program's second build names its own edition.

#include <gtest/gtest.h>

#include "interceptor/bulwark_state.h"
#include "interceptor/sysinfo.h"

namespace {

// The edition's version text reads the same through the option asked by name ("GET") and by
// number, and the texts 20 and 31 are checked only by their endings, which carry that same
// version.
TEST(ClientEditionVb5, VersionOptionAndStartAndStopTextsNameTheVb5Edition)
{
    EXPECT_EQ(bwOPTION(0, "GET"), vb::Variant("5.00.04 (for Visual Basic 5.0)"));
    EXPECT_EQ(bwOPTION(0, 1), vb::Variant("5.00.04 (for Visual Basic 5.0)"));
    EXPECT_TRUE(bulwark::pfText(20).ends_with(" - start Bulwark client v5.00.04 (for Visual Basic 5.0) data capture"));
    EXPECT_TRUE(bulwark::pfText(31).ends_with(" - stop Bulwark client v5.00.04 (for Visual Basic 5.0) data capture"));
}

// The built edition must be Vb5, the one the version text above names.
TEST(ClientEditionVb5, SystemInformationNamesTheVb5RunTime)
{
    EXPECT_EQ(bulwark::builtEdition(), bulwark::ClientEdition::Vb5);
}

}  // namespace
