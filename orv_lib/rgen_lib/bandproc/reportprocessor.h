#pragma once
// The band processor: reads a report's band template and, while its caller
// walks its data sets and asks for bands by name, lays the bands out on
// pages: headers and footers at every page break, keep-together blocks,
// markers, continuation bands of a page that is full.  Each band asked for
// becomes one entry of the output list that the workbook window turns into
// sheet rows:
//   "<band properties>" ;<cell records>   a template band
//   SPACE;<h>;                            a spacer of h points
//   PAGEBREAK;                            a page break
//   SETMARKER; GOTOMARKER; CLEARMARKER;   markers
//   HIDEBEGIN, HIDEEND                    a hidden range
// The report server runs it (TReportServer::RunProcessor).

#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/bandproc/enumerations.h"
#include "orv_lib/rgen_lib/bandproc/excelblock.h"
#include "orv_lib/rgen_lib/bands/bandtemplate.h"
#include "orv_lib/rgen_lib/items/rowtype.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TDataSet;
class TField;
class TReportProcessor;
class TReportGroup;
class IRptProgress;
class TRepMacro;
class TEnumInfo;

struct TGetCellParamsData {
    int FillColor = 0;
    int FontColor = 0;
    quint8 FontStyle = 0; // bold 1, italic 2, underline 4, strike-out 8
    double Indent = 0;    // centimetres
    QString Text;
};

// The bound bands of a report or a group: headers and footers of every page,
// first headers and last footers.  An entry without band is a command
// ("SPACE;1", "SPACE;2", "PAGEBREAK;2").
struct TReportBoundsInfo {
    struct Entry {
        QString Name;
        TBand *Band = nullptr;
    };
    std::vector<Entry> Headers, Footers, FirstHeaders, LastFooters;
    double FooterHeight = 0;
    bool FooterSpacer = false;
    double LastFooterHeight = 0;
    bool LastFooterSpacer = false;
    void Clear() { *this = TReportBoundsInfo(); }
};

using TReportEvent = std::function<void(TReportProcessor *)>;
using TBoundBandNotify = std::function<void(TReportProcessor *, bool &HideCommonBand)>;
using TGroupEvent = std::function<void(TReportProcessor *, TReportGroup *)>;
using TGroupBoundNotify = std::function<void(TReportProcessor *, TReportGroup *, bool &HideCommonBand)>;
// DS, field name, value text (in and out), value (in and out).
using TGetValueNotify = std::function<void(TReportProcessor *, TDataSet *, const QString &, QString &, QVariant &)>;
// Alias, field name, value text (in and out), value (in and out).
using TCalcFieldNotify = std::function<void(TReportProcessor *, const QString &, const QString &, QString &, QVariant &)>;

class TReportGroup
{
public:
    // A leading "?" keeps the page break away from the start of the group.
    QString Alias;
    TReportBoundsInfo FBounds;
    bool Skip = false;
    TGroupEvent OnRunReport, OnAddHeaderBand, OnAddFooterBand;
    TGroupBoundNotify OnFirstHeaderBand, OnLastFooterBand;
    TGetValueNotify OnGetValue;
    TCalcFieldNotify OnCalcField;
    // Runs the group through the processor (nothing without one).
    bool Run(TReportProcessor *processor);
};

struct TReportNameItem {
    QString Alias; // empty reads as ReportName
    QString ReportName;
    QString SourceFile;
    QString GetAlias() const { return Alias.isEmpty() ? ReportName : Alias; }
};

struct TReportParameter {
    QString ParamName = QStringLiteral("<no name>");
    bool Required = false;
};

// One entry of the output list.
struct TOutputEntry {
    QString Text;
    int Kind = 0; // 0 band, 1 spacer, 2 page break, 3-5 markers, 6 hidden mark, 7 spreadsheet block
    TBand *Band = nullptr;
    double Height = 0;
    QString HeightText;
    std::optional<TExcelBlockMark> ExcelBlock; // kind 7
};

// The output list and the height written on the current page.  A
// processor writes its own unless it is given one to share.
struct TProcessorOutput {
    std::vector<TOutputEntry> Bands;
    double CurrentHeight = 0;
};

class TReportProcessor : public TComponent, public TReportRunnable
{
    Q_OBJECT
public:
    explicit TReportProcessor(QObject *owner = nullptr);
    ~TReportProcessor() override;
    QString ClassName() const override { return QStringLiteral("TReportProcessor"); }

    // Properties.
    QString CustomSectionPrefixValue;
    QString ReportName() const { return reportName_; }
    void SetReportName(const QString &value);
    QString Caption;
    const std::vector<TReportNameItem> &ReportNames() const { return reportNames_; }
    void AddReportName(const QString &reportName, const QString &sourceFile, const QString &alias = QString());
    void SetSourceFile(int index, const QString &file);
    // Parameters: a name already declared is ignored.
    const std::vector<TReportParameter> &Params() const { return params_; }
    void AddParameter(const QString &name, bool required = false);
    std::vector<std::unique_ptr<TReportGroup>> Groups;
    TReportGroup *AddGroup(const QString &alias = QString());
    QString MergedFile;
    QString MacroSheet;
    QString SuperBandMacro = QStringLiteral("%SBAND");
    TReportServer *Server() const { return server_; }
    // Unregisters from the old server, registers with the new one.
    void SetServer(TReportServer *server);

    TReportEvent OnStartReport, OnEndReport, OnAddHeaderBand, OnAddFooterBand, OnAfterPageBreak;
    TBoundBandNotify OnFirstHeaderBand, OnLastFooterBand;
    std::function<void(TReportProcessor *, TReportGroup *)> OnRunReport;
    TGetValueNotify OnGetValue;
    TCalcFieldNotify OnCalcField;
    std::function<void(const QString &, TRowType, int, TDataSet *, TGetCellParamsData &)> OnGetCellParams;
    std::function<void(TReportProcessor *, int &Copies, TReportAction)> OnCreateReport;
    // The numbering of group rows (not owned; given before a run): a data
    // set field of its name shows the number of the current level, and
    // group bands ("RepGROUPS.") get it in front of their first cell.
    TEnumInfo *EnumInfo = nullptr;
    // Stepped once per band emitted; a cancel raises EBreakException.
    IRptProgress *Progress = nullptr;
    // Alias, row type (in and out), level (in and out).
    std::function<bool(const QString &, TRowType &, int &)> AliasResolver;
    // Field, text (in and out): after a data set field is formatted.
    std::function<void(const QString &, QString &)> FieldTextHook;

    // The run through the server; false without one.
    bool Run(int &copies, TReportAction action);
    void ShowResult();

    bool Execute() override;
    // Asks for one band or band command; true when something was registered
    // or emitted.
    bool ProcessBand(const QString &name);
    // Registers a data set under the upper-cased alias (its name when
    // empty); none removes the alias.
    void AddDataSet(TDataSet *dataSet, const QString &alias = QString());
    TDataSet *FindDataSet(const QString &alias) const;
    void SetParam(const QString &name, const QVariant &value);
    QVariant GetParam(const QString &name) const override;
    void SetExportFile(const QString &file) override { SetParam(QStringLiteral("EXPORT_FILE"), file); }
    // Appends a spreadsheet block's begin or end (no height).
    void AddExcelBlockMark(const TExcelBlockMark &mark);
    // Stores the text as a static text and returns its field reference.
    QString AddStaticText(const QString &text);
    const QStringList &GetStaticTexts() const { return staticTexts_; }
    // Registers with the server and reads the band template (from the
    // current user's settings folder) at its first use; false without a
    // server.
    bool EnsureTemplate();
    void ClearTemplate();
    QString GetMergedFileName() const override;
    bool IsStatReport() const;

    // The template (bands by name) and the output.
    virtual TBandTemplate &GetBands() { return template_; }
    const std::vector<TOutputEntry> &GetOutputBands() const { return out_->Bands; }
    QStringList GetRowHeights() const;
    double GetCurrentHeight() const { return out_->CurrentHeight; }
    virtual void SetCurrentHeight(double h) { out_->CurrentHeight = h; }
    int PageCount() const { return pageCount_; }
    virtual TReportBoundsInfo &GetBoundsInfo() { return bounds_; }
    TReportGroup *CurrentGroup() const { return group_; }
    void ResetOutput() override;
    // Resolves one field name (text and value in and out: a name that
    // nothing resolves leaves them as they came).  sumField: the field being
    // evaluated, when it is a sum.
    void GetFieldValue(const QString &name, QString &text, TFieldSum *sumField, QVariant &value);
    TEnumerations &Enumerations() { return enumerations_; }
    TRepMacro &Macros() { return *macros_; }
    // Page height in whole points (computed at first use in a run).
    int GetPageHeight();
    // A band's height, and its output height of each line, in points.
    double BandHeight(const TBand &band) const;
    // The emission count of a band.
    int EmissionCount(const TBand *band) const;

    // TReportRunnable.
    QString RunReportName() const override { return reportName_; }
    QString RunCaption() const override { return Caption; }
    QStringList SourceFiles() const override;
    void SetSourceFiles(const QStringList &files) override;
    QString CustomSectionPrefix() const override { return CustomSectionPrefixValue; }
    void ClearCustomSectionPrefix() override { CustomSectionPrefixValue.clear(); }
    void SetNoPageBreak(bool value) override { noPageBreak_ = value; }
    void ClearPageHeightCache() override { pageHeight_ = -1; }
    void SetProcessorStartHook(std::function<void(TReportRunnable *)> hook) override { startHook_ = std::move(hook); }
    void CreateReport(int &copies, TReportAction action) override;
    QObject *RunOwner() const override { return parent(); }

protected:
    // Writes into output (its own again for none); a reset leaves a shared
    // output to its owner.
    void ShareOutput(TProcessorOutput *output);
    // Reads the band template at the first use of a run.
    virtual void ParseTemplateBands();
    // Whether a full page breaks here.
    virtual bool MayBreakPage() { return true; }
    virtual bool WriteBand(int &index, int kind);
    virtual bool WriteLastFooters(int &index, bool hideCommonBand);
    virtual bool ResolveAliasRow(const QString &alias, TRowType &rowType, int &level);

private:
    friend class TReportGroup;
    // How a field finds its value, worked out at its first emission.
    struct FieldRef {
        QString Alias, Field; // upper case; no alias: a calculated field
        QString Head;         // "<line>;<cell>;"
        QPointer<TDataSet> DataSet;
        QPointer<TField> DataField;
    };
    struct BandState {
        int Emissions = 0;
        bool Iterating = false;
        bool Prepared = false;
        QString Props; // "\"TSR : <first>;TER : <last>;H : ["
        std::vector<FieldRef> Refs;
        // Without wrapped or united cells the heights never change.
        bool StaticHeights = false;
        QString HeightsText;
        double Height = 0;
    };
    BandState &state(TBand *band) { return states_[band]; }
    TReportBoundsInfo &currentBounds() { return group_ ? group_->FBounds : GetBoundsInfo(); }
    void registerWithServer();
    double footerHeight();
    void runBoundPhases(TReportBoundsInfo &bounds, const std::function<void(int)> &raise);
    bool registerBand(const QString &name);
    bool processTemplateBand(TBand *band);
    bool emitOnce(TBand *band);
    bool emitBand(TBand *band);
    void checkPage();
    void fullPageBreak();
    void addSpace(double h);
    void append(TOutputEntry entry);
    void appendCommand(const QString &text, int kind);
    void pageBreak();
    void prepare(TBand *band, BandState &st);
    // GetFieldValue through the reference worked out for the field.
    void fieldValue(TFieldSum &field, FieldRef &ref, QString &text, QVariant &value);
    // The data set step of GetFieldValue; false when no data set has it.
    bool dataSetValue(const QString &name, TDataSet *ds, TField *f, QString &text, QVariant &value);
    void calcValue(const QString &alias, const QString &fieldName, TDataSet *ds, QString &text, QVariant &value);
    void cellParams(const QString &name, const QString &alias, TDataSet *ds, QString &text);
    void stepBackForInsert(TFieldSum &field, int index);
    // SUMSTR(<sum>;<currency>;<language>): an amount in words.
    void evalSumStr(const QString &name, QString &text, TFieldSum *sumField, QVariant &value);
    // CALC.IMAGE;<file>;<left>;<width>;<height>: a picture cell.
    void getImageValue(const QString &name, QString &text, QVariant &value);
    // The sums of the SUMSTR fields of a band field ("SUM.<x>" ...), which
    // take part in the accumulation without a cell of their own.
    std::vector<TFieldSum *> subSums(const TFieldSum *field);
    void ensureSumIndex();

    QString reportName_;
    std::vector<TReportNameItem> reportNames_;
    std::vector<TReportParameter> params_;
    QPointer<TReportServer> server_;
    TBandTemplate template_;
    bool templateParsed_ = false;
    std::unordered_map<TBand *, BandState> states_;
    // Bands by the names they were asked for (none: the template lacks it).
    QHash<QString, TBand *> bandNames_;
    QString zeroIndent_;
    TProcessorOutput ownOutput_;
    TProcessorOutput *out_ = &ownOutput_;
    int pageCount_ = 0;
    QHash<QString, QPointer<TDataSet>> dataSets_;
    QHash<QString, QVariant> runParams_;
    QStringList staticTexts_;
    TReportBoundsInfo bounds_;
    TReportGroup *group_ = nullptr;
    int boundPhase_ = 0;
    bool markerSet_ = false, inGoto_ = false;
    double markerHeight_ = 0, gotoHeight_ = 0;
    bool blockActive_ = false;
    int blockEntries_ = 0;
    bool atPageTop_ = true;
    bool spacerOnPage_ = false;
    bool lastFooterBreak_ = false;
    bool noPageBreak_ = false;
    int pageHeight_ = -1;
    std::function<void(TReportRunnable *)> startHook_;
    TGetCellParamsData cellParams_;
    TEnumerations enumerations_;
    std::unique_ptr<TRepMacro> macros_;
    // Sum and count fields by the name they add up.
    QHash<QString, std::vector<TFieldSum *>> sumIndex_;
    size_t sumIndexBands_ = 0;
    std::unordered_map<const TFieldSum *, std::vector<std::unique_ptr<TFieldSum>>> subSums_;
};
