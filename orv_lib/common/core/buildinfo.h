#pragma once
// Build information of a program: the version numbers compiled into this
// build (set with the CMake cache value ORV_VERSION, "major.minor.release.build")
// and the date of the program file.

#include <QtCore/QString>

struct TBuildInfo {
    quint32 Major = 0;
    quint32 Minor = 0;
    quint32 Release = 0;
    quint32 Build = 0;
    QString Version;     // Major and Minor as "%1.1d.%2.2d" (7 and 50 give 7.50)
    QString BuildText;   // "B" and Build with at least four digits (B0123)
    QString FileDate;    // last-write date (UTC) as dd/mm/yy
    QString ProductName; // the product's name
};

// Sets the numbers and the Version text; BuildText and FileDate are left
// to the file's date.
void SetBuildVersion(TBuildInfo &Info, quint32 Major, quint32 Minor, quint32 Release, quint32 Build);
// "B" + Build written with at least four digits.
QString FormatBuildText(quint32 Build);

// The version numbers compiled into this build.
void GetCompiledVersion(quint32 &Major, quint32 &Minor, quint32 &Release, quint32 &Build);
QString CompiledProductName();
// The release text compiled into this build (the CMake cache value
// ORV_PROGRAM_RELEASE, "7.50.22.R" by default).
QString CompiledProgramRelease();

// Info is cleared, then filled with the compiled-in version and product
// name; when the file's last-write time can be read, BuildText and
// FileDate are set.  A missing file raises EOSError.
void GetFileBuildInfo(const QString &FileName, TBuildInfo &Info);
// GetFileBuildInfo for the running program's own file.
void GetBuildInfo(TBuildInfo &Info);
