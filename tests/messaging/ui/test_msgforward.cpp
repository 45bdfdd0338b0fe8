// The forward chooser's lookup: multiple choice over the kernel's user
// table, the caption given; the messaging windows' start-up hands the
// chooser to the messaging interface.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/messaging/ui/msgforward.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <gtest/gtest.h>

namespace test_msgforward {

TEST(MsgForward, LookupChoosesSeveralUsersUnderTheCaption)
{
    TDBAccess access;
    access.SetUserTableName(QStringLiteral("MEDECINS"));
    TDBAccess::RegisterDefaultDBAccess(&access);
    TDBLookup lookup;
    SetUpForwardLookup(&lookup, QStringLiteral("Forward to"));
    TDBAccess::UnregisterDefaultDBAccess(&access);
    EXPECT_EQ(lookup.Access(), &access);
    EXPECT_EQ(lookup.Style(), lsMultiSelect);
    EXPECT_EQ(lookup.SearchTable(), QStringLiteral("MEDECINS"));
    ASSERT_TRUE(lookup.OnGetCaption);
    QString caption;
    lookup.OnGetCaption(&lookup, caption);
    EXPECT_EQ(caption, QStringLiteral("Forward to"));
}

} // namespace test_msgforward
