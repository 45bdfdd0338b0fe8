#pragma once
// A report's page setup: margins, paper, orientation, footer, page text,
// watermark, export file name and the pictures placed on its pages, kept as
// the keys of one INI section (a report keeps it in "Report info" of its
// result model).  Lengths are centimetres.

#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/settings/inifont.h"
#include "orv_lib/rgen_lib/settings/storedini.h"

#include <memory>
#include <vector>

// One picture placed on report pages.
class TImageInfo : public TObject
{
public:
    bool Background = false;
    double Height = 0;
    double Width = 0;
    double Left = 0;
    double Top = 0;
    QString FileName;
    bool OnlyOnFirstPage = false;

    // The keys of the picture, each name followed by suffix.  A picture
    // read has Background on unless the section says otherwise; a malformed
    // number raises EConvertError.
    void LoadFromIni(TIniFileFake *ini, const QString &section, const QString &suffix);
    // Writes the keys; into a settings file (not a scratch image) the
    // picture is first moved beside the file (CopyToImagesFolder), so
    // FileName is the copy's.
    void SaveToIni(TIniFileFake *ini, const QString &section, const QString &suffix);
    // When iniFileName names a settings file and the picture exists: copies
    // the picture into the folder "images" beside that file (made when
    // missing) unless it lies there already, under the first free name
    // (name, name_1, name_2, ... with the extension), and FileName becomes
    // the copy.  A failed copy raises EOSError naming both files.
    void CopyToImagesFolder(const QString &iniFileName);
};

// The parts of the footer.
enum TFootingPart : int { fpPageNumbers = 1, fpDate = 2, fpTime = 4, fpFootText = 8 };
using TFootingStyle = int;

class TReportPageInfo : public TStoredInIniObject
{
public:
    // A font named "Arial" (otherwise a new font's), no pictures, every
    // other value empty, zero or off; IsDefault.
    TReportPageInfo();
    ~TReportPageInfo() override;

    // The base copy through a scratch image, then the printer name and
    // IsDefault of a page setup source, which the INI copy does not carry.
    void Assign(const TStoredInIniObject &source) override;
    void SaveToIni(TIniFileFake *ini) const override;
    // Reads every key back (missing keys give their defaults; the printer
    // name is never read and ends empty) and works out IsDefault.  From a
    // settings file (not a scratch image) a picture whose file is missing
    // is left out; so is a picture entry that cannot be read.  A
    // malformed margin, offset or paper size raises EConvertError naming
    // the text; the values read before it stay.
    void LoadFromIni(TIniFileFake *ini) override;

    // True while the object holds the default values: after creation,
    // recomputed by each load, copied by Assign, cleared by every setter
    // (also one given the current value) except the watermark's.
    bool IsDefault() const { return isDefault_; }

    double LeftMargin() const { return leftMargin_; }
    double RightMargin() const { return rightMargin_; }
    double TopMargin() const { return topMargin_; }
    double BottomMargin() const { return bottomMargin_; }
    double FooterOffset() const { return footerOffset_; }
    const QString &FooterText() const { return footerText_; }
    TFootingStyle FootingStyle() const { return footingStyle_; }
    bool Landscape() const { return landscape_; }
    bool NonPageBreak() const { return nonPageBreak_; }
    const QString &PageFormatType() const { return pageFormatType_; }
    double PageHeight() const { return pageHeight_; }
    double PageWidth() const { return pageWidth_; }
    const QString &PageText() const { return pageText_; }
    const QString &PrinterName() const { return printerName_; }
    const TRptFont &FooterFont() const { return footerFont_; }
    const QString &WaterMarkText() const { return waterMarkText_; }

    void SetLeftMargin(double value);
    void SetRightMargin(double value);
    void SetTopMargin(double value);
    void SetBottomMargin(double value);
    void SetFooterOffset(double value);
    void SetFooterText(const QString &value);
    void SetFootingStyle(TFootingStyle value);
    void SetLandscape(bool value);
    void SetNonPageBreak(bool value);
    void SetPageFormatType(const QString &value);
    void SetPageHeight(double value);
    void SetPageWidth(double value);
    void SetPageText(const QString &value);
    void SetPrinterName(const QString &value);
    void SetFooterFont(const TRptFont &value);
    void SetWaterMarkText(const QString &value) { waterMarkText_ = value; }

    // The margins and footer offset (cm) a load gives for keys the section
    // lacks, 0 unless set (a report source's page setup starts at 1 cm and
    // keeps that for a result model without those keys); a length equal to
    // it counts as a default for IsDefault.  Leaves the values and
    // IsDefault alone.
    double LengthDefault() const { return lengthDefault_; }
    void SetLengthDefault(double value) { lengthDefault_ = value; }

    // Plain values (they leave IsDefault alone).
    bool AskForFileName = false;
    QString ExportFileName;
    bool FooterOnLastPageOnly = false;

    // The paper as it lies: width and height swapped in landscape.
    double GetOrientedPageWidth() const { return landscape_ ? pageHeight_ : pageWidth_; }
    double GetOrientedPageHeight() const { return landscape_ ? pageWidth_ : pageHeight_; }

    // The height kept free at the foot of a page: the bottom margin, or
    // when any footer part is on the footer font's size times 2.54 over the
    // screen's vertical pixels per inch plus the footer offset, whichever
    // is more.
    double GetFooterHeight() const;
    double GetFooterHeight(double screenPixelsPerInchY) const;
    // The width and height left for the report on a page: on the page
    // setup's printer (else the default printer) and paper (else the
    // printer's selected paper), the sheet in the page's orientation less
    // the larger of each margin and the printer's unprintable margin (the
    // footer height at the foot); without a printer or paper, the oriented
    // page size less the margins.  Defined with the printers
    // (rgen_lib/printers).
    double GetPrintableWidth() const;
    double GetPrintableHeight() const;

    TImageInfo *GetImage(int index) const;
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    // The page setup takes the picture over.
    void AddImage(TImageInfo *image);
    // Removes and frees the picture (nothing when it is not one of ours).
    void RemoveImage(TImageInfo *image);

    // The spreadsheet page-footer text of the footer parts (&L, &C and &R
    // open the left, centre and right parts; &P is the page number, &N the
    // number of pages), the date and time those of now.
    QString BuildFooterCodes() const;
    QString BuildFooterCodes(TDateTime now) const;

private:
    void loadImages(TIniFileFake *ini, const QString &section);

    std::vector<std::unique_ptr<TImageInfo>> images_;
    double bottomMargin_ = 0;
    double lengthDefault_ = 0;
    TRptFont footerFont_;
    double footerOffset_ = 0;
    QString footerText_;
    TFootingStyle footingStyle_ = 0;
    bool landscape_ = false;
    double leftMargin_ = 0;
    bool nonPageBreak_ = false;
    QString pageText_;
    QString printerName_;
    double rightMargin_ = 0;
    double topMargin_ = 0;
    QString pageFormatType_;
    double pageHeight_ = 0;
    double pageWidth_ = 0;
    bool isDefault_ = true;
    QString waterMarkText_;
};
