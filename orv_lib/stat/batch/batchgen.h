#pragma once
// Generating a batch into one workbook: the batch kinds of the report
// generator's classes, the workbook pool of a run (each node's template
// kept in memory under its template file name), the band renumbering that
// keeps the nodes' bands apart, and the merge of the node templates into
// one template workbook.

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"
#include "orv_lib/rgen_lib/templates/templatesheets.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

class IReportEngine;
class TBatchReport;
class TBatchReportNode;

// The print settings of a node, in "Batch Section" of its result model
// file after the base's keys.
class TBatchReportGenerationInfo : public TReportGenerationInfo
{
public:
    using TReportGenerationInfo::TReportGenerationInfo;

    bool PrintTitle = true;
    bool PrintTitleAlways = false;
    bool PrintTableHeader = true;
    bool PrintTableHeaderAlways = false;
    bool PrintEachRowOnNewPage = false;
    // A custom template workbook under the node report's folder.
    QString CustomF1FileName;
    bool DontPrint = false;
    bool DontPrintIfDetailsEmpty = false;
    bool AdjustBookColumns = false;
    bool PrintEmptyResult = false;
    bool PrintTableHeaderOnEachPage = false;
    bool StartNewPage = false;

    // The batch keys of other (the base's stay).
    void AssignBatchSettings(const TBatchReportGenerationInfo &other);
    static QString BatchSection() { return QStringLiteral("Batch Section"); }
    void SaveToIni(TIniFileFake *ini) const override;
    void LoadFromIni(TIniFileFake *ini) override;
};

// The batch's page setup: two more switches in the page setup's section,
// written only when on; a copy from a plain page setup keeps them.
class TBatchReportPageInfo : public TReportPageInfo
{
public:
    bool UsePageFooterBand = false;
    bool UseReportFooterBand = false;

    void Assign(const TStoredInIniObject &source) override;
    void SaveToIni(TIniFileFake *ini) const override;
    void LoadFromIni(TIniFileFake *ini) override;
};

// The output shared by the processors of one batch run: the output list
// with its row heights and the height written on the current page.
class TBandAdder : public TObject
{
public:
    TProcessorOutput Output;
    std::vector<TOutputEntry> &OutputBands() { return Output.Bands; }
    QStringList RowHeights() const;
    double CurrentHeight() const { return Output.CurrentHeight; }
    void Clear() { Output = TProcessorOutput(); }
};

// The band processor of a batch node (none: the processor that writes the
// batch's output).  Every processor of a run writes into the run's band
// adder; a child's processor works on its root's bands and page bounds,
// has its parent's processor write the page footers, never breaks a page
// itself and leaves the last footers to its root.
class TBatchReportProcessor : public TReportProcessor
{
    Q_OBJECT
public:
    TBatchReportProcessor(TBatchReportNode *node, TBatchReportProcessor *parent, TBandAdder &adder,
                          QObject *owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TBatchReportProcessor"); }
    TBatchReportNode *Node() const { return node_; }
    TBatchReportProcessor *ParentProcessor() const { return parent_; }
    // The processor of node 0 (the run's first).
    bool FirstOfRun() const { return first_; }
    // The page's footers at its bottom (the break itself follows as a band).
    void WritePageFooters();

    TBandTemplate &GetBands() override;
    TReportBoundsInfo &GetBoundsInfo() override;
    void ResetOutput() override;

protected:
    bool WriteBand(int &index, int kind) override;
    bool WriteLastFooters(int &index, bool hideCommonBand) override;
    bool MayBreakPage() override;
    void ParseTemplateBands() override;

private:
    TBatchReportNode *node_;
    TBatchReportProcessor *parent_;
    bool first_ = false;
};

// A node's source: its cache as data set and the batch print settings.
class TBatchRptSource : public TRptSource
{
    Q_OBJECT
public:
    explicit TBatchRptSource(TBatchReportNode *node, QObject *owner = nullptr);
    TBatchReportNode *Node() const { return node_; }
    TBatchReportGenerationInfo &BatchInfo();

    // The custom template workbook, null when none.
    TF1BookNew *CustomBook() const { return customBook_.get(); }
    void SetCustomBook(std::unique_ptr<TF1BookNew> book) { customBook_ = std::move(book); }
    // The model file read, then the custom workbook: the model file's name
    // with ".vts", else the custom file name of the print settings in the
    // node report's folder, when the file exists; then the settings event.
    void LoadFromIni(TIniFileFake *ini) override;
    // The model file written, then the custom workbook to the model file's
    // name with ".vts" (without one, such a file is deleted); then the
    // settings event.
    void SaveToIni(TIniFileFake *ini) override;

protected:
    std::unique_ptr<TReportGenerationInfo> GetGenerationInfoClass() override;

private:
    TBatchReportNode *node_;
    std::unique_ptr<TF1BookNew> customBook_;
};

// The generator of one node.
class TBatchRptGen : public TRptGen
{
public:
    explicit TBatchRptGen(QObject *owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TBatchRptGen"); }

    TBatchReportNode *Node() const { return node_; }
    // The node and the key of its template in the pool (the template
    // file name in templateFolder); its item id becomes the band prefix.
    void SetNode(TBatchReportNode *node, const QString &templateFolder);
    QString PoolKey() const { return poolKey_; }

    // Nothing: the palette counter runs through the whole batch.
    void BeginRun() override;
    // The node's title (its first page's too) and its head band, each
    // asked of the band hook.
    void WriteNodeTitle() { WriteTitle(true); }
    void WriteNodeHead() { WriteHeadBand(true); }
    using TRptGen::GenerateInto;

protected:
    // The base's names, then every field of each child's cache and then of
    // each ancestor's (nearest first) as "CAPTION.FIELD", upper-cased.
    void FillExpressionFieldNames(QStringList &names) override;
    bool HasPageFooter() override;
    bool HasLastPageFooter() override;
    QString TranslateCaption(const QString &caption) override;
    TDataSet *GetDataSetByName(const QString &name) override;
    bool SkipStartBands() override { return true; }

private:
    TBatchReportNode *node_ = nullptr;
    QString poolKey_;
};

// A node's generator standing in for its source's own while it lives,
// with the function handlers of the source's generator.
class TBatchGeneratorSwap
{
public:
    TBatchGeneratorSwap(TBatchRptSource &source, TBatchRptGen &gen);
    ~TBatchGeneratorSwap();
    TBatchGeneratorSwap(const TBatchGeneratorSwap &) = delete;
    TBatchGeneratorSwap &operator=(const TBatchGeneratorSwap &) = delete;

private:
    TBatchRptSource &source_;
    IRptSourceGenerator *kept_;
};

// The workbooks of one batch run, one per node template, under the
// template file names.  No size limit.
class TF1Pool : public IF1BookPool
{
public:
    TF1Pool();
    ~TF1Pool() override;

    // A new workbook under the key of owner's node (an empty key for a
    // generator without a node, null for any other owner); a key already
    // held raises EStatBatchError "Дублирование ID".
    TF1BookNew *AddBook(TObject *owner) override;
    // A new workbook holding a copy of book, under key (the same rule).
    TF1BookNew *AddBookCopy(const TF1BookNew &book, const QString &key);
    TF1BookNew *FindBook(const QString &key) override;
    void Clear();
    int Count() const { return int(books_.size()); }
    const QStringList &Keys() const { return keys_; }
    TBandAdder &BandAdder() { return adder_; }
    std::vector<TOutputEntry> &GetOutputBands() { return adder_.OutputBands(); }

private:
    TF1BookNew *add(const QString &key);
    std::vector<std::unique_ptr<TF1BookNew>> books_;
    QStringList keys_;
    TBandAdder adder_;
};

// The pool of the run, made on first use and registered as the report
// layer's book pool; FreeF1Pool frees it and takes the registration back.
TF1Pool &GetF1Pool();
void FreeF1Pool();

// The template file of a node: templateFolder (a separator added when it
// has none), the item id and the node report's file name with ".vts".
QString BatchTemplateFileName(const QString &templateFolder, const TBatchReportNode &node);

// Makes the band markers of a template name the item id: in column 1 of
// every row of every sheet, a marker without "." gets the id in front; in
// any other the digits after the first "." (never the text's last
// character) become the id; empty texts and "End" stay.  The current
// sheet is kept.
void RenumberTemplateNames(TF1BookNew &book, qint32 itemId);

// With "Ajust book columns" on a child whose parent's template is in the
// pool as well: every sheet of the node's template takes the column widths
// of the parent template's current sheet, up to the larger last column.
void AdjustColumnWidths(TBatchReportNode &node, TF1Pool &pool, const QString &templateFolder);

// The template generation of one batch run.
class TBatchTemplateBuilder
{
public:
    TBatchTemplateBuilder(TBatchReport &batch, const QString &templateFolder);
    ~TBatchTemplateBuilder();

    // The node's source (the node's own).
    TBatchRptSource &Source(TBatchReportNode &node);
    // The node's template written into the pool under its template file
    // name (or its custom template copied there) and named in names.
    bool PrepareTemplate(TBatchReportNode &node, bool force, bool detailsOnly, TReportNames &names);
    // Every node's template prepared and renumbered, then merged into
    // mergedFile; the progress steps once per node.  With no node nothing
    // is merged; the merged book comes back (null then).
    TF1BookNew *MergeTemplates(const QString &mergedFile, TTemplateSheets &sheets,
                               const std::function<void(int position, int count)> &progress = {});
    // The custom template workbook of a node; its source's by default.
    std::function<const TF1BookNew *(TBatchReportNode &node)> CustomTemplate;
    const TReportNames &Names() const { return names_; }

private:
    TBatchReport &batch_;
    QString templateFolder_;
    TReportNames names_;
};

// One report-engine task of a batch run.
struct TBatchFastReportTask {
    QString File;
    QString Text;
    QString OutputFile;
    bool operator==(const TBatchFastReportTask &) const = default;
};

// The tasks of a run of the model file: one per name the result receiver
// lists (the model's folder, the trimmed name and the model's extension;
// with numberOutputs the second and later outputs get "_2", "_3" ... before
// their extension), else one of the model file.  None without a model.
QList<TBatchFastReportTask> BatchFastReportTasks(const QString &modelFile, const QString &outputFile,
                                                 const QStringList &names, bool numberOutputs);

// What a report-engine run of a batch takes from its run.
struct TBatchFastReportRun {
    QString ModelFile;
    QString OutputFile;
    QStringList ReceiverNames;
    bool NumberOutputs = false;
    bool FitPageWide = false;
    QString Title;
    // The connection the engine reads through (not owned; none: the
    // engine server's own).
    TObject *Connection = nullptr;
    // Attaches the nodes' data sets to the engine (one per node).
    std::function<void(IReportEngine *engine)> AttachDataSets;
};

// The tasks queued on the report-engine server and run by mode (0 print,
// 1 preview, 3 export to Excel, 4 preview in a window of its own); the
// filters of every node are switched off and cleared on every exit.
// Without a registered engine the run is refused before anything is
// queued, with the engine's "report engine not available" error.
void RunBatchFastReport(TBatchReport &batch, int mode, const TBatchFastReportRun &run);
