#include "tools/vx_setup/support/setupvalues.h"

#include "orv_lib/common/core/buildinfo.h"

#include <exception>

void InitSetupBuildTexts()
{
    TBuildInfo info;
    try {
        GetBuildInfo(info);
    } catch (const std::exception &) {
        // No program file to date: the numbers still come from the build.
        quint32 major, minor, release, build;
        GetCompiledVersion(major, minor, release, build);
        SetBuildVersion(info, major, minor, release, build);
    }
    SetupBuildVersion = info.Version.left(4);
    SetupBuildText = info.BuildText.left(16);
    SetupBuildDate = info.FileDate.left(8);
}

void SetSetupFolders(const QString &PrivateFolder, const QString &LocalFolder, const QString &DatabaseFolder)
{
    SetupPrivateFolder = PrivateFolder.toUpper();
    SetupLocalFolder = LocalFolder.toUpper();
    SetupDatabaseFolder = EnsureTrailingBackslash(DatabaseFolder);
}

void ClearSetupFolders()
{
    SetupPrivateFolder.clear();
    SetupLocalFolder.clear();
    SetupDatabaseFolder.clear();
    SetupClientIni.clear();
}

QString GetProgramRelease()
{
    return CompiledProgramRelease();
}

QString EnsureTrailingBackslash(const QString &Path)
{
    if (Path.isEmpty() || Path.endsWith(QLatin1Char('\\')))
        return Path;
    return Path + QLatin1Char('\\');
}

QString HtmlToPlainText(const QString &Text)
{
    struct Replacement {
        const char *from;
        const char16_t *to;
    };
    static const Replacement table[] = {
        {"<SUP>&reg;</SUP>", u"\u00AE"},
        {"&reg;", u"\u00AE"},
        {"&amp;", u"&"},
        {"&emsp;", u"  "},
        {"&nbsp;", u" "},
        {"&loz;", u""},
        {"&times;", u""},
        {"<SUP>", u""},
        {"</SUP>", u""},
        {"<SUB>", u""},
        {"</SUB>", u""},
        {"<TABLE>", u""},
        {"<TABLE width=\"100%\" border=\"1\">", u""},
        {"</TABLE>", u""},
        {"<CENTER>", u""},
        {"</CENTER>", u""},
        {"<TR>", u""},
        {"</TR>", u""},
        {"<TD>", u""},
        {"<TD Align=Center>", u""},
        {"</TD>", u""},
        {"<I>", u""},
        {"</I>", u""},
        {"<B>", u""},
        {"</B>", u""},
        {"<P>", u"\r\n"},
        {"</P>", u""},
        {"<br>", u"\r\n"},
        {"<BR />", u""},
        {"&mdash;", u"\u2014"},
    };
    QString s = Text;
    for (const Replacement &r : table)
        s.replace(QLatin1String(r.from), QString::fromUtf16(r.to), Qt::CaseInsensitive);
    return s;
}
