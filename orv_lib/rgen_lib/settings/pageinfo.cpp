/*
 * Keeps the page setup of a report in an INI section and turns its footer settings into a string
 * of & codes. SaveToIni and LoadFromIni share the key names; loading also works out isDefault_,
 * which the setters clear again. Images are stored under keys numbered from 0, and saving one can
 * first copy its file into an images folder beside the settings file, which changes the stored
 * path. The page setup owns its images.
 */
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"

#include <cmath>

namespace pageinfo_cpp {

// The key names are part of the file format: after renaming one, values saved under the old name
// read as missing.
const QString kFootText = QStringLiteral("Foot text");
const QString kFooterFont = QStringLiteral("Footer font");
const QString kFootingStyle = QStringLiteral("Footing style");
const QString kFooterOnLastPageOnly = QStringLiteral("FooterOnLastPageOnly");
const QString kLeftMargin = QStringLiteral("Left margin");
const QString kRightMargin = QStringLiteral("Right margin");
const QString kTopMargin = QStringLiteral("Top margin");
const QString kBottomMargin = QStringLiteral("Bottom margin");
const QString kFooterOffset = QStringLiteral("Footer offset");
const QString kPageText = QStringLiteral("Page text");
const QString kPageFormatType = QStringLiteral("Page format type");
const QString kPrinterName = QStringLiteral("Printer name");
const QString kLandscape = QStringLiteral("Landscape");
const QString kNonPageBreak = QStringLiteral("NonPageBreak");
const QString kExportFileName = QStringLiteral("Export file name");
const QString kAskForFileName = QStringLiteral("AskForFileName");
const QString kPageHeight = QStringLiteral("Page height");
const QString kPageWidth = QStringLiteral("Page width");
const QString kWaterMarkText = QStringLiteral("WaterMarkText");
const QString kImageCount = QStringLiteral("ImageCount");
const QString kZero = QStringLiteral("0");

// The footer font's own section: the page setup's section, a backslash and
// "Footer font".
QString footerFontSection(const QString &section) { return section + QLatin1Char('\\') + kFooterFont; }

// The settings file behind a facade as its name was spelled (the facade
// keeps it upper-cased); empty for a scratch image, which has no file.
QString diskFileName(TIniFileFake *ini)
{
    TIFile *file = ini->GetIFile();
    return file->IsScratch() ? QString() : file->DiskName();
}

// One backslash anywhere makes it a backslash path; a path without one, even a bare file name,
// gets the slash.
QChar delimiterOf(const QString &path)
{
    return path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
}

// Meant for comparing paths, so that folders spelled with different delimiters still match.
QString sameDelimiters(const QString &path)
{
    QString s = path;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

// A conditional key: written when on, removed when back at its default, so
// that an earlier save's value does not come back on the next load.
void writeOrDelete(TIniFileFake *ini, const QString &section, const QString &key, bool write,
                   const std::function<void()> &writer)
{
    if (write)
        writer();
    else
        ini->DeleteKey(section, key);
}

QString fontPrefix(const TRptFont &font)
{
    // Arial in size 8 and bold gives &"Arial"&8 &B. The space after the size keeps a following
    // text that starts with a digit from running into the number.
    QString f = QStringLiteral("&\"") + font.Name + QStringLiteral("\"&") + QString::number(font.Size)
        + QLatin1Char(' ');
    if (font.Style & fsBold)
        f += QStringLiteral("&B");
    if (font.Style & fsItalic)
        f += QStringLiteral("&I");
    if (font.Style & fsUnderline)
        f += QStringLiteral("&U");
    if (font.Style & fsStrikeOut)
        f += QStringLiteral("&S");
    return f;
}

} // namespace pageinfo_cpp

// ------------------------------------------------------------------ TImageInfo

void TImageInfo::LoadFromIni(TIniFileFake *ini, const QString &section, const QString &suffix)
{
    Background = ini->ReadBool(section, QStringLiteral("ImgBackground") + suffix, true);
    // A text that is no number raises EConvertError here, and loadImages then leaves the whole
    // entry out.
    Height = ReadIniFloat(ini, section, QStringLiteral("ImgHeight") + suffix, pageinfo_cpp::kZero);
    Width = ReadIniFloat(ini, section, QStringLiteral("ImgWidth") + suffix, pageinfo_cpp::kZero);
    Left = ReadIniFloat(ini, section, QStringLiteral("ImgLeft") + suffix, pageinfo_cpp::kZero);
    Top = ReadIniFloat(ini, section, QStringLiteral("ImgTop") + suffix, pageinfo_cpp::kZero);
    FileName = ini->ReadString(section, QStringLiteral("ImgFileName") + suffix, QString());
    OnlyOnFirstPage = ini->ReadBool(section, QStringLiteral("OnlyOnFirstPage") + suffix, false);
}

void TImageInfo::SaveToIni(TIniFileFake *ini, const QString &section, const QString &suffix)
{
    ini->WriteBool(section, QStringLiteral("ImgBackground") + suffix, Background);
    WriteIniFloat(ini, section, QStringLiteral("ImgHeight") + suffix, Height);
    WriteIniFloat(ini, section, QStringLiteral("ImgWidth") + suffix, Width);
    WriteIniFloat(ini, section, QStringLiteral("ImgLeft") + suffix, Left);
    WriteIniFloat(ini, section, QStringLiteral("ImgTop") + suffix, Top);
    // Has to come before the file name is written, because the copy may change FileName to the
    // path in the images folder.
    CopyToImagesFolder(pageinfo_cpp::diskFileName(ini));
    ini->WriteString(section, QStringLiteral("ImgFileName") + suffix, FileName);
    ini->WriteBool(section, QStringLiteral("OnlyOnFirstPage") + suffix, OnlyOnFirstPage);
}

// Copies the image file beside the settings file and points FileName at the copy. Without a
// settings file, a file name or an existing image file nothing happens and the path stays as it
// is.
void TImageInfo::CopyToImagesFolder(const QString &iniFileName)
{
    if (iniFileName.isEmpty() || FileName.isEmpty() || !PlainFileExists(FileName))
        return;
    const QChar delim = pageinfo_cpp::delimiterOf(iniFileName);
    const QString folder = ExtractFilePath(iniFileName) + QStringLiteral("images") + delim;
    if (!DirExists(folder))
        ForceDirectories(folder);
    // If the folder still does not exist after the attempt, the image stays where it is and is
    // saved under its present path.
    if (!DirExists(folder))
        return;
    // The file already lies in the folder. Without this test each save would add another numbered
    // copy of it. Case and the kind of delimiter make no difference.
    if (AnsiSameText(pageinfo_cpp::sameDelimiters(ExtractFilePath(FileName)), pageinfo_cpp::sameDelimiters(folder)))
        return;
    const QString name = ExtractFileName(FileName);
    QString target = folder + name;
    if (PlainFileExists(target)) {
        const QString ext = ExtractFileExt(name);
        const QString base = name.left(name.size() - ext.size());
        // An existing file is not overwritten, since it may be a different image of the same name:
        // when logo.png is taken, logo_1.png is tried, then logo_2.png, until a name is free.
        for (int n = 1;; ++n) {
            target = folder + base + QLatin1Char('_') + QString::number(n) + ext;
            if (!PlainFileExists(target))
                break;
        }
    }
    // FileName changes only once the copy has returned, so after an exception it still names the
    // original file.
    CopyFileOrRaise(FileName, target);
    FileName = target;
}

// ------------------------------------------------------------ TReportPageInfo

TReportPageInfo::TReportPageInfo() { footerFont_.Name = QStringLiteral("Arial"); }

TReportPageInfo::~TReportPageInfo() = default;

void TReportPageInfo::Assign(const TStoredInIniObject &source)
{
    TStoredInIniObject::Assign(source);
    // LoadFromIni clears the printer name and computes isDefault_ afresh, so neither can be relied
    // on to survive a trip through an INI section; both are copied directly, after the base class
    // has done its part. A source of another type has neither.
    if (const auto *page = dynamic_cast<const TReportPageInfo *>(&source)) {
        printerName_ = page->printerName_;
        isDefault_ = page->isDefault_;
    }
}

void TReportPageInfo::SaveToIni(TIniFileFake *ini) const
{
    using namespace pageinfo_cpp;
    const QString s = GetSection();
    WriteQuotedString(ini, s, kFootText, footerText_);
    WriteFontToIni(ini, footerFontSection(s), footerFont_, TRptFont());
    ini->WriteInteger(s, kFootingStyle, footingStyle_);
    writeOrDelete(ini, s, kFooterOnLastPageOnly, FooterOnLastPageOnly,
                  [&] { ini->WriteBool(s, kFooterOnLastPageOnly, true); });
    WriteIniFloat(ini, s, kLeftMargin, leftMargin_);
    WriteIniFloat(ini, s, kRightMargin, rightMargin_);
    WriteIniFloat(ini, s, kTopMargin, topMargin_);
    WriteIniFloat(ini, s, kBottomMargin, bottomMargin_);
    WriteIniFloat(ini, s, kFooterOffset, footerOffset_);
    WriteQuotedString(ini, s, kPageText, pageText_);
    WriteQuotedString(ini, s, kPageFormatType, pageFormatType_);
    WriteQuotedString(ini, s, kPrinterName, printerName_);
    ini->WriteBool(s, kLandscape, landscape_);
    ini->WriteBool(s, kNonPageBreak, nonPageBreak_);
    writeOrDelete(ini, s, kExportFileName, !ExportFileName.isEmpty(),
                  [&] { WriteQuotedString(ini, s, kExportFileName, ExportFileName); });
    writeOrDelete(ini, s, kAskForFileName, AskForFileName, [&] { ini->WriteBool(s, kAskForFileName, true); });
    WriteIniFloat(ini, s, kPageHeight, pageHeight_);
    WriteIniFloat(ini, s, kPageWidth, pageWidth_);
    writeOrDelete(ini, s, kWaterMarkText, !waterMarkText_.isEmpty(),
                  [&] { WriteQuotedString(ini, s, kWaterMarkText, waterMarkText_); });
    // Image keys of an earlier save with more images are not removed, but loading stops at this
    // count and does not see them.
    ini->WriteInteger(s, kImageCount, GetImageCount());
    // Although this method is const, saving an image can change its FileName, because images_
    // holds pointers.
    for (int i = 0; i < GetImageCount(); ++i)
        images_[i]->SaveToIni(ini, s, QString::number(i));
}

void TReportPageInfo::LoadFromIni(TIniFileFake *ini)
{
    using namespace pageinfo_cpp;
    const QString s = GetSection();
    footerText_ = ini->ReadString(s, kFootText, QString());
    // Stays true only as long as the values tested along the way are at their defaults, and ends
    // up in isDefault_.
    bool def = footerText_.isEmpty();

    // The current font serves as its own default in the next call, so keys that are missing leave
    // it equal to this copy.
    const TRptFont before = footerFont_;
    ReadFontFromIni(ini, footerFontSection(s), footerFont_, footerFont_);
    def = def && footerFont_.Size == before.Size && AnsiSameText(footerFont_.Name, before.Name)
        && footerFont_.Color == before.Color;

    pageText_ = ini->ReadString(s, kPageText, QString());
    def = def && pageText_.isEmpty();
    // Bits beyond the four parts mean nothing and are dropped.
    footingStyle_ = ini->ReadInteger(s, kFootingStyle, 0) & (fpPageNumbers | fpDate | fpTime | fpFootText);
    def = def && footingStyle_ == 0;
    FooterOnLastPageOnly = ini->ReadBool(s, kFooterOnLastPageOnly, false);
    nonPageBreak_ = ini->ReadBool(s, kNonPageBreak, false);
    def = def && !FooterOnLastPageOnly && !nonPageBreak_;
    ExportFileName = ini->ReadString(s, kExportFileName, QString());
    AskForFileName = ini->ReadBool(s, kAskForFileName, false);
    def = def && ExportFileName.isEmpty() && !AskForFileName;

    // A missing margin or offset key gives the length default, which counts
    // as a default value.
    const double d = lengthDefault_;
    // ReadIniFloat takes its default as text. QString::number keeps six significant digits, so a
    // default such as 1.5 reads back as exactly the same value and the == comparisons below hold.
    const QString dText = d == 0 ? kZero : QString::number(d);
    bottomMargin_ = ReadIniFloat(ini, s, kBottomMargin, dText);
    leftMargin_ = ReadIniFloat(ini, s, kLeftMargin, dText);
    rightMargin_ = ReadIniFloat(ini, s, kRightMargin, dText);
    topMargin_ = ReadIniFloat(ini, s, kTopMargin, dText);
    footerOffset_ = ReadIniFloat(ini, s, kFooterOffset, dText);
    def = def && bottomMargin_ == d && leftMargin_ == d && rightMargin_ == d && topMargin_ == d
        && footerOffset_ == d;
    pageHeight_ = ReadIniFloat(ini, s, kPageHeight, kZero);
    pageWidth_ = ReadIniFloat(ini, s, kPageWidth, kZero);
    // Sizes within 0.01 of zero count as not set, so 0.005 still passes as a default and 0.5 does
    // not.
    def = def && std::fabs(pageHeight_) < 0.01 && std::fabs(pageWidth_) < 0.01;

    landscape_ = ini->ReadBool(s, kLandscape, false);
    pageFormatType_ = ini->ReadString(s, kPageFormatType, QString());
    def = def && !landscape_ && pageFormatType_.isEmpty();
    // Written for the reader's information only; never read back.
    printerName_.clear();
    waterMarkText_ = ini->ReadString(s, kWaterMarkText, QString());
    // Assigned last, once the tested values are read. The watermark text and the images do not
    // enter into it.
    isDefault_ = def;

    loadImages(ini, s);
}

void TReportPageInfo::loadImages(TIniFileFake *ini, const QString &section)
{
    images_.clear();
    // Image files are looked up only when the settings come from a real file; for a scratch image
    // the entries are kept without the test.
    const bool onDisk = !pageinfo_cpp::diskFileName(ini).isEmpty();
    const int count = ini->ReadInteger(section, pageinfo_cpp::kImageCount, 0);
    for (int i = 0; i < count; ++i) {
        // A fresh object for each entry, so that one whose reading fails halfway is simply
        // discarded.
        auto image = std::make_unique<TImageInfo>();
        try {
            image->LoadFromIni(ini, section, QString::number(i));
        } catch (const Exception &) {
            // An entry that cannot be read is left out.
            continue;
        }
        // Dropping an entry closes the gap at the next save: of images 0, 1 and 2 with the file of
        // 1 missing, the remaining two are saved as 0 and 1.
        if (onDisk && !PlainFileExists(image->FileName))
            continue;
        images_.push_back(std::move(image));
    }
}

// Like the setters after it, this clears isDefault_ even when the value stays the same; a later
// LoadFromIni works the flag out anew.
void TReportPageInfo::SetLeftMargin(double value)
{
    leftMargin_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetRightMargin(double value)
{
    rightMargin_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetTopMargin(double value)
{
    topMargin_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetBottomMargin(double value)
{
    bottomMargin_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetFooterOffset(double value)
{
    footerOffset_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetFooterText(const QString &value)
{
    footerText_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetFootingStyle(TFootingStyle value)
{
    footingStyle_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetLandscape(bool value)
{
    landscape_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetNonPageBreak(bool value)
{
    nonPageBreak_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetPageFormatType(const QString &value)
{
    pageFormatType_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetPageHeight(double value)
{
    pageHeight_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetPageWidth(double value)
{
    pageWidth_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetPageText(const QString &value)
{
    pageText_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetPrinterName(const QString &value)
{
    printerName_ = value;
    isDefault_ = false;
}

void TReportPageInfo::SetFooterFont(const TRptFont &value)
{
    // Names are compared without regard to case, so a font that differs only in the case of its
    // name keeps the present spelling. The default flag is cleared either way.
    const bool same = value.Size == footerFont_.Size && value.Color == footerFont_.Color
        && AnsiSameText(value.Name, footerFont_.Name) && value.Style == footerFont_.Style;
    if (!same)
        footerFont_ = value;
    isDefault_ = false;
}

// An index outside the list raises std::out_of_range; a negative one becomes a huge size_t and is
// caught by the same check. The image stays owned by the page setup.
TImageInfo *TReportPageInfo::GetImage(int index) const { return images_.at(static_cast<size_t>(index)).get(); }

// Takes ownership: the image must come from new, must not be deleted by the caller and must not be
// added twice, or it would be destroyed twice.
void TReportPageInfo::AddImage(TImageInfo *image) { images_.emplace_back(image); }

void TReportPageInfo::RemoveImage(TImageInfo *image)
{
    for (auto it = images_.begin(); it != images_.end(); ++it)
        if (it->get() == image) {
            // Erasing destroys the image, so the caller's pointer is dead afterwards. It also
            // invalidates the iterator, hence the immediate return. An image that is not in the
            // list is ignored.
            images_.erase(it);
            return;
        }
}

QString TReportPageInfo::BuildFooterCodes() const { return BuildFooterCodes(Now()); }

// Builds the centre part first, appends the right part and finally puts the left part in front.
// Page numbers and foot text with page text Page, footer text Draft and plain Arial 8 give &L
// &"Arial"&8 Draft&C &"Arial"&8 Page &P/&N. With no part switched on the string is empty.
QString TReportPageInfo::BuildFooterCodes(TDateTime now) const
{
    const QString f = pageinfo_cpp::fontPrefix(footerFont_);
    const TFormatSettings &fs = FormatSettings();
    QString codes;
    if (footingStyle_ & fpPageNumbers)
        codes += QStringLiteral("&C ") + f + pageText_ + QStringLiteral(" &P/&N");
    const QString right = QStringLiteral(" &R ") + f;
    // Date and time together share a single &R part, formatted in one go; in the other branch at
    // most one of the two tests holds, so there is never a second &R.
    if ((footingStyle_ & fpDate) && (footingStyle_ & fpTime)) {
        codes += right + FormatDateTime(fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat, now);
    } else {
        if (footingStyle_ & fpDate)
            codes += right + FormatDateTime(fs.ShortDateFormat, now);
        if (footingStyle_ & fpTime)
            codes += right + FormatDateTime(fs.LongTimeFormat, now);
    }
    if (footingStyle_ & fpFootText)
        codes = QStringLiteral("&L ") + f + footerText_ + codes;
    return codes;
}
