// The list window's commands: opening records, deleting one or the marked
// rows, marks, search and filter, the grid configuration, copying a cell,
// the record history, the export (workbook formats and comma-separated
// text), printing, the texts of its controls and its keys.
#include "orv_lib/proto/ui/lists/listcommands.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/gridoperator/gridexporthook.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listcsv.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/tablelog.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/server/recordcode.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QKeySequence>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <memory>

namespace listcommands_cpp {

QString dbList(int n) { return LCText(QStringLiteral("db_list"), n); }
QString sysMsg(int n) { return LCText(QStringLiteral("sys_msg"), n); }

// The key a grid menu item answers in the grid; its text shows it after a
// tab (the menu's shortcut column).
const char *const ShortcutProperty = "listGridShortcut";

QKeySequence itemShortcut(const QAction *item)
{
    return item ? item->property(ShortcutProperty).value<QKeySequence>() : QKeySequence();
}

void setItemText(QAction *item, const QString &text)
{
    const QKeySequence key = itemShortcut(item);
    item->setText(key.isEmpty() ? text : text + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
}

QString itemCaption(const QAction *item) { return item->text().section(QLatin1Char('\t'), 0, 0); }

void setItemShortcut(QAction *item, const QKeySequence &key)
{
    const QString caption = itemCaption(item);
    item->setProperty(ShortcutProperty, QVariant::fromValue(key));
    setItemText(item, caption);
}

// A hint followed by the grid menu item's shortcut in brackets (nothing
// when the item has none).
QString hintWithShortcut(const QString &hint, const QAction *item)
{
    const QKeySequence key = itemShortcut(item);
    return key.isEmpty() ? hint : hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

bool usable(const QAction *a) { return a->isVisible() && a->isEnabled(); }

QString currentKey(TDBCache *cache)
{
    if (!cache || !cache->Active() || cache->IsEmpty())
        return QString();
    const QString field = SingleKeyFieldOf(cache);
    TField *f = field.isEmpty() ? nullptr : cache->FindField(field);
    return f && !f->IsNull() ? f->AsString() : QString();
}

int currentKeyNumber(TDBCache *cache)
{
    bool ok = false;
    const int key = currentKey(cache).toInt(&ok);
    return ok ? key : 0;
}

bool isMemo(const TField *f) { return f->DataType() == ftMemo || f->DataType() == ftFmtMemo; }

// The record editor whose record cache is the master of a list's cache.
TDBEditForm *masterEditor(TDBCache *cache)
{
    TDBCache *master = cache ? cache->Master() : nullptr;
    for (QObject *o = master; o; o = o->parent())
        if (auto *editor = qobject_cast<TDBEditForm *>(o))
            return editor;
    return nullptr;
}

// The distinct texts of a field over its data set, unfiltered for the scan,
// in first-seen order.
QStringList distinctTexts(TDataSet *ds, const QString &fieldName)
{
    QStringList values;
    if (!ds || !ds->Active())
        return values;
    const QString filter = ds->Filter();
    const bool filtered = ds->Filtered();
    ds->DisableControls();
    const auto restore = OnScopeExit([&] {
        ds->SetFilter(filter);
        ds->SetFiltered(filtered);
        ds->First();
        ds->EnableControls();
    });
    ds->SetFiltered(false);
    ds->SetFilter(QString());
    TField *f = ds->FindField(fieldName);
    if (!f)
        return values;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString t = f->DisplayText();
        if (!values.contains(t))
            values << t;
    }
    return values;
}

} // namespace listcommands_cpp

// ------------------------------------------------------------ hooks

TListExportDialogProc &ListExportDialogHook()
{
    static TListExportDialogProc hook;
    return hook;
}

bool RunListExportDialog(TListExportDialog &Dialog)
{
    if (const TListExportDialogProc &hook = ListExportDialogHook())
        return hook(Dialog);
    QFileDialog dialog(Dialog.Parent, Dialog.Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(Dialog.Filters);
    dialog.setDefaultSuffix(Dialog.DefaultExt);
    if (Dialog.FilterIndex >= 1 && Dialog.FilterIndex <= Dialog.Filters.size())
        dialog.selectNameFilter(Dialog.Filters.at(Dialog.FilterIndex - 1));
    const QFileInfo file(Dialog.FileName);
    if (!Dialog.FileName.isEmpty() && file.isAbsolute())
        dialog.setDirectory(file.absolutePath());
    dialog.selectFile(file.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Dialog.FileName = dialog.selectedFiles().constFirst();
    Dialog.FilterIndex = int(Dialog.Filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

QStringList ListExportFilters()
{
    return {QStringLiteral("XLS (Excel 5 and 7) (*.xls)"),
            QStringLiteral("XLS (Excel 4) (*.xls)"),
            QStringLiteral("VTS (Formula One 3.x, 4.x and 5) (*.vts)"),
            QStringLiteral("VTS (Formula One 2.X) (*.vts)"),
            QStringLiteral("HTM (HTML)  (*.htm *.html)"),
            QString::fromUtf8("TXT (Текст, разделенный табуляциями) (*.txt)"),
            QString::fromUtf8("CSV (Текст, разделенный запятыми) (*.csv)")};
}

int ListExportFormatCode(int FilterIndex)
{
    switch (FilterIndex) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 1;
    case 4:
        return 5;
    case 5:
        return 9;
    default:
        return 3;
    }
}

TListExportedProc &ListExportedHook()
{
    static TListExportedProc hook;
    return hook;
}

TListGridReportProc &ListGridReportHook()
{
    static TListGridReportProc hook;
    return hook;
}

// ------------------------------------------------------------ wiring

void TDBListForm::connectCommands()
{
    using namespace listcommands_cpp;
    setItemShortcut(mgNew, QKeySequence(Qt::Key_Insert));
    setItemShortcut(mgView, QKeySequence(Qt::Key_F3));
    setItemShortcut(mgEdit, QKeySequence(Qt::Key_Enter));
    setItemShortcut(mgDelete, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    setItemShortcut(mgCopyCell, QKeySequence(Qt::CTRL | Qt::Key_C));
    setItemShortcut(mgSelAll, QKeySequence(Qt::CTRL | Qt::Key_A));
    setItemShortcut(mgUnselAll, QKeySequence(Qt::CTRL | Qt::Key_U));
    setItemShortcut(mgLimit, QKeySequence(Qt::CTRL | Qt::Key_L));
    setItemShortcut(mgFind, QKeySequence(Qt::CTRL | Qt::Key_F));
    setItemShortcut(mgFindNext, QKeySequence(Qt::Key_F9));
    setItemShortcut(mgRefresh, QKeySequence(Qt::CTRL | Qt::Key_R));

    const auto on = [this](QAction *a, void (TDBListForm::*command)()) {
        connect(a, &QAction::triggered, this, [this, command] { guardedCommand([this, command] { (this->*command)(); }); });
    };
    on(tbNew, &TDBListForm::NewCommand);
    on(mgNew, &TDBListForm::NewCommand);
    on(tbView, &TDBListForm::ViewCommand);
    on(mgView, &TDBListForm::ViewCommand);
    on(tbEdit, &TDBListForm::EditCommand);
    on(mgEdit, &TDBListForm::EditCommand);
    on(tbDelete, &TDBListForm::DeleteCommand);
    on(mgDelete, &TDBListForm::DeleteCommand);
    on(tbFind, &TDBListForm::SearchCommand);
    on(mgFind, &TDBListForm::SearchCommand);
    on(mgFindNext, &TDBListForm::SearchNextCommand);
    on(tbFilter, &TDBListForm::FilterButtonClick);
    for (QAction *a : {pmFilterEdit, mgFilterEdit})
        on(a, &TDBListForm::ModifyFilter);
    for (QAction *a : {pmFilterOn, pmFilterOff, mgFilterOn, mgFilterOff})
        on(a, &TDBListForm::ToggleFilter);
    for (QAction *a : {pmFilterDel, mgFilterDel})
        on(a, &TDBListForm::ClearFilter);
    connect(mgRefresh, &QAction::triggered, this, [this] {
        guardedCommand([this] {
            if (CanRefresh())
                RefreshData();
        });
    });
    on(mgShowArchiveRecs, &TDBListForm::ToggleShowArchived);
    connect(mgSelAll, &QAction::triggered, this, [this] { guardedCommand([this] { MarkAllRows(true); }); });
    connect(mgUnselAll, &QAction::triggered, this, [this] { guardedCommand([this] { MarkAllRows(false); }); });
    on(mgCopyCell, &TDBListForm::CopyCell);
    on(tbConfig, &TDBListForm::ConfigureCommand);
    on(miOptions, &TDBListForm::ConfigureCommand);
    connect(miToolBarsSetup, &QAction::triggered, this, [this] { SetupDockingMenuItemClick(); });
    on(miKrnInfo, &TDBListForm::ShowRecordHistory);
    on(ToolButton1, &TDBListForm::ExportCommand);
    on(tbPrint, &TDBListForm::PrintCommand);
    auto *printMenu = new QMenu(mGrid);
    printMenu->setObjectName(QStringLiteral("mgPrintMenu"));
    mgPrint->setMenu(printMenu);
    connect(mGrid, &QMenu::aboutToShow, this, [this] { guardedCommand([this] { GridMenuPopup(); }); });
    connect(pmOptions, &QMenu::aboutToShow, this, [this] { OptionsMenuPopup(); });

    ReportViewer->OnRun = [this](TReportViewer *Viewer, int Index, bool &Handled) {
        guardedCommand([&] { ReportViewerRun(Viewer, Index, Handled); });
    };
    Grid->OnKeyDown = [this](TCustomPowerDBGrid *, int &Key, Qt::KeyboardModifiers Shift) {
        guardedCommand([&] { GridKeyDown(Key, Shift); });
    };
    Grid->OnColEnter = [this](TCustomPowerDBGrid *) { UpdateModifyButton(); };
    // A double click on a group row of the grouped view opens or closes the
    // group; on a row of data it views the record.
    Grid->OnDblClick = [this](TCustomPowerDBGrid *) {
        guardedCommand([this] {
            if (go->ShowsGroupedView() && go->GroupedDataSet()->RowType() != grt_Normal)
                go->ToggleGroup();
            else
                GridDoubleClicked(Grid);
        });
    };
    Grid->OnSetMarker = [this](TCustomPowerDBGrid *, bool Selected, bool &AllowChange) {
        if (Selected && (!cache_ || !cache_->Active() || cache_->IsEmpty()))
            AllowChange = false;
    };
    Grid->OnGetCellParams = [this](TCustomPowerDBGrid *, const QString &FieldID, TColor &FontColor, TColor &BackColor,
                                   QString &, bool) {
        if (IsGroupUpdateField(FieldID)) {
            BackColor = TColor(14024158);
            FontColor = TColor(0);
        }
    };
    Grid->OnGetDistinctValues = [this](TCustomPowerDBGrid *, QStringList &Values, const QString &FieldName) {
        GetDistinctFieldValues(Values, FieldName);
    };
    Grid->OnConvertFilter = [this](TCustomPowerDBGrid *, bool ToDataSet, QString &InternalValue,
                                   QString &ExternalValue) { ConvertFilterValues(ToDataSet, InternalValue, ExternalValue); };
}

// An error of a command is shown, never passed out of the event handler;
// a silent abort is dropped.
void TDBListForm::guardedCommand(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (const EAbort &) {
    } catch (const EDBKernelUserAbort &) {
    } catch (const std::exception &e) {
        ShowAppError(e);
    }
}

// ------------------------------------------------------------ texts

void TDBListForm::LocalizeControls()
{
    using namespace listcommands_cpp;
    tbClose->setToolTip(dbList(1));
    setItemText(mgView, dbList(2));
    tbView->setToolTip(hintWithShortcut(dbList(3), mgView));
    setItemText(mgNew, dbList(4));
    tbNew->setToolTip(hintWithShortcut(dbList(5), mgNew));
    setItemText(mgEdit, dbList(6));
    tbEdit->setToolTip(dbList(7) + QStringLiteral(" (F4)"));
    setItemText(mgDelete, dbList(8));
    tbDelete->setToolTip(hintWithShortcut(dbList(9), mgDelete));
    setItemText(mgFind, dbList(10));
    tbFind->setToolTip(hintWithShortcut(dbList(11), mgFind));
    mgFilter->setText(dbList(12));
    tbFilter->setToolTip(dbList(13));
    for (QAction *a : {pmFilterOn, mgFilterOn})
        a->setText(dbList(14));
    for (QAction *a : {pmFilterOff, mgFilterOff})
        a->setText(dbList(15));
    for (QAction *a : {pmFilterEdit, mgFilterEdit})
        a->setText(dbList(16));
    for (QAction *a : {pmFilterDel, mgFilterDel})
        a->setText(dbList(17));
    setItemText(mgRefresh, dbList(18));
    tbRefresh->setToolTip(hintWithShortcut(dbList(19), mgRefresh));
    tbConfig->setToolTip(dbList(20));
    setItemText(mgFindNext, dbList(25));
    mgPrint->setText(dbList(28));
    if (!ReportViewer->Items.isEmpty())
        ReportViewer->Items[0].DisplayName = dbList(52);
    tbPrint->setToolTip(mgPrint->text() + QStringLiteral(" (Ctrl+P)"));
    mSearchFields->setText(dbList(35));
    setItemText(mgLimit, dbList(47));
    setItemText(mgSelAll, dbList(26));
    setItemText(mgUnselAll, dbList(27));
}

// ------------------------------------------------------------ records

QWidget *TDBListForm::OpenEditor(int Mode, QObject *Sender)
{
    TDBCache *c = cache_;
    if (!c)
        return nullptr;
    setEnabled(false);
    Grid->setEnabled(false);
    try {
        const TOrvClass editorClass = GetRecordEditorClass(Mode);
        if (editorClass)
            SetPendingEditorClass(editorClass);
        const auto clearPending = OnScopeExit([editorClass] {
            if (editorClass)
                SetPendingEditorClass(nullptr);
        });
        const bool noShow = ShowsEditorItself(c);
        int key = 0;
        if (Mode == 1)
            key = -(ViewKey > 0 ? ViewKey : listcommands_cpp::currentKeyNumber(c));
        else if (Mode == 2)
            key = listcommands_cpp::currentKeyNumber(c);
        const bool readOnly = Mode != 3 && IsEditForbidden();
        const QString table = TDBCache::GetDataSetTableName(c);
        QWidget *parentForm = parentWidget() ? parentWidget()->window() : nullptr;
        if (!noShow && parentForm && parentForm->isModal()) {
            QWidget *editor = OpenRecordEditor(table, key, readOnly, this, nullptr, true, Sender, false, {});
            ShowModalGuarded(editor);
            delete editor;
            return nullptr;
        }
        return OpenRecordEditor(table, key, readOnly, this, nullptr, noShow, Sender, false, {});
    } catch (...) {
        setEnabled(true);
        Grid->setEnabled(true);
        throw;
    }
}

void TDBListForm::NewCommand()
{
    if (!listcommands_cpp::usable(tbNew))
        return;
    if (TDBEditForm *editor = listcommands_cpp::masterEditor(cache_); editor && editor->Mode() == dsInsert)
        if (!editor->EditDetailCache(cache_, false))
            return;
    OpenEditor(3, tbNew);
}

void TDBListForm::ViewCommand()
{
    if (listcommands_cpp::usable(tbView))
        OpenEditor(1, tbView);
}

void TDBListForm::EditCommand()
{
    if (listcommands_cpp::usable(tbEdit))
        OpenEditor(2, tbEdit);
}

void TDBListForm::DeleteCommand()
{
    if (!listcommands_cpp::usable(tbDelete))
        return;
    if (!listcommands_cpp::currentKey(cache_).isEmpty())
        DeleteMarkedRecords();
    else
        DeleteRecord();
}

bool TDBListForm::ConfirmDelete()
{
    if (NoConfirm)
        return true;
    const bool yes = ConfirmRecordQuestion(cache_);
    update();
    return yes;
}

void TDBListForm::DeleteCurrentRecord()
{
    TDBCache *c = cache_;
    const QString key = listcommands_cpp::currentKey(c);
    c->Delete();
    if (!key.isEmpty() && Grid->IsKeyMarked(key))
        Grid->SetKeyMarked(key, false);
    if (!c->HasOption(coNoCount) && c->TotalRecs() > 0)
        c->SetTotalRecs(c->TotalRecs() - 1);
    if (c->LoadedRecordCount > 0)
        --c->LoadedRecordCount;
}

void TDBListForm::DeleteRecord()
{
    TDBCache *c = cache_;
    if (!c)
        throw EDBKernelError(QStringLiteral("Not assigned data to form."));
    if (!c->Active() || c->IsEmpty())
        return;
    if (!DeletingMany && !ConfirmDelete())
        return;
    const int key = listcommands_cpp::currentKeyNumber(c);
    try {
        DeleteCurrentRecord();
        Deleted = true;
    } catch (...) {
        // The row may have moved: the failing record becomes current again.
        if (key > 0)
            if (const QString field = SingleKeyFieldOf(c); !field.isEmpty())
                c->Locate(field, key, 0);
        throw;
    }
    UpdateFilterState();
    Grid->ApplyMarks();
}

void TDBListForm::DeleteMarkedRecords()
{
    TDBCache *c = cache_;
    if (!c)
        throw EDBKernelError(QStringLiteral("Not assigned data to form."));
    SyncMarkedKeys();
    QStringList keys = MarkedKeys;
    if (keys.isEmpty())
        if (const QString key = listcommands_cpp::currentKey(c); !key.isEmpty())
            keys << key;
    const QString field = SingleKeyFieldOf(c);
    if (keys.isEmpty() || field.isEmpty())
        return;
    if (keys.size() == 1) {
        if (c->Locate(field, keys.first(), 0)) {
            if (go->IsGroupingActive())
                go->RebuildGroups();
            DeleteRecord();
        }
        Grid->ApplyMarks();
        return;
    }
    if (!AskYesNo(Format(listcommands_cpp::sysMsg(30), int(keys.size()))))
        return;
    const std::shared_ptr<TfRun> progress = TfRun::CreateShared(this);
    progress->Start(listcommands_cpp::sysMsg(31), 6, int(keys.size()));
    const bool wasMany = DeletingMany;
    DeletingMany = true;
    c->DisableControls();
    {
        const auto restore = OnScopeExit([&] {
            c->EnableControls();
            DeletingMany = wasMany;
            progress->Close();
        });
        bool ignoreAll = false;
        for (int i = 0; i < keys.size(); ++i) {
            if (!c->Locate(field, keys.at(i), 0))
                continue;
            // The main form's error texts name the record being deleted.
            const QString code = GetQuotedRecordCode(c);
            lccLastRecordCode = code;
            try {
                DeleteRecord();
            } catch (const std::exception &e) {
                if (!ignoreAll) {
                    const QString own = QString::fromUtf8(e.what());
                    QString text = ProtoMainErrorText(this, e);
                    if (text == own)
                        text = listcommands_cpp::sysMsg(32) +
                               (code.isEmpty() ? QLatin1Char(' ') + QString::number(i + 1) : code) +
                               QLatin1Char('.') + QChar(10) + own;
                    const int answer = TOrvAppComponentFactory::Instance().GetDialog()->MessageDlg(
                        text, mtError, {lccIgnoreCaption, lccIgnoreAllCaption, lccAbortCaption}, 0, nullptr,
                        QString());
                    if (answer == 1)
                        ignoreAll = true;
                    else if (answer != 0)
                        break;
                }
            }
            progress->StepIt();
        }
    }
    UpdateFilterState();
    Grid->ApplyMarks();
}

// ------------------------------------------------------------ marks

void TDBListForm::MarkAllRows(bool Mark)
{
    if (!MultiSelect || !Grid->MarkerColumn())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = OnScopeExit([] { QGuiApplication::restoreOverrideCursor(); });
    if (Mark)
        Grid->MarkAll();
    else
        Grid->RefreshMarks();
}

void TDBListForm::UpdateGridMenu()
{
    const bool notEmpty = cache_ && cache_->Active() && !cache_->IsEmpty();
    mgSelAll->setVisible(notEmpty);
    mgUnselAll->setVisible(notEmpty);
    mgSelAll->setEnabled(notEmpty);
    mgUnselAll->setEnabled(notEmpty && !MarkedKeys.isEmpty());
}

// ------------------------------------------------------------ search and filter

void TDBListForm::SearchCommand()
{
    if (!usableSearch())
        return;
    Grid->SearchDialog();
    UpdateFilterState();
}

void TDBListForm::SearchNextCommand()
{
    if (usableSearch())
        Grid->RepeatSearch();
}

bool TDBListForm::usableSearch() const { return tbFind->isEnabled() || mgFind->isEnabled(); }

void TDBListForm::FilterButtonClick()
{
    // A filter button as narrow as the close button shows only its menu.
    QWidget *filter = ToolBarView->widgetForAction(tbFilter);
    QWidget *close = tbSetting->widgetForAction(tbClose);
    if (filter && close && filter->width() == close->width())
        return;
    ModifyFilter();
}

void TDBListForm::ModifyFilter()
{
    Grid->FilterDialog();
    if (cache_)
        setPacketSize(cache_, DefaultPacketOf(cache_));
    UpdateFilterState();
}

void TDBListForm::ToggleFilter()
{
    if (TDataSet *ds = Grid->DataSet())
        ds->SetFiltered(!ds->Filtered());
    UpdateFilterState();
}

void TDBListForm::ClearFilter()
{
    Grid->ClearExtraFilter();
    UpdateFilterState();
}

void TDBListForm::UpdateModifyButton()
{
    tbModify->setEnabled(false);
    TField *field = Grid->GetSelectedField();
    if (!field)
        return;
    const bool notEmpty = cache_ && cache_->Active() && !cache_->IsEmpty();
    TColumn *column = Grid->GetSelectedColumn();
    const TColumnExtra extra = column ? column->ExtraType() : ceNormal;
    const bool canSearch = notEmpty && field->FieldKind() == fkData && (extra == ceNormal || extra == ceButton);
    tbFind->setEnabled(canSearch);
    mgFind->setEnabled(canSearch);
    mgFindNext->setEnabled(canSearch);
    if (IsGroupUpdateField(field->FieldName())) {
        tbModify->setEnabled(notEmpty);
        Grid->SetOptions(Grid->Options() | GridOpts(dgEditing, dgAlwaysShowEditor));
    } else {
        Grid->SetOptions(Grid->Options() & ~GridOpts(dgEditing, dgAlwaysShowEditor));
    }
}

void TDBListForm::GetDistinctFieldValues(QStringList &Values, const QString &FieldName)
{
    Values.clear();
    TDataSet *ds = Grid->DataSet();
    TField *field = ds ? ds->FindField(FieldName) : nullptr;
    if (!field)
        return;
    if (qobject_cast<TDBCache *>(ds))
        if (TDataSet *list = go->GetValueListDataSet(FieldName)) {
            if (TField *value = list->FindField(QStringLiteral("VALUE"))) {
                list->First();
                for (; !list->Eof(); list->Next())
                    Values << value->AsString();
                list->First();
            }
            return;
        }
    if (field->DataType() == ftBoolean) {
        Values << BoolToYesNoText(true) << BoolToYesNoText(false);
    } else if (field->FieldKind() == fkData) {
        Values = listcommands_cpp::distinctTexts(ds, FieldName);
    } else if (field->Lookup() && field->LookupDataSet()) {
        Values = listcommands_cpp::distinctTexts(field->LookupDataSet(), field->LookupResultField);
    }
}

void TDBListForm::ConvertFilterValues(bool ToDataSet, QString &InternalValue, QString &ExternalValue)
{
    const QString source = ToDataSet ? InternalValue : ExternalValue;
    QString &target = ToDataSet ? ExternalValue : InternalValue;
    // The leading conditions are kept as they are.
    QString lead;
    QString rest = source;
    qsizetype cut = source.indexOf(QStringLiteral(" AND "));
    qsizetype width = 5;
    if (cut < 0) {
        cut = source.indexOf(QStringLiteral(" OR "));
        width = 4;
    }
    if (cut >= 0) {
        lead = source.left(cut + width);
        rest = source.mid(cut + width);
    }
    const QString trimmed = rest.trimmed();
    const qsizetype nameEnd = trimmed.indexOf(QLatin1Char(' '));
    if (nameEnd <= 0)
        return;
    const QString fieldName = trimmed.left(nameEnd);
    // The value follows the operator (the second word).
    QString afterName = trimmed.mid(nameEnd).trimmed();
    const qsizetype operatorEnd = afterName.indexOf(QLatin1Char(' '));
    if (operatorEnd <= 0)
        return;
    const QString value = afterName.mid(operatorEnd).trimmed();
    TDataSet *ds = Grid->DataSet();
    TField *field = cache_ ? cache_->FindField(fieldName) : nullptr;
    if (!field && ds)
        field = ds->FindField(fieldName);
    if (!field || value.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0)
        return;
    if (field->DataType() == ftBoolean) {
        if (ToDataSet)
            target = lead + fieldName +
                     (value == BoolToYesNoText(true) ? QStringLiteral(" = True") : QStringLiteral(" = False"));
        else
            target = lead + fieldName + QStringLiteral(" = ") +
                     BoolToYesNoText(value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0);
        return;
    }
    TDataSet *list = go->GetValueListDataSet(fieldName);
    if (!list)
        return;
    TField *keyColumn = list->FindField(QStringLiteral("KEY"));
    TField *valueColumn = list->FindField(QStringLiteral("VALUE"));
    if (!keyColumn || !valueColumn)
        return;
    QString bare = value;
    bare.remove(QLatin1Char('\''));
    const QString from = ToDataSet ? QStringLiteral("VALUE") : QStringLiteral("KEY");
    if (!list->Locate(from, bare, TLocateOptions(loCaseInsensitive)))
        return;
    QString converted = (ToDataSet ? keyColumn : valueColumn)->AsString();
    if (field->DataType() == ftString || field->DataType() == ftWideString)
        converted = QLatin1Char('\'') + QString(converted).replace(QLatin1Char('\''), QStringLiteral("''")) +
                    QLatin1Char('\'');
    const QString condition = lead + fieldName + QStringLiteral(" = ") + converted;
    InternalValue = condition;
    ExternalValue = condition;
}

// ------------------------------------------------------------ other commands

void TDBListForm::ToggleShowArchived()
{
    TDBCache *c = cache_;
    TDBRequest *r = c ? c->Request() : nullptr;
    if (!r)
        return;
    r->ShowArchive = !r->ShowArchive;
    c->Reopen(false);
    SB->SetPanelText(3, QString::number(c->Active() ? c->LoadedRecordCount : 0));
    SB->SetPanelText(5, QString::number(c->Active() ? std::max(0, c->RecordCount()) : 0));
}

void TDBListForm::ConfigureCommand()
{
    if (!tbConfig->isVisible() && !tbConfig->isEnabled())
        return;
    IRTValuePtr right;
    try {
        right = FindUserRight(QStringLiteral("dskCfgGrid"));
    } catch (const std::exception &) {
        right = nullptr;
    }
    if (right && !right->AsBoolean()) {
        ShowErrorMessage(listcommands_cpp::dbList(53));
        return;
    }
    go->Configure(0);
    UpdateFilterState();
    SetRecordPanelPosition(go->ExtFldsP);
}

void TDBListForm::CopyCell()
{
    TColumn *column = Grid->GetSelectedColumn();
    TField *field = column && column->ExtraType() == ceNormal ? column->Field() : nullptr;
    if (!field)
        return;
    QString text = listcommands_cpp::isMemo(field) ? field->AsString() : field->DisplayText();
    go->GetDisplayText(field->FieldName(), text);
    if (!Grid->IsFieldProtected(field))
        QGuiApplication::clipboard()->setText(text);
}

void TDBListForm::ShowRecordHistory()
{
    if (cache_)
        TfKrnTableLog::ShowTableLog(listcommands_cpp::currentKeyNumber(cache_), TDBCache::GetDataSetTableName(cache_));
}

void TDBListForm::PopupMainMenu()
{
    IListMainForm *m = ListMainForm();
    QMenu *menu = m ? m->MainMenu() : nullptr;
    if (!menu)
        return;
    QWidget *button = ToolBarMenu->widgetForAction(tbWindows);
    menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint(0, 0)));
}

// ------------------------------------------------------------ menus

void TDBListForm::GridMenuPopup()
{
    mgNew->setEnabled(tbNew->isEnabled());
    mgEdit->setEnabled(tbEdit->isEnabled());
    mgDelete->setEnabled(tbDelete->isEnabled());
    mgView->setEnabled(tbView->isEnabled());
    mgFind->setEnabled(tbFind->isEnabled());
    mgFindNext->setEnabled(tbFind->isEnabled());
    mgFilter->setEnabled(tbFilter->isEnabled());
    MirrorReportMenu();
    if (MultiSelect) {
        SyncMarkedKeys();
        UpdateGridMenu();
    }
    TDBRequest *r = cache_ ? cache_->Request() : nullptr;
    mgShowArchiveRecs->setVisible(ArchiveMenu && r && !r->UpdateTable().isEmpty());
    mgShowArchiveRecs->setChecked(r && r->ShowArchive);
}

void TDBListForm::OptionsMenuPopup()
{
    const bool record = cache_ && cache_->Active() && !cache_->IsEmpty() &&
                        listcommands_cpp::currentKeyNumber(cache_) > 0;
    miKrnInfo->setVisible(record);
    miSepInf->setVisible(record);
}

void TDBListForm::MirrorReportMenu()
{
    QMenu *menu = mgPrint->menu();
    menu->clear();
    // The viewer's popup event and item checks run as for its own popup.
    ReportViewer->MenuPopup();
    const QList<QAction *> items = ReportViewer->PopupMenu()->actions();
    // The entries before the first separator count (the viewer's reports;
    // the options follow it).
    int visible = 0;
    bool counting = true;
    for (QAction *item : items) {
        if (item->isSeparator()) {
            menu->addSeparator();
            counting = false;
            continue;
        }
        QAction *copy = menu->addAction(item->text());
        copy->setCheckable(item->isCheckable());
        copy->setChecked(item->isChecked());
        copy->setEnabled(item->isEnabled());
        copy->setVisible(item->isVisible());
        copy->setFont(item->font());
        if (item->menu()) {
            copy->setMenu(item->menu());
            if (copy->isVisible() && counting)
                ++visible;
            continue;
        }
        QPointer<QAction> source(item);
        connect(copy, &QAction::triggered, this, [source] {
            if (source)
                source->trigger();
        });
        if (copy->isVisible() && counting)
            ++visible;
    }
    // With the list, the marked rows and one entry more (one fewer when the
    // viewer asks in a dialog) the first entry, the list itself, is left to
    // the print button.
    if (visible == (ReportViewer->ReportAction == taDialog ? 2 : 3))
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible()) {
                a->setVisible(false);
                break;
            }
    mgPrint->setVisible(!items.isEmpty());
}

// ------------------------------------------------------------ printing

void TDBListForm::PrintCommand()
{
    if (!tbPrint->isEnabled())
        return;
    if (ReportViewer->ToolButtonClick())
        return;
    QMenu *menu = ReportViewer->PopupMenu();
    if (menu->isEmpty())
        ReportViewer->BuildMenu();
    QWidget *button = tbSetting->widgetForAction(tbPrint);
    menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void TDBListForm::ReportViewerRun(TReportViewer *Viewer, int Index, bool &Handled)
{
    if (Index != 0 && Index != 1)
        return;
    TDBCache *c = cache_;
    if (!c)
        return;
    const QString oldFilter = c->Filter();
    const bool oldFiltered = c->Filtered();
    const bool marked = Index == 1;
    if (marked)
        c->DisableControls();
    const auto restore = OnScopeExit([&] {
        if (!marked)
            return;
        if (c->Filtered() != oldFiltered)
            c->SetFiltered(oldFiltered);
        if (c->Filter() != oldFilter)
            c->SetFilter(oldFilter);
        c->EnableControls();
    });
    if (marked) {
        TField *keyField = Grid->GetMarkerKeyField();
        const QStringList keys = Grid->MarkedKeys();
        if (keyField && !keys.isEmpty()) {
            // Numbers as they are; a text key quoted.
            const bool numeric = !IsTextType(keyField->DataType());
            QStringList formatted;
            for (const QString &k : keys)
                formatted << (numeric ? k : QLatin1Char('\'') + QString(k).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                                 QLatin1Char('\''));
            c->SetFilter(Format(QStringLiteral("%s in (%s)"), keyField->FieldName(),
                                formatted.join(QStringLiteral(", "))));
            c->SetFiltered(true);
        }
    }
    TTableProps *table = c->GetTableProps();
    const QString name = table ? table->GetLabel() : windowTitle();
    const TListGridReportProc &report = ListGridReportHook();
    if (!report)
        throw Exception(QStringLiteral("The printing of lists is not available"));
    report(Grid, Viewer->Items.value(Index).Name, name);
    Handled = true;
}

// ------------------------------------------------------------ export

void TDBListForm::ExportCommand()
{
    TListExportDialog dialog;
    dialog.Parent = this;
    dialog.Title = QString::fromUtf8("Экспорт данных");
    dialog.DefaultExt = QStringLiteral("xls");
    // The workbook formats are offered once the report layer exports
    // workbooks; comma-separated text always.
    const QStringList filters = ListExportFilters();
    QList<int> numbers;
    for (int i = 1; i <= filters.size(); ++i)
        if (i == ListCsvFilter || ExportGridToBookHook()) {
            numbers << i;
            dialog.Filters << filters.at(i - 1);
        }
    if (CsvFile.isEmpty()) {
        dialog.FileName = cache_ ? TDBCache::GetDataSetTableName(cache_) : QString();
    } else {
        const QFileInfo remembered(CsvFile);
        dialog.FileName = remembered.completeBaseName();
        if (remembered.path() != QStringLiteral("."))
            dialog.FileName = remembered.path() + QLatin1Char('/') + dialog.FileName;
    }
    if (!RunListExportDialog(dialog))
        return;
    CsvFile = dialog.FileName;
    if (!ExportToFile(dialog.FileName, numbers.value(dialog.FilterIndex - 1, ListCsvFilter)))
        return;
    if (const TListExportedProc &told = ListExportedHook())
        told(this, dialog.FileName);
}

bool TDBListForm::ExportToFile(const QString &FileName, int FilterIndex)
{
    if (FilterIndex == ListCsvFilter)
        return ExportCsv(FileName);
    const bool stopped = ExportGridToBookThroughHook(Grid, go, FileName, ListExportFormatCode(FilterIndex));
    ShowInfoMessage(listcommands_cpp::dbList(stopped ? 57 : 56));
    return !stopped;
}

bool TDBListForm::ExportCsv(const QString &FileName)
{
    TDBCache *c = cache_;
    if (!c || !c->Active())
        return false;
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(Format(QStringLiteral("Cannot create file \"%s\". %s"), FileName, file.errorString()));
    // The ordinary columns of the cache's fields, in grid order.
    QList<TColumn *> columns;
    QStringList titles;
    TPowerDBGridColumns *all = Grid->Columns();
    for (int i = 0; i < all->Count(); ++i) {
        TColumn *col = all->Items(i);
        if (col->ExtraType() == ceNormal && c->FindField(col->FieldName())) {
            columns << col;
            titles << col->Title()->Caption();
        }
    }
    bool stopped = false;
    {
        TCacheBulkUpdate bulk(c);
        const TBookmark mark = c->IsEmpty() ? TBookmark() : c->GetBookmark();
        c->DisableControls();
        const std::shared_ptr<TfRun> progress = TfRun::CreateShared(this);
        const auto restore = OnScopeExit([&] {
            progress->Close();
            if (!c->IsEmpty() && c->BookmarkValid(mark))
                c->GotoBookmark(mark);
            c->EnableControls();
            file.close();
        });
        c->First();
        progress->Start(LCExport->GetConst(1), 0, c->RecordCount());
        progress->SetCanStop(true);
        auto write = [&](const QByteArray &line) {
            if (file.write(line) != line.size())
                throw Exception(Format(QStringLiteral("Cannot write file \"%s\". %s"), FileName,
                                         file.errorString()));
        };
        write(ListCsv::TitleLine(titles));
        for (; !c->Eof(); c->Next()) {
            if (progress->IsStopRequested()) {
                stopped = true;
                break;
            }
            QStringList values;
            for (TColumn *col : columns) {
                TField *f = c->FindField(col->FieldName());
                values << (f ? f->DisplayText() : QString());
            }
            write(ListCsv::ValueLine(values));
            progress->StepIt();
        }
    }
    ShowInfoMessage(LCExport->GetConst(stopped ? 3 : 2));
    return true;
}

// ------------------------------------------------------------ keys

void TDBListForm::GridKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    const Qt::KeyboardModifiers mods = Shift & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    switch (Key) {
    case Qt::Key_F:
    case Qt::Key_P:
    case Qt::Key_R:
        if (!ctrl)
            return;
        break;
    case Qt::Key_F2:
        // The visible one of Enable and Disable.
        Key = 0;
        if (pmFilterOn->isVisible() ? pmFilterOn->isEnabled() : pmFilterOff->isEnabled())
            ToggleFilter();
        return;
    case Qt::Key_F8:
        Key = 0;
        ClearFilter();
        return;
    case Qt::Key_F4:
        Key = 0;
        if (alt && !parentWidget())
            CloseList();
        return;
    case Qt::Key_F10:
        if (!alt)
            return;
        Key = 0;
        GridMenuPopup();
        mGrid->popup(Grid->viewport()->mapToGlobal(QPoint(0, 0)));
        return;
    default:
        break;
    }
    if (ctrl && Key == Qt::Key_F) {
        Key = 0;
        SearchCommand();
        return;
    }
    if (ctrl && Key == Qt::Key_P) {
        Key = 0;
        PrintCommand();
        return;
    }
    if (ctrl && Key == Qt::Key_R) {
        Key = 0;
        if (CanRefresh())
            RefreshData();
        return;
    }
    // The grid menu's own keys (its items' states brought up to date first).
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(Key == Qt::Key_Return ? int(Qt::Key_Enter) : Key)));
    for (QAction *item : {mgNew, mgView, mgEdit, mgDelete, mgCopyCell, mgSelAll, mgUnselAll, mgLimit, mgFindNext}) {
        if (listcommands_cpp::itemShortcut(item) != pressed)
            continue;
        GridMenuPopup();
        // Rows are added and deleted by the list's commands only (with
        // their rights), never by the grid's own Insert and Ctrl+Del.
        const bool listOwnsKey = item == mgNew || item == mgDelete;
        if (item->isVisible() && item->isEnabled()) {
            Key = 0;
            item->trigger();
        } else if (listOwnsKey) {
            Key = 0;
        }
        return;
    }
}

void TDBListForm::HandleKeyDown(QObject *, int &Key, Qt::KeyboardModifiers Shift)
{
    const Qt::KeyboardModifiers mods = Shift & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (Key == Qt::Key_F4 && mods == Qt::NoModifier) {
        if (listcommands_cpp::usable(tbEdit)) {
            Key = 0;
            EditCommand();
        }
        return;
    }
    if (Key == Qt::Key_F10 && mods == Qt::NoModifier) {
        IListMainForm *m = ListMainForm();
        if (m && !m->IsVisible() && tbWindows->isVisible()) {
            Key = 0;
            PopupMainMenu();
        }
    }
}

void TDBListForm::KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers)
{
    TWithGlossForm::KeyDown(Control, Key, Modifiers);
    if (Key != 0)
        guardedCommand([&] { HandleKeyDown(Control, Key, Modifiers); });
}
