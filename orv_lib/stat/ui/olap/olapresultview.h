#pragma once
// The pivot view of a report's result ("Сводная таблица"): the result
// data in a cube, arranged in a slice on a grid, with the views of the
// report saved in its views folder and listed under "Представления".
//
// The views folder holds Models.lst (lines file=title, Windows-1251, CR
// LF, written whole) and one "Model%d.mds" view file each (the pivot
// layer's view files, olapslicefile.h).  Any "*.mds" file of the folder is
// a view; one without a line is titled by its file name.

#include "orv_lib/platform/olap/olapcube.h"
#include "orv_lib/platform/olap/olapslice.h"
#include "orv_lib/platform/olap/ui/olapoutput.h"
#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QPointer>

#include <functional>
#include <utility>

class QLabel;
class QListWidget;
class QPrinter;
class QToolBar;
class QToolButton;
class TDataSet;
class TOlapFieldList;
class TOlapGrid;

class TfmFastCubeStatReportResultView : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfmFastCubeStatReportResultView, TorvCustomForm)
public:
    explicit TfmFastCubeStatReportResultView(QWidget *Owner = nullptr);
    ~TfmFastCubeStatReportResultView() override;

    // The window over the data set (not owned; it must outlive the window)
    // with the views of the folder, the first one loaded; shown and
    // answered, or handed to the view hook, freed when it returns, and
    // none answered.
    static TfmFastCubeStatReportResultView *ShowFastCubeResult(const QString &Title, const QString &Folder,
                                                               TDataSet *DataSet);

    // ---- components
    TOlapCube *fcCube1;
    TOlapSlice *fcSlice1;
    TOlapGrid *fcGrid1;
    TOlapPrintLayout fcGridReport1;
    QToolBar *ToolBar1;
    QToolButton *tbSaveModel, *tbDeleteModel, *tbEditMeasures, *tbFieldList, *tbExportToExcel, *tbPrint;
    QLabel *lModels;
    QListWidget *lbModels;
    QPointer<TOlapFieldList> FieldList;

    // ---- state
    // The views folder (a Windows path with its trailing backslash).
    QString ViewsFolder() const { return folder_; }
    void SetViewsFolder(const QString &Folder);
    // The index: file and title of each line, in file order.
    const QList<std::pair<QString, QString>> &Models() const { return models_; }
    QString LoadedTitle() const { return loaded_; }

    // Reads the index and the folder's views, selects and loads the first.
    void LoadModels();
    // Selects the view of the title and loads it when it is not the
    // loaded one (case ignored).
    void SelectModel(const QString &Title);
    void UpdateButtons();

    // ---- the handlers
    void tbSaveModelClick();
    void tbDeleteModelClick();
    void lbModelsClick();
    void tbEditMeasuresClick();
    void tbFieldListClick();
    void tbExportToExcelClick();
    void tbPrintClick();

    // ---- what the window calls on (tests put their own)
    std::function<bool(const QString &Caption, const QString &Prompt, QString &Value,
                       const std::function<bool(QString &)> &Validator)>
        AskName;
    // The workbook file of the export (empty: cancelled).
    std::function<QString()> ChooseExportFile;
    // The printer set up by the user (false: cancelled).
    std::function<bool(QPrinter &Printer)> SetupPrinter;
    // The measures editor run on the slice (true when it changed it).
    std::function<bool(TOlapSlice &Slice)> EditMeasures;

private:
    void guarded(const std::function<void()> &Command);
    void writeIndex() const;
    int indexOfFile(const QString &File) const;
    int indexOfTitle(const QString &Title) const;
    QString localFile(const QString &File) const;
    void loadView(const QString &File);
    QString folder_;
    QList<std::pair<QString, QString>> models_;
    QString loaded_;
};

// The process-wide hook of a host program that takes the ready window (it
// is freed when the hook returns); unset here.
using TOlapViewHook = std::function<void(TfmFastCubeStatReportResultView *View)>;
TOlapViewHook &OlapViewHook();
