#pragma once
// Preparing a report's template before its data runs: the template
// workbooks the report names are loaded, their columns laid on one common
// column grid, their rows copied into one template sheet named after the
// report, and one band template file written per template sheet.

#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/report/reportserver.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

// One template a report is built from: its file (relative to the template
// folder), its sheet and the name under which its columns are laid out.
struct TReportName {
    QString FileName;
    QString SheetName;
    QString Name;
};
using TReportNames = std::vector<TReportName>;

// Hands a template cell's text (its entry, or "=" and its formula) to the
// translation: true with the new text in text when it changed.
using TTemplateTranslateHook =
    std::function<bool(const TReportName &item, const QString &band, QString &text)>;
// The reference of a static text the band processor registers ("[STATIC_TEXT.n]").
using TStaticTextReference = std::function<QString(const QString &text)>;
// Progress of a build: position, sheet index, phase (2), sheet count, total.
using TTemplateProgress = std::function<void(int position, int sheet, int phase, int sheets, int total)>;

// The stamp INI file of a file name: the text after its last "." replaced
// by "INI"; empty (no stamp file) when the last path part has no ".".
QString StampIniFileName(const QString &fileName);

// The column of the "End" marker of each sheet, or -1.
std::vector<int> ComputeTemplateLimits(TF1BookNew &book);

class TTemplateSheets
{
public:
    TTemplateSheets();
    ~TTemplateSheets();

    // The current template workbook: the one selected during a build, the
    // built template afterwards (the band templates come from it).
    TF1BookNew &TemplateBook() { return *templates_[size_t(currentTemplate_)].Book; }
    // While the generator runs, templates come from memory (the batch pool
    // or the shared template workbook) instead of files.
    bool GeneratorIdle = true;
    TTemplateTranslateHook TranslateHook;
    // The positions ("row;column") of the long-text cells of the last build.
    QStringList WrapCells;

    // Loads one template workbook into the current template book; a read
    // failure raises only when must is set.
    void LoadTemplate(const QString &path, bool must);
    // Makes the item's template workbook current, loading it once; raises
    // EReportException when it cannot be read.
    void SelectTemplate(const TReportName &item, const QString &templateFolder);
    // The template columns of a row (row -1: of the sheet), cut to the
    // sheet's "End" column.
    int TemplateColumnLimit(int row) const;

    void BeginTemplateBuild();
    void BuildSheets(const QString &targetFileName, int tolerance, const TTemplateProgress &progress,
                     const QString &templateFolder, const TReportNames &names, const QString &reportName,
                     const TStaticTextReference &staticText = {});
    void FinishTemplateBuild(const QString &fileName);
    // The merged template of a batch report: a fresh template book, one
    // build of the names as "RPTGEN" (tolerance 25, no progress), finished.
    void BuildMergedReport(const TReportNames &names, const QString &fileName, const QString &templateFolder);
    // One "<encoded sheet name>.rep" file per sheet of the template book in
    // folder; the stamp INI file of stampFile gets Imported=1 in the
    // section of each encoded name.
    void ExtractBandTemplates(const QString &folder, const QString &stampFile);

    TF1BookNew *BuildBook() { return buildBook_.get(); }

private:
    struct TemplateEntry {
        QString Name;
        std::unique_ptr<TF1BookNew> Book;
        std::vector<int> Limits;
    };
    struct TSheet;

    std::vector<TemplateEntry> templates_;
    int currentTemplate_ = 0;
    QString lastSelected_;
    std::unique_ptr<TF1BookNew> buildBook_;
    bool buildSheetTaken_ = false;
    int paletteLast_ = 2;

    void loadInto(TF1BookNew &book, const QString &path, bool must);
    void resetTemplates();
    void registerBuildColor(TF1Color color);
    void writeStamps(const QString &targetFileName, const QString &templateFolder, const TReportNames &names,
                     const QString &reportName);
};
