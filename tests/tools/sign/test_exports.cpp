// The library exports exactly its 43 functions: nothing of the libraries
// linked into it shows.
#include "sign_fixture.h"

#include <QtCore/QProcess>
#include <QtCore/QSet>

namespace test_exports_cpp {

// Both sides are compared as sets, so a missing export fails the test just as an extra one does.
TEST(SignExports, DynamicSymbolsAreExactlyTheExports)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(ORV_SIGN_LIBRARY)});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
        GTEST_SKIP() << "nm is not available";
    QSet<QString> found;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A defined symbol is printed as address, type and name. Lines with another number of
        // fields, such as the empty last one, are dropped.
        if (parts.size() == 3)
            found.insert(QString::fromLatin1(parts[2]));
    }
    QSet<QString> expected;
// The names come from the SIGN_FUNCTIONS list, each turned into text by the macro.
#define SIGN_NAME(name) expected.insert(QStringLiteral(#name));
    SIGN_FUNCTIONS(SIGN_NAME)
#undef SIGN_NAME
    EXPECT_EQ(expected.size(), 43);
    EXPECT_EQ(found, expected);
}

} // namespace test_exports_cpp
