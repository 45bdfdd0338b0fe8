// The actions of the report catalogue: new, edit, view, delete,
// properties, moving to a group, rights, import, find, groups and the tools
// of other windows.
#include "orv_lib/stat/ui/list/statlist.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/list/statgroup.h"
#include "orv_lib/stat/ui/list/statinfo.h"
#include "orv_lib/stat/ui/list/statopen.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <memory>

namespace statlist_actions_cpp {

constexpr int GroupRole = Qt::UserRole + 2; // as the view's header rows carry it

// Throws instead of returning, so a caller that tests an empty tool function and calls this does
// not go on to invoke that empty function.
void notAvailable(const QString &what) { throw Exception(what + QStringLiteral(" is not available.")); }

} // namespace statlist_actions_cpp

// One set of tools is shared by all catalogue windows. It is returned by reference, so a function
// assigned to it stays set for later clicks, and an empty one means that the tool is not there.
TStatListTools &StatListTools()
{
    static TStatListTools tools;
    return tools;
}

// Runs the body of a click so that its failures end here. An abort by the user closes the action
// without a message, while another library exception is shown with its text. Exceptions of other
// types still pass through to the caller.
void TfStatList::guarded(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const EDBKernelUserAbort &) {
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

// Finds a report by its address, not by title or file. The result indexes keys_ as well, because
// both lists are kept in the same order; -1 means that the pointer is not in the list.
int TfStatList::reportIndex(const TStatReport *Report) const
{
    for (size_t i = 0; i < reports_.size(); ++i)
        if (reports_[i].get() == Report)
            return int(i);
    return -1;
}

// The first and the last row of the group list are not groups a report can be filed under, so they
// give 0, as does a list with no current row (-1). With five entries in groups_, rows 1 to 3
// return their ID and rows 0 and 4 return 0.
qint32 TfStatList::currentGroupId() const
{
    const int row = lbGroups->currentRow();
    return row > 0 && row < int(groups_.size()) - 1 ? groups_[size_t(row)].ID : 0;
}

// Takes over the report and makes it visible. A private report that arrives while only shared ones
// are listed is released again, which drops the object but leaves its file alone.
void TfStatList::addReport(std::unique_ptr<TStatReport> Report)
{
    if (sharedOnly_ && !Report->Shared)
        return;
    // The plain pointer is taken before the move, since Report is empty afterwards and the row
    // still has to be selected. keys_ and reports_ grow together, so that one index serves both.
    TStatReport *r = Report.get();
    keys_ << r->Title;
    reports_.push_back(std::move(Report));
    // The rows are rebuilt before the selection, because the new report has no row until then.
    // With no current group (-1) the first one is shown.
    ShowGroup(std::max(0, lbGroups->currentRow()));
    SelectReport(r);
}

bool TfStatList::MayMove(const TStatReport &Report) { return !tickedOnly_ && MayChange(Report); }

// ------------------------------------------------------------ new, edit, view

void TfStatList::NewClick()
{
    guarded([this] {
        // A scope of 0 leaves nothing to create in, so the click ends without a dialog.
        const int scope = GetCreateScope();
        if (scope == 0)
            return;
        std::unique_ptr<TStatReport> r = NewStatReport(GetInfoFormClass(), currentGroupId(), kind_, scope, this);
        if (!r)
            return;
        // The rights are told of the new report while r still owns it: addReport takes the
        // pointer, and may even release the report when it does not belong in this list.
        if (rights_)
            rights_->ReportCreated(FullName(*r));
        addReport(std::move(r));
    });
}

void TfStatList::openReport(TStatReport &Report, bool EditMode)
{
    // The requested result kind holds for one opening. It is copied and set back to -1 first, so
    // that an opening that throws does not pass the request on to the next report.
    const int requested = RequestedResultKind;
    RequestedResultKind = -1;
    OpenStatReport(Access, Server, {}, {}, nullptr, ModelRights(Report), requested, EditMode, Report);
}

void TfStatList::EditClick()
{
    // No selection and a missing right to change end in the same message.
    TStatReport *r = SelectedReport();
    if (!r || !MayChange(*r)) {
        ShowErrorMessage(LC1->GetConst(8));
        return;
    }
    guarded([&] { openReport(*r, true); });
}

void TfStatList::ViewClick()
{
    TStatReport *r = SelectedReport();
    if (!r)
        return;
    if (!MayView(*r)) {
        // openReport, which otherwise uses up the request, is not reached here, so the requested
        // kind is cleared by hand.
        RequestedResultKind = -1;
        ShowErrorMessage(LC1->GetConst(12) + QStringLiteral("\n[") + FullName(*r) + QLatin1Char(']'));
        return;
    }
    guarded([&] { openReport(*r, false); });
}

// ------------------------------------------------------------ delete, properties

void TfStatList::DeleteClick()
{
    TStatReport *r = SelectedReport();
    if (!r)
        return;
    guarded([&] {
        // The file name is fetched once, ahead of the hook. The hook runs before the right check
        // and both questions, so a call of it does not mean that the report will really be
        // deleted.
        const QString file = FullName(*r);
        if (OnBeforeDelete)
            OnBeforeDelete(file);
        if (!MayChange(*r) || !MayDelete(*r)) {
            ShowErrorMessage(LC1->GetConst(8));
            return;
        }
        if (OrvMessageDlgBtns(LC1->GetConst(2), mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
            return;
        // A report whose file names a view gets a second question. With the view V_SALES and the
        // title Sales the text shows "V_SALES (Sales)", and without a title just "V_SALES". When
        // the file does not exist, view stays empty and the question is skipped.
        QString view, title;
        QStringList overrides;
        if (IniFileExists(file)) {
            TIniFileFake ini(file, true);
            ReadStatReportView(ini, view, overrides, title);
        }
        if (!view.isEmpty()) {
            const QString shown = title.isEmpty() ? view : view + QStringLiteral(" (") + title + QLatin1Char(')');
            if (OrvMessageDlgBtns(LC1->GetConst(19).replace(QStringLiteral("%s"), shown), mtConfirmation,
                                  {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
                return;
        }
        // The report is moved out of its slot before the slot is erased, as erasing would
        // otherwise destroy it. keys_ loses the same index to stay in step, and the rows are
        // rebuilt before DeleteFiles takes the report, so no row is left pointing to it.
        const int i = reportIndex(r);
        std::unique_ptr<TStatReport> owned = std::move(reports_[size_t(i)]);
        reports_.erase(reports_.begin() + i);
        keys_.removeAt(i);
        ShowGroup(std::max(0, lbGroups->currentRow()));
        DeleteFiles(std::move(owned));
    });
}

void TfStatList::InfoClick()
{
    TStatReport *r = SelectedReport();
    if (!r || !fullAccess_)
        return;
    guarded([&] {
        // The dialog changes the report in place. Title and group may differ afterwards, so the
        // rows are rebuilt first and the same report is then selected in its new position.
        if (EditStatReportProperties(GetInfoFormClass(), *r, 3, this)) {
            ShowGroup(std::max(0, lbGroups->currentRow()));
            SelectReport(r);
        }
    });
}

// ------------------------------------------------------------ copy

bool TfStatList::CopyClick(bool ToOtherKind)
{
    TStatReport *r = SelectedReport();
    if (!r)
        return false;
    if (!MayEdit(*r)) {
        ShowErrorMessage(LC1->GetConst(8));
        return false;
    }
    // Becomes true at the very end, once the copy is in this list. A cancelled dialog, an
    // exception caught by guarded, a batch export and a copy to the other kind all leave it false.
    bool added = false;
    guarded([&] {
        int scope = GetCreateScope();
        // While only shared reports are listed, just the bit 2 of the scope survives. A scope of 3
        // becomes 2, and a scope of 1 becomes 0, which ends the copy below.
        if (sharedOnly_)
            scope &= 2;
        if (scope == 0)
            return;
        // For this kind the copy to the other side is an export to a chosen folder. No report
        // object comes from it, so neither the rights nor the list are touched.
        if (ToOtherKind && kind_ == 1) {
            TBrowseForFolderDialog dialog(this);
            if (dialog.Execute(this))
                ExportBatchCopy(*r, dialog.CurrentPath());
            return;
        }
        std::unique_ptr<TStatReport> copy = CopyStatReport(GetInfoFormClass(), *r, scope, ToOtherKind, this);
        if (!copy)
            return;
        // The order matters: the rights of the source are loaded first, and what is loaded is then
        // saved under the name of the copy.
        if (rights_) {
            rights_->LoadReportRights(FullName(*r));
            rights_->SaveReportRightsAs(FullName(*copy));
        }
        // A copy of the other kind belongs to the other catalogue. Its file and rights stay, while
        // the object is released here.
        if (ToOtherKind)
            return;
        // A report the copy replaced is gone from its folder.
        const QString file = orvwin::LocalPath(FullName(*copy));
        // Paths are compared without regard to case, as Windows does for file names. The source
        // itself is passed over, and the loop stops after the erase because the index no longer
        // fits the shortened list. Without this step the replaced report and its copy would both
        // be listed for one file.
        for (size_t i = 0; i < reports_.size(); ++i) {
            if (reports_[i].get() != r && orvwin::LocalPath(FullName(*reports_[i])).compare(file, Qt::CaseInsensitive) == 0) {
                reports_.erase(reports_.begin() + qsizetype(i));
                keys_.removeAt(qsizetype(i));
                break;
            }
        }
        addReport(std::move(copy));
        added = true;
    });
    return added;
}

// ------------------------------------------------------------ groups

void TfStatList::MoveReportToGroup(TStatReport &Report, qint32 GroupID)
{
    {
        // The file is written before the object changes, so a failing write leaves the report in
        // its old group in memory too. The inner block closes the ini object before the rows are
        // rebuilt.
        TIniFileFake ini(FullName(Report));
        ini.WriteInteger(QStringLiteral("REPORT"), QStringLiteral("GROUP_ID"), GroupID);
        ini.UpdateFile();
    }
    Report.GroupID = GroupID;
    ShowGroup(std::max(0, lbGroups->currentRow()));
}

// Translates a point into a group a report can be dropped on. In the group list the row counts
// directly; in the report view it has to be a header row, which carries the group's row number. A
// report row or an empty spot leaves -1. With five entries, rows 1 to 3 are accepted and rows 0
// and 4 refused, and GroupID is written just on success.
bool TfStatList::dropGroup(QObject *Target, const QPoint &Pos, qint32 &GroupID) const
{
    const int last = int(groups_.size()) - 1;
    int row = -1;
    if (Target == lbGroups->viewport()) {
        row = lbGroups->row(lbGroups->itemAt(Pos));
    } else if (const QTreeWidgetItem *item = lvReports->itemAt(Pos); item && !RowReport(item)) {
        row = item->data(0, statlist_actions_cpp::GroupRole).toInt();
    }
    if (row <= 0 || row >= last)
        return false;
    GroupID = groups_[size_t(row)].ID;
    return true;
}

bool TfStatList::eventFilter(QObject *Watched, QEvent *Event)
{
    const bool target = Watched == lbGroups->viewport() || Watched == lvReports->viewport();
    if (!target)
        return TorvCustomForm::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(Event);
        TStatReport *r = SelectedReport();
        qint32 id = 0;
        // A drag that enters is judged without its position, since Qt sends the following moves
        // only to a widget that accepted the enter event. From the first move on the point has to
        // lie on a group. The MIME type is the one Qt's item views give their own drags, so files
        // or text from elsewhere are refused.
        const bool fits = r && MayMove(*r) && drop->mimeData() &&
                          drop->mimeData()->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist")) &&
                          (Event->type() == QEvent::DragEnter || dropGroup(Watched, drop->position().toPoint(), id));
        if (!fits) {
            drop->ignore();
            return true;
        }
        // Taken as a copy, so that the view the drag came from removes no
        // row of its own; the move is the group id written here.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // A drop on the group the report is already in is accepted but writes nothing.
        if (Event->type() == QEvent::Drop && id != r->GroupID)
            guarded([&] { MoveReportToGroup(*r, id); });
        return true;
    }
    default:
        return TorvCustomForm::eventFilter(Watched, Event);
    }
}

void TfStatList::GroupsClick()
{
    if (!fullAccess_)
        return;
    guarded([this] {
        const int row = lbGroups->currentRow();
        // The group is remembered by ID, because the dialog may add, remove or reorder groups and
        // a row number would then point to another one. A group with the ID 7 that moves from row
        // 3 to row 2 is found again through groupRowOfId; if it was removed, the last row is
        // shown.
        const qint32 id = row > 0 && row < int(groups_.size()) ? groups_[size_t(row)].ID : 0;
        if (!EditStatGroups(GetStatGroupsIniFileName(kind_), this))
            return;
        // The ticks are stored before RefreshList, which reads the list anew.
        SaveCheckedState();
        RefreshList(kind_, sharedOnly_);
        const int again = row == 0 ? 0 : groupRowOfId(id);
        ShowGroup(again < 0 || id == 0 ? int(groups_.size()) - 1 : again);
    });
}

// ------------------------------------------------------------ rights, import, find

void TfStatList::RightsClick()
{
    // Enabled only with full access or the right to edit report rights.
    if (!rights_ || !tbRights->isEnabled())
        return;
    guarded([this] {
        // tickedKey answers from the stored state, so the ticks on screen are stored first. The
        // loop then runs over the whole of reports_, which includes ticked reports outside the
        // group being shown.
        SaveCheckedState();
        QStringList names;
        for (const auto &r : reports_)
            if (tickedKey(StatReportKey(*r)))
                names << FullName(*r);
        // When reports are ticked but the selected one is not among them, it is unclear which are
        // meant. The result 0 goes on with the ticked ones, and another answer ends the action.
        const TStatReport *selected = SelectedReport();
        if (!names.isEmpty() && selected && !names.contains(FullName(*selected))) {
            if (OrvMessageDlg(LC1->GetConst(23), mtConfirmation, {LC1->GetConst(24), LC1->GetConst(25)}, 0) != 0)
                return;
        }
        // With nothing ticked the selected report stands in, so a single report needs no tick.
        if (names.isEmpty() && selected)
            names << FullName(*selected);
        if (!names.isEmpty())
            rights_->ShowReportRights(names.join(QLatin1Char(',')));
    });
}

void TfStatList::ImportClick()
{
    guarded([this] {
        if (!StatListTools().Import)
            statlist_actions_cpp::notAvailable(QStringLiteral("The report import"));
        // The list is read again only when the import reports a change by returning true.
        if (StatListTools().Import(*this))
            refreshClick();
    });
}

void TfStatList::FindClick()
{
    guarded([this] {
        TOrvClientDataSet data;
        // The ID is the position in reports_, not a number stored with the report. The third
        // report gets 2, and a returned 2 picks reports_[2], which holds as long as the list does
        // not change while the dialog is in use.
        data.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        data.FieldDefs().Add(QStringLiteral("GROUP_ID"), ftInteger);
        data.FieldDefs().Add(QStringLiteral("FILE_NAME"), ftString, 255);
        data.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 255);
        data.FieldDefs().Add(QStringLiteral("COMMENT"), ftString, 255);
        data.CreateDataSet();
        // The captions come from the columns of the report view, so the search window names the
        // fields just as the list does.
        data.FieldByName(QStringLiteral("FILE_NAME"))->SetDisplayLabel(lvReports->headerItem()->text(2));
        data.FieldByName(QStringLiteral("TITLE"))->SetDisplayLabel(lvReports->headerItem()->text(0));
        data.FieldByName(QStringLiteral("COMMENT"))->SetDisplayLabel(lvReports->headerItem()->text(3));
        // The search covers the reports of every group in this list, not just the group being
        // shown.
        for (size_t i = 0; i < reports_.size(); ++i) {
            const TStatReport &r = *reports_[i];
            data.Append();
            data.FieldByName(QStringLiteral("ID"))->SetAsInteger(int(i));
            data.FieldByName(QStringLiteral("GROUP_ID"))->SetAsInteger(r.GroupID);
            data.FieldByName(QStringLiteral("FILE_NAME"))->SetAsString(r.Name);
            data.FieldByName(QStringLiteral("TITLE"))->SetAsString(r.Title);
            data.FieldByName(QStringLiteral("COMMENT"))->SetAsString(r.Comment);
            data.Post();
        }
        TFindTableDlg dlg(this);
        dlg.SetupView(tbFind->toolTip(), false, 0);
        if (dlg.FillFromDataSet(&data, QStringLiteral("ID"), QStringLiteral("FILE_NAME"), QStringLiteral("TITLE"),
                                QStringLiteral("COMMENT"))) {
            const int i = dlg.TID();
            // The chosen position is checked against the list before it is used as an index.
            if (i >= 0 && i < int(reports_.size()))
                SelectReport(reports_[size_t(i)].get());
        }
    });
}

// ------------------------------------------------------------ tools of other windows

void TfStatList::TablesClick()
{
    guarded([this] {
        if (!StatListTools().Tables)
            statlist_actions_cpp::notAvailable(QStringLiteral("The report table setup"));
        StatListTools().Tables(Access, this);
    });
}

void TfStatList::MacrosClick()
{
    guarded([this] {
        if (!StatListTools().Macros)
            statlist_actions_cpp::notAvailable(QStringLiteral("The macro list"));
        StatListTools().Macros(Access, this);
    });
}

void TfStatList::ScriptClick()
{
    // The SQL script needs full access, which is checked here as well and not left to the state of
    // the button.
    if (!fullAccess_)
        return;
    guarded([this] {
        if (!StatListTools().Script)
            statlist_actions_cpp::notAvailable(QStringLiteral("The SQL script window"));
        StatListTools().Script(Access, this);
    });
}

void TfStatList::DescriptionClick()
{
    TStatReport *r = SelectedReport();
    if (!r)
        return;
    guarded([&] {
        // A hidden designer is loaded just to supply the query for the description. The database
        // access is set before the definition is loaded, and holder has to outlive the dialog
        // call, because TSelect belongs to it. It is freed on return and on an exception.
        const auto holder = std::make_unique<TfStatQuery>();
        holder->Headless = true;
        holder->SetDBAccess(Access);
        holder->LoadDefinition(FullName(*r));
        EditStatReportDescription(*r, Access, holder->TSelect);
    });
}
