/*
 * Turns the version texts fixed at compile time into a TBuildInfo record and adds the date of a
 * program file. GetBuildInfo hands the running program's path to GetFileBuildInfo, which clears
 * the record, takes the numbers from GetCompiledVersion and lets SetBuildVersion store them. The
 * numbers therefore come from this build whichever file is named; the file itself contributes its
 * existence check and its date.
 */
#include "orv_lib/common/core/buildinfo.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#ifndef ORV_VERSION_TEXT
#define ORV_VERSION_TEXT "1.0.0.0"
#endif
#ifndef ORV_PROGRAM_RELEASE_TEXT
#define ORV_PROGRAM_RELEASE_TEXT "7.50.22.R"
#endif
#ifndef ORV_PRODUCT_NAME
#define ORV_PRODUCT_NAME "Tessaron"
#endif

void SetBuildVersion(TBuildInfo &Info, quint32 Major, quint32 Minor, quint32 Release, quint32 Build)
{
    Info.Major = Major;
    Info.Minor = Minor;
    Info.Release = Release;
    Info.Build = Build;
    // The precision pads with zeros, so 7 and 5 give 7.05.
    Info.Version = Format(QStringLiteral("%1.1d.%2.2d"), Major, Minor);
}

QString FormatBuildText(quint32 Build)
{
    return QStringLiteral("B") + Format(QStringLiteral("%4.4d"), Build);
}

void GetCompiledVersion(quint32 &Major, quint32 &Minor, quint32 &Release, quint32 &Build)
{
    // Missing parts stay 0, parts past the fourth are ignored and a part that is not a number
    // becomes 0: "7.50" gives 7, 50, 0, 0.
    const QStringList parts = QString::fromLatin1(ORV_VERSION_TEXT).split(QLatin1Char('.'));
    quint32 v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        v[i] = parts[i].toUInt();
    Major = v[0];
    Minor = v[1];
    Release = v[2];
    Build = v[3];
}

QString CompiledProductName()
{
    return QString::fromUtf8(ORV_PRODUCT_NAME);
}

QString CompiledProgramRelease()
{
    return QString::fromLatin1(ORV_PROGRAM_RELEASE_TEXT);
}

void GetFileBuildInfo(const QString &FileName, TBuildInfo &Info)
{
    Info = TBuildInfo();
    QFileInfo fi(FileName);
    if (!fi.exists())
        throw EOSError(QStringLiteral("The system cannot find the file specified: \"%1\"").arg(FileName), 2);
    quint32 major, minor, release, build;
    GetCompiledVersion(major, minor, release, build);
    Info.ProductName = CompiledProductName();
    SetBuildVersion(Info, major, minor, release, build);
    // UTC keeps the date text the same on machines in different time zones.
    QDateTime written = fi.lastModified().toUTC();
    if (written.isValid()) {
        Info.BuildText = FormatBuildText(build);
        Info.FileDate = written.toString(QStringLiteral("dd/MM/yy"));
    }
}

void GetBuildInfo(TBuildInfo &Info)
{
    GetFileBuildInfo(QCoreApplication::applicationFilePath(), Info);
}
