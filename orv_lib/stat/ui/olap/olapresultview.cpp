/*
 * Shows a data set as a pivot table and manages the saved arrangements, called views, of its
 * report. The data feeds a cube, a slice arranges the cube, and the grid, the export and the
 * printing all take their content from that slice. Views are files in one folder, and an index
 * file there gives them titles: models_ mirrors the index, while the list box shows the files that
 * really exist. Folder and active cube have to be set before the views are loaded, because a view
 * is applied only to an active cube. Commands from the toolbar and the list run through guarded,
 * which turns library exceptions into messages.
 */
#include "orv_lib/stat/ui/olap/olapresultview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/olap/olapslicefile.h"
#include "orv_lib/platform/olap/ui/olapeditors.h"
#include "orv_lib/platform/olap/ui/olapgrid.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/stat/ui/toolbutton.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtGui/QCloseEvent>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace olapresultview_cpp {

// The window's own texts.
QString text(int Number)
{
    switch (Number) {
    case 1: return QString::fromUtf8("Сохранение новой модели");
    case 2: return QString::fromUtf8("Название новой модели");
    case 3: return QString::fromUtf8("Модель \"%s\" уже существует. Перезаписать?");
    case 4: return QString::fromUtf8("Удалить модель \"%s\"?");
    // An unknown number comes back as its digits, so a missing text is visible on screen and not
    // blank.
    default: return QString::number(Number);
    }
}

// Anything but OK counts as a refusal.
bool confirm(const QString &Question)
{
    return OrvMessageDlgBtns(Question, mtConfirmation, {mbOK, mbCancel}, 0) == MsgDlgBtnModalResult(mbOK);
}

const QString kIndexFile = QStringLiteral("Models.lst");

} // namespace olapresultview_cpp

// An empty hook means normal display. An assigned one receives the finished view in
// ShowFastCubeResult instead of the user.
TOlapViewHook &OlapViewHook()
{
    static TOlapViewHook hook;
    return hook;
}

TfmFastCubeStatReportResultView::TfmFastCubeStatReportResultView(QWidget *Owner) : TorvCustomForm(Owner)
{
    ShowInTaskPanel = true;
    setObjectName(QStringLiteral("fmFastCubeStatReportResultView"));
    setWindowTitle(QString::fromUtf8("Сводная таблица"));
    // The window frees itself when closed, so it has to be created on the heap and a kept pointer
    // becomes invalid after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 520);

    // The slice is built on the cube, so the cube comes first; the destructor goes the other way
    // round.
    fcCube1 = new TOlapCube;
    fcSlice1 = new TOlapSlice(fcCube1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    layout->addWidget(ToolBar1);
    tbSaveModel = AddStatToolButton(ToolBar1, "tbSaveModel", QString::fromUtf8("Сохранить представление"),
                                    QStyle::SP_DialogSaveButton);
    tbDeleteModel = AddStatToolButton(ToolBar1, "tbDeleteModel", QString::fromUtf8("Удалить преставление"),
                                      QStyle::SP_TrashIcon);
    ToolBar1->addSeparator();
    tbEditMeasures = AddStatToolButton(ToolBar1, "tbEditMeasures", QString::fromUtf8("Редактировать измерения"),
                                       QStyle::SP_FileDialogDetailedView);
    tbFieldList = AddStatToolButton(ToolBar1, "tbFieldList", QString::fromUtf8("Список полей"),
                                    QStyle::SP_FileDialogListView);
    ToolBar1->addSeparator();
    tbExportToExcel = AddStatToolButton(ToolBar1, "tbExportToExcel", QString::fromUtf8("Выгрузить в Excel"),
                                        QStyle::SP_DriveFDIcon);
    tbPrint = AddStatToolButton(ToolBar1, "tbPrint", QString::fromUtf8("Печать"), QStyle::SP_FileIcon);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    auto *side = new QWidget(split);
    side->setObjectName(QStringLiteral("pModels"));
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(4, 4, 0, 4);
    lModels = new QLabel(QString::fromUtf8("Представления"), side);
    lModels->setObjectName(QStringLiteral("lModels"));
    lbModels = new QListWidget(side);
    lbModels->setObjectName(QStringLiteral("lbModels"));
    sideLayout->addWidget(lModels);
    sideLayout->addWidget(lbModels, 1);
    fcGrid1 = new TOlapGrid(split);
    fcGrid1->SetSlice(fcSlice1);
    // The grid became a child of the splitter when it was created. Adding both widgets explicitly
    // fixes the order, list on the left and grid on the right, and the stretch factor for index 1
    // depends on it: extra width goes to the grid.
    split->addWidget(side);
    split->addWidget(fcGrid1);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 680});
    layout->addWidget(split, 1);

    // The dialogs are held as replaceable functions, so a command can run with other answers than
    // those of a real dialog. The commands test for an empty function and then do nothing.
    AskName = [this](const QString &Caption, const QString &Prompt, QString &Value,
                     const std::function<bool(QString &)> &Validator) {
        return InputQueryValidated(Caption, Prompt, Value, Validator, this);
    };
    ChooseExportFile = [this] {
        return QFileDialog::getSaveFileName(this, QString::fromUtf8("Выгрузить в Excel"), QString(),
                                            QStringLiteral("Excel (*.xls)"));
    };
    SetupPrinter = [this](QPrinter &Printer) {
        QPrintDialog dialog(&Printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    EditMeasures = [this](TOlapSlice &Slice) { return EditOlapMeasures(Slice, this); };

    connect(tbSaveModel, &QToolButton::clicked, this, [this] { guarded([this] { tbSaveModelClick(); }); });
    connect(tbDeleteModel, &QToolButton::clicked, this, [this] { guarded([this] { tbDeleteModelClick(); }); });
    connect(tbEditMeasures, &QToolButton::clicked, this, [this] { guarded([this] { tbEditMeasuresClick(); }); });
    connect(tbFieldList, &QToolButton::clicked, this, [this] { guarded([this] { tbFieldListClick(); }); });
    connect(tbExportToExcel, &QToolButton::clicked, this, [this] { guarded([this] { tbExportToExcelClick(); }); });
    connect(tbPrint, &QToolButton::clicked, this, [this] { guarded([this] { tbPrintClick(); }); });
    // A click loads the view, while a mere change of the current row just updates the buttons.
    // This lets SelectModel set the current row without starting a second load.
    connect(lbModels, &QListWidget::itemClicked, this, [this] { guarded([this] { lbModelsClick(); }); });
    connect(lbModels, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // Changes made in the grid are carried over to the field list, if it has been opened so far.
    connect(fcGrid1, &TOlapGrid::Changed, this, [this] {
        if (FieldList)
            FieldList->Fill();
    });
    UpdateButtons();
}

TfmFastCubeStatReportResultView::~TfmFastCubeStatReportResultView()
{
    // The order follows the dependencies. The field list works on the slice and goes first. The
    // grid is a child widget that lives on until the base class destructor, so it is detached
    // before the slice is deleted, and the cube goes last.
    delete FieldList;
    fcGrid1->SetSlice(nullptr);
    delete fcSlice1;
    delete fcCube1;
}

// Catches the library's exceptions and shows their text. Other exception types are passed on.
void TfmFastCubeStatReportResultView::guarded(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

TfmFastCubeStatReportResultView *TfmFastCubeStatReportResultView::ShowFastCubeResult(const QString &Title,
                                                                                     const QString &Folder,
                                                                                     TDataSet *DataSet)
{
    // The static initialiser registers the form class once, at the first call, and ahead of
    // CreateForm.
    static const bool registered = [] {
        RegisterFormClass<TfmFastCubeStatReportResultView>();
        return true;
    }();
    (void)registered;
    auto *view = CreateForm<TfmFastCubeStatReportResultView>();
    try {
        // Puts the report title in front of the window's own title, so the title Sales gives
        // "[Sales] - " followed by the original caption.
        view->setWindowTitle(Format(QStringLiteral("[%s] - %s"), Title, view->windowTitle()));
        // The steps build on each other: LoadModels needs the folder to find the views and an
        // active cube to apply the first one. If a step throws, the view is not yet shown and is
        // deleted here.
        view->SetViewsFolder(Folder);
        view->fcCube1->SetDataSet(DataSet);
        view->fcCube1->SetActive(true);
        view->fcGrid1->Refresh();
        view->LoadModels();
    } catch (...) {
        delete view;
        throw;
    }
    if (const TOlapViewHook &hook = OlapViewHook()) {
        // With a hook the view lives just for the call. It is freed afterwards, even if the hook
        // throws, so the caller gets null and not a dangling pointer.
        const std::unique_ptr<TfmFastCubeStatReportResultView> owned(view);
        hook(view);
        return nullptr;
    }
    view->show();
    return view;
}

void TfmFastCubeStatReportResultView::SetViewsFolder(const QString &Folder)
{
    folder_ = Folder;
    // File names are appended directly to the folder, so it has to end in a separator: "D:\Views"
    // becomes "D:\Views\". An empty folder stays empty, which LoadModels treats as having no
    // views.
    if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('\\')) && !folder_.endsWith(QLatin1Char('/')))
        folder_ += QLatin1Char('\\');
}

QString TfmFastCubeStatReportResultView::localFile(const QString &File) const
{
    return orvwin::LocalPath(folder_ + File);
}

int TfmFastCubeStatReportResultView::indexOfFile(const QString &File) const
{
    for (int i = 0; i < models_.size(); ++i)
        if (models_[i].first.compare(File, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The result is an index into models_, not a row of the list box. The two can differ, because
// models_ also keeps index lines whose file does not exist: if the first of two lines has lost its
// file, the second is index 1 here but row 0 in the list. Such a line is passed over even if its
// title matches.
int TfmFastCubeStatReportResultView::indexOfTitle(const QString &Title) const
{
    // The first line of a view in the list whose title matches.
    for (int i = 0; i < models_.size(); ++i)
        if (models_[i].second.compare(Title, Qt::CaseInsensitive) == 0)
            for (int j = 0; j < lbModels->count(); ++j)
                if (lbModels->item(j)->data(Qt::UserRole).toString().compare(models_[i].first, Qt::CaseInsensitive) == 0)
                    return i;
    return -1;
}

void TfmFastCubeStatReportResultView::writeIndex() const
{
    // Writes one line for each entry, such as "Model1.mds=Sales", in the Windows-1251 encoding
    // that LoadModels expects. Entries without a file are written back as well.
    QByteArray bytes;
    for (const auto &[file, title] : models_)
        bytes += Cp1251::encode(file + QLatin1Char('=') + title) + "\r\n";
    const QString folder = orvwin::LocalPath(folder_);
    if (!QDir().mkpath(folder))
        throw EOSError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder_));
    // QSaveFile writes to a temporary file and replaces the index at commit, so a failed write
    // leaves the old index intact.
    QSaveFile f(localFile(olapresultview_cpp::kIndexFile));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) < 0 || !f.commit())
        throw EOSError(QStringLiteral("Cannot write the file \"%1\": %2")
                           .arg(folder_ + olapresultview_cpp::kIndexFile, f.errorString()));
}

void TfmFastCubeStatReportResultView::LoadModels()
{
    models_.clear();
    lbModels->clear();
    // An index that is missing or cannot be opened is no error. The views then appear under their
    // file names.
    QFile index(localFile(olapresultview_cpp::kIndexFile));
    if (index.open(QIODevice::ReadOnly)) {
        const QStringList lines = Cp1251::decode(index.readAll()).split(QLatin1Char('\n'));
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.isEmpty())
                continue;
            // The line is split at the first equals sign, so "A.mds=x=y" gives the file A.mds and
            // the title "x=y". A line without one serves as both file and title.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                models_.append({line, line});
            else
                models_.append({line.left(eq), line.mid(eq + 1)});
        }
    }
    const QDir dir(orvwin::LocalPath(folder_));
    // The empty folder is handled separately, because an empty path would make QDir list the
    // current directory.
    const QStringList files = folder_.isEmpty()
        ? QStringList()
        : dir.entryList({QStringLiteral("*.mds")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // The files on disk decide what is listed, in the order of their names; the index merely
    // supplies titles. A file unknown to the index is added to models_ under its own name and
    // reaches the index file at the next save or delete.
    for (const QString &file : files) {
        int i = indexOfFile(file);
        if (i < 0) {
            models_.append({file, file});
            i = int(models_.size()) - 1;
        }
        auto *item = new QListWidgetItem(models_[i].second, lbModels);
        item->setData(Qt::UserRole, file);
    }
    if (lbModels->count() > 0) {
        // A view that cannot be read leaves the slice as it was; the
        // window opens all the same.
        guarded([this] { SelectModel(lbModels->item(0)->text()); });
    }
    UpdateButtons();
}

void TfmFastCubeStatReportResultView::loadView(const QString &File)
{
    // The file is read completely before the slice is changed, so an unreadable view throws with
    // the old arrangement still in place.
    fcSlice1->SetArrangement(LoadOlapViewFile(localFile(File)));
    fcGrid1->Refresh();
}

void TfmFastCubeStatReportResultView::SelectModel(const QString &Title)
{
    // Runs on every way out, including an exception from loadView, so the buttons match the row
    // that was selected.
    const auto update = OnScopeExit([this] { UpdateButtons(); });
    QListWidgetItem *item = nullptr;
    // An exact match of the title wins. The second loop ignores case and searches only if the
    // first found nothing.
    for (int i = 0; i < lbModels->count() && !item; ++i)
        if (lbModels->item(i)->text() == Title)
            item = lbModels->item(i);
    for (int i = 0; i < lbModels->count() && !item; ++i)
        if (lbModels->item(i)->text().compare(Title, Qt::CaseInsensitive) == 0)
            item = lbModels->item(i);
    if (item && lbModels->currentItem() != item)
        lbModels->setCurrentItem(item);
    // A view that is already loaded is not read again, so clicking it keeps changes made to the
    // table since. loaded_ is set after the load has succeeded, which lets a failed view be tried
    // again. With an inactive cube only the row is selected.
    if (Title.compare(loaded_, Qt::CaseInsensitive) != 0 && fcCube1->Active()) {
        const int i = indexOfTitle(Title);
        if (i >= 0) {
            loadView(models_[i].first);
            loaded_ = Title;
        }
    }
}

void TfmFastCubeStatReportResultView::UpdateButtons()
{
    const bool active = fcCube1->Active();
    for (QToolButton *b : {tbSaveModel, tbEditMeasures, tbFieldList, tbExportToExcel, tbPrint})
        b->setEnabled(active);
    // Deleting works on files and needs no active cube, just a current row.
    tbDeleteModel->setEnabled(lbModels->currentItem() != nullptr);
}

void TfmFastCubeStatReportResultView::tbSaveModelClick()
{
    using namespace olapresultview_cpp;
    if (!AskName)
        return;
    // The current view is offered as the name, so saving over it takes a single confirmation.
    QString title = lbModels->currentItem() ? lbModels->currentItem()->text() : QString();
    const auto listed = [this](const QString &Title) {
        for (int i = 0; i < lbModels->count(); ++i)
            if (lbModels->item(i)->text().compare(Title, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const bool accepted = AskName(text(1), text(2), title, [&](QString &Value) {
        const QString t = Value.trimmed();
        // An empty title saves nothing: no question about it.
        if (t.isEmpty() || !listed(t))
            return true;
        // A title already in the list is accepted only after the question about overwriting has
        // been answered with OK.
        return confirm(Format(text(3), t));
    });
    // The check trimmed its own copy, so the title is trimmed again before it is used.
    title = title.trimmed();
    if (!accepted || title.isEmpty())
        return;
    int line = indexOfTitle(title);
    QString file;
    // A known title keeps its file, which is overwritten. A new title gets an unused file name,
    // for which the folder has to exist.
    if (line >= 0) {
        file = models_[line].first;
    } else {
        if (!QDir().mkpath(orvwin::LocalPath(folder_)))
            throw EOSError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder_));
        file = ExtractFileName(FirstFreeFileName(folder_ + QStringLiteral("Model%d.mds")));
        // The index may still hold a line for this name from a file that has since disappeared.
        // That line is then reused, as a second one would list the same file twice.
        line = indexOfFile(file);
    }
    // The view file is written before the entry and the index change, so a failed save leaves both
    // as they were.
    SaveOlapViewFile(localFile(file), fcSlice1->Arrangement());
    if (line >= 0)
        models_[line].second = title;
    else
        models_.append({file, title});
    writeIndex();
    // The table on screen is now exactly the saved view, so selecting it again needs no load.
    loaded_ = title;
    // The row is searched by file, not by title, because the title may have been entered in
    // different case. Its text is then updated to the new spelling.
    QListWidgetItem *item = nullptr;
    for (int i = 0; i < lbModels->count() && !item; ++i)
        if (lbModels->item(i)->data(Qt::UserRole).toString().compare(file, Qt::CaseInsensitive) == 0)
            item = lbModels->item(i);
    if (!item) {
        item = new QListWidgetItem(title, lbModels);
        item->setData(Qt::UserRole, file);
    }
    item->setText(title);
    lbModels->setCurrentItem(item);
    UpdateButtons();
}

void TfmFastCubeStatReportResultView::tbDeleteModelClick()
{
    using namespace olapresultview_cpp;
    QListWidgetItem *item = lbModels->currentItem();
    if (!item || !confirm(Format(text(4), item->text())))
        return;
    const QString file = item->data(Qt::UserRole).toString();
    QFile f(localFile(file));
    // A file that is already gone does not stop the deletion. One that cannot be removed raises an
    // error before the list, models_ or the index has changed.
    if (f.exists() && !f.remove())
        throw EOSError(QStringLiteral("Cannot delete the file \"%1\": %2").arg(folder_ + file, f.errorString()));
    if (const int line = indexOfFile(file); line >= 0)
        models_.removeAt(line);
    // Must come before the row is deleted, as its text is still needed. Forgetting the loaded
    // title lets a later view of the same name load properly.
    if (item->text().compare(loaded_, Qt::CaseInsensitive) == 0)
        loaded_.clear();
    // Deleting the item also takes it out of the list box. The index is written without its line,
    // and the first remaining view is then selected and applied to the table.
    delete item;
    writeIndex();
    if (lbModels->count() > 0)
        SelectModel(lbModels->item(0)->text());
    else
        lbModels->setCurrentItem(nullptr);
    UpdateButtons();
}

void TfmFastCubeStatReportResultView::lbModelsClick()
{
    if (QListWidgetItem *item = lbModels->currentItem())
        SelectModel(item->text());
}

void TfmFastCubeStatReportResultView::tbEditMeasuresClick()
{
    // The grid is redrawn only if the dialog reports that the measures were changed.
    if (fcCube1->Active() && EditMeasures && EditMeasures(*fcSlice1))
        fcGrid1->Refresh();
}

void TfmFastCubeStatReportResultView::tbFieldListClick()
{
    if (!fcCube1->Active())
        return;
    // The field list is created at the first use and kept after that, so later clicks just refill
    // it and bring it to the front. As a tool window it floats above this one.
    if (!FieldList) {
        FieldList = new TOlapFieldList(fcSlice1, this);
        FieldList->setWindowFlag(Qt::Tool);
        connect(FieldList, &TOlapFieldList::Changed, fcGrid1, [this] {
            // The field list computed the slice; the grid shows it.
            fcGrid1->Refresh();
        });
    }
    FieldList->Fill();
    FieldList->show();
    FieldList->raise();
}

void TfmFastCubeStatReportResultView::tbExportToExcelClick()
{
    if (!fcCube1->Active() || !ChooseExportFile)
        return;
    QString file = ChooseExportFile();
    if (file.isEmpty())
        return;
    // Adds the extension only if there is none: "sales" becomes "sales.xls", while "sales.q1" is
    // kept because "q1" counts as a suffix.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xls");
    ExportOlapTable(fcSlice1->Table(), file);
}

void TfmFastCubeStatReportResultView::tbPrintClick()
{
    if (!fcCube1->Active() || !SetupPrinter)
        return;
    QPrinter printer;
    printer.setDocName(windowTitle());
    if (!SetupPrinter(printer))
        return;
    // The layout is copied, so the title set for this printout does not remain in the window's own
    // settings.
    TOlapPrintLayout layout = fcGridReport1;
    layout.Title = windowTitle();
    PrintOlapTable(fcSlice1->Table(), printer, layout);
}
