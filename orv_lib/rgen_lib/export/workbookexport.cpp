/*
 * Copies the sheets of a report workbook into a freshly created book and writes that book out, as
 * a new file or behind the sheets of an existing one. ExportWorkbook makes the name local, has the
 * folder and file name checked, and then passes the mode on as a format code: zero or more means a
 * new file, a negative code means read, append and write back. The source book is taken by const
 * reference and is not changed here.
 */
#include "orv_lib/rgen_lib/export/workbookexport.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/book/f1write.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/rgen_lib/longtext/longfields.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace workbookexport_cpp {

// Uses the fallback when there is no TLCC instance, no rep_proc or an empty text, so a caller gets
// a message in each case.
QString repProcText(int index, const QString &fallback)
{
    if (TLCC *lcc = TLCC::Instance())
        if (lcc->rep_proc) {
            const QString text = lcc->rep_proc->GetConst(index);
            if (!text.isEmpty())
                return text;
        }
    return fallback;
}

// Sheet numbers start at 1. The sheet being named is passed as except so that it does not clash
// with itself; "Data" and "DATA" do clash.
bool sheetNameTaken(const TF1BookNew &book, const QString &name, int except)
{
    for (int s = 1; s <= book.NumSheets(); ++s)
        if (s != except && book.SheetName(s).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The folder must exist or be created; errors name the folder or file as
// the user gave it.
void checkTarget(const QString &fileName, const QString &local)
{
    const QString folder = QFileInfo(local).absolutePath();
    if (!QDir().mkpath(folder)) {
        // The folder as given runs up to and including the last backslash; a name without one is
        // reported by its local folder.
        const int cut = int(fileName.lastIndexOf(QLatin1Char('\\')));
        const QString given = cut >= 0 ? fileName.left(cut + 1) : folder;
        bool invalid = false;
        // Starts at 2 to pass over a drive prefix such as "C:". The loop runs after mkpath has
        // failed and merely picks the message.
        for (int i = 2; i < given.size(); ++i)
            invalid = invalid || (given.at(i) != QLatin1Char('/') && IsInvalidExportChar(given.at(i)));
        if (invalid)
            throw EReportException(
                Format(repProcText(15, QStringLiteral("Недопустимое имя папки \"%s\"")), given));
        throw EReportException(Format(repProcText(16, QStringLiteral("Невозможно создать папку \"%s\"")), given));
    }
    const QString file = QFileInfo(local).fileName();
    for (const QChar c : file)
        if (IsInvalidExportChar(c))
            throw EReportException(Format(repProcText(14, QStringLiteral("Недопустимое имя файла \"%s\"")), fileName));
}

} // namespace workbookexport_cpp

int ExportTypeFormat(int ExportType)
{
    switch (ExportType) {
    case 1:
        return F1FileExcel5;
    case 2:
        return F1FileExcel4;
    case 3:
        return F1FileBookVts;
    default:
        return 0;
    }
}

int SaveEntryFormat(int Entry)
{
    static constexpr int codes[5] = {F1FileExcel4, F1FileExcel5, F1FileTabbedTextValues, F1FileHtml, F1FileBookVts};
    // The range test protects the index: entry 3 reads codes[2], while 0 or 6 gets F1FileExcel5.
    return Entry >= 1 && Entry <= 5 ? codes[Entry - 1] : F1FileExcel5;
}

QString ExportLocalName(const QString &FileName)
{
    if (FileName.startsWith(QLatin1Char('/')))
        return FileName;
    return orvwin::LocalPath(FileName);
}

void AppendWorkbookSheets(const TF1BookNew &Source, TF1BookNew &Target, bool Replace)
{
    // Offset of the copies: with 3 sheets in Target and 2 in Source, appending fills sheets 4 and
    // 5, replacing fills 1 and 2.
    const int own = Replace ? 0 : Target.NumSheets();
    const int count = Source.NumSheets();
    if (Replace) {
        if (Target.NumSheets() < count)
            Target.InsertSheets(Target.NumSheets() + 1, count - Target.NumSheets());
        else if (Target.NumSheets() > count)
            Target.DeleteSheets(count + 1, Target.NumSheets() - count);
        // Free names first, so that the copies' names are theirs.
        for (int s = 1; s <= count; ++s)
            Target.SetSheetName(s, QStringLiteral("\x01%1").arg(s));
    } else {
        Target.InsertSheets(own + 1, count);
    }
    for (int i = 1; i <= count; ++i) {
        const int target = own + i;
        Target.CopySheet(Source, i, target);
        QString name = ValidSheetName(Source.SheetName(i));
        // Copies named earlier in the loop count as well: a second "Data" becomes "Data_", a third
        // "Data__".
        while (workbookexport_cpp::sheetNameTaken(Target, name, target))
            name += QLatin1Char('_');
        Target.SetSheetName(target, name);
    }
    Target.SetSheet(own + 1);
}

int WriteWorkbookFormat(const TF1BookNew &Source, const QString &FileName, int Format, bool Numbers)
{
    const std::unique_ptr<TF1BookNew> book = CreateFormulaOneBook();
    book->SetColWidthUnits(F1ColWidthTwips);
    book->CopyPalette(Source.BookHandle());
    int format = Format;
    if (Format < 0) {
        format = book->Read(FileName);
        AppendWorkbookSheets(Source, *book, false);
    } else {
        AppendWorkbookSheets(Source, *book, true);
    }
    // Gets the whole book, so when appending it also receives the sheets read from the file.
    if (Numbers)
        ConvertBookTextToNumbers(*book);
    book->Write(FileName, format);
    return format;
}

void ExportWorkbook(const TF1BookNew &Source, bool NewFile, bool Numbers, int ExportType, const QString &FileName)
{
    const QString local = ExportLocalName(FileName);
    workbookexport_cpp::checkTarget(FileName, local);
    WriteWorkbookFormat(Source, local, NewFile ? ExportTypeFormat(ExportType) : -1, Numbers);
}
