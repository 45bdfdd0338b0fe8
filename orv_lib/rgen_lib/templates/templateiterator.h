#pragma once
// The cell writer through which the template generator builds a report's
// template workbook, so that its layout code does not depend on the
// workbook component; TF1Iterator writes into a workbook model of its own.
// Positions are sheet row and column numbers from 1, lengths centimetres.

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/settings/inifont.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class TReportPageInfo;

ORV_DECLARE_EXCEPTION(EF1Iterator, Exception);

// A rectangle of cells: columns Left to Right, rows Top to Bottom.
struct TIterRect {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    bool operator==(const TIterRect &) const = default;
};

enum TIterVAlign { ivaTop, ivaCenter, ivaBottom };
enum TIterHAlign { ihaLeft, ihaCenter, ihaRight };
enum TIterBorderSide { ibsLeft, ibsTop, ibsRight, ibsBottom };
// A set of border sides: bit 1 << TIterBorderSide.
using TIterBorderSides = int;

// The colour GetFillColor gives for a selection without a pattern.
inline constexpr int kNoFillColor = 0x1FFFFFFF;

// A colour of the settings made RGB: system colours (high bit set) as the
// usual desktop shows them.
int ColorToRGB(int color);

// The first free entry of the 56-entry workbook palette, process-wide; the
// generator sets it to 2 before it builds a template.
int &PaletteFirstFreeEntry();

// The workbooks that batch reports keep in memory, one per batch node,
// given by the statistic reports.  Without one, templates go to the one
// shared template workbook.
class IF1BookPool
{
public:
    virtual ~IF1BookPool();
    // A new workbook registered under the batch node of owner; null when
    // owner belongs to no batch node.
    virtual TF1BookNew *AddBook(TObject *owner) = 0;
    // The workbook registered under a template path, null when none.
    virtual TF1BookNew *FindBook(const QString &key) = 0;
};
void SetF1BookPool(IF1BookPool *pool);
IF1BookPool *GetF1BookPool();

// The process-wide workbook that receives the template built by
// TF1Iterator::SaveAs (created on first use) and that the template build
// reads.
TF1BookNew &SharedTemplateBook();
void FreeSharedTemplateBook();

class TReportFileIterator : public TObject
{
public:
    TReportFileIterator();

    virtual QString GetFileName() const = 0;
    virtual void SetFileName(const QString &name) = 0;
    virtual void SelectSheetByName(const QString &name) = 0;
    virtual QString GetSheetName() const = 0;
    virtual void SelectSheet(int n) = 0;
    virtual int GetSheetIndex() const = 0;
    virtual TIterRect GetSelection() const = 0;
    virtual void SetSelection(const TIterRect &rect) = 0;
    virtual void MoveTo(int col, int row) = 0;
    virtual void SetText(const QString &text) = 0;
    virtual QString GetText() const = 0;
    virtual int GetSheetCount() const = 0;
    virtual int GetMaxRow() const = 0;
    virtual int GetMaxCol() const = 0;
    virtual QString GetFontName() const = 0;
    virtual void SetFontName(const QString &name) = 0;
    virtual int GetFontColor() const = 0;
    virtual void SetFontColor(int color) = 0;
    virtual int GetFontSize() const = 0; // points
    virtual void SetFontSize(int size) = 0;
    virtual void SetBold(bool on) = 0;
    virtual void SetItalic(bool on) = 0;
    virtual void SetStrikeOut(bool on) = 0;
    virtual void SetUnderline(bool on) = 0;
    virtual bool GetBold() const = 0;
    virtual bool GetItalic() const = 0;
    virtual bool GetStrikeOut() const = 0;
    virtual bool GetUnderline() const = 0;
    virtual bool GetWordWrap() const = 0;
    virtual void SetWordWrap(bool on) = 0;
    virtual TIterVAlign GetVAlign() const = 0;
    virtual void SetVAlign(TIterVAlign kind) = 0;
    virtual TIterHAlign GetHAlign() const = 0;
    virtual void SetHAlign(TIterHAlign kind) = 0;
    virtual void SetFillColor(int color) = 0;
    virtual int GetFillColor() const = 0;
    virtual void SetBorder(TIterBorderSide side, bool on) = 0;
    virtual bool GetBorder(TIterBorderSide side) const = 0;
    virtual double GetColWidth(int col) const = 0;
    virtual void SetColWidth(int col, double cm) = 0;
    virtual void SetRowHeight(int row, double cm) = 0;
    virtual double GetRowHeight(int row) const = 0;
    virtual double GetLeftMargin() const = 0;
    virtual double GetRightMargin() const = 0;
    virtual double GetTopMargin() const = 0;
    virtual double GetBottomMargin() const = 0;
    virtual double GetFooterMargin() const = 0;
    virtual void SetLeftMargin(double cm) = 0;
    virtual void SetRightMargin(double cm) = 0;
    virtual void SetTopMargin(double cm) = 0;
    virtual void SetBottomMargin(double cm) = 0;
    virtual void SetFooterMargin(double cm) = 0;
    virtual void SetLandscape(bool on) = 0;
    virtual bool GetLandscape() const = 0;
    virtual int GetLastCol() const = 0;
    virtual int GetLastRow() const = 0;
    virtual QString GetTextAt(int row, int col) const = 0;
    virtual void SetTextAt(int row, int col, const QString &text) = 0;
    virtual QString GetNumberFormat() const = 0;
    virtual void SetNumberFormat(const QString &format) = 0;
    // 0 text format ("@"), 2 a date format, 1 a number, 3 anything else.
    virtual int GetCellKind(int row, int col) = 0;
    virtual double GetNumberAt(int row, int col) const = 0;
    virtual void SetNumberAt(int row, int col, double value) = 0;
    virtual double GetPaperLength() const = 0;
    virtual double GetPaperWidth() const = 0;
    virtual void SetPaperLength(double cm) = 0;
    virtual void SetPaperWidth(double cm) = 0;
    virtual int FitColumnsToPage(const TReportPageInfo &pageInfo, int minCols) = 0;
    virtual void RegisterColor(int color) = 0;
    virtual void Open(const QString &file) = 0;
    virtual void NewBook() = 0;
    virtual void Save() = 0;
    virtual void SaveAs(TObject *owner, const QString &file) = 0;
    virtual void GetSheetNames(QStringList &list) const = 0;
    virtual void InsertSheets(int at, int count) = 0;
    virtual void DeleteSheets(int at, int count) = 0;
    virtual void SetSheetName(const QString &name) = 0;
    virtual void FinishBook() = 0;
    // Name, size and colour through the single setters.
    virtual void SetFont(const TRptFont &font);
    // The four sides on or off.
    virtual void SetBorders(TIterBorderSides sides);
    virtual void CommitPalette() = 0;

    int CurrentCol() const { return col_; }
    int CurrentRow() const { return row_; }
    bool AlignInSelection = true;

protected:
    int col_ = -1, row_ = -1;
    TIterRect selection_;
};

class TF1Iterator;

// Registers colours in the palette of an iterator's workbook: entries after
// the process-wide first free one, in turn, the last one overwritten once
// all are taken.
class TColorPaletteAdapter : public TObject
{
public:
    explicit TColorPaletteAdapter(TF1Iterator *iterator);
    void RegisterColor(int color);
    int LastUsed() const { return lastUsed_; }

private:
    TF1Iterator *iterator_;
    int lastUsed_;
};

class TF1Iterator : public TReportFileIterator
{
public:
    TF1Iterator();
    ~TF1Iterator() override;

    TF1BookNew &Book() { return *book_; }
    const TF1BookNew &Book() const { return *book_; }

    QString GetFileName() const override { return fileName_; }
    void SetFileName(const QString &name) override { fileName_ = name; }
    void SelectSheetByName(const QString &name) override;
    QString GetSheetName() const override;
    void SelectSheet(int n) override;
    int GetSheetIndex() const override;
    TIterRect GetSelection() const override { return selection_; }
    void SetSelection(const TIterRect &rect) override;
    void MoveTo(int col, int row) override;
    void SetText(const QString &text) override;
    QString GetText() const override;
    int GetSheetCount() const override;
    int GetMaxRow() const override;
    int GetMaxCol() const override;
    QString GetFontName() const override;
    void SetFontName(const QString &name) override;
    int GetFontColor() const override;
    void SetFontColor(int color) override;
    int GetFontSize() const override;
    void SetFontSize(int size) override;
    void SetBold(bool on) override;
    void SetItalic(bool on) override;
    void SetStrikeOut(bool on) override;
    void SetUnderline(bool on) override;
    bool GetBold() const override;
    bool GetItalic() const override;
    bool GetStrikeOut() const override;
    bool GetUnderline() const override;
    bool GetWordWrap() const override;
    void SetWordWrap(bool on) override;
    TIterVAlign GetVAlign() const override;
    void SetVAlign(TIterVAlign kind) override;
    TIterHAlign GetHAlign() const override;
    void SetHAlign(TIterHAlign kind) override;
    void SetFillColor(int color) override;
    int GetFillColor() const override;
    void SetBorder(TIterBorderSide side, bool on) override;
    bool GetBorder(TIterBorderSide side) const override;
    double GetColWidth(int col) const override;
    void SetColWidth(int col, double cm) override;
    void SetRowHeight(int row, double cm) override;
    double GetRowHeight(int row) const override;
    double GetLeftMargin() const override;
    double GetRightMargin() const override;
    double GetTopMargin() const override;
    double GetBottomMargin() const override;
    double GetFooterMargin() const override;
    void SetLeftMargin(double cm) override;
    void SetRightMargin(double cm) override;
    void SetTopMargin(double cm) override;
    void SetBottomMargin(double cm) override;
    void SetFooterMargin(double cm) override;
    void SetLandscape(bool on) override;
    bool GetLandscape() const override;
    int GetLastCol() const override;
    int GetLastRow() const override;
    QString GetTextAt(int row, int col) const override;
    void SetTextAt(int row, int col, const QString &text) override;
    QString GetNumberFormat() const override;
    void SetNumberFormat(const QString &format) override;
    int GetCellKind(int row, int col) override;
    double GetNumberAt(int row, int col) const override;
    void SetNumberAt(int row, int col, double value) override;
    double GetPaperLength() const override;
    double GetPaperWidth() const override;
    void SetPaperLength(double cm) override;
    void SetPaperWidth(double cm) override;
    // The number of columns, from column 1, that fit the page's width less
    // 2 cm; with at least minCols of them the next one is cut to the rest
    // (when more than 25 twips) and counted too.
    int FitColumnsToPage(const TReportPageInfo &pageInfo, int minCols) override;
    void RegisterColor(int color) override;
    void Open(const QString &file) override;
    void NewBook() override;
    // Writes the book to its file name (workbook file type 5).
    void Save() override;
    // Hands the book over in memory: into a workbook of the batch pool when
    // owner belongs to a batch node, else into SharedTemplateBook(); each
    // sheet gets the page setup of the current sheet.  The returned book is
    // the one that received it.
    void SaveAs(TObject *owner, const QString &file) override;
    TF1BookNew *SaveAsBook(TObject *owner);
    void GetSheetNames(QStringList &list) const override;
    void InsertSheets(int at, int count) override;
    void DeleteSheets(int at, int count) override;
    void SetSheetName(const QString &name) override;
    void FinishBook() override;
    void SetFont(const TRptFont &font) override;
    void CommitPalette() override;

    TColorPaletteAdapter &Palette() { return *palette_; }

private:
    bool hasBook() const { return book_ != nullptr; }
    void selectRect(const TIterRect &rect);
    // Moves the current cell's value and format to (col, row) inside the
    // selection; the current cell follows.
    void moveCurrentTo(int col, int row);

    std::unique_ptr<TF1BookNew> book_;
    std::unique_ptr<TColorPaletteAdapter> palette_;
    QString fileName_;
};
