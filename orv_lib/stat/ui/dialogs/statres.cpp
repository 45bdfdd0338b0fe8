/*
 * Shows a data set in a read-only grid with a row count, and offers to open the record behind the
 * current row or to run the query again. The caller sets the data set and the settings file before
 * showing the window; showEvent then updates the panels and loads the grid layout, and the
 * destructor saves it. Double click, Enter and the button all lead to btnDocumentClick, which
 * hands the record to the host application through a hook.
 */
#include "orv_lib/stat/ui/dialogs/statres.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/rgen_lib/data/fieldmap.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtCore/QDir>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace statres_cpp {

const QString kGrid = QStringLiteral("Grid");

// A field the client data set can sort by.
bool indexable(const TField *f)
{
    // Blob, memo, graphic and byte fields, and those of unknown type, are ruled out as sort keys;
    // every other type passes.
    switch (f->DataType()) {
    case ftUnknown:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftWideMemo:
    case ftBytes:
    case ftVarBytes:
        return false;
    default:
        return true;
    }
}

// The field of the key list's entry in data (nullptr: none).
TField *keyField(TDataSet *data, int entry)
{
    QString name;
    // Each condition guards the next: FindField is reached only with an open data set and a
    // non-empty name for the entry.
    if (!data || !data->Active() || !GetFieldMapKeyName(entry, name) || name.isEmpty())
        return nullptr;
    return data->FindField(name);
}

} // namespace statres_cpp

TfStatRes::TfStatRes(QWidget *parent) : QDialog(parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("fStatRes"));
    setWindowTitle(QStringLiteral("Query result"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    DataSource = new TDataSource(this);
    DataSource->setObjectName(QStringLiteral("DataSource"));
    G = Named<TPowerDBGrid>(this, "G");
    // Takes editing, appending and deleting out of the grid's options and leaves the others as
    // they were.
    G->SetOptions(G->Options() & ~GridOpts(dgEditing, dgAllowAppend, dgAllowDelete));
    G->SetAllowResizeRow(true);
    G->SetDataSource(DataSource);
    G->installEventFilter(this);
    G->OnDblClick = [this](TCustomPowerDBGrid *) { pressDocument(); };
    // A search in a column of a client data set sorts it by that column
    // while the search is on.
    G->OnChangeSearchState = [this](TCustomPowerDBGrid *, TColumn *column, bool search) {
        auto *data = dynamic_cast<TClientDataSet *>(DataSet());
        TField *f = column ? column->Field() : nullptr;
        if (!data || !f || !statres_cpp::indexable(f))
            return;
        // An empty field name drops the index when the search ends.
        data->SetIndexFieldNames(search ? f->FieldName() : QString());
    };

    pButtons = Named<QWidget>(this, "pButtons");
    pRes = Named<QWidget>(pButtons, "pRes");
    lRes = Named<QLabel>(pRes, "lRes");
    auto *resRow = new QHBoxLayout(pRes);
    resRow->setContentsMargins(0, 0, 0, 0);
    resRow->addWidget(lRes);
    pUpdate = Named<QWidget>(pButtons, "pUpdate");
    BitBtn1 = statdialogs::Button(pUpdate, "BitBtn1", QStringLiteral("Update"));
    auto *updateRow = new QHBoxLayout(pUpdate);
    updateRow->setContentsMargins(0, 0, 0, 0);
    updateRow->addWidget(BitBtn1);
    Panel3 = Named<QWidget>(pButtons, "Panel3");
    btnDocument = statdialogs::Button(Panel3, "btnDocument", QStringLiteral("Open patient"));
    auto *docRow = new QHBoxLayout(Panel3);
    docRow->setContentsMargins(0, 0, 0, 0);
    docRow->addWidget(btnDocument);
    bClose = statdialogs::Button(pButtons, "bClose", QStringLiteral("Close"));
    auto *buttons = new QHBoxLayout(pButtons);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addWidget(pRes, 1);
    buttons->addWidget(Panel3);
    buttons->addWidget(pUpdate);
    buttons->addWidget(bClose);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(G, 1);
    all->addWidget(pButtons);
    resize(640, 420);

    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions leaving a slot, so errors from the update are shown here.
        try {
            BitBtn1Click();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    });
    connect(btnDocument, &QPushButton::clicked, this, &TfStatRes::btnDocumentClick);
}

TfStatRes::~TfStatRes()
{
    // A settings file that cannot be written is not this window's error.
    try {
        // The grid is still alive at this point: child widgets are deleted only later, by the base
        // class destructor. An exception must not leave a destructor, hence the catch.
        WriteGridSettings();
    } catch (const std::exception &) {
    }
}

void TfStatRes::SetDataSet(TDataSet *dataSet) { DataSource->SetDataSet(dataSet); }

TDataSet *TfStatRes::DataSet() const { return DataSource->DataSet(); }

// Derives the layout file from the report's own: "C:\Stat\a.ini" leads to "C:\Stat\Grids\a.ini",
// and the Grids folder is created if needed. An empty name leaves the layout file empty, which
// turns both reading and writing of the layout off.
void TfStatRes::SetSettingsFile(const QString &name)
{
    settingsFile_ = name;
    gridSettingsFile_.clear();
    if (name.isEmpty())
        return;
    const QString folder = ExtractFilePath(name);
    // The separator follows the one the folder ends with, so paths with forward slashes stay
    // uniform.
    const QChar sep = folder.endsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    const QString grids = folder + QStringLiteral("Grids") + sep;
    QDir().mkpath(orvwin::LocalPath(grids));
    gridSettingsFile_ = grids + ExtractFileName(name);
}

void TfStatRes::UpdateResultPanels()
{
    TDataSet *data = DataSet();
    // The button is offered only when the data has the field of key entry 0 and the host has
    // installed its hook.
    Panel3->setVisible(statres_cpp::keyField(data, 0) && bool(ProtoMainHostHooks().PostToClientMain));
    const int rows = data && data->Active() ? data->RecordCount() : 0;
    lRes->setText(QStringLiteral(" ") + QStringLiteral("%1 row(s) affected").arg(rows));
}

void TfStatRes::ReadGridSettings()
{
    if (gridSettingsFile_.isEmpty())
        return;
    using statres_cpp::kGrid;
    TIniFileFake ini(gridSettingsFile_);
    G->SetLinesInRow(ini.ReadInteger(kGrid, QStringLiteral("LinesInRow"), 1));
    G->SetLinesInHeader(ini.ReadInteger(kGrid, QStringLiteral("LinesInHeader"), 1));
    TPowerDBGridColumns *columns = G->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        TColumn *c = columns->Items(i);
        // Widths are stored by field name, not by position, so they still match when the query's
        // columns change places. A column without an entry keeps its current width.
        c->SetWidth(ini.ReadInteger(kGrid, QStringLiteral("ColWdth_") + c->FieldName(), c->Width()));
    }
}

void TfStatRes::WriteGridSettings()
{
    if (gridSettingsFile_.isEmpty())
        return;
    using statres_cpp::kGrid;
    TIniFileFake ini(gridSettingsFile_);
    ini.WriteInteger(kGrid, QStringLiteral("LinesInRow"), G->LinesInRow());
    ini.WriteInteger(kGrid, QStringLiteral("LinesInHeader"), G->LinesInHeader());
    TPowerDBGridColumns *columns = G->Columns();
    for (int i = 0; i < columns->Count(); ++i)
        ini.WriteInteger(kGrid, QStringLiteral("ColWdth_") + columns->Items(i)->FieldName(), columns->Items(i)->Width());
    // Writes the collected values out to the file.
    ini.UpdateFile();
}

int TfStatRes::keyValue(int entry) const
{
    // A missing field, a null and an empty text all give 0, so 0 stands for no value.
    TField *f = statres_cpp::keyField(DataSet(), entry);
    return f && !f->IsNull() && !f->AsString().isEmpty() ? f->AsInteger() : 0;
}

void TfStatRes::btnDocumentClick()
{
    const int record = keyValue(0);
    const auto &post = ProtoMainHostHooks().PostToClientMain;
    if (record == 0 || !post)
        return;
    // The window closes only if the host accepts the message; otherwise the user stays in the
    // result.
    if (!post(6024, keyValue(1), record))
        return;
    reject();
    // With an update dialog assigned, the form it was run from is closed as well.
    if (ExecuteUpdateDialog && RunForm)
        RunForm->close();
}

void TfStatRes::BitBtn1Click()
{
    // The exception ends up in the handler of the button's connection, which shows its text.
    if (!ExecuteUpdateDialog)
        throw Exception(QStringLiteral("fStatRes: not assigned ParamsController"));
    ExecuteUpdateDialog();
    TDataSet *data = DataSet();
    // The update may leave the data set closed; it is opened before the rows are counted again.
    if (data && !data->Active())
        data->Open();
    UpdateResultPanels();
}

void TfStatRes::pressDocument()
{
    // Double click obeys the same conditions as the button, so it does nothing while the button is
    // hidden or disabled.
    if (Panel3->isVisible() && btnDocument->isEnabled())
        btnDocumentClick();
}

void TfStatRes::showEvent(QShowEvent *event)
{
    UpdateResultPanels();
    // The columns must exist by now for their widths to be applied, so the data set has to be
    // bound before the window is shown.
    ReadGridSettings();
    QDialog::showEvent(event);
}

bool TfStatRes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == G && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Panel3->isVisible() && btnDocument->isEnabled()) {
            btnDocumentClick();
            // Returning true keeps the key from the grid. When the button is not available, Enter
            // passes through to the grid as usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
