// TfStatPrm: the update rows of an update query, the UPDATE statement that
// Execute builds from the report's request and runs on the update table, and
// the remembered settings of section UPDATE of the report's settings file.
#include "orv_lib/stat/ui/params/statprm.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/extedit.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupeditorhooks.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/ui/rterrordlg.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <algorithm>

namespace statprm_update_cpp {

const QColor navy(0x00, 0x00, 0x80);
constexpr int rowStep = 26;
// The right a user who is not an administrator must hold, with a true value, before bOkClick runs
// the update; the same name is passed on when the right is refused.
const char *const modifyRight = "dskOptModifFldEnabled";

// The value kind of a column in the update record.
TFieldType kindOf(const TFieldProps *props)
{
    // The result sets the type of the record field and so the control: a string column of size 255
    // becomes ftString with a one-line edit, one of size 256 becomes ftMemo with a memo box. Kinds
    // not listed fall back to a string.
    switch (props->DataType) {
    case dtString: case dtLangString: return props->Size >= 256 ? ftMemo : ftString;
    case dtDateTime: case dtDate: return ftDateTime;
    case dtTime: return ftDateTime;
    case dtMoney: return ftCurrency;
    case dtNumeric: case dtCours: case dtTaux: return ftFloat;
    case dtMemo: case dtLangMemo: case dtFmtMemo: return ftMemo;
    case dtBoolean: case dtBit: return ftBoolean;
    case dtInteger: case dtAutoinc: case dtDurationMinutes: return ftInteger;
    default: return ftString;
    }
}

bool isMemo(const TFieldProps *props) { return kindOf(props) == ftMemo; }

// Expression items of the report whose type fits the column's.
bool typesMatch(TDataType a, TDataType b)
{
    // Dates with and without time fit each other, and so do money and numeric. Other kinds need an
    // exact match, so a dtCours expression is not offered for a dtNumeric column although kindOf
    // makes both ftFloat.
    auto dateLike = [](TDataType t) { return t == dtDateTime || t == dtDate; };
    auto moneyLike = [](TDataType t) { return t == dtMoney || t == dtNumeric; };
    return a == b || (dateLike(a) && dateLike(b)) || (moneyLike(a) && moneyLike(b));
}

// A parameter name for the column: the column's own name when it is a plain
// identifier.
QString paramName(const QString &field, int index)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The name is written after a colon in the assignment text and then looked up again in the
    // item's parameters, so it must be a single identifier. PRICE stays PRICE, while a column
    // called "Unit price" in row 2 gives UPD_2; the row index keeps such names apart.
    return plain.match(field).hasMatch() ? field : QStringLiteral("UPD_%1").arg(index);
}

QString localPath(const QString &windowsPath) { return orvwin::LocalPath(windowsPath); }

} // namespace statprm_update_cpp

TfStatPrm::TRightsErrorDialog &TfStatPrm::RightsErrorDialog()
{
    // One handler shared by the whole program, empty until someone assigns it through the returned
    // reference. While it is empty, bOkClick calls ShowRightsError instead.
    static TRightsErrorDialog dialog;
    return dialog;
}

// Finds the report item chosen in a row's expression box. The box shows titles, so the choice is
// mapped by position to ExpressionAliases, which must keep the order in which the box was filled.
// Gives null when the row has no expression box, nothing is chosen or the alias is no longer in
// the report.
TSelectItem *TfStatPrm::updateExpression(const TUpdateRow &Row) const
{
    if (!Row.Expression || !target_)
        return nullptr;
    const int at = Row.Expression->currentIndex();
    if (at < 0 || at >= Row.ExpressionAliases.size())
        return nullptr;
    return target_->FindSelectItem(Row.ExpressionAliases.at(at));
}

// Fills the filter description, builds the update rows and lays out the window, without showing
// it. False means there is nothing to edit: no report, no request, or no update field found in the
// table.
bool TfStatPrm::PrepareUpdateDialog()
{
    using namespace statprm_update_cpp;
    if (!report_ || !target_)
        return false;
    Memo1->clear();
    // The filters in force, every row described.
    {
        const bool preparing = rows_.PreparingDisplay;
        // The flag is raised just for this ApplyFilters call and put back to its former value on
        // scope exit, also when the call throws.
        rows_.PreparingDisplay = true;
        const auto restore = OnScopeExit([&] { rows_.PreparingDisplay = preparing; });
        rows_.ApplyFilters(target_, false);
    }
    const QString description = FillDescriptionText(rows_.DescriptionLines);
    QPalette p = Memo1->palette();
    if (description.trimmed().isEmpty()) {
        QString text = rows_.Texts()->GetConst(20);
        // The hook may replace the standard text for an empty filter before it is shown. Red marks
        // this case because the update then reaches every row of the table; bOkClick asks again
        // before running it.
        if (Hooks.EmptyFilterText)
            Hooks.EmptyFilterText(text);
        Memo1->setPlainText(text);
        p.setColor(QPalette::Text, Qt::red);
    } else {
        Memo1->setPlainText(description);
        p.setColor(QPalette::Text, Qt::blue);
    }
    Memo1->setPalette(p);
    QString label = report_->UpdateTable;
    if (TTableProps *t = access_ ? access_->FindTableProps(report_->UpdateTable) : nullptr)
        label = t->GetLabel();
    setWindowTitle(rows_.Texts()->GetConst(21) + QStringLiteral(" - ") + label);
    // Must come before the layout below, which takes the window size from the size
    // BuildUpdateParams gives to p2.
    BuildUpdateParams();
    if (updateRows_.isEmpty())
        return false;
    // Without "Save setting" every row starts at its first operator.
    if (!cbSave->isChecked())
        for (int i = 0; i < updateRows_.size(); ++i)
            if (updateRows_[i].Operator) {
                updateRows_[i].Operator->setCurrentIndex(0);
                // Setting the index from code does not emit activated, so the row's controls and
                // its OP field have to be brought in line by hand.
                RefreshUpdateRow(i);
            }
    layoutUpdateDialog();
    if (!updateRows_.isEmpty() && updateRows_.first().Operator)
        updateRows_.first().Operator->setFocus();
    return true;
}

// Runs the whole dialog. ShowModal gives 1 after bOkClick has executed the statement and set
// ModalResult; any other result counts as cancelled and drops the pending edits of the record.
bool TfStatPrm::ExecuteUpdateDialog()
{
    if (!PrepareUpdateDialog())
        return false;
    const bool ok = ShowModal() == 1;
    CloseUpdateRecord(ok);
    return ok;
}

// Stacks the description, the scroll box and the buttons from top to bottom, then fixes the window
// size and centres it on the screen's free area.
void TfStatPrm::layoutUpdateDialog()
{
    // Only the description, the update rows and the buttons.
    for (QWidget *w : std::initializer_list<QWidget *>{pToolBar, pInit, gbComposed, gbSQL})
        if (w && w->parentWidget() == this)
            w->hide();
    // The rows' panel and the box's frame.
    const int frame = 2 * SB->frameWidth();
    const int width = p2->width() + frame;
    const QFontMetrics fm(Memo1->font());
    const int lines = Memo1->toPlainText().isEmpty() ? 0 : int(Memo1->toPlainText().split(QLatin1Char('\n')).size());
    p1->setGeometry(0, 0, width, 20);
    Label2->setGeometry(8, 2, width - 16, 16);
    // The description grows with its lines up to a limit of 100 pixels. With a font height of 15,
    // three lines give 4 * 15 + 20 + 4 = 84, while six lines would need 129 and are cut to 100.
    const int topHeight = lines == 0 ? p1->height() + 4 : std::min((lines + 1) * fm.height() + p1->height() + 4, 100);
    pTop->setGeometry(0, 0, width, topHeight);
    Memo1->setGeometry(4, p1->height(), width - 8, topHeight - p1->height() - 2);
    pWarn->hide();
    const int rowsHeight = p2->height() + frame;
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int bottom = 41;
    // Keeps the buttons on the screen when there are many rows. With 1040 pixels of free height
    // and a top part of 84, the box gets at most 1040 - 84 - 41 - 40 = 875, and the rows beyond
    // that are reached by scrolling.
    const int sbHeight = std::min(rowsHeight, work.height() - topHeight - bottom - 40);
    SB->setGeometry(0, topHeight, width, sbHeight);
    SB->show();
    pBottom->setGeometry(0, topHeight + sbHeight, width, bottom);
    pBottom->show();
    cbSave->setGeometry(8, 10, 160, 22);
    bOk->setGeometry(width - 2 * 88 - 8, 8, 84, 25);
    bCancel->setGeometry(width - 88 - 4, 8, 84, 25);
    setFixedSize(width, topHeight + sbHeight + bottom);
    move(work.left() + (work.width() - this->width()) / 2, work.top() + (work.height() - height()) / 2);
}

// Builds, once per dialog, the rows, a one-record dataset behind them and their controls, then
// loads the remembered settings. The dataset holds three fields per row: the value under the
// column's own name, the operator index in OPn and the expression's title in EXPRn.
void TfStatPrm::BuildUpdateParams()
{
    using namespace statprm_update_cpp;
    if (updateBuilt_) {
        // On a later opening the rows and controls are still there; the record just goes back into
        // edit state so that the controls can write to it.
        if (update_ && update_->State() == dsBrowse)
            update_->Edit();
        return;
    }
    updateBuilt_ = true;
    if (!report_ || !access_)
        return;
    TTableProps *table = access_->FindTableProps(report_->UpdateTable);
    if (!table)
        return;
    TLC *texts = rows_.Texts();

    // The rows and the record's fields.
    update_ = std::make_unique<TOrvClientDataSet>();
    update_->SetName(QStringLiteral("TUpdate"));
    QStringList fields = report_->UpdateFields;
    for (int i = 0; i < fields.size(); ++i) {
        const QString line = fields.at(i);
        // An entry is either a column name or "column=title". "PRICE=New price" gives the field
        // PRICE with the title "New price"; a bare "PRICE" takes its title from the parent link,
        // then from the column's label, then from the name itself.
        const int eq = line.indexOf(QLatin1Char('='));
        TUpdateRow row;
        row.Field = (eq < 0 ? line : line.left(eq)).trimmed();
        row.Title = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        row.Props = table->FindField(row.Field);
        // A name the table does not know makes no row, so positions in updateRows_ can differ from
        // positions in the report's list.
        if (!row.Props)
            continue;
        row.Required = row.Props->Required;
        // Looks for the first link in which this table is the child and the column alone is the
        // reference. A link over several columns does not match, since RefFields is compared as a
        // whole. The parent found makes the row use a lookup instead of a plain edit.
        for (const TLinkInfo *link : table->ParentLinks.Items())
            if (link->Child.compare(table->TableName, Qt::CaseInsensitive) == 0 &&
                link->RefFields.compare(row.Field, Qt::CaseInsensitive) == 0) {
                row.LinkedTable = link->Parent;
                if (row.Title.isEmpty())
                    row.Title = link->GetLabel();
                break;
            }
        if (row.Title.isEmpty())
            row.Title = row.Props->GetLabel();
        if (row.Title.isEmpty())
            row.Title = row.Field;
        // The list keeps the title found.
        fields[i] = row.Field + QLatin1Char('=') + row.Title;
        const QString keys = row.Props->GetCustomProp(QStringLiteral("LookupKeys"));
        // The boolean test comes first, so a boolean column keeps its Yes/No list even when it has
        // LookupKeys.
        if (kindOf(row.Props) == ftBoolean)
            row.Kind = ukBoolean;
        else if (!keys.isEmpty()) {
            row.Kind = ukLookupKeys;
            row.Keys = CommaTextToList(keys);
        }
        // The number is the row's index, not the position in the report's list: with A, an unknown
        // X and B, column B is row 1 and uses OP1 and EXPR1. The code below and RefreshUpdateRow
        // find these fields by the same index.
        const int n = int(updateRows_.size());
        const TFieldType kind = kindOf(row.Props);
        // A string field gets at least one character, even when the column states no size; the
        // other kinds take no size.
        update_->FieldDefs().Add(row.Field, kind, kind == ftString ? std::max(row.Props->Size, 1) : 0);
        update_->FieldDefs().Add(QStringLiteral("OP%1").arg(n), ftInteger, 0);
        update_->FieldDefs().Add(QStringLiteral("EXPR%1").arg(n), ftString, 30);
        updateRows_.append(row);
    }
    report_->UpdateFields = fields;
    if (updateRows_.isEmpty())
        return;
    update_->SetLogChanges(false);
    update_->CreateDataSet();
    for (const TUpdateRow &row : updateRows_) {
        TField *f = update_->FieldByName(row.Field);
        if (row.Props->DataType == dtTime)
            SetupTimeField(f);
        for (const QString &m : report_->EditMasks)
            if (m.section(QLatin1Char('='), 0, 0).compare(row.Field, Qt::CaseInsensitive) == 0)
                f->SetEditMask(m.section(QLatin1Char('='), 1));
    }
    SetupFieldsDisplay(access_, update_.get());
    DSUpdate->SetDataSet(update_.get());
    update_->Append();

    // The controls, in the scroll box below its caption.
    if (SB->widget() != p2) {
        SB->setWidget(p2);
        // p2 keeps the size set by the resize below instead of being stretched to the box, so the
        // scroll bars appear when it does not fit.
        SB->setWidgetResizable(false);
    }
    Label3->setGeometry(8, 4, 300, 16);
    const QFontMetrics fm(font());
    int widest = 0;
    for (const TUpdateRow &row : updateRows_)
        widest = std::max(widest, fm.horizontalAdvance(row.Title));
    // Leaves room for the title and the operator box to the left of the values. With a widest
    // title of 120 pixels the values start at 236, the operator box covers 134 to 234 and the
    // title ends at 130.
    updateValueColumn_ = widest + 116;
    const int vc = updateValueColumn_;
    int top = 28;
    // The report's expression items.
    QList<TSelectItem *> expressions;
    for (int i = 0; target_ && i < target_->Select().Count(); ++i)
        if (auto *item = target_->Select().GetItem(i); item->IsExpr)
            expressions.append(item);
    for (int i = 0; i < updateRows_.size(); ++i) {
        // The reference holds through the loop because no row is added any more. The controls are
        // children of p2, which deletes them.
        TUpdateRow &row = updateRows_[i];
        row.TitleLabel = new QLabel(row.Title, p2);
        QPalette tp = row.TitleLabel->palette();
        tp.setColor(QPalette::WindowText, navy);
        row.TitleLabel->setPalette(tp);
        row.TitleLabel->setGeometry(8, top + 3, fm.horizontalAdvance(row.Title) + 2, fm.height());
        row.Operator = new QComboBox(p2);
        row.Operator->setObjectName(QStringLiteral("UOP_%1").arg(i));
        row.Operator->setProperty("Tag", i);
        row.Operator->setGeometry(vc - 102, top, 100, 22);
        QStringList items;
        switch (row.Kind) {
        case ukBoolean:
            items << texts->GetConst(23) << GetOrvLocalData()->System->GetConstByName(QStringLiteral("Yes"))
                  << GetOrvLocalData()->System->GetConstByName(QStringLiteral("No"));
            break;
        case ukLookupKeys:
            // Entry 0 leaves the column alone, so the key for entry n is Keys[n - 1]. LookupValues
            // must therefore list its texts in the order of LookupKeys. With keys A,B in an
            // optional column, entry 2 writes B and entry 3, the last one, clears the column.
            items << texts->GetConst(23);
            for (const QString &v : CommaTextToList(row.Props->GetCustomProp(QStringLiteral("LookupValues"))))
                items << access_->GetLangText(v);
            if (!row.Required)
                items << texts->GetConst(19);
            break;
        case ukOther: {
            for (TSelectItem *e : expressions)
                if (typesMatch(e->DataType, row.Props->DataType))
                    row.ExpressionAliases << e->Alias();
            items << texts->GetConst(17);
            // A column linked to a parent table is never offered an expression, even if the report
            // has one of a matching type. RefreshUpdateRow recognises the missing entry by the
            // number of items.
            if (row.LinkedTable.isEmpty() && !row.ExpressionAliases.isEmpty())
                items << texts->GetConst(18);
            // A required column has no entry for clearing, so no NULL can be chosen for it.
            if (!row.Required)
                items << texts->GetConst(19);
            break;
        }
        }
        row.Operator->addItems(items);
        // The signal comes from a choice by the user, not from setCurrentIndex, so code that sets
        // an operator calls RefreshUpdateRow itself. The lambda keeps the row's index, not a
        // reference into the list.
        connect(row.Operator, QOverload<int>::of(&QComboBox::activated), this,
                [this, i](int item) { UpdOperBoxClick(i, item); });
        int height = rowStep;
        if (row.Kind == ukOther) {
            const QString valueField = row.Field;
            if (!row.LinkedTable.isEmpty()) {
                auto *lk = new TDBLookup(p2);
                lk->setObjectName(QStringLiteral("ML_%1").arg(++lookupCounter_));
                lk->SetAccess(access_);
                lk->SetStyle(lsSingleSelect);
                lk->SetSearchTable(row.LinkedTable);
                lk->SetPacketRecords(50);
                for (const QString &l : report_->LookupReports)
                    if (l.section(QLatin1Char('='), 0, 0).compare(row.Field, Qt::CaseInsensitive) == 0)
                        lk->SetDocFileName(l.section(QLatin1Char('='), 1));
                if (LookupTableHasEditor(row.LinkedTable))
                    lk->OnOpenRecord = [](TDBLookup *l) { OpenLookupRecordThroughHook(l); };
                lk->SetDataSource(DSUpdate);
                lk->SetDataField(valueField);
                lk->setGeometry(vc, top, 230, 22);
                row.Value = lk;
            } else if (isMemo(row.Props)) {
                auto *memo = new TOrvDBMemo(p2);
                memo->SetDataSource(DSUpdate);
                memo->SetDataField(valueField);
                memo->setGeometry(vc, top, 200, 66);
                row.Value = memo;
                // A memo is 66 pixels high, so its row takes 26 + 48 = 74 instead of 26.
                height += 48;
            } else {
                auto *edit = new TorvExtDBEdit(p2);
                edit->SetButtonVisible(false);
                edit->SetDataSource(DSUpdate);
                edit->SetDataField(valueField);
                edit->SetAutoSize(false);
                edit->SetLeft(vc);
                edit->SetTop(top);
                edit->SetWidth(200);
                edit->SetHeight(22);
                row.Value = edit;
            }
            row.Value->setObjectName(QStringLiteral("UV_%1").arg(i));
            // Lies at the same place as the value control; RefreshUpdateRow shows one of the two,
            // or neither when the column is to be cleared.
            row.Expression = new QComboBox(p2);
            row.Expression->setObjectName(QStringLiteral("UEX_%1").arg(i));
            for (const QString &alias : row.ExpressionAliases) {
                TSelectItem *e = target_->FindSelectItem(alias);
                row.Expression->addItem(e && !e->Title.isEmpty() ? e->Title : alias);
            }
            // Starts without a choice, which updateExpression reports as null, so an untouched box
            // adds no assignment.
            row.Expression->setCurrentIndex(-1);
            row.Expression->setGeometry(vc, top, 200, 22);
            const QString exprField = QStringLiteral("EXPR%1").arg(i);
            connect(row.Expression, QOverload<int>::of(&QComboBox::activated), this, [this, i, exprField](int) {
                if (update_->State() == dsBrowse)
                    update_->Edit();
                // Cut to the 30 characters of the EXPR field. The cut does no harm to the
                // statement, which finds the expression by the box's index and not by this text.
                update_->FieldByName(exprField)->SetAsString(updateRows_[i].Expression->currentText().left(30));
            });
        }
        top += height;
        RefreshUpdateRow(i);
    }
    updateHeight_ = top;
    // The panel is wide enough for a lookup, the widest value control with 230 pixels, plus a
    // margin of 6.
    p2->resize(std::max(vc + 236, 400), top + 4);

    // The remembered settings.
    if (!settingsFile_.isEmpty() && QFileInfo::exists(localPath(settingsFile_))) {
        TIniFileFake settings(localPath(settingsFile_));
        const QString section = QStringLiteral("UPDATE");
        if (settings.ReadInteger(section, QStringLiteral("Save"), 0) == 1) {
            cbSave->setChecked(true);
            for (int i = 0; i < updateRows_.size(); ++i) {
                TUpdateRow &row = updateRows_[i];
                const int op = settings.ReadInteger(section, row.Field + QStringLiteral("_OP"), 0);
                // The number of entries depends on the report's expressions and the lookup values,
                // so a remembered index may lie outside today's list; the row then keeps its first
                // operator.
                if (op >= 0 && op < row.Operator->count()) {
                    row.Operator->setCurrentIndex(op);
                    RefreshUpdateRow(i);
                }
                const QString value = settings.ReadString(section, row.Field, QString());
                if (!value.isEmpty()) {
                    try {
                        update_->FieldByName(row.Field)->SetAsString(value);
                    } catch (const Exception &) {
                        // A value the column no longer takes is dropped.
                    }
                }
                const QString alias = settings.ReadString(section, row.Field + QStringLiteral("_EXPR"), QString());
                // The file holds the alias, not the position, so the choice is found again when
                // the expressions have changed their order, and is skipped when the alias no
                // longer fits the column.
                const int at = alias.isEmpty() ? -1 : int(row.ExpressionAliases.indexOf(alias));
                if (row.Expression && at >= 0) {
                    row.Expression->setCurrentIndex(at);
                    update_->FieldByName(QStringLiteral("EXPR%1").arg(i))
                        ->SetAsString(row.Expression->currentText().left(30));
                }
            }
        }
    }
    // Stores the appended record with the remembered settings in it. The Edit after it starts a
    // fresh change, so a Cancel in CloseUpdateRecord undoes the later edits and keeps the record.
    update_->Post();
    update_->Edit();
}

// Stores a row's operator in its OP field and shows the control that goes with it. For a ukOther
// row the result is a code: 0 for value, 1 for expression, 2 for clear. For the other kinds it is
// the plain index of the entry, and for an index out of range 0.
int TfStatPrm::RefreshUpdateRow(int Index)
{
    if (Index < 0 || Index >= updateRows_.size())
        return 0;
    TUpdateRow &row = updateRows_[Index];
    const int index = row.Operator ? std::max(row.Operator->currentIndex(), 0) : 0;
    if (update_ && update_->Active()) {
        if (update_->State() == dsBrowse)
            update_->Edit();
        update_->FieldByName(QStringLiteral("OP%1").arg(Index))->SetAsInteger(index);
    }
    if (row.Kind != ukOther)
        return index;
    // "Value" and "Clear" alone: the second entry clears.
    const bool withExpression = row.Operator && row.Operator->count() == (row.Required ? 2 : 3);
    int code = index;
    if (!withExpression && index == 1)
        code = 2;
    if (row.Value)
        row.Value->setVisible(code == 0);
    if (row.Expression)
        row.Expression->setVisible(code == 1);
    if (row.Operator) {
        QPalette p = row.Operator->palette();
        // Clearing shows as red text on the dialog's button colour, because no other control in
        // the row says what will happen.
        p.setColor(QPalette::Button, code == 2 ? palette().color(QPalette::Button) : QColor(Qt::white));
        p.setColor(QPalette::Base, code == 2 ? palette().color(QPalette::Button) : QColor(Qt::white));
        p.setColor(QPalette::ButtonText, code == 2 ? QColor(Qt::red) : QColor(Qt::black));
        p.setColor(QPalette::Text, code == 2 ? QColor(Qt::red) : QColor(Qt::black));
        row.Operator->setPalette(p);
    }
    return code;
}

void TfStatPrm::UpdOperBoxClick(int Index, int Item)
{
    (void)Item;
    // With a single entry there is nothing to switch between.
    if (Index < 0 || Index >= updateRows_.size() || !updateRows_[Index].Operator ||
        updateRows_[Index].Operator->count() <= 1)
        return;
    RefreshUpdateRow(Index);
}

// Checks the right, turns the rows into assignments, asks when no filter is set, and executes.
// Leaving early or throwing comes before ExecuteWithText, so nothing has been changed and
// ModalResult is not set to 1.
void TfStatPrm::bOkClick()
{
    using namespace statprm_update_cpp;
    if (!report_ || !target_ || !access_ || !update_)
        return;
    TLC *texts = rows_.Texts();
    // The user must be allowed to change result fields.
    bool allowed = access_->IsAdministrator();
    if (!allowed) {
        const IRTValuePtr right = FindUserRight(QString::fromLatin1(modifyRight));
        // A right that is missing or null counts as refused.
        allowed = right && !right->IsNull() && right->AsBoolean();
    }
    if (!allowed) {
        if (RightsErrorDialog())
            RightsErrorDialog()(QString::fromLatin1(modifyRight));
        else
            ShowRightsError(QString::fromLatin1(modifyRight), report_->UpdateTable);
        return;
    }
    // The values entered must be in the record before they are read below.
    if (update_->State() == dsEdit || update_->State() == dsInsert)
        update_->Post();
    TTableProps *table = access_->FindTableProps(report_->UpdateTable);

    // The report's request with its filters; its FROM items keep their row
    // masks, so that only rows the user may see change.
    UpdateRequest->Assign(*target_);
    // The select list is emptied to take the assignments, one item per column. Since the request
    // is copied from target_ on every click, assignments from an earlier attempt do not pile up.
    UpdateRequest->Select().Clear();
    UpdateRequest->Order().Clear();
    UpdateRequest->Group().Clear();
    // Adds "column = :parameter" and hands the value over as a parameter, so the text needs no
    // quoting or formatting of values. The item is new, so SetText has to come before the
    // parameter is looked up.
    auto assign = [&](const QString &field, int index, TField *value) {
        const QString param = paramName(field, index);
        TSelectItem *item = UpdateRequest->Select().Add();
        item->IsExpr = true;
        item->SetText(SqlName(field) + QStringLiteral(" = :") + param);
        if (TParam *p = item->Params.FindParam(param))
            p->AssignField(value);
    };
    // Assignments are expressions: the compiler gives them no origin.
    auto assignText = [&](const QString &text) {
        TSelectItem *item = UpdateRequest->Select().Add();
        item->IsExpr = true;
        item->SetText(text);
    };
    int assignments = 0;
    for (int i = 0; i < updateRows_.size(); ++i) {
        const TUpdateRow &row = updateRows_[i];
        // Audit columns are not taken from the user's rows; the time and user of the change are
        // added further down.
        if (row.Props->AuditKind != 0)
            continue;
        TField *value = update_->FieldByName(row.Field);
        const int index = row.Operator ? row.Operator->currentIndex() : 0;
        switch (row.Kind) {
        case ukBoolean:
            // Entry 0 leaves the column as it is, 1 writes true and 2 writes false.
            if (index == 1 || index == 2) {
                update_->Edit();
                value->SetAsBoolean(index == 1);
                update_->Post();
                assign(row.Field, i, value);
                ++assignments;
            }
            break;
        case ukLookupKeys:
            if (index <= 0)
                break;
            // In an optional column the last entry clears. It has no key behind it and must be
            // caught before the key is looked up.
            if (!row.Required && index == row.Operator->count() - 1) {
                assignText(SqlName(row.Field) + QStringLiteral(" = NULL"));
            } else {
                update_->Edit();
                value->SetAsString(row.Keys.value(index - 1));
                update_->Post();
                assign(row.Field, i, value);
            }
            ++assignments;
            break;
        case ukOther: {
            // The call gives the code that tells expression from clear, which the bare index
            // cannot do. It also puts the record back into edit state.
            const int code = RefreshUpdateRow(i);
            if (code == 0) {
                // An empty value leaves the column as it is.
                if (!value->IsNull() && !value->AsString().isEmpty()) {
                    assign(row.Field, i, value);
                    ++assignments;
                }
            } else if (code == 1) {
                // With no expression chosen the column is left out and does not count as an
                // assignment.
                if (TSelectItem *e = updateExpression(row)) {
                    TSelectItem *item = UpdateRequest->Select().Add();
                    item->IsExpr = true;
                    item->SetText(SqlName(row.Field) + QStringLiteral(" = ") + e->GetText());
                    // The expression's text may refer to parameters, so they have to come along
                    // with their values.
                    item->Params.Assign(e->Params);
                    ++assignments;
                }
            } else {
                assignText(SqlName(row.Field) + QStringLiteral(" = NULL"));
                ++assignments;
            }
            break;
        }
        }
    }
    // Tested before the audit columns are added, so these alone never make an update.
    if (assignments == 0)
        throw Exception(texts->GetConst(22));
    // A request over more than one FROM item is accepted for server type 1 and refused for the
    // others.
    if (UpdateRequest->From().Count() > 1 && access_->GetServerType() != 1)
        throw Exception(texts->GetConst(24));
    // The modification audit columns.
    if (table) {
        const bool oracle = access_->GetServerType() == 2;
        if (TFieldProps *date = table->FindAuditField(3))
            assignText(QStringLiteral("%1 = %2").arg(SqlName(date->FieldName),
                                                     oracle ? QStringLiteral("SYSDATE()")
                                                            : QStringLiteral("convert(varchar(30),GetDate(),20)")));
        if (TFieldProps *user = table->FindAuditField(4))
            assignText(QStringLiteral("%1 = %2").arg(SqlName(user->FieldName), QString::number(access_->GetUserID())));
    }
    // Runs after the assignments and audit columns are in place and before the count, so the
    // number shown to the user reflects what the hook changes in the request.
    if (Hooks.UpdateRequestPrepared)
        Hooks.UpdateRequestPrepared(UpdateRequest);

    // Without a filter in force every row of the table changes: the user
    // confirms, told how many.
    if (target_->FilterDescription.trimmed().isEmpty()) {
        TDBRequest count;
        // Counts with a copy of the finished request, whose select list becomes the single
        // count(*); UpdateRequest keeps its assignments.
        count.Assign(*UpdateRequest);
        count.Select().Clear();
        TSelectItem *all = count.Select().Add();
        all->IsExpr = true;
        all->SetText(QStringLiteral("count(*)"));
        all->SetAlias(QStringLiteral("CNT"));
        count.ParentPacketRecords = false;
        count.CompileAndPrepare();
        TLightQuery *q = count.Query();
        q->Open();
        const qint64 n = q->GetDataSet()->Fields()[0]->AsLargeInt();
        q->Close();
        const QString label = table ? table->GetLabel() : report_->UpdateTable;
        const QString question =
            QStringLiteral("Фильтр не задан: будут изменены все записи таблицы \"%1\" (%2), записей: %3. Продолжить?")
                .arg(label.isEmpty() ? report_->UpdateTable : label, report_->UpdateTable, QString::number(n));
        const int answer = TOrvAppComponentFactory::Instance().GetDialog()->MessageDlgBtns(
            question, mtConfirmation, {mbYes, mbNo}, 1, QString());
        // Any answer but Yes returns with ModalResult untouched, so the user can still set other
        // values or cancel.
        if (answer != MsgDlgBtnModalResult(mbYes))
            return;
    }
    UpdateRequest->ExecuteWithText(report_->UpdateTable);
    ModalResult = 1;
    ParamsChanged();
    // The rows in the cache may now be out of date. ReportCache is left open here even when it is
    // the cache in use.
    if (cache_ && cache_ != ReportCache)
        cache_->CloseCache();
}

// Ends the edit left open when the dialog closes. The entries are kept when the user confirmed
// with "Save setting" checked; otherwise they are cancelled. A record that is not being edited is
// left alone.
void TfStatPrm::CloseUpdateRecord(bool Ok)
{
    if (!update_ || !update_->Active())
        return;
    if (update_->State() != dsEdit && update_->State() != dsInsert)
        return;
    if (Ok && cbSave->isChecked())
        update_->Post();
    else
        update_->Cancel();
}

// Writes what BuildUpdateParams reads back: per column the operator index, the value and the alias
// of the expression. Does nothing before the record exists or without a settings file.
void TfStatPrm::WriteUpdateSettings()
{
    using namespace statprm_update_cpp;
    if (!update_ || !update_->Active() || settingsFile_.isEmpty())
        return;
    QDir().mkpath(QFileInfo(localPath(settingsFile_)).absolutePath());
    TIniFileFake settings(localPath(settingsFile_));
    const QString section = QStringLiteral("UPDATE");
    settings.StartTransaction();
    try {
        settings.WriteInteger(section, QStringLiteral("Save"), cbSave->isChecked() ? 1 : 0);
        // When the box is not checked just Save=0 is written. Older entries stay in the file, and
        // BuildUpdateParams does not read them while Save is not 1.
        if (cbSave->isChecked())
            for (int i = 0; i < updateRows_.size(); ++i) {
                const TUpdateRow &row = updateRows_[i];
                settings.WriteInteger(section, row.Field + QStringLiteral("_OP"),
                                      row.Operator ? std::max(row.Operator->currentIndex(), 0) : 0);
                TField *f = update_->FieldByName(row.Field);
                settings.WriteString(section, row.Field, f->IsNull() ? QString() : f->AsString());
                if (TSelectItem *e = updateExpression(row))
                    settings.WriteString(section, row.Field + QStringLiteral("_EXPR"), e->Alias());
            }
        settings.Commit();
    } catch (...) {
        // Takes back the entries written so far, so that a failure does not leave a mix of old and
        // new settings; the error still reaches the caller, and UpdateFile is not called.
        settings.Rollback();
        throw;
    }
    settings.UpdateFile();
}
