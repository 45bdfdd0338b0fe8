/*
 * Writes a one-sheet spreadsheet package by building its XML parts in a temporary folder and
 * zipping that folder onto the target name. Create opens the parts, AddSheet starts the sheet, the
 * caller writes column, row and cell XML through WriteText, and Finish(true) completes, closes and
 * packs them. The cell methods only return XML, but on the way they register texts in the shared
 * strings and looks in the style lists, which is why those two parts are completed last. closed_
 * and sheetEnded_ guard the order of calls. A writer destroyed without a commit leaves the target
 * untouched.
 */
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/text/orvstrutils.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/xlsx/folderzip.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace xlsxwriter_cpp {

// Must be the very first text of a part, so each part gets it in its first write. The shared
// string body has none, as it is only a fragment.
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");

// Left open on purpose: AddSheet adds the worksheet's entry and completeParts writes the closing
// tag.
const QString ContentTypesHead = QStringLiteral(
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"rels\" ContentType="
    "\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType="
    "\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType="
    "\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" ContentType="
    "\"application/vnd.openxmlformats-officedocument.spreadsheetml"
    ".sharedStrings+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd."
    "openxmlformats-package.core-properties+xml\"/>");

// A complete document, closing tag included. Its targets must match the part names used in
// CreatePackage.
const QString PackageRels = QStringLiteral(
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/"
    "package/2006/relationships\">"
    "<Relationship Id=\""
    "rId4000"
    "\" Type=\"http://schemas.openxmlformats."
    "org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\""
    "rId5000"
    "\" Type=\"http://schemas.openxmlformats.org/package/"
    "2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
    "</Relationships>");

const QString CoreProperties = QStringLiteral(
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
    "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:dcmitype=\"http://purl.org/"
    "dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dc:creator>TessaManager</dc:creator>"
    "</cp:coreProperties>");

// Ends inside the sheets element; AddSheet writes the sheet entry and closes the document.
const QString WorkbookHead = QStringLiteral(
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
    "<workbookPr defaultThemeVersion=\"124226\"/><bookViews>"
    "<workbookView xWindow=\"120\" yWindow=\"75\" windowWidth=\"19095\" windowHeight=\"11760\"/></bookViews>"
    "<sheets>");

// The ids rId1000 and rId3000 leave rId1 free for the worksheet, whose relationship CreatePackage
// appends. An id may occur only once in a relationships part.
const QString WorkbookRelsHead = QStringLiteral(
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/"
    "package/2006/relationships\">"
    "<Relationship Id=\""
    "rId1000"
    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\""
    "rId3000"
    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");

const QString SheetHead = QStringLiteral(
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/"
    "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/"
    "officeDocument/2006/relationships\">");

const QString StylesHead = QStringLiteral("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
// Follows the cell formats, since the schema fixes the order of the elements in a style sheet.
const QString StylesTail = QStringLiteral(
    "<dxfs count=\"0\"/>"
    "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
    "</styleSheet>");

// Opening a file does not create its folder, so each folder that createPart writes to has to be
// listed here.
const char *const Folders[] = {"xl",           "xl/_rels",        "_rels",    "xl/worksheets", "xl/worksheets/_rels",
                               "xl/drawings", "xl/drawings/_rels", "xl/media", "docProps"};

// "%g" with "." as the decimal separator.
QString general(double v)
{
    // Built once and kept apart from the global FormatSettings, so numbers in the XML do not
    // follow the user's locale.
    static const TFormatSettings dot = [] {
        TFormatSettings fs;
        fs.DecimalSeparator = QLatin1Char('.');
        return fs;
    }();
    return FloatToStr(v, dot);
}

// The reference of a cell: column letters ("A" to "Z", then "AA" on) and
// the row number counted from 1.
QString cellRef(int column, int row)
{
    // Filled from the end, because both digits and letters come out lowest first. An int needs at
    // most 10 digits and 7 letters, so 32 characters suffice.
    char buf[32];
    char *end = buf + sizeof buf;
    char *p = end;
    // Unsigned, so that adding 1 to the largest int does not overflow. The row must not be
    // negative: -1 would give no digits at all.
    for (unsigned r = unsigned(row) + 1; r; r /= 10)
        *--p = char('0' + r % 10);
    // Letters have no zero, hence the - 1 after each division. Column 27 gives 27 % 26 = 1, "B",
    // then 27 / 26 - 1 = 0, "A", so row 4 yields "AB5".
    for (int c = column;; c = c / 26 - 1) {
        *--p = char('A' + c % 26);
        if (c < 26)
            break;
    }
    // The buffer has no terminating zero, so the length is passed.
    return QString::fromLatin1(p, end - p);
}

// A character a cell text cannot carry: controls other than CR and LF, and
// the two non-characters XML leaves out.
inline bool droppedFromText(char16_t u) { return (u < 32 && u != 13 && u != 10) || u == 0xFFFE || u == 0xFFFF; }

// The first n characters, not splitting a surrogate pair.
QString cutTo(const QString &text, int n)
{
    if (text.size() <= n)
        return text;
    // n must be at least 1 here. If the last kept unit is the first half of a pair, one unit less
    // is taken: a limit of 31 then gives 30.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace xlsxwriter_cpp

TorvXLSXWriter::TorvXLSXWriter(const QString &fileName, int bufferSize) : TCustomTextWriter(fileName, bufferSize) {}

std::unique_ptr<TorvXLSXWriter> TorvXLSXWriter::Create(const QString &fileName, int bufferSize)
{
    std::unique_ptr<TorvXLSXWriter> writer(new TorvXLSXWriter(fileName, bufferSize));
    // If this throws, the writer is destroyed on the way out; Open has then already cleaned up and
    // set closed_, so the destructor has nothing left to do.
    writer->Open();
    return writer;
}

TorvXLSXWriter::~TorvXLSXWriter()
{
    try {
        // Discards an unfinished package. After an earlier Finish this returns at once. Nothing
        // may leave a destructor, so failures end here.
        Finish(false);
    } catch (...) {
    }
}

// The result has two meanings: for numeric fields it is the number itself, for others an index
// into the shared strings. The caller must mark the cell accordingly, and each call for a
// non-empty text counts as a reference.
QString TorvXLSXWriter::FieldText(TField *field)
{
    const QString text = TCustomTextWriter::FieldText(field);
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return text;
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        QString t = text;
        // The base text carries the locale's separator while the XML needs a point: "12,5" becomes
        // "12.5".
        t.replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
        return t;
    }
    default:
        return TextIndex(text);
    }
}

// Does not call the base Open, so no file appears under FileName and stream_ stays null until
// AddSheet.
void TorvXLSXWriter::Open()
{
    try {
        CreatePackage();
    } catch (...) {
        // Files are closed before the folder goes, since some systems refuse to delete open ones.
        // The failure that led here is rethrown, so one from closing is not raised over it.
        closeParts(false);
        removePackageFolder();
        closed_ = true;
        throw;
    }
    fonts_ = std::make_unique<TorvXlFontList>();
    // The first font, border, fill and cell format have index 0, which is what a cell without a
    // style attribute uses. They must be added before any caller's format is resolved.
    fonts_->Add(QStringLiteral("Arial"), 12, 204, 0, 0, 0, 0, 0);
    numberFormats_ = std::make_unique<TorvXlNumFmtList>();
    borders_ = std::make_unique<TorvXlBorders>();
    const quint8 noStyles[5] = {0, 0, 0, 0, 0};
    const int noColors[5] = {0, 0, 0, 0, 0};
    borders_->Add(noStyles, noColors);
    fills_ = std::make_unique<TorvXlFills>();
    fills_->Add(0, -1, -1);
    // Spreadsheet programs reserve the first two fills for "none" and "gray125" whatever the file
    // says, so both places are filled and callers' fills start at 2.
    fills_->Add(17, -1, -1);
    cellFormats_ = std::make_unique<TorvXlCellXFs>();
    cellFormats_->Add(0, 0, 0, 0, 0, 0, 0, 0);
}

std::unique_ptr<TBufFileStream> TorvXLSXWriter::createPart(const QString &name)
{
    // The name is relative to the package folder, whose path already ends in a slash. The folder
    // for the part must exist.
    return std::make_unique<TBufFileStream>(packageFolder_ + name, BufferSize());
}

void TorvXLSXWriter::CreatePackage()
{
    using namespace xlsxwriter_cpp;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orvxlsx-XXXXXX"));
    if (!dir.isValid())
        throw EInOutError(QStringLiteral("Cannot create a temporary folder. %1").arg(dir.errorString()));
    // The folder has to outlive this local object. From here on removePackageFolder is what
    // deletes it, so the path is stored before anything else can throw.
    dir.setAutoRemove(false);
    packageFolder_ = dir.path() + QLatin1Char('/');
    for (const char *folder : Folders)
        if (!QDir().mkpath(packageFolder_ + QLatin1String(folder)))
            throw EInOutError(QStringLiteral("Cannot create folder %1").arg(packageFolder_ + QLatin1String(folder)));

    contentTypes_ = createPart(QStringLiteral("[Content_Types].xml"));
    contentTypes_->WriteText(Declaration + ContentTypesHead);
    sharedStringsPart_ = createPart(QStringLiteral("xl/sharedStrings.xml"));
    sharedStringsPart_->WriteText(Declaration);
    // The strings are collected in a separate file because the opening tag of the real part
    // carries counts that are known only at the end. completeParts joins the two.
    sharedStringsBody_ = createPart(QStringLiteral("xl/_sharedStrings.xml"));
    rels_ = createPart(QStringLiteral("_rels/.rels"));
    rels_->WriteText(Declaration + PackageRels);
    {
        auto core = createPart(QStringLiteral("docProps/core.xml"));
        core->WriteText(Declaration + CoreProperties);
        // Closed explicitly, because Close reports a failed flush while the stream's destructor
        // swallows it.
        core->Close();
    }
    workbook_ = createPart(QStringLiteral("xl/workbook.xml"));
    workbook_->WriteText(Declaration + WorkbookHead);
    // Stays empty until completeParts: the style lists keep growing while cells are written.
    styles_ = createPart(QStringLiteral("xl/styles.xml"));
    workbookRels_ = createPart(QStringLiteral("xl/_rels/workbook.xml.rels"));
    // One arg call replaces both %1 marks, giving rId1 and sheet1.xml. The id must equal the r:id
    // that AddSheet writes into the workbook.
    workbookRels_->WriteText(Declaration + WorkbookRelsHead
                             + QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/"
                                              "officeDocument/2006/relationships/worksheet\" "
                                              "Target=\"worksheets/sheet%1.xml\"/>")
                                   .arg(1));
}

bool TorvXLSXWriter::WriteText(const QString &text, bool newLine)
{
    // stream_ is null before AddSheet and again after Finish; in between, sheetEnded_ marks a
    // sheet whose closing tags are written. The text goes out unescaped, so it must be XML
    // already.
    if (!stream_ || sheetEnded_)
        throw EInvalidOperation(QStringLiteral("No worksheet is open"));
    return TCustomTextWriter::WriteText(text, newLine);
}

void TorvXLSXWriter::AddSheet(const QString &name, int rowCount, int columnCount)
{
    using namespace xlsxwriter_cpp;
    if (closed_)
        throw EInvalidOperation(QStringLiteral("The package is closed"));
    if (!sheetNames_.isEmpty())
        throw EInvalidOperation(QStringLiteral("The package holds one sheet only"));
    sheetNames_ << name;
    const int number = int(sheetNames_.size());
    stream_ = createPart(QStringLiteral("xl/worksheets/sheet%1.xml").arg(number));
    // The last cell used: zero-based counts name the cell before them.
    const int lastColumn = ZeroBasedIndexes ? qMax(0, columnCount - 1) : qMax(1, columnCount);
    // With 3 columns and 10 rows both modes give "A1:C10": zero-based passes (2, 9) straight on,
    // one-based passes (3, 10) and CellRef subtracts 1. Empty counts are raised so that the range
    // is at least A1.
    const int lastRow = ZeroBasedIndexes ? qMax(0, rowCount - 1) : qMax(1, rowCount);
    // Stops after the sheet views. The caller writes the columns, if any, and then opens the
    // sheetData element that EndSheet closes. ZeroBasedIndexes and ShowGridLines are read here, so
    // set them before.
    stream_->WriteText(Declaration + SheetHead + QStringLiteral("<dimension ref=\"A1:") + CellRef(lastColumn, lastRow)
                       + QStringLiteral("\"/><sheetViews><sheetView showGridLines=\"")
                       + QString::number(ShowGridLines ? 1 : 0)
                       + QStringLiteral("\" workbookViewId=\"0\"/></sheetViews>"));
    // The name is cut to 31 characters, the most a spreadsheet program accepts, and only then
    // escaped; the other way round an entity could be cut in two.
    workbook_->WriteText(QStringLiteral("<sheet name=\"") + XlXmlText(cutTo(name, 31))
                         + QStringLiteral("\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr calcId=\"125725\"/></workbook>"));
    contentTypes_->WriteText(QStringLiteral("<Override PartName=\"/xl/worksheets/sheet%1.xml\" "
                                            "ContentType=\"application/vnd.openxmlformats-officedocument."
                                            "spreadsheetml.worksheet+xml\"/>")
                                 .arg(number));
}

void TorvXLSXWriter::EndSheet()
{
    if (!stream_ || sheetEnded_)
        throw EInvalidOperation(QStringLiteral("No worksheet is open"));
    stream_->WriteText(QStringLiteral("</sheetData></worksheet>"));
    stream_->Close();
    // Set after the close, so a failed flush does not pass for a finished sheet. stream_ itself
    // stays allocated until closeParts.
    sheetEnded_ = true;
}

void TorvXLSXWriter::completeParts()
{
    using namespace xlsxwriter_cpp;
    if (sheetNames_.isEmpty())
        throw EInvalidOperation(QStringLiteral("The package has no sheet"));
    // The caller may leave EndSheet out; the sheet is then ended here.
    if (!sheetEnded_)
        EndSheet();
    contentTypes_->WriteText(QStringLiteral("</Types>"));
    // Runs after the last cell, when the lists hold each style in use. The sequence of number
    // formats, fonts, fills, borders and cell formats is the one the schema demands.
    styles_->WriteText(Declaration + StylesHead + numberFormats_->Xml() + fonts_->Xml() + fills_->Xml()
                       + borders_->Xml() + cellFormats_->Xml() + StylesTail);
    workbookRels_->WriteText(QStringLiteral("</Relationships>"));
    // count includes repeats, uniqueCount does not: the texts "a", "b", "a" give 3 and 2.
    sharedStringsPart_->WriteText(
        QStringLiteral("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"%1\" "
                       "uniqueCount=\"%2\">")
            .arg(QString::number(stringReferences_), QString::number(sharedStrings_.size())));
    sharedStringsPart_->CopyFrom(*sharedStringsBody_);
    sharedStringsPart_->WriteText(QStringLiteral("</sst>"));
}

void TorvXLSXWriter::closeParts(bool raise)
{
    std::unique_ptr<TBufFileStream> *parts[] = {&stream_,    &contentTypes_,      &rels_,
                                                &styles_,    &workbook_,          &sharedStringsPart_,
                                                &sharedStringsBody_, &workbookRels_};
    // A failure on one part does not stop the loop, so the rest are still closed. The first
    // message is kept as the most telling one.
    QString failure;
    for (auto *part : parts) {
        if (!*part)
            continue;
        try {
            (*part)->Close();
        } catch (const Exception &e) {
            if (failure.isEmpty())
                failure = e.Message();
        }
        // A null pointer marks the part as done, so the second call that Finish makes after a
        // failure skips it.
        part->reset();
    }
    // The fragment's text is already in the real part. It has to go before the folder is zipped,
    // or it would end up in the package.
    if (!packageFolder_.isEmpty())
        QFile::remove(packageFolder_ + QStringLiteral("xl/_sharedStrings.xml"));
    if (raise && !failure.isEmpty())
        throw EWriteError(failure);
}

void TorvXLSXWriter::commitPackage()
{
    // Built beside the target and renamed onto it only when whole.
    const QString target = FileName();
    if (target.isEmpty())
        throw EWriteError(QStringLiteral("FileName is empty!"));
    QString temp;
    // The name stays in the target's folder, because a rename works only within one file system.
    // The loop draws again while the name is taken.
    do
        temp = target + QStringLiteral(".~") + QString::number(QRandomGenerator::global()->generate(), 36);
    while (QFileInfo::exists(temp));
    TorvFolderZip zip;
    zip.AddFolder(packageFolder_);
    try {
        zip.SaveToFile(temp);
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
            throw EWriteError(QStringLiteral("Cannot write \"%1\". %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
    } catch (...) {
        // Drops the partial or unrenamed file, so a failed save leaves an existing target as it
        // was.
        QFile::remove(temp);
        throw;
    }
}

void TorvXLSXWriter::Finish(bool commit)
{
    if (closed_)
        return;
    // Set before the work, so a failed Finish is not tried again, neither by the caller nor by the
    // destructor.
    closed_ = true;
    // Runs when the function is left, by return or by exception. It is declared before the try
    // block so that the handler closes the parts before the folder is deleted.
    const auto removed = OnScopeExit([this] { removePackageFolder(); });
    try {
        if (commit)
            completeParts();
        // Closing comes before packing: buffered text reaches the files only now, and the zip
        // reads the files. A write failure matters only for a commit, hence the argument.
        closeParts(commit);
        if (commit)
            commitPackage();
    } catch (...) {
        closeParts(false);
        throw;
    }
}

void TorvXLSXWriter::removePackageFolder()
{
    // The path is still empty when no temporary folder could be made. Clearing it afterwards keeps
    // a second call from deleting again.
    if (!packageFolder_.isEmpty())
        DeleteFolderTree(packageFolder_);
    packageFolder_.clear();
}

QString TorvXLSXWriter::CellRef(int column, int row) const
{
    // After this step both modes count from 0: one-based (1, 1) becomes (0, 0), "A1". A one-based
    // 0 becomes -1 and is rejected below.
    if (!ZeroBasedIndexes) {
        --column;
        --row;
    }
    if (column < 0 || row < 0)
        throw EInvalidArgument(QStringLiteral("Cell (%1, %2) is outside the sheet").arg(QString::number(column), QString::number(row)));
    return xlsxwriter_cpp::cellRef(column, row);
}

// Gives the index as text, or an empty text when nothing is left to store. Callers take the empty
// result to mean that the cell has no value.
QString TorvXLSXWriter::TextIndex(const QString &text)
{
    using xlsxwriter_cpp::droppedFromText;
    qsizetype first = 0;
    // Looks for the first unwanted character. Most texts have none and go on without being copied.
    while (first < text.size() && !droppedFromText(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text.isEmpty() ? QString() : QString::number(SharedStringIndexOf(text));
    // Cleaning comes before the lookup, so texts that differ only in dropped characters share one
    // entry. "A", tab, "B" becomes "AB", as tabs are dropped here although XlXmlText would keep
    // them.
    QString clean = text.left(first);
    for (qsizetype i = first + 1; i < text.size(); ++i)
        if (!droppedFromText(text.at(i).unicode()))
            clean += text.at(i);
    if (clean.isEmpty())
        return QString();
    return QString::number(SharedStringIndexOf(clean));
}

int TorvXLSXWriter::SharedStringIndexOf(const QString &text)
{
    // Counted before the lookup, so a repeated text adds a reference but no entry.
    ++stringReferences_;
    const auto it = sharedStrings_.constFind(text);
    if (it != sharedStrings_.constEnd())
        return it.value();
    // The size before the insert is the new index, and it equals the entry's place in the body
    // file. Each new text must therefore be written exactly once and in this order.
    const int index = int(sharedStrings_.size());
    sharedStrings_.insert(text, index);
    sharedStringsBody_->WriteText(QStringLiteral("<si><t>") + XlXmlText(text) + QStringLiteral("</t></si>"));
    return index;
}

QString TorvXLSXWriter::styleAttribute(TorvXlCellFormat *format)
{
    if (!format)
        return QString();
    // The first use binds the format to this writer's lists. One already resolved keeps its index,
    // so a format must not be shared between writers.
    if (!format->Resolved() && !format->HasStyles())
        AttachStyles(*format);
    const int xf = format->Resolve();
    // Index 0 is the default look and needs no attribute.
    return xf >= 1 ? QStringLiteral(" s=\"") + QString::number(xf) + QLatin1Char('"') : QString();
}

// The number is written unescaped and must use a point as its separator. With no t attribute the
// reader takes the value as a number.
QString TorvXLSXWriter::numberCellXml(const QString &number, int row, int column, TorvXlCellFormat *format)
{
    QString xml;
    xml.reserve(40 + number.size());
    xml += QLatin1String("<c r=\"");
    xml += CellRef(column, row);
    xml += QLatin1Char('"');
    if (format)
        xml += styleAttribute(format);
    xml += QLatin1String("><v>");
    xml += number;
    xml += QLatin1String("</v></c>");
    return xml;
}

QString TorvXLSXWriter::Cell(bool tryNumber, const QString &text, int row, int column, TorvXlCellFormat *format)
{
    if (tryNumber) {
        QString number;
        // Both checks must accept the text; otherwise it goes on below as a shared string.
        if (TryNormalizeNumber(text, number) && IsFloatText(number)) {
            const QChar decimal = FormatSettings().DecimalSeparator;
            if (decimal != QLatin1Char('.'))
                number.replace(decimal, QLatin1Char('.'));
            const qsizetype dot = number.indexOf(QLatin1Char('.'));
            // Drops a fraction made of zeros only: in "12.00" the scan reaches the end and "12" is
            // left, while in "12.50" it stops at the 5 and nothing is cut.
            if (dot >= 0) {
                qsizetype i = dot + 1;
                while (i < number.size() && number.at(i) == QLatin1Char('0'))
                    ++i;
                if (i == number.size())
                    number.truncate(dot);
            }
            return numberCellXml(number, row, column, format);
        }
    }
    const QString value = TextIndex(text);
    QString xml;
    xml.reserve(48);
    xml += QLatin1String("<c r=\"");
    if (value.isEmpty()) {
        // An empty cell is worth writing only for its border or for centring across the selection
        // (6), where the text spreads over the empty cells next to it. Otherwise nothing is
        // returned and the row simply skips the cell.
        if (!format || (format->Horizontal != 6 && format->Border.IsEmpty()))
            return QString();
        // A styled cell without a value: an empty shared-string value is not
        // an index.
        xml += CellRef(column, row);
        xml += QLatin1Char('"');
        xml += styleAttribute(format);
        xml += QLatin1String("/>");
        return xml;
    }
    xml += CellRef(column, row);
    // t="s" tells the reader that the value is an index into the shared strings, not the text
    // itself.
    xml += QLatin1String("\" t=\"s\"");
    if (format)
        xml += styleAttribute(format);
    xml += QLatin1String("><v>");
    xml += value;
    xml += QLatin1String("</v></c>");
    return xml;
}

QString TorvXLSXWriter::TextCell(const QString &text, int row, int column, TorvXlCellFormat *format)
{
    // No attempt at a number is made, so a code such as "007" keeps its zeros.
    return Cell(false, text, row, column, format);
}

QString TorvXLSXWriter::NumberCell(double value, int row, int column, TorvXlCellFormat *format)
{
    // The general text of a finite value is a number as it stands ("." as
    // its separator); NAN and INF are texts.
    if (std::isfinite(value))
        return numberCellXml(xlsxwriter_cpp::general(value), row, column, format);
    return Cell(true, FloatToStr(value), row, column, format);
}

QString TorvXLSXWriter::ColumnsXml(const QList<double> &widths) const
{
    // The schema requires at least one col inside cols, so an empty list writes nothing.
    if (widths.isEmpty())
        return QString();
    QString out = QStringLiteral("<cols>");
    for (int i = 0; i < widths.size(); ++i) {
        // Columns count from 1 here, whatever ZeroBasedIndexes says.
        const QString n = QString::number(i + 1);
        // The width text is cut to 11 characters: 10.3333333333333 is written as 10.33333333.
        out += QStringLiteral("<col min=\"") + n + QStringLiteral("\" max=\"") + n + QStringLiteral("\" width=\"")
               + xlsxwriter_cpp::general(widths.at(i)).left(11) + QStringLiteral("\" customWidth=\"1\" />");
    }
    return out + QStringLiteral("</cols>");
}

QString TorvXLSXWriter::RowStart(int rowNumber, int spanEnd, bool hidden, double height) const
{
    // A height of -1 or less means the default height; 0 is a real height and is written.
    const QString ht = height > -1 ? QStringLiteral("ht=\"") + xlsxwriter_cpp::general(height)
                                         + QStringLiteral("\" customHeight=\"1\"")
                                   : QString();
    // rowNumber is written as given and counts from 1 even when the cells use zero-based indexes,
    // so cells built with row 0 belong in row 1. The element is left open for the cells and the
    // caller closes it.
    return QStringLiteral("<row r=\"") + QString::number(rowNumber) + QStringLiteral("\" ") + ht
           + QStringLiteral(" spans=\"1:") + QString::number(spanEnd) + QLatin1Char('"')
           + (hidden ? QStringLiteral(" hidden=\"1\"") : QString()) + QLatin1Char('>');
}

QString TorvXLSXWriter::Row(int rowNumber, int spanEnd, double height, const QString &cellsXml) const
{
    return RowStart(rowNumber, spanEnd, false, height) + cellsXml + QStringLiteral("</row>");
}

void TorvXLSXWriter::SetDefaultFont(const QString &name, int size, int charset)
{
    // Font 0 is changed in place, so cells without a style and formats already resolved to it take
    // the new font. Its colour and marks stay. It must be called before Finish writes the styles.
    TorvXlFont *font = fonts_->Item(0);
    font->Name = name;
    font->Size = size;
    font->Charset = charset;
    // Without this the list would still find font 0 under its old content and add the new one a
    // second time.
    fonts_->Rekey(0);
}

TorvXlStyleLists TorvXLSXWriter::Styles()
{
    // The values are positional and must follow the field order of the struct. The pointers are
    // borrowed: a format that holds them must not be resolved after the writer is gone.
    return TorvXlStyleLists{fonts_.get(), numberFormats_.get(), borders_.get(), fills_.get(), cellFormats_.get()};
}

// Optional for the caller, since styleAttribute attaches a format that has no lists yet; it is
// needed only to resolve one before its first cell.
void TorvXLSXWriter::AttachStyles(TorvXlCellFormat &cellFormat) { cellFormat.AttachStyles(Styles()); }
