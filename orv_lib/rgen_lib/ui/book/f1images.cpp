/*
 * Places the pictures configured in images.ini on a workbook's pages and takes drawing objects off
 * again. PasteImages walks the sheets and their row page breaks and hands a page's start row to
 * pastePage, which reads the section's numbered keys, loads the files and uses F1ColumnPosition
 * and F1RowPosition to turn twips into the fractional cell positions given to AddPicture. The
 * first failed load fills one message string that is carried across pages and sheets. The folder
 * and the warning handler are process-wide settings in function statics, so they have to be set
 * before pasting.
 */
#include "orv_lib/rgen_lib/ui/book/f1images.h"

#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <utility>

namespace f1images_cpp {

TF1ImageWarning &warning()
{
    static TF1ImageWarning w;
    return w;
}

QString normalPath(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The folder given, else the server module's report images folder.
QString folder()
{
    return normalPath(F1ImagesFolder().isEmpty() ? ReportImagesDir() : F1ImagesFolder());
}

QString iniPath()
{
    return QDir(folder()).filePath(QStringLiteral("images.ini"));
}

void showWarning(const QString &message)
{
    // An empty std::function tests false, which leads to the message box.
    if (const TF1ImageWarning &w = warning()) {
        w(message);
        return;
    }
    QMessageBox::warning(QApplication::activeWindow(), QString(), message, QMessageBox::Ok);
}

// The pictures of the page starting at row Start (0 counts as 1); the
// objects pasted on the sheet so far follow LastObject.
void pastePage(const QString &Name, int Count, TF1BookNew &Book, int Start, int &LastObject, QString &Message)
{
    const TIniFile ini(iniPath());
    const int row = Start == 0 ? 1 : Start;
    for (int n = 1; n <= Count; ++n) {
        const QString key = QStringLiteral("IMAGE%1_").arg(n);
        const double x1 = ini.ReadInteger(Name, key + QStringLiteral("X1"), 0);
        const double y1 = ini.ReadInteger(Name, key + QStringLiteral("Y1"), 0);
        const double x2 = ini.ReadInteger(Name, key + QStringLiteral("X2"), 0);
        const double y2 = ini.ReadInteger(Name, key + QStringLiteral("Y2"), 0);
        // QDir::filePath returns an absolute name unchanged, so NAME may also point outside the
        // folder.
        const QString file =
            QDir(folder()).filePath(normalPath(ini.ReadString(Name, key + QStringLiteral("NAME"), QString())));
        QImage picture;
        if (!picture.load(file)) {
            // The picture is left out; the others still go on the page.
            if (Message.isEmpty())
                Message = QStringLiteral("Файл не найден: \"%1\"").arg(file);
            continue;
        }
        // y counts from the page's first row, which puts a picture at the same height on later
        // pages.
        const int id = Book.AddPicture(picture, F1ColumnPosition(Book, x1), F1RowPosition(Book, row, y1),
                                       F1ColumnPosition(Book, x2), F1RowPosition(Book, row, y2));
        LastObject = id;
        Book.SelectObject(id);
        Book.SetSelectionLineStyle(255);
    }
}

} // namespace f1images_cpp

QString &F1ImagesFolder()
{
    static QString folder;
    return folder;
}

void SetF1ImageWarning(TF1ImageWarning Warning)
{
    f1images_cpp::warning() = std::move(Warning);
}

// The folder test matters because QDir takes an empty path as the working directory, whose
// images.ini would then be read.
int GetImageCount(const QString &LogoName)
{
    // Without an images folder there are no pictures.
    if (LogoName.isEmpty() || f1images_cpp::folder().isEmpty())
        return 0;
    return TIniFile(f1images_cpp::iniPath()).ReadInteger(LogoName, QStringLiteral("IMAGES"), 0);
}

// Takes column widths off X until the rest fits. With columns of 1000 twips, X = 2500 leaves 500
// in column 3 and gives 2.5; with column 2 hidden it gives 3.5, as hidden columns still count in
// the number.
double F1ColumnPosition(const TF1BookNew &Book, double X)
{
    int c = 1;
    for (; c < 16384; ++c) {
        if (Book.ColHidden(c))
            continue;
        const double w = Book.ColWidthTwips(c);
        if (X < w)
            return c - 1 + (w > 0 ? X / w : 0);
        X -= w;
    }
    return c - 1;
}

double F1RowPosition(const TF1BookNew &Book, int Start, double Y)
{
    const int end = Book.LastRow() + 10;
    if (Start > end)
        return 0;
    int last = Start;
    for (int r = Start; r <= end; ++r) {
        if (Book.RowHidden(r))
            continue;
        last = r;
        const double h = Book.RowHeight(r);
        if (Y < h)
            return r - 1 + (h > 0 ? Y / h : 0);
        Y -= h;
    }
    // Y lies below the rows searched: on this zero-based scale the number of the last visible row
    // is its bottom edge.
    return last;
}

void PasteImages(const QString &LogoName, TF1BookNew &Book)
{
    const int count = LogoName.isEmpty() ? 0 : GetImageCount(LogoName);
    const int current = Book.Sheet();
    const bool repaint = Book.RepaintFlag;
    Book.RepaintFlag = false;
    // The destructor also runs when pasting throws; the sheet is switched back while repainting is
    // still off.
    struct Restore {
        TF1BookNew &book;
        int sheet;
        bool repaint;
        ~Restore()
        {
            book.SetSheet(sheet);
            book.RepaintFlag = repaint;
        }
    } restore{Book, current, repaint};
    QString message;
    for (int s = 1; s <= Book.NumSheets(); ++s) {
        Book.SetSheet(s);
        int lastObject = 0;
        int start = 0;
        for (;;) {
            f1images_cpp::pastePage(LogoName, count, Book, start, lastObject, message);
            // Searching from start + 1 keeps the break that began this page from being found
            // again.
            const int next = Book.NextRowPageBreak(start + 1);
            if (next == 0)
                break;
            start = next;
        }
        if (!message.isEmpty())
            f1images_cpp::showWarning(message);
    }
}

void RemoveImages(TF1BookNew &Book)
{
    const int current = Book.Sheet();
    const bool repaint = Book.RepaintFlag;
    Book.RepaintFlag = false;
    for (int s = 1; s <= Book.NumSheets(); ++s) {
        Book.SetSheet(s);
        const int first = Book.FirstObject();
        if (first == 0)
            continue;
        Book.SelectObject(first);
        // The whole chain is selected before anything is deleted, so NextObject is not asked about
        // a deleted object.
        for (int id = Book.NextObject(first); id != 0; id = Book.NextObject(id))
            Book.AddObjectToSelection(id);
        Book.DeleteSelectedObjects();
    }
    Book.SetSheet(current);
    Book.RepaintFlag = repaint;
}
