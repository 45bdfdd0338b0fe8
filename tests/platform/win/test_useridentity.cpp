// The operating-system user and the workstation's network group.
#include "orv_lib/platform/win/useridentity.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

TEST(UserIdentity, UserFromAccountDatabaseAndGroupWithoutHostName)
{
    const struct passwd *pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(orvwin::OsUserName(), QString::fromLocal8Bit(pw->pw_name));
    // The group never repeats the host's own name nor starts with a dot.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const QString group = orvwin::LanGroupName();
    EXPECT_FALSE(group.startsWith(QLatin1Char('.')));
    EXPECT_FALSE(group.startsWith(QString::fromLocal8Bit(host).section(QLatin1Char('.'), 0, 0) + QLatin1Char('.')));
}
