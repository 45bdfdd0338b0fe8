/*
 * Shows who created and last changed one record, together with its rows in KRN_SYS_TRACE, in a
 * window that only reads. The constructor builds the widgets and two request and cache pairs whose
 * conditions are 0=1, so they select no row yet. Load stores the key and the table's metadata,
 * fills the upper panel and calls Reload, which puts the real table, key and user name expressions
 * into the requests and opens the caches. Reload finds the items to replace by position or alias,
 * so it depends on the order and names used in buildRequests.
 */
#include "orv_lib/proto/ui/lists/tablelog.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tablelog_cpp {

// Adds one item to the request's select list and hands it back, so that a caller can still hide
// it, disable it or mark it as an expression. The alias is set only when one is given.
TSelectItem *column(TDBRequest *r, const QString &text, const QString &origin, const QString &alias = QString())
{
    TSelectItem *s = r->Select().Add();
    s->SetText(text);
    s->SetOrigin(origin);
    if (!alias.isEmpty())
        s->SetAlias(alias);
    return s;
}

// Builds on column() with an empty origin, because the text belongs to no table alias. Type and
// size are therefore declared by hand: a string of 100 unless the caller says otherwise, as
// EXTERNAL_USER_ID does with 12 to match its cast to varchar(12).
TSelectItem *expression(TDBRequest *r, const QString &text, const QString &alias, int size = 100)
{
    TSelectItem *s = column(r, text, QString(), alias);
    s->IsExpr = true;
    s->DataType = dtString;
    s->Size = size;
    return s;
}

QLineEdit *readOnlyEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

// A field the cache doesn't have gives an empty text, so showRecord and the USERfull handler need
// no null checks of their own.
QString fieldText(TDBCache *c, const QString &name)
{
    TField *f = c->FindField(name);
    return f ? f->DisplayText() : QString();
}

} // namespace tablelog_cpp

TfKrnTableLog::TfKrnTableLog(QWidget *Owner) : TorvCustomForm(Owner)
{
    using namespace tablelog_cpp;
    setObjectName(QStringLiteral("fKrnTableLog"));
    setWindowTitle(QStringLiteral("Информация о редактировании записи таблицы"));
    resize(700, 520);
    auto *main = new QVBoxLayout(this);

    pTableInfo = new QWidget(this);
    pTableInfo->setObjectName(QStringLiteral("pTableInfo"));
    auto *ti = new QGridLayout(pTableInfo);
    ti->setContentsMargins(4, 4, 4, 4);
    edTblName = readOnlyEdit(pTableInfo, "edTblName");
    edExtName = new TorvMultiLangEdit(pTableInfo);
    edExtName->setObjectName(QStringLiteral("edExtName"));
    edExtName->SetReadOnly(true);
    chbTraceLog = new QCheckBox(QStringLiteral("TraceLog"), pTableInfo);
    chbTraceLog->setObjectName(QStringLiteral("chbTraceLog"));
    chbTraceLog->setToolTip(QStringLiteral("Сохраняется лог изменений  таблицы"));
    // The box only displays the table's TraceLog flag; disabled, it can't be switched from here.
    chbTraceLog->setEnabled(false);
    edID = readOnlyEdit(pTableInfo, "edID");
    ti->addWidget(new QLabel(QStringLiteral("Таблица:"), pTableInfo), 0, 0);
    ti->addWidget(edTblName, 0, 1);
    ti->addWidget(edExtName, 0, 2);
    ti->addWidget(chbTraceLog, 0, 3);
    ti->addWidget(new QLabel(QStringLiteral("ID:"), pTableInfo), 1, 0);
    ti->addWidget(edID, 1, 1);
    ti->setColumnStretch(2, 1);
    main->addWidget(pTableInfo);

    pSelectRec = new QWidget(this);
    pSelectRec->setObjectName(QStringLiteral("pSelectRec"));
    auto *sr = new QGridLayout(pSelectRec);
    sr->setContentsMargins(4, 4, 4, 4);
    Edkrn1 = readOnlyEdit(pSelectRec, "Edkrn1");
    Edkrn2 = readOnlyEdit(pSelectRec, "Edkrn2");
    Edkrn3 = readOnlyEdit(pSelectRec, "Edkrn3");
    Edkrn4 = readOnlyEdit(pSelectRec, "Edkrn4");
    sr->addWidget(new QLabel(QStringLiteral("Дата создания записи:"), pSelectRec), 0, 0);
    sr->addWidget(Edkrn1, 0, 1);
    sr->addWidget(new QLabel(QStringLiteral("Пользователь создавший запись:"), pSelectRec), 1, 0);
    sr->addWidget(Edkrn2, 1, 1);
    sr->addWidget(new QLabel(QStringLiteral("Дата редактирования записи:"), pSelectRec), 2, 0);
    sr->addWidget(Edkrn3, 2, 1);
    sr->addWidget(new QLabel(QStringLiteral("Пользователь редактировавший запись:"), pSelectRec), 3, 0);
    sr->addWidget(Edkrn4, 3, 1);
    main->addWidget(pSelectRec);

    pTrace = new QWidget(this);
    pTrace->setObjectName(QStringLiteral("pTrace"));
    auto *tr = new QVBoxLayout(pTrace);
    tr->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout();
    bRefr = new QToolButton(pTrace);
    bRefr->setObjectName(QStringLiteral("bRefr"));
    bRefr->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    bRefr->setText(QStringLiteral("Обновить"));
    bRefr->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lblCurrentRec = new QLabel(QStringLiteral("История изменений текущей записи:"), pTrace);
    lblCurrentRec->setObjectName(QStringLiteral("lblCurrentRec"));
    bar->addWidget(lblCurrentRec);
    bar->addStretch();
    bar->addWidget(bRefr);
    tr->addLayout(bar);
    gSysTrace = new TPowerDBGrid(pTrace);
    gSysTrace->setObjectName(QStringLiteral("gSysTrace"));
    gSysTrace->SetReadOnly(true);
    tr->addWidget(gSysTrace);
    // Only the history takes the stretch factor, so extra window height goes to the grid and not
    // to the two panels above it.
    main->addWidget(pTrace, 1);
    connect(bRefr, &QToolButton::clicked, this, [this] { Reload(); });

    RSelectRec = new TDBRequest(this);
    RSelectRec->setObjectName(QStringLiteral("RSelectRec"));
    CSelectRec = new TDBCache(this);
    CSelectRec->setObjectName(QStringLiteral("CSelectRec"));
    RSysTrace = new TDBRequest(this);
    RSysTrace->setObjectName(QStringLiteral("RSysTrace"));
    CSysTrace = new TDBCache(this);
    CSysTrace->setObjectName(QStringLiteral("CSysTrace"));
    DSSysTrace = new TDataSource(this);
    DSSysTrace->SetDataSet(CSysTrace);
    // Needs both requests to exist, and fills them before the caches are attached.
    buildRequests();
    CSelectRec->SetRequest(RSelectRec);
    CSysTrace->SetRequest(RSysTrace);

    // The field name also serves as the field id, so it must match a column or alias added to
    // RSysTrace in buildRequests. USER_ID and USERNAME get no grid column: they are fetched only
    // to compose the USERfull text.
    auto addColumn = [this](const QString &field, const QString &title, int width) {
        TColumn *c = gSysTrace->Columns()->Add();
        c->SetFieldName(field);
        c->SetFieldID(field);
        c->Title()->SetCaption(title);
        c->SetWidth(width);
    };
    addColumn(QStringLiteral("DATE_CHANGE"), QStringLiteral("Дата модификации"), 150);
    addColumn(QStringLiteral("USERfull"), QStringLiteral("Пользователь"), 180);
    addColumn(QStringLiteral("HOST_NAME"), QStringLiteral("Имя ПК"), 110);
    addColumn(QStringLiteral("EXTERNAL_USER_ID"), QStringLiteral("EXTERNAL_USER_ID"), 110);
    addColumn(QStringLiteral("REC_ID"), QStringLiteral("REC_ID"), 70);
    gSysTrace->SetDataSource(DSSysTrace);
}

TfKrnTableLog::~TfKrnTableLog() = default;

// Lays down the fixed shape of both requests. Select item 0, From item 0 and Where item 0 are
// placeholders that Reload overwrites by index, so an item added in front of them would make
// Reload replace the wrong one.
void TfKrnTableLog::buildRequests()
{
    using namespace tablelog_cpp;
    const QString tbl = QStringLiteral("TBL");
    column(RSelectRec, QStringLiteral("ID"), tbl, QStringLiteral("ID"));
    column(RSelectRec, QStringLiteral("KRN_CREATE_DATE"), tbl);
    column(RSelectRec, QStringLiteral("KRN_CREATE_USER_ID"), tbl);
    // The text is a placeholder; Reload finds the item by its alias CREATE_USER and puts the
    // MEDECINS subquery there. MODIFY_USER below and USERNAME in the history request work the same
    // way.
    expression(RSelectRec, QStringLiteral("CREATE_USER"), QStringLiteral("CREATE_USER"));
    column(RSelectRec, QStringLiteral("KRN_MODIFY_DATE"), tbl);
    column(RSelectRec, QStringLiteral("KRN_MODIFY_USER_ID"), tbl);
    expression(RSelectRec, QStringLiteral("MODIFY_USER"), QStringLiteral("MODIFY_USER"));
    column(RSelectRec, QStringLiteral("KRN_GUID"), tbl)->SetEnabled(false);
    TFromItem *from = RSelectRec->From().Add();
    from->SetTableName(QStringLiteral("tbl"));
    // The alias stays TBL whichever table Reload sets, which lets the user name expressions refer
    // to TBL.KRN_CREATE_USER_ID for any table.
    from->SetAlias(tbl);
    RSelectRec->Where().Add()->SetText(QStringLiteral("0=1"));
    RSelectRec->PacketRecords = 50;

    const QString trc = QStringLiteral("TRC");
    column(RSysTrace, QStringLiteral("DATE_CHANGE"), trc);
    column(RSysTrace, QStringLiteral("USER_ID"), trc)->DisplayMode = dmHide;
    expression(RSysTrace, QStringLiteral("USERname"), QStringLiteral("USERNAME"))->DisplayMode = dmHide;
    // The database delivers null here. The column exists so that the cache has a field whose text
    // the handler set in Reload can compute from USER_ID and USERNAME.
    expression(RSysTrace, QStringLiteral("cast(null as varchar(100))"), QStringLiteral("USERfull"));
    column(RSysTrace, QStringLiteral("HOST_NAME"), trc);
    expression(RSysTrace, QStringLiteral("cast(TRC.EXTERNAL_USER_ID as varchar(12))"),
               QStringLiteral("EXTERNAL_USER_ID"), 12);
    column(RSysTrace, QStringLiteral("REC_ID"), trc);
    TFromItem *log = RSysTrace->From().Add();
    log->SetTableName(QStringLiteral("KRN_SYS_TRACE"));
    log->SetAlias(trc);
    // With this SQL Server hint the query doesn't wait for writers' locks, at the price that rows
    // not yet committed may appear.
    log->TableHint = QStringLiteral("NOLOCK");
    RSysTrace->Where().Add()->SetText(QStringLiteral("0=1"));
    // The newest change comes first.
    TOrderItem *o = RSysTrace->Order().Add();
    o->SetText(QStringLiteral("TRC.DATE_CHANGE"));
    o->Desc = true;
    RSysTrace->PacketRecords = 500;
}

// Column is placed in the SQL as it stands, so it must be a qualified column name and not a value.
// If MEDECINS has no row for the id, the subquery gives null, and UserText then shows the id
// alone.
QString TfKrnTableLog::UserNameExpr(const QString &Column)
{
    return QStringLiteral("(select NOM + ' ' + PRENOM FROM MEDECINS WHERE MEDECINS_ID = %1)").arg(Column);
}

// For "17" and "A B" the result is "17 (A B)"; for "17" and a name of blanks it is "17". Trimming
// serves the test only, the name itself is shown unchanged.
QString TfKrnTableLog::UserText(const QString &IdText, const QString &Name)
{
    if (Name.trimmed().isEmpty())
        return IdText;
    return IdText + QStringLiteral(" (") + Name + QLatin1Char(')');
}

void TfKrnTableLog::ShowTableLog(int Key, const QString &TableName)
{
    if (Key <= 0 || TableName.isEmpty())
        return;
    // The unique_ptr frees the window after it closes and also when Load raises for an unknown
    // table, which happens before anything is shown.
    std::unique_ptr<TfKrnTableLog> w(new TfKrnTableLog(nullptr));
    w->Load(Key, TableName);
    w->ShowModal();
}

void TfKrnTableLog::Load(int Key, const QString &TableName)
{
    key_ = Key;
    // An access assigned by the caller is kept. If there is no default one either, table_ stays
    // null and the error below is raised.
    if (!DBAccess1)
        DBAccess1 = TDBAccess::GetDefaultDBAccess();
    RSelectRec->SetDBAccess(DBAccess1);
    RSysTrace->SetDBAccess(DBAccess1);
    table_ = DBAccess1 ? DBAccess1->FindTableProps(TableName) : nullptr;
    if (!table_)
        throw EDBKernelError(TableName + QStringLiteral(": table not found "));
    edTblName->setText(table_->TableName);
    edExtName->SetMultiLangValue(table_->GetRawLabel());
    chbTraceLog->setChecked(table_->TraceLog);
    // For a table that isn't traced the history label is greyed, but Reload still queries the
    // history.
    lblCurrentRec->setEnabled(table_->TraceLog);
    edID->setText(QString::number(Key));
    Reload();
}

// Closes both caches before their requests are rewritten, then runs the record query and the
// history query one after the other. Without a valid key and table it stops with both caches
// closed.
void TfKrnTableLog::Reload()
{
    CSelectRec->Close();
    CSysTrace->Close();
    if (key_ <= 0 || !table_)
        return;
    // Names come from the metadata; they still go through the quoting helper.
    const QString keyField = SqlName(table_->KeyFields);
    RSelectRec->From().GetItem(0)->SetTableName(table_->TableName);
    RSelectRec->Select().GetItem(0)->SetText(table_->KeyFields);
    RSelectRec->FindSelectItem(QStringLiteral("CREATE_USER"))->SetText(UserNameExpr(QStringLiteral("TBL.KRN_CREATE_USER_ID")));
    RSelectRec->FindSelectItem(QStringLiteral("MODIFY_USER"))->SetText(UserNameExpr(QStringLiteral("TBL.KRN_MODIFY_USER_ID")));
    RSelectRec->Where().GetItem(0)->SetText(QStringLiteral("%1 = %2").arg(keyField, QString::number(key_)));
    // A failing record query, for example on a table without the KRN columns, is reported and not
    // passed on. The closed cache makes showRecord hide its panel, and the history below is still
    // loaded.
    try {
        CSelectRec->Open();
    } catch (const std::exception &e) {
        CSelectRec->Close();
        ShowInfoMessage(QStringLiteral("KRN fields: ") + QString::fromUtf8(e.what()));
    }
    showRecord();

    RSysTrace->FindSelectItem(QStringLiteral("USERNAME"))->SetText(UserNameExpr(QStringLiteral("TRC.USER_ID")));
    // Here the table name is a value to compare with, so it goes through SqlStr as a string
    // literal and not through SqlName. The key is an int and needs no quoting.
    RSysTrace->Where().GetItem(0)->SetText(
        QStringLiteral("TABLE_NAME = %1 and REC_ID = %2").arg(SqlStr(table_->TableName), QString::number(key_)));
    CSysTrace->Open();
    // The field is looked up after Open, and the handler is set on each reload. It reads USER_ID
    // and USERNAME from the row the cache stands on when the text is asked for.
    if (TField *full = CSysTrace->FindField(QStringLiteral("USERfull"))) {
        full->OnGetText = [this](TField *, QString &Text, bool) {
            Text = UserText(tablelog_cpp::fieldText(CSysTrace, QStringLiteral("USER_ID")),
                            tablelog_cpp::fieldText(CSysTrace, QStringLiteral("USERNAME")));
        };
    }
    // The handler is set after Open, so the grid is painted again to show the composed user texts.
    gSysTrace->viewport()->update();
}

void TfKrnTableLog::showRecord()
{
    using namespace tablelog_cpp;
    // Whether the cache is open tells if the record query succeeded; Reload leaves it closed after
    // an error.
    const bool open = CSelectRec->Active();
    pSelectRec->setVisible(open);
    if (!open)
        return;
    Edkrn1->setText(fieldText(CSelectRec, QStringLiteral("KRN_CREATE_DATE")));
    Edkrn2->setText(UserText(fieldText(CSelectRec, QStringLiteral("KRN_CREATE_USER_ID")),
                             fieldText(CSelectRec, QStringLiteral("CREATE_USER"))));
    Edkrn3->setText(fieldText(CSelectRec, QStringLiteral("KRN_MODIFY_DATE")));
    Edkrn4->setText(UserText(fieldText(CSelectRec, QStringLiteral("KRN_MODIFY_USER_ID")),
                             fieldText(CSelectRec, QStringLiteral("MODIFY_USER"))));
}

void TfKrnTableLog::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes the window; with a modifier held, the key goes to the base form.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    TorvCustomForm::keyPressEvent(event);
}
