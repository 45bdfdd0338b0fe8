#pragma once
// The report generator component: a tabular report made in two stages.
// The report items are written into a template workbook (kept in memory),
// then the source rows are read into the run's row buffers and a band
// processor, run by the report server, asks for the bands in report order
// and lays them out on the sheets of the workbook window.

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/data/fieldmap.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/items/reporttemplate.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class IRptBarProgress;
class IRptProgress;
class TCascadIterator;
class TCascadeRun;
class TDataSourcer;
class TEnumInfo;

// What a run is given besides its action: the export target, the page
// break switch and the row numbering (not owned), and two values the run
// form carries along.
struct TExtendedParam {
    QString ExportFile;
    bool CanForceExportFileName = false;
    int ExportType = 0;
    bool ExportNumbers = false;
    bool NonPageBreak = false;
    TEnumInfo *EnumInfo = nullptr;
    QString Extra;
    qint32 ExtraValue = 0;
};

// Field name, row type, totals level, data set of the row, cell data.
using TOnGetCellParams =
    std::function<void(const QString &fieldName, TRowType rowType, int subTotalLevel, TDataSet *dataSet,
                       TGetCellParamsData &data)>;
// Data set, field, value (in and out).
using TOnGetFieldValue = std::function<void(TDataSet *dataSet, TField *field, QVariant &value)>;
// Function, raw argument text, argument nodes, the parser that owns a new
// node, the node (in and out).
using TOnGetFunctionNode = std::function<void(const QString &function, const QString &param,
                                              const TExprNodeList &params, TExprParser *parser, TExprNode *&node)>;
// Data set, function, raw argument text, value (in and out).
using TOnCalcFunction =
    std::function<void(TDataSet *dataSet, const QString &function, const QString &param, double &value)>;
// Macro name, text (in and out).
using TOnGetMacroValue = std::function<void(const QString &name, QString &value)>;
// The data set concerned, the band kind (0 detail row, 1 totals, 2 others
// totals, 3 page footer, 4 page header, 5 head, 6 group header, 7 data
// footer), emit (clear it to veto the band), before or after the band.
using TRptGenBandHook = std::function<void(TDataSet *dataSet, int kind, bool &emit, bool before)>;
// Data set, field name, value text (in and out), value (in and out).
using TRptGenValueHook = std::function<void(TDataSet *dataSet, const QString &fieldName, QString &text, QVariant &value)>;

// The merged template file of a report name: each of " % * / : < > ? \ |
// becomes "%" and its code in two upper-case hexadecimal digits; ".vts"
// follows.
QString RptMergedFileName(const QString &reportName);

// The cell handler a program picks by its file's base name (extension and
// letter case ignored): 1 the duration bars ("Quillon4"), 2 the text
// markers ("Crewdesk"), 0 none.
int RptProgramCellHandler(const QString &programFile);

// The bar of a batch at step (from 0) of count, in percent, rounded; a
// batch of one step shows a full bar.
int RptBatchBarPosition(int step, int count);

class TRptGen : public TComponent, public IRptGenerator, public IRptSourceGenerator, public IF1FieldMapOwner
{
public:
    explicit TRptGen(QObject *owner = nullptr);
    ~TRptGen() override;
    QString ClassName() const override { return QStringLiteral("TRptGen"); }

    // ------------------------------------------------------------ properties
    // Kept with the generator's settings: every run keeps its row buffers
    // in memory, whichever kind they ask for.
    QString DatabasePath;
    bool ParadoxTable = false;
    // Field names joined by ";" that order the detail rows.
    QString SortOrder;
    TRptHeader &HeadItems() { return layout_.Heads; }
    TDetailItems &DetailItems() { return layout_.Details; }
    TGroups &GroupItems() { return layout_.Groups; }
    TFooterItems &FooterItems() { return layout_.Footers; }
    TTitleItems &TitleItems() { return layout_.Titles; }
    TTotalDefs &Totals() { return layout_.ReportTotals; }
    TVirtualFields &VirtualFields() { return layout_.VirtualFields; }
    bool ShowDetail() const { return layout_.ShowDetail; }
    void SetShowDetail(bool value) { layout_.ShowDetail = value; }
    // The linked-record keys of the run's rows (none without a key field
    // list, or once the workbook window took them).
    TFieldMap *FieldMap() const { return fieldMap_.get(); }
    TReportServer *Server() const { return server_; }
    void SetServer(TReportServer *server) { server_ = server; }
    TDataSet *SourceDataSet() const override { return source_; }
    void SetSourceDataSet(TDataSet *dataSet) { source_ = dataSet; }
    TQStringList UserFunctionList;
    TStringList UserFunction2List;
    // The page setup of the runs.
    TReportPageInfo &PageSetup() { return pageSetup_; }
    // The cell printed after the data ("DataFooter"); no borders.
    TCellDefinition &DataFooter() { return layout_.DataFooter; }
    // The report-parameters style: alignment, font and colour of the title
    // lines.
    TCellDefinition &ParamsStyle() { return layout_.ParamsStyle; }
    // "DET" when empty.
    QString DetailBandName() const { return layout_.DetailBandName; }
    void SetDetailBandName(const QString &name);
    // Put between the band kind and its name by batch reports.
    QString BandPrefix;
    // A batch report's node (with one the run shows no progress of its own).
    TObject *BatchNode = nullptr;
    // Source fields the row buffers carry besides the printed ones (a
    // batch's row key); those the source lacks are left out.
    QStringList ExtraBufferColumns;

    // ------------------------------------------------------------ events
    const TOnGetCellParams &OnGetCellParams() const { return onGetCellParams_; }
    // Also called for each heading cell when a template is written.
    void SetOnGetCellParams(TOnGetCellParams handler);
    TOnGetFieldValue OnGetFieldValue;
    TOnGetFunctionNode OnGetFunctionNode;
    TOnCalcFunction OnGetFunctionValue;
    TOnGetMacroValue OnGetMacroValue;
    // Set by batch reports: may veto a band.
    TRptGenBandHook BandHook;
    // Set by the run form: values the footer items do not give.
    TRptGenValueHook ValueTranslationHook;
    // Set while a data source generates: a text for a field's value.
    TGeneratorFieldTextHook FieldTextHook;
    // Set by the run form: the title lines of the report parameters.
    TTitleLinesEvent TitleLinesHook;

    // ------------------------------------------------------------ operations
    // One run: the template, the buffers and the processor's run through
    // the server (nothing beyond BeginRun without a server).  A user's stop
    // ends it quietly; other errors propagate after the run's objects go.
    void Execute(const QString &reportName, TReportAction action, const TExtendedParam &params);
    // Custom colours of the run take the palette entries from 3 on.
    virtual void BeginRun();
    // Function events, user function lists and the detail band name.
    void CopyFunctionHandlers(const TRptGen &other);
    // The template alone (heads unless detailsOnly, details, footers)
    // handed over under fileName, its sheets named in names; a batch node's
    // goes into the batch pool.
    void WriteTemplateOnly(bool detailsOnly, const QString &fileName, TReportNames &names);
    // The source of a buffer column: a source field, else a calculated
    // field, else Exception with the field-not-found message.  (Pictures are
    // display formats of the detail buffer's columns.)
    TDataSourcer *CreateDataSourcer(const QString &name);
    // The cell hook of the band processor: blanked columns print nothing,
    // detail cells take their item's indent, then the generator's handler.
    void GetCellParams(const QString &fieldName, TRowType rowType, int subTotalLevel, TDataSet *dataSet,
                       TGetCellParamsData &data);
    // The handlers a run may choose.
    void ConditionalCellParams(const QString &fieldName, TRowType rowType, int subTotalLevel, TDataSet *dataSet,
                               TGetCellParamsData &data);
    void DurationBarCellParams(const QString &fieldName, TRowType rowType, int subTotalLevel, TDataSet *dataSet,
                               TGetCellParamsData &data);
    void TextMarkerCellParams(const QString &fieldName, TRowType rowType, int subTotalLevel, TDataSet *dataSet,
                              TGetCellParamsData &data);
    // The counter of the duration bars (process-wide).
    static int &DurationBarCounter();
    // Whether a detail item, a report total or a group total has a
    // condition format.
    bool HasConditionFormats() const;
    // The alias resolver of the processor: row type and totals level of a
    // data set name (see the cpp).
    bool ResolveAlias(const QString &alias, TRowType &rowType, int &level) const;

    // The processor of the run (during Execute), the row buffers' root.
    TReportProcessor *Processor() const { return processor_.get(); }
    TCascadIterator *Cascade() const { return root_.get(); }
    TAccumulator &Accumulator() { return accumulator_; }
    TF1Iterator &TemplateIterator() { return iterator_; }
    QString TemplateFileName() const { return templateFile_; }
    const QStringList &BlankedColumns() const;

    // ------------------------------------------------------------ IRptGenerator
    bool GetFieldValue(TDataSet *dataSet, TField *field, QVariant &value) override;
    int GetAncestorGroupId(int groupId, int level) override;
    TField *FindSourceField(const QString &name) override;
    bool FindVirtualField(const QString &name, TVirtualFieldInfo &info) override;
    bool GetFunctionValue(TDataSet *dataSet, const QString &name, double &result, const QString &argText) override;
    TExprNode *GetFunctionNode(TExprParser *parser, const QString &name, const QString &argText,
                               const TExprNodeList &args) override;
    bool GetMacroValue(const QString &name, QString &text) override;
    const TStrings *UserFunction() const override { return &UserFunctionList; }
    const TStrings *UserFunction2() const override { return &UserFunction2List; }
    // IRptSourceGenerator: the calculated fields as display name and text.
    QList<QPair<QString, QString>> SourceVirtualFields() const override;
    // IF1FieldMapOwner: the run's map of linked-record keys (when it has
    // one) goes to the viewer of the run.
    std::vector<std::unique_ptr<TFieldMap>> TakeFieldMaps() override;

protected:
    virtual void FillExpressionFieldNames(QStringList &names);
    virtual bool HasPageFooter() { return false; }
    virtual bool HasLastPageFooter() { return false; }
    virtual QString TranslateCaption(const QString &caption) { return caption; }
    virtual TDataSet *GetDataSetByName(const QString &name)
    {
        (void)name;
        return source_;
    }
    // True: the processor's page headers carry neither the title nor the
    // head band (a batch writes them itself, WriteTitle and WriteHeadBand).
    virtual bool SkipStartBands() { return false; }
    virtual void PrepareData();
    virtual void SetupProcessorCallbacks();
    // The title bands (the first page's too when firstPage) and the empty
    // row after them, asked of the band hook as kind 4.
    void WriteTitle(bool firstPage);
    // The head band, asked of the band hook as kind 5; unless forced only
    // over rows.
    void WriteHeadBand(bool force);
    // A run into a processor made by the caller, for a batch's node: the
    // calculated fields and totals compiled, the row buffers read and
    // registered with the processor, its callbacks set, then run (the
    // processor's Execute unless given); the run's objects and the
    // processor go at the end.  Neither template nor output: a batch writes
    // them once for all its nodes.  The row buffers stay until the next such
    // run: with sameConfiguration (nothing configured since that run) and
    // the source's fields unchanged, it empties and reads them again instead
    // of compiling and making them anew.
    void GenerateInto(std::unique_ptr<TReportProcessor> processor, const TExtendedParam &params,
                      const std::function<void(TReportProcessor &)> &run = {}, bool sameConfiguration = false);

private:
    void singleRun(const QString &reportName, TReportAction action, const TExtendedParam &params);
    void batchStep(const QString &reportName, TReportAction action, const TExtendedParam &params);
    // Steps 2 to 8 of a run (the template, the buffers, the processor's run).
    void runSteps(const QString &reportName, TReportAction action, const TExtendedParam &params,
                  IRptProgress *progress, bool batch);
    void buildCascade(const TExtendedParam &params);
    void compileRun();
    QStringList detailColumns() const;
    bool bandHook(TDataSet *dataSet, int kind, bool before);
    void emit(const QString &band);
    void onRunReport();
    void onAddHeaderBand();
    void chooseCellHandler();
    void cleanUp();

    // Before the items: their compiled expressions refer to it.
    TAccumulator accumulator_{this};
    TUsedFieldList usedFields_;
    TRptTemplateLayout layout_;
    TF1Iterator iterator_;
    QString templateFile_;
    TReportPageInfo pageSetup_;
    QPointer<TReportServer> server_;
    QPointer<TDataSet> source_;
    TOnGetCellParams onGetCellParams_;
    std::unique_ptr<TReportProcessor> processor_;
    std::unique_ptr<TCascadeRun> run_;
    std::unique_ptr<TCascadIterator> root_;
    // The source's fields when the row buffers were made.
    std::vector<TField *> bufferFields_;
    std::unique_ptr<TFieldMap> fieldMap_;
    IRptProgress *progress_ = nullptr;
};
