/*
 * Lets a user edit one replication entity: which output table it fills, which input table it
 * reads, how their fields are paired, and the constants, links, search keys, filters and scripts
 * that go with them. The form builds its requests and caches first, then the pages bound to them,
 * and last the event handlers. Button handlers call postRows before they scan detail rows and
 * startEdit before they change them, so edits gather in the caches until EditorAcceptRecord checks
 * the whole record. Table and field descriptions come from the TDBAccess metadata. Two smaller
 * dialogs add a link by hand and take an SQL text for a field.
 */
#include "orv_lib/proto/ui/repl/rtable.h"

#include "orv_lib/proto/ui/repl/replcontrols.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/server/servermodule.h"

#include <QtGui/QDropEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace rtable_cpp {

using replcontrols::AccessOr;
using replcontrols::Check;
using replcontrols::Edit;

// The captions are UTF-8 literals with Cyrillic text, so they must be decoded as UTF-8; reading
// them as Latin-1 would garble them.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Table and field names are compared without regard to case throughout, so "Name" and "NAME" count
// as one field. Nothing is trimmed here; callers trim where blanks may occur.
bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A null or closed dataset, a missing field and an empty value all read as an empty string, so
// callers can test a name with isEmpty and need no checks of their own.
QString text(TDataSet *ds, const char *name)
{
    TField *f = ds && ds->Active() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// Null, a missing field and a closed dataset all read as 0. For the use flags that is the "not
// used" state, and for ids it stands for "no id".
int number(TDataSet *ds, const char *name)
{
    TField *f = ds && ds->Active() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

bool editing(TDataSet *ds)
{
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// Runs Fn on every posted row of DataSet through a clone, the cursor
// untouched.
void eachRow(TDataSet *DataSet, const std::function<void(TDataSet *Row)> &Fn)
{
    if (!DataSet || !DataSet->Active())
        return;
    // The clone shares the data but has a cursor of its own, so Fn may compare rows while the
    // caller stays on its row. Values still being typed are not in the shared data yet, which is
    // why callers run postRows first. The cast needs a dataset derived from TClientDataSet.
    TClientDataSet clone(nullptr);
    clone.CloneCursor(static_cast<TClientDataSet *>(DataSet), false);
    for (clone.First(); !clone.Eof(); clone.Next())
        Fn(&clone);
}

TSelectItem *column(TDBRequest *r, const QString &name, const char *origin, const QString &alias = QString())
{
    TSelectItem *s = r->Select().Add();
    s->SetText(name);
    s->SetOrigin(QLatin1String(origin));
    if (!alias.isEmpty())
        s->SetAlias(alias);
    return s;
}

TFromItem *from(TDBRequest *r, const char *table, const char *alias, bool updates)
{
    TFromItem *f = r->From().Add();
    f->SetTableName(QLatin1String(table));
    f->SetAlias(QLatin1String(alias));
    f->SetUpdates(updates);
    return f;
}

// The outer join keeps a link row in the list even when no RM_TABLES row matches it; its
// TABLE_NAME and TITLE are then empty. The joined table is added with updates off, as it supplies
// display text for the link.
void join(TDBRequest *r, const char *master, const char *on)
{
    TFromItem *t = from(r, "RM_TABLES", "T", false);
    t->SetMasterTable(QLatin1String(master));
    t->SetJoinExpr(QLatin1String(on));
    t->SetJoinOperator(QStringLiteral("LEFT OUTER JOIN"));
}

// The column id starts out equal to the field name. Callers that show one field in two columns
// give the second column an id of its own, since the grid handlers tell columns apart by id.
TColumn *gridColumn(TPowerDBGrid *g, const char *field, const QString &title, int width,
                    TColumnExtra extra = ceNormal)
{
    TColumn *c = g->Columns()->Add();
    c->SetFieldName(QLatin1String(field));
    c->SetFieldID(QLatin1String(field));
    c->Title()->SetCaption(title);
    c->SetWidth(width);
    if (extra != ceNormal)
        c->SetExtraType(extra);
    return c;
}

// A row of buttons over a page (not a tool bar of the form: the form's
// tool bar settings list only its own bars).
QWidget *buttonRow(QWidget *parent, const char *name)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(name));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    // The stretch stays the last item of the row and pushes the buttons to the left; tool relies
    // on it being there.
    h->addStretch(1);
    return bar;
}

QToolButton *tool(QWidget *bar, const char *name, const char *caption)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setText(u(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    auto *h = static_cast<QHBoxLayout *>(bar->layout());
    // Inserts before the closing stretch. With two buttons and the stretch the count is 3, so the
    // new button goes to index 2, right after the second one. The bar must come from buttonRow, as
    // its layout is cast to a horizontal box.
    h->insertWidget(h->count() - 1, b);
    return b;
}

TOrvDBMemo *memo(TDataSource *ds, const char *field, const char *name, QWidget *parent)
{
    auto *m = new TOrvDBMemo(parent);
    m->setObjectName(QLatin1String(name));
    m->SetDataSource(ds);
    m->SetDataField(QLatin1String(field));
    return m;
}

// The pictures of the flags: 1 and 2 the two kinds of use, 5 none.
QImage flagImage(int index)
{
    // Index 1 draws a green tick and index 2 a blue disc. Other indexes leave the picture
    // transparent, so the list can hold six entries while two of them show something.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 1) {
        p.setPen(QPen(QColor(0x1E, 0x90, 0x3C), 2.5));
        p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(7, 12), QPoint(13, 4)}));
    } else if (index == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x50, 0xC0));
        p.drawEllipse(QRect(3, 3, 10, 10));
    }
    return img;
}

// What a required-flag column shows for a required field.
const QString RequiredMark = QStringLiteral("\u2713");

// Field names of an entity field list: the text of the check list.
QString choiceText(const QString &name, const QString &label)
{
    // Pads the name to 30 characters so that the labels line up; a longer name is not cut. For
    // example "CODE" is followed by 26 blanks, then three more, then the label in brackets.
    // Callers keep the bare name beside this text and never parse it back.
    return name.leftJustified(30) + QStringLiteral("   (") + label + QLatin1Char(')');
}

// Serves for tables and fields alike: an empty table name lets the user choose a table of the
// database, a given one a field of that table. The locate text is where the dialog starts, matched
// by title or by name. On cancel it returns false and leaves name and title as they were.
bool pickWithDialog(TDBAccess *access, const QString &table, const QString &locate, bool byTitle, QString &name,
                    QString &title)
{
    TFindTableDlg dlg;
    if (!locate.isEmpty()) {
        dlg.LocateField = byTitle ? QStringLiteral("TITLE") : QStringLiteral("NAME");
        dlg.LocateValue = locate;
    }
    const bool ok = table.isEmpty() ? dlg.ExecuteForDatabase(access) : dlg.ExecuteForFields(access, table);
    if (!ok)
        return false;
    name = dlg.TNAME();
    title = dlg.TTITLE();
    return true;
}

} // namespace rtable_cpp

// Data types count from 1, the array from 0: type 1 gives "Integer" and type 19 "Formatted Memo".
// Zero, which number returns for a null field, and values above 19 give an empty text instead of
// reading outside the array.
QString ReplDataTypeName(int DataType)
{
    static const char *const names[] = {"Integer", "Autoinc", "String", "DateTime", "Date", "Time", "Money",
                                        "Numeric", "Memo", "Blob", "Logical", "Graphic", "Cours", "Taux",
                                        "String international", "Duration minutes", "Bit", "Memo international",
                                        "Formatted Memo"};
    return DataType >= 1 && DataType <= 19 ? QLatin1String(names[DataType - 1]) : QString();
}

// 0 stands for insert and update, 1 for insert, 2 for update and 3 for neither. The check of
// required fields on saving relies on this numbering: there a value above 1 means that the field
// takes no part in an insert.
QString ReplUseFieldText(int Value)
{
    static const char *const letters[] = {"IU", "I", "U", "x"};
    return Value >= 0 && Value <= 3 ? QLatin1String(letters[Value]) : QString();
}

// Gives the value a flag cell takes after a double click. Which cycle applies depends on the
// column and on whether the row has an input field but no output field.
int NextUseFlag(const QString &Column, int Value, bool InputOnly)
{
    // USE_FIELD runs through four values, 0, 1, 2, 3 and back to 0, whether or not the row has an
    // output field.
    if (rtable_cpp::same(Column, QStringLiteral("USE_FIELD")))
        return (Value + 1) % 4;
    // With an output field the constant flags run 0, 1, 2 and back to 0: nothing, the tick, the
    // disc.
    if (!InputOnly)
        return (Value + 1) % 3;
    // For an input-only row the add flag stays put. bAddInFieldClick sets it to 2 when it makes
    // the row, and double clicks must not take it away.
    if (rtable_cpp::same(Column, QStringLiteral("USE_CONST_ADD")))
        return Value;
    // The other two flags of an input-only row switch between 0 and 2. The state 1 is left out,
    // and a 1 that is already stored goes to 0.
    return Value == 0 ? 2 : 0;
}

// ================================================================ form

TfRTable::TfRTable(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace rtable_cpp;
    access_ = AccessOr(Access);
    SetRecordCaption(u("Сущность"));
    resize(900, 640);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // Each entry is a number, an equals sign and the text. GetConst and FormatConstArgs find a
    // message by that number, so a changed number must be changed in the calls as well. The %s
    // places are filled in order from the argument list; entry 12, for instance, takes the field
    // and then the entity.
    LC1->SetConsts(QStringList{
        u("2=Нельзя изменить или удалить ссылку на поле \"%s\", т.к. оно содержится в ключе поиска \"%s\". "
          "Удалите сначала ключ поиска."),
        u("3=Ссылка на поле \"%s\" уже имеется среди полей таблицы на входе."),
        u("7=Первичный ключ сущности на выходе должен быть среди полей."),
        u("9=Внимание! Не для всех полей таблицы на выходе сопоставлены поля таблицы на входе. Продолжить "
          "сохранение сущности?"),
        u("11=Поле \"%s\" является обязательным для таблицы \"%s\", поэтому должно присутствовать среди полей "
          "таблицы на входе. (Если поле присутвтвует только на входе то должна быть задана константа, не равная "
          "NULL)"),
        u("12=Нельзя изменить или удалить ссылку на поле \"%s\", т.к. она используется для связи с сущностью "
          "\"%s\"."),
        u("13=Нельзя изменить имя сущности до тех пор пока присутствуют ссылающиеся на неё подтаблицы."),
        u("14=Первичный ключ таблицы должен быть вверху списка."),
        u("15=В схеме отсутствует поле %s. Добавить?")});
    LC_Hints = new TLC(this);
    LC_Hints->SetName(QStringLiteral("LC_Hints"));
    // These lines are put together as the tool tip of the two _RPL_STATUS labels. editSetMode
    // lists their numbers one by one, so a new line shows up there when its number is added to
    // that list too.
    LC_Hints->SetConsts(QStringList{
        u("0=_RPL_STATUS - Имя поля, содержащего вычисленный статус записи"), u("10=Статусы обработки:"),
        u("11=0 - Запись еще не обработана"), u("12=1 - Запись найдена по маппингу"),
        u("13=2 - Запись найдена по ключам поиска и будет изменена"), u("14=3 - Новая запись"),
        u("20=Статусы ошибок"), u("21=-1 - Не найдена ссылка"), u("22=-2 - Ошибка при попытке изменить запись"),
        u("23=-3 - Ошибка при попытке добавить запись"),
        u("24=-4 - Запись найдена по ссылке, но не может быть обновлена"), u("25=-5 - Запрещена вставка записи"),
        u("26=-6 - Запрещено изменение записи"),
        u("27=-7 - Запись найдена по ключам поиска, но запрещено ее изменение"),
        u("28=-8 - Обнаружен дубликат записи по ключам поиска"),
        u("29=-9 - Запись найдена по ключам поиска, но для нее уже существует маппинг на другую запись")});

    // The pictures are added in index order, so the position in the list equals the argument of
    // flagImage. The grids refer to them by these positions, hence the list must exist before the
    // pages are built.
    Images = new TSharedImageList(this, 16, true);
    for (int i = 0; i < 6; ++i)
        Images->Add(flagImage(i));

    // The choosers are members that can be replaced, and the handlers test them before calling.
    // The lambda reads access_ when it runs, not now, so a later SetAccess reaches it as well.
    PickTable = [this](const QString &Table, const QString &Locate, bool ByTitle, QString &Name, QString &Title) {
        return pickWithDialog(access_, Table, Locate, ByTitle, Name, Title);
    };
    SelectItems = [this](QList<std::pair<QString, QVariant>> &Items) {
        return TfAddList::SelectItems(Items, true, this);
    };
    SelectStrings = [this](QStringList &Names, const QString &Checked) {
        return TfAddList::SelectStrings(Names, Checked, this);
    };

    // This has to come before the pages: the grids and edits are bound to the data sources created
    // in there, and a grid built earlier would be given a source that does not exist yet.
    setupRequests();
    auto *v = new QVBoxLayout(RecordPanel);
    buildHeader(RecordPanel);
    pcDetails = new QTabWidget(RecordPanel);
    pcDetails->setObjectName(QStringLiteral("pcDetails"));
    auto *fieldsPage = new QWidget(pcDetails);
    fieldsPage->setObjectName(QStringLiteral("tsFields"));
    pcDetails->addTab(fieldsPage, u("Поля"));
    buildFieldsPage(fieldsPage);
    buildLinkPages();
    buildFilterPages();
    buildScriptPages();
    v->addWidget(pcDetails, 1);
    // The header groups were laid out by buildHeader into the panel's
    // first rows.
    if (auto *header = RecordPanel->findChild<QWidget *>(QStringLiteral("pHeader")))
        v->insertWidget(0, header);

    // The events are hooked up after all controls are built, because UpdateControls and
    // editSetMode touch controls on every page.
    Editor->OnSetMode = [this](TDataSetState Mode) { editSetMode(Mode); };
    Editor->OnAcceptRecord = [this](TDBCache *, bool &Accept) { EditorAcceptRecord(Accept); };
    // Another record may name another input table, so the cached list of input fields is refilled
    // before the controls are judged again.
    Editor->AfterScroll = [this](TDataSet *) {
        LoadInTableFields();
        UpdateControls();
    };
    // The handler already on the data source is kept and called first; replacing it outright would
    // cut off whatever was listening before this form.
    const TDataChangeEvent before = DS->OnDataChange;
    DS->OnDataChange = [this, before](TObject *Sender, TField *Field) {
        if (before)
            before(Sender, Field);
        // A null Field means that no single field is reported. The input field list is reloaded
        // just when IN_TABLE_NAME itself changes, not on each keystroke in other fields.
        if (Field && same(Field->FieldName(), QStringLiteral("IN_TABLE_NAME")))
            LoadInTableFields();
        UpdateControls();
    };
    // fieldsDataChange runs first because it may clear the constant and the flags of the row; the
    // controls are then set from the corrected values.
    DSFields->OnDataChange = [this](TObject *, TField *Field) {
        fieldsDataChange(Field);
        UpdateControls();
    };
    // Links, sub-tables and search keys lock or free the table buttons, so a change in them has to
    // refresh the controls too.
    for (TDataSource *s : {DSLinks, DSChilds, DSSKeys})
        s->OnDataChange = [this](TObject *, TField *) { UpdateControls(); };
    pcDetails->setCurrentIndex(0);
}

TfRTable::~TfRTable() = default;

// Sets up the entity query and its detail data: fields, links, sub-tables and search keys as
// editable caches, the filter parameters as a plain list, and a scratch request that
// showConstEditor fills in later. Each detail gets a request, a cache over it and a data source
// for the grid.
void TfRTable::setupRequests()
{
    using namespace rtable_cpp;
    EditRequest->SetDBAccess(access_);
    from(EditRequest, "RM_TABLES", "RT", true);
    column(EditRequest, QStringLiteral("*"), "RT");

    auto request = [this](const char *name) {
        auto *r = new TDBRequest(this);
        r->setObjectName(QLatin1String(name));
        r->SetDBAccess(access_);
        // The detail caches need their whole row set, not a first packet: new order numbers are
        // taken from RecordCount, and the checks on saving walk through the rows.
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        return r;
    };
    // The data source is handed back through the reference and the cache as the result, so one
    // call fills both members. Form ownership frees them.
    auto cache = [this](const char *name, TDBRequest *r, TDataSource *&source) {
        auto *c = new TDBCache(this);
        c->setObjectName(QLatin1String(name));
        c->SetRequest(r);
        c->CachedUpdates = true;
        source = new TDataSource(this);
        source->SetDataSet(c);
        return c;
    };

    RFields = request("RFields");
    from(RFields, "RM_FIELDS", "F", true);
    for (const char *c : {"RM_FIELDS_ID", "RM_TABLES_ID", "NAME", "TITLE", "IN_NAME", "IN_TITLE", "ORD", "DATATYPE",
                          "IS_REQUIRED", "CONST_VALUE", "SQL_SCRIPT", "USE_CONST_ADD", "USE_CONST_UPDATE",
                          "USE_CONST_SEARCH", "USE_FIELD"})
        column(RFields, QLatin1String(c), "F");
    // The query order covers the loaded rows, and the index on the cache below covers later
    // changes. As soon as MoveRow posts a new ORD the row takes its new place without a reload.
    RFields->Order().Add()->SetText(QStringLiteral("ORD"));
    CFields = cache("CFields", RFields, DSFields);
    CFields->SetIndexFieldNames(QStringLiteral("ORD"));

    // These are links in which the entity is the referring side. The join goes through
    // MASTER_TABLE_ID, so TABLE_NAME and TITLE are those of the entity referred to.
    RLinks = request("RLinks");
    from(RLinks, "RM_LINKS", "L", true);
    join(RLinks, "L", "T.RM_TABLES_ID = L.MASTER_TABLE_ID");
    for (const char *c : {"RM_LINKS_ID", "RM_TABLES_ID", "MASTER_TABLE_ID", "KEY_FIELDS", "IS_MASTER_DETAIL"})
        column(RLinks, QLatin1String(c), "L");
    column(RLinks, QStringLiteral("TABLE_NAME"), "T");
    column(RLinks, QStringLiteral("TITLE"), "T");
    CLinks = cache("CLinks", RLinks, DSLinks);

    // The same table seen from the other end: here the entity is the master, and the join through
    // RM_TABLES_ID brings the name and title of the sub-table.
    RChilds = request("RChilds");
    from(RChilds, "RM_LINKS", "L", true);
    join(RChilds, "L", "T.RM_TABLES_ID = L.RM_TABLES_ID");
    for (const char *c : {"RM_LINKS_ID", "RM_TABLES_ID", "MASTER_TABLE_ID", "KEY_FIELDS", "IS_MASTER_DETAIL"})
        column(RChilds, QLatin1String(c), "L");
    column(RChilds, QStringLiteral("TABLE_NAME"), "T");
    column(RChilds, QStringLiteral("TITLE"), "T");
    {
        // A link counts as a sub-table when it is marked as master-detail; plain references to
        // this entity are kept out of the list.
        TWhereItem *w = RChilds->Where().Add();
        w->SetText(QStringLiteral("L.IS_MASTER_DETAIL = 1"));
        w->SetGroup(1);
    }
    CChilds = cache("CChilds", RChilds, DSChilds);
    // In this cache the entity's own id stands in MASTER_TABLE_ID, while RM_TABLES_ID belongs to
    // the sub-table. Without this setting the rows would be matched by the wrong side of the link.
    CChilds->MasterFields = QStringLiteral("MASTER_TABLE_ID");

    RSKeys = request("RSKeys");
    from(RSKeys, "RM_SEARCH_KEYS", "K", true);
    column(RSKeys, QStringLiteral("*"), "K");
    RSKeys->Order().Add()->SetText(QStringLiteral("RANG"));
    CSKeys = cache("CSKeys", RSKeys, DSSKeys);
    // RANG plays the same part for search keys as ORD does for fields: MoveRow swaps the numbers
    // and the index puts the rows in order.
    CSKeys->SetIndexFieldNames(QStringLiteral("RANG"));

    // These four are saved together with the entity. The filter parameters and the scratch table
    // are left out, since they hold help data and not parts of the record.
    for (TDBCache *c : {CFields, CLinks, CChilds, CSKeys})
        AddDetailCache(c);

    // The filter parameters feed a dialog and no grid, but the helper needs somewhere to put the
    // data source it makes.
    TDataSource *unused = nullptr;
    RFilterParams = request("RFilterParams");
    from(RFilterParams, "RM_FILTER_PARAMS", "FP", false);
    column(RFilterParams, QStringLiteral("*"), "FP");
    CFilterParams = cache("CFilterParams", RFilterParams, unused);
    // This list is read and not edited, so the update caching that the helper turned on is
    // switched off again.
    CFilterParams->CachedUpdates = false;

    // No table is set here. showConstEditor points this request at the current input table, which
    // is not known until a record is open.
    RTable = request("RTable");
    CTable = cache("CTable", RTable, DSTable);

    // An in-memory list of the input table's fields. LoadInTableFields fills it and
    // bAutoAddFieldsClick searches it by name or title. It has no request behind it, so its two
    // columns are declared here.
    FieldsCache = new TClientDataSet(this);
    FieldsCache->setObjectName(QStringLiteral("FieldsCache"));
    FieldsCache->FieldDefs().Add(QStringLiteral("NAME"), ftString, 128);
    FieldsCache->FieldDefs().Add(QStringLiteral("TITLE"), ftString, 255);
    FieldsCache->CreateDataSet();
}

// The requests hold the access on their own, so it must be passed to each of them, not just
// stored. A nested editor gets the access of its caller this way, through CreateEntity.
void TfRTable::SetAccess(TDBAccess *Access)
{
    access_ = Access;
    for (TDBRequest *r : {EditRequest, RFields, RLinks, RChilds, RSKeys, RFilterParams, RTable})
        r->SetDBAccess(Access);
}

void TfRTable::buildHeader(QWidget *parent)
{
    using namespace rtable_cpp;
    auto *header = new QWidget(parent);
    // The constructor finds the header by this object name and puts it above the tabs. Under
    // another name it would not be found and would stay outside the layout.
    header->setObjectName(QStringLiteral("pHeader"));
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    auto *tables = new QHBoxLayout;
    // Builds one of the two mirrored groups and hands its controls back through the references.
    // The output group works on TABLE_NAME, TITLE and KEY_FIELDS, the input group on the same
    // names with IN_ in front.
    auto group = [&](const char *caption, const char *name, const char *table, const char *title, const char *key,
                     const char *tableName, const char *titleName, const char *keyName, const char *button,
                     TDBEdit *&t, TDBEdit *&ti, TDBEdit *&k, QPushButton *&b) {
        auto *g = new QGroupBox(u(caption), header);
        g->setObjectName(QLatin1String(name));
        auto *f = new QFormLayout(g);
        f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        t = Edit(DS, table, tableName, g);
        b = new QPushButton(QStringLiteral("..."), g);
        b->setObjectName(QLatin1String(button));
        b->setFixedWidth(25);
        auto *row = new QHBoxLayout;
        row->addWidget(t, 1);
        row->addWidget(b);
        f->addRow(u("Имя сущности:"), row);
        ti = Edit(DS, title, titleName, g);
        f->addRow(u("Логическое имя:"), ti);
        k = Edit(DS, key, keyName, g);
        f->addRow(u("Первичный ключ:"), k);
        tables->addWidget(g, 1);
    };
    group("Выход", "gbOut", "TABLE_NAME", "TITLE", "KEY_FIELDS", "fTableName", "fTitle", "fKeyFields",
          "bFindTableDlg", fTableName, fTitle, fKeyFields, bFindTableDlg);
    group("Вход", "gbIn", "IN_TABLE_NAME", "IN_TITLE", "IN_KEY_FIELDS", "fInTableName", "fInTitle", "fInKeyFields",
          "bFindInTableDlg", fInTableName, fInTitle, fInKeyFields, bFindInTableDlg);
    hv->addLayout(tables);

    auto *flags = new QHBoxLayout;
    gbOperations = new QGroupBox(u("Доступные операции"), header);
    gbOperations->setObjectName(QStringLiteral("gbOperations"));
    {
        auto *l = new QVBoxLayout(gbOperations);
        fIsAllowAdd = Check(DS, "IN_ALLOW_ADD", "fIsAllowAdd", "Добавление", gbOperations);
        fIsAllowModify = Check(DS, "IN_ALLOW_MODIFY", "fIsAllowModify", "Изменение", gbOperations);
        fIsAllowDelete = Check(DS, "IN_ALLOW_DELETE", "fIsAllowDelete", "Удаление", gbOperations);
        for (QWidget *w : {fIsAllowAdd, fIsAllowModify, fIsAllowDelete})
            l->addWidget(w);
    }
    flags->addWidget(gbOperations);
    gbOptions = new QGroupBox(u("Свойства сущности"), header);
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    {
        auto *l = new QGridLayout(gbOptions);
        fIsMain = Check(DS, "IS_MAIN", "fIsMain", "Основная сущность", gbOptions);
        fUseLogicalNames = Check(DS, "USE_LOGICAL_NAMES", "fUseLogicalNames", "Использовать логические имена",
                                 gbOptions);
        fIsView = Check(DS, "IS_VIEW", "fIsView", "Представление", gbOptions);
        fIsKeySynchro = Check(DS, "IS_KEY_SYNCHRO", "fIsKeySynchro", "Синхронизировать ключи", gbOptions);
        l->addWidget(fIsMain, 0, 0);
        l->addWidget(fUseLogicalNames, 1, 0);
        l->addWidget(fIsView, 2, 0);
        l->addWidget(fIsKeySynchro, 0, 1);
        auto *logRow = new QHBoxLayout;
        logRow->addWidget(new QLabel(u("Поля записи:"), gbOptions));
        edLogFields = Edit(DS, "LOG_FIELDS", "edLogFields", gbOptions);
        logRow->addWidget(edLogFields, 1);
        bLogFields = new QPushButton(QStringLiteral("..."), gbOptions);
        bLogFields->setObjectName(QStringLiteral("bLogFields"));
        bLogFields->setFixedWidth(25);
        logRow->addWidget(bLogFields);
        l->addLayout(logRow, 1, 1);
        auto *recRow = new QHBoxLayout;
        recRow->addWidget(new QLabel(u("Фиксировать записи в логе:"), gbOptions));
        cbLogRecords = Edit(DS, "LOG_RECORDS", "cbLogRecords", gbOptions);
        cbLogRecords->setFixedWidth(60);
        recRow->addWidget(cbLogRecords);
        recRow->addStretch(1);
        l->addLayout(recRow, 2, 1);
    }
    flags->addWidget(gbOptions, 1);
    hv->addLayout(flags);

    onClick(bFindTableDlg, &TfRTable::bFindTableDlgClick);
    onClick(bFindInTableDlg, &TfRTable::bFindInTableDlgClick);
    onClick(bLogFields, &TfRTable::bLogFieldsClick);
    // UpdateControls reads the state of this box itself to enable fSystemChangeFilter, so it is
    // run on the click and need not wait for the value to reach the field.
    connect(fIsKeySynchro, &QCheckBox::clicked, this, [this] { UpdateControls(); });
}

void TfRTable::buildFieldsPage(QWidget *page)
{
    using namespace rtable_cpp;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    QWidget *bar = buttonRow(page, "pFieldsButtons");
    bAddFields = tool(bar, "bAddFields", "Добавить поля");
    bAddInField = tool(bar, "bAddInField", "Добавить поле, используемое только на входе");
    bDeleteField = tool(bar, "bDeleteField", "Удалить поле");
    bMoveUp = tool(bar, "bMoveUp", "Вверх");
    bMoveDown = tool(bar, "bMoveDown", "Вниз");
    bAutoAddFields = tool(bar, "bAutoAddFields", "Заполнить поля входа автоматически");
    v->addWidget(bar);
    gFields = new TPowerDBGrid(page);
    gFields->setObjectName(QStringLiteral("gFields"));
    // NAME is read-only because it comes from the table description; rows are made through the add
    // buttons, not by typing in the grid.
    gridColumn(gFields, "NAME", u("Поле на выходе"), 130)->SetReadOnly(true);
    gridColumn(gFields, "TITLE", u("Логическое имя"), 150);
    gridColumn(gFields, "IS_REQUIRED", QStringLiteral("R"), 22, ceCheckBox)->SetReadOnly(true);
    TColumn *type = gridColumn(gFields, "DATATYPE", u("Тип"), 75);
    type->SetReadOnly(true);
    type->SetAlignment(taLeftJustify);
    gridColumn(gFields, "IN_NAME", u("Поле на входе"), 110, ceButton)->SetReadOnly(true);
    gridColumn(gFields, "IN_TITLE", u("Логическое имя на входе"), 140)->SetReadOnly(true);
    // The required flag of the incoming field (shown, not stored).
    TColumn *inRequired = gridColumn(gFields, "IN_NAME", QStringLiteral("R"), 22);
    // This column shows the same field as the IN_NAME column. Its own id lets OnGetCellParams put
    // the required mark here and leave the name in the other column.
    inRequired->SetFieldID(QStringLiteral("IN_IS_REQUIRED"));
    inRequired->SetReadOnly(true);
    inRequired->SetAlignment(taCenter);
    gridColumn(gFields, "USE_FIELD", u("Исп."), 36)->SetReadOnly(true);
    gridColumn(gFields, "USE_CONST_ADD", u("Доб."), 38, ceImage)->SetReadOnly(true);
    gridColumn(gFields, "USE_CONST_UPDATE", u("Изм."), 38, ceImage)->SetReadOnly(true);
    gridColumn(gFields, "USE_CONST_SEARCH", u("Поиск"), 42, ceImage)->SetReadOnly(true);
    gridColumn(gFields, "CONST_VALUE", u("Константа"), 110)->SetReadOnly(true);
    gFields->SetImages(Images);
    gFields->SetDataSource(DSFields);
    // Editing in the cells starts switched off. gFieldsColEnter turns it on for the columns that
    // allow it, and gFieldsColExit takes it back.
    gFields->SetOptions(gFields->Options() & ~GridOpts(dgEditing, dgAlwaysShowEditor));
    v->addWidget(gFields, 1);

    // Replaces stored numbers with text while the grid draws. The values are read from CFields, so
    // the handler counts on the row being drawn to be the current one. A constant that is empty
    // while one of its flags is set is shown as NULL, since such a row does send a value, namely
    // null.
    gFields->OnGetCellParams = [this](TCustomPowerDBGrid *, const QString &FieldID, TColor &, TColor &BackColor,
                                      QString &Text, bool Highlight) {
        if (FieldID == QLatin1String("DATATYPE"))
            Text = ReplDataTypeName(number(CFields, "DATATYPE"));
        else if (FieldID == QLatin1String("IN_IS_REQUIRED"))
            Text = fieldRequired(field("IN_TABLE_NAME"), text(CFields, "IN_NAME")) ? RequiredMark : QString();
        else if (FieldID == QLatin1String("USE_FIELD"))
            Text = ReplUseFieldText(number(CFields, "USE_FIELD"));
        else if (FieldID == QLatin1String("CONST_VALUE") && text(CFields, "CONST_VALUE").isEmpty() &&
                 (number(CFields, "USE_CONST_ADD") || number(CFields, "USE_CONST_UPDATE") ||
                  number(CFields, "USE_CONST_SEARCH")))
            Text = QStringLiteral("NULL");
        else if (FieldID.startsWith(QLatin1String("USE_CONST_")) && Highlight)
            BackColor = TColor(14483198);
    };
    // A flag of 0 is pointed at picture 5, the empty one, so an unused cell stays blank.
    gFields->OnGetImageIndex = [](TCustomPowerDBGrid *, const QString &FieldID, int &Index) {
        if (FieldID.startsWith(QLatin1String("USE_CONST_")) && Index == 0)
            Index = 5;
    };
    // The button belongs to the input name of a row with an output field. An input-only row gets
    // none, in line with gFieldsViewButtonClick, which does nothing there, and while browsing it
    // is hidden altogether.
    gFields->OnDrawViewButton = [this](TColumn *Column, QAbstractButton *, bool &Hide) {
        Hide = browse() || !Column || Column->FieldID() != QLatin1String("IN_NAME") ||
               text(CFields, "NAME").isEmpty();
    };
    gFields->OnViewButtonClick = [this](TCustomPowerDBGrid *) { guarded([this] { gFieldsViewButtonClick(); }); };
    gFields->OnDblClick = [this](TCustomPowerDBGrid *) { guarded([this] { gFieldsDblClick(); }); };
    // Key is passed on by reference: gFieldsKeyDown sets it to 0 for a key it has used, and the
    // grid sees that.
    gFields->OnKeyDown = [this](TCustomPowerDBGrid *, int &Key, Qt::KeyboardModifiers) {
        guarded([this, &Key] { gFieldsKeyDown(Key); });
    };
    gFields->OnColEnter = [this](TCustomPowerDBGrid *) { gFieldsColEnter(); };
    gFields->OnColExit = [this](TCustomPowerDBGrid *) { gFieldsColExit(); };
    gFields->OnEditButtonClick = [](TCustomPowerDBGrid *) {};

    // The in-place editors of constants, hidden until a cell asks.
    fEdit = new TDBEdit(page);
    fEdit->setObjectName(QStringLiteral("fEdit"));
    fLookup = new TDBLookup(page);
    fLookup->setObjectName(QStringLiteral("fLookup"));
    fLookup->SetAccess(access_);
    fMemo = new TOrvDBMemo(page);
    fMemo->setObjectName(QStringLiteral("fMemo"));
    fCheckBox = new TDBCheckBox(page);
    fCheckBox->setObjectName(QStringLiteral("fCheckBox"));
    fCheckBox->setText(u("Да"));
    fCheckBox->setAutoFillBackground(true);
    fDBLookupComboBox = new TDBLookupComboBox(page);
    fDBLookupComboBox->setObjectName(QStringLiteral("fDBLookupComboBox"));
    // A compound editor passes the focus to a widget inside it, and the loss of focus is then
    // reported for that inner widget. The filter therefore goes on the children too; otherwise
    // leaving such an editor would go unnoticed and its value would not be stored.
    for (QWidget *w : std::initializer_list<QWidget *>{fEdit, fLookup, fMemo, fCheckBox, fDBLookupComboBox}) {
        w->hide();
        w->installEventFilter(this);
        for (QWidget *child : w->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    onClick(bAddFields, &TfRTable::bAddFieldsClick);
    onClick(bAddInField, &TfRTable::bAddInFieldClick);
    onClick(bDeleteField, &TfRTable::bDeleteFieldClick);
    onClick(bMoveUp, &TfRTable::bMoveUpClick);
    onClick(bMoveDown, &TfRTable::bMoveDownClick);
    onClick(bAutoAddFields, &TfRTable::bAutoAddFieldsClick);
}

void TfRTable::buildLinkPages()
{
    using namespace rtable_cpp;
    // Makes an empty tab and hands back its button bar and layout, which the caller reuses for the
    // next page once this one is filled.
    auto page = [this](const char *name, const char *caption, QWidget *&bar, QVBoxLayout *&v) {
        auto *p = new QWidget(pcDetails);
        p->setObjectName(QLatin1String(name));
        pcDetails->addTab(p, u(caption));
        v = new QVBoxLayout(p);
        v->setContentsMargins(2, 2, 2, 2);
        // The bar's name is put together from the page name: "tsLinks" gives "ptsLinksButtons".
        // The temporary byte array lives until the call is over, and the name is copied by then.
        bar = buttonRow(p, (QByteArray("p") + name + "Buttons").constData());
        v->addWidget(bar);
        return p;
    };
    QWidget *bar;
    QVBoxLayout *v;
    QWidget *p = page("tsLinks", "Ссылки", bar, v);
    bAddLinks = tool(bar, "bAddLinks", "Добавить ссылку");
    pmAddLinks = new QMenu(bAddLinks);
    miAddLinks = pmAddLinks->addAction(u("Добавить ссылку"));
    miAddLinks->setObjectName(QStringLiteral("miAddLinks"));
    miAddLinksManual = pmAddLinks->addAction(u("Добавить вручную"));
    miAddLinksManual->setObjectName(QStringLiteral("miAddLinksManual"));
    bAddLinks->setMenu(pmAddLinks);
    // The button itself adds links from the description; its arrow opens the menu, where the same
    // action stands beside the manual one.
    bAddLinks->setPopupMode(QToolButton::MenuButtonPopup);
    bDeleteLink = tool(bar, "bDeleteLink", "Удалить ссылку");
    gLinks = new TPowerDBGrid(p);
    gLinks->setObjectName(QStringLiteral("gLinks"));
    // Links and sub-tables show the same columns, so both grids are set up here. What differs, the
    // pictures and the table in which the key field is looked up, is set by each grid's own
    // handlers.
    auto linkColumns = [this](TPowerDBGrid *g, TDataSource *source) {
        gridColumn(g, "TABLE_NAME", u("Сущность"), 160)->SetReadOnly(true);
        gridColumn(g, "TITLE", u("Логическое имя"), 200)->SetReadOnly(true);
        // The required flag of the referring field (shown, not stored).
        TColumn *required = gridColumn(g, "KEY_FIELDS", QStringLiteral("R"), 22);
        // A second column over KEY_FIELDS; the id of its own keeps the foreign key text and the
        // required mark apart.
        required->SetFieldID(QStringLiteral("IS_REQUIRED"));
        required->SetReadOnly(true);
        required->SetAlignment(taCenter);
        gridColumn(g, "KEY_FIELDS", u("Внешний ключ"), 140)->SetReadOnly(true);
        gridColumn(g, "IS_MASTER_DETAIL", QStringLiteral("M"), 30, ceImage)->SetReadOnly(true);
        g->SetImages(Images);
        g->SetDataSource(source);
        g->SetOptions(g->Options() & ~GridOpts(dgEditing));
        g->SetReadOnly(true);
    };
    linkColumns(gLinks, DSLinks);
    v->addWidget(gLinks, 1);
    gLinks->OnDblClick = [this](TCustomPowerDBGrid *) { guarded([this] { gLinksDblClick(); }); };
    // A master-detail link shows the blue disc, another link the empty picture. The cell is
    // switched by a double click in gLinksDblClick.
    gLinks->OnGetImageIndex = [this](TCustomPowerDBGrid *, const QString &FieldID, int &Index) {
        if (FieldID == QLatin1String("IS_MASTER_DETAIL"))
            Index = number(CLinks, "IS_MASTER_DETAIL") ? 2 : 5;
    };
    // The foreign key of a link is a field of this entity's own table, so its required flag is
    // looked up in TABLE_NAME of the record.
    gLinks->OnGetCellParams = [this](TCustomPowerDBGrid *, const QString &FieldID, TColor &, TColor &BackColor,
                                     QString &Text, bool Highlight) {
        if (FieldID == QLatin1String("IS_MASTER_DETAIL") && Highlight)
            BackColor = clWindow;
        else if (FieldID == QLatin1String("IS_REQUIRED"))
            Text = fieldRequired(field("TABLE_NAME"), text(CLinks, "KEY_FIELDS")) ? RequiredMark : QString();
    };

    p = page("tsChilds", "Подтаблицы", bar, v);
    bAddChilds = tool(bar, "bAddChilds", "Добавить подтаблицы");
    bDeleteChild = tool(bar, "bDeleteChild", "Удалить подтаблицу");
    gChilds = new TPowerDBGrid(p);
    gChilds->setObjectName(QStringLiteral("gChilds"));
    linkColumns(gChilds, DSChilds);
    // No test is needed here: the request loads master-detail links alone, and appendLink marks
    // the sub-tables it adds in the same way.
    gChilds->OnGetImageIndex = [](TCustomPowerDBGrid *, const QString &, int &Index) { Index = 2; };
    // Here the foreign key lies in the sub-table, so the required flag is looked up in the table
    // named by the row, not in the entity's own.
    gChilds->OnGetCellParams = [this](TCustomPowerDBGrid *, const QString &FieldID, TColor &, TColor &, QString &Text,
                                      bool) {
        if (FieldID == QLatin1String("IS_REQUIRED"))
            Text = fieldRequired(text(CChilds, "TABLE_NAME"), text(CChilds, "KEY_FIELDS")) ? RequiredMark : QString();
    };
    v->addWidget(gChilds, 1);

    p = page("tsSKeys", "Ключи поиска", bar, v);
    bAddSKey = tool(bar, "bAddSKey", "Добавить ключ поиска");
    bDeleteSKey = tool(bar, "bDeleteSKey", "Удалить ключ поиска");
    bMoveRangUp = tool(bar, "bMoveRangUp", "Вверх");
    bMoveRangDown = tool(bar, "bMoveRangDown", "Вниз");
    gSKeys = new TPowerDBGrid(p);
    gSKeys->setObjectName(QStringLiteral("gSKeys"));
    gridColumn(gSKeys, "SEARCH_KEYS", u("Ключ поиска"), 400)->SetReadOnly(true);
    gSKeys->SetDataSource(DSSKeys);
    gSKeys->SetOptions(gSKeys->Options() & ~GridOpts(dgEditing));
    gSKeys->SetReadOnly(true);
    v->addWidget(gSKeys, 1);

    onClick(bAddLinks, &TfRTable::bAddLinksClick);
    connect(miAddLinks, &QAction::triggered, this, [this] { guarded([this] { bAddLinksClick(); }); });
    connect(miAddLinksManual, &QAction::triggered, this, [this] { guarded([this] { miAddLinksManualClick(); }); });
    onClick(bDeleteLink, &TfRTable::bDeleteLinkClick);
    onClick(bAddChilds, &TfRTable::bAddChildsClick);
    onClick(bDeleteChild, &TfRTable::bDeleteChildClick);
    onClick(bAddSKey, &TfRTable::bAddSKeyClick);
    onClick(bDeleteSKey, &TfRTable::bDeleteSKeyClick);
    onClick(bMoveRangUp, &TfRTable::bMoveRangUpClick);
    onClick(bMoveRangDown, &TfRTable::bMoveRangDownClick);
}

void TfRTable::buildFilterPages()
{
    using namespace rtable_cpp;
    // Makes a filter page: caption and parameter button on top, the memo bound to its field, and
    // an empty row at the bottom which the caller fills with check boxes. The page widget is not
    // returned; callers reach it as the parent of the memo.
    auto page = [this](const char *name, const char *tab, const char *caption, const char *field,
                       const char *memoName, const char *button, TOrvDBMemo *&m, QToolButton *&b,
                       QHBoxLayout *&flags) {
        auto *p = new QWidget(pcDetails);
        p->setObjectName(QLatin1String(name));
        pcDetails->addTab(p, u(tab));
        auto *v = new QVBoxLayout(p);
        v->setContentsMargins(2, 2, 2, 2);
        auto *top = new QHBoxLayout;
        top->addWidget(new QLabel(u(caption), p), 1);
        b = new QToolButton(p);
        b->setObjectName(QLatin1String(button));
        b->setText(u("Выбор параметра"));
        // The button stays pressed while the parameter dialog works for its memo;
        // btnFilterParamClick and the closing of the dialog set and release it.
        b->setCheckable(true);
        top->addWidget(b);
        v->addLayout(top);
        m = memo(DS, field, memoName, p);
        v->addWidget(m, 1);
        flags = new QHBoxLayout;
        v->addLayout(flags);
    };
    QHBoxLayout *flags;
    page("tsFilter", "Фильтр", "Репликационный фильтр", "FILTER", "fFilter", "btnFilterParam", fFilter,
         btnFilterParam, flags);
    fLocalCreate_Flt = Check(DS, "LOCAL_CREATE_FLT", "fLocalCreate_Flt", "Создана локально", fFilter->parentWidget());
    fLocalModify_Flt = Check(DS, "LOCAL_MODIFY_FLT", "fLocalModify_Flt", "Изменена локально", fFilter->parentWidget());
    flags->addWidget(fLocalCreate_Flt);
    flags->addWidget(fLocalModify_Flt);
    flags->addStretch(1);

    page("tsAutoFilter", "Автофильтр", "Фильтр для автоматичесой репликации", "AUTO_FILTER", "fAutoFilter",
         "btnAutoFilterParam", fAutoFilter, btnAutoFilterParam, flags);
    QWidget *ap = fAutoFilter->parentWidget();
    fLocalCreate_AutoFlt = Check(DS, "LOCAL_CREATE_AUTOFLT", "fLocalCreate_AutoFlt", "Создана локально", ap);
    fLocalModify_AutoFlt = Check(DS, "LOCAL_MODIFY_AUTOFLT", "fLocalModify_AutoFlt", "Изменена локально", ap);
    flags->addWidget(fLocalCreate_AutoFlt);
    flags->addWidget(fLocalModify_AutoFlt);
    flags->addWidget(new QLabel(u("Макс. количество записей:"), ap));
    dbeTopRows = Edit(DS, "USE_TOP_ROWS", "dbeTopRows", ap);
    dbeTopRows->setFixedWidth(80);
    flags->addWidget(dbeTopRows);
    flags->addStretch(1);

    page("tsChangeFilter", "Условие", "Условие определения измененных записей", "CHANGE_FILTER", "fChangeFilter",
         "btnChangeFilterParam", fChangeFilter, btnChangeFilterParam, flags);
    QWidget *cp = fChangeFilter->parentWidget();
    fParentChangeFilter =
        Check(DS, "PARENT_CHANGE_FILTER", "fParentChangeFilter", "Использовать условия мастера", cp);
    fSystemChangeFilter = Check(DS, "SYSTEM_CHANGE_FILTER", "fSystemChangeFilter", "Отслеживать изменения", cp);
    fLocalCreate_ChangeFlt = Check(DS, "LOCAL_CREATE_CHANGEFLT", "fLocalCreate_ChangeFlt", "Создана локально", cp);
    fLocalModify_ChangeFlt = Check(DS, "LOCAL_MODIFY_CHANGEFLT", "fLocalModify_ChangeFlt", "Изменена локально", cp);
    for (QWidget *w : {static_cast<QWidget *>(fParentChangeFilter), static_cast<QWidget *>(fSystemChangeFilter),
                       static_cast<QWidget *>(fLocalCreate_ChangeFlt), static_cast<QWidget *>(fLocalModify_ChangeFlt)})
        flags->addWidget(w);
    flags->addStretch(1);

    for (const auto &[b, m] : {std::pair{btnFilterParam, fFilter}, std::pair{btnAutoFilterParam, fAutoFilter},
                               std::pair{btnChangeFilterParam, fChangeFilter}}) {
        // The pair is copied into plain variables because C++17 does not let a lambda capture
        // structured bindings.
        QToolButton *button = b;
        TOrvDBMemo *target = m;
        connect(button, &QToolButton::clicked, this,
                [this, button, target] { guarded([this, target, button] { btnFilterParamClick(target, button); }); });
    }
    // The memo gets its drag events on the viewport, so the filter sits there. eventFilter then
    // decides about drops, and a parameter dragged from the dialog lands in this memo.
    fFilter->setAcceptDrops(true);
    fFilter->viewport()->setAcceptDrops(true);
    fFilter->viewport()->installEventFilter(this);
}

void TfRTable::buildScriptPages()
{
    using namespace rtable_cpp;
    // Both script pages have the same shape: two insert buttons, a row of labels with names usable
    // in the script, and the memo. The controls come back through the references.
    auto page = [this](const char *name, const char *tab, const char *field, const char *memoName,
                       const char *tableButton, const char *fieldButton, TOrvDBMemo *&m, QPushButton *&bt,
                       QPushButton *&bf, QLabel *&status, const QStringList &labels) {
        auto *p = new QWidget(pcDetails);
        p->setObjectName(QLatin1String(name));
        pcDetails->addTab(p, u(tab));
        auto *v = new QVBoxLayout(p);
        v->setContentsMargins(2, 2, 2, 2);
        auto *top = new QHBoxLayout;
        bt = new QPushButton(u("Вставить в текст имя таблицы"), p);
        bt->setObjectName(QLatin1String(tableButton));
        bf = new QPushButton(u("Вставить в текст имя поля таблицы"), p);
        bf->setObjectName(QLatin1String(fieldButton));
        top->addWidget(bt);
        top->addWidget(bf);
        top->addStretch(1);
        for (const QString &l : labels) {
            auto *label = new QLabel(l, p);
            // The status label is recognised by its text. The label list of each page must contain
            // it, as editSetMode sets a tool tip on both labels without testing them.
            if (l == QLatin1String("_RPL_STATUS"))
                status = label;
            top->addWidget(label);
        }
        v->addLayout(top);
        m = memo(DS, field, memoName, p);
        v->addWidget(m, 1);
        return p;
    };
    tsSQL = page("tsSQL", "SQL скрипт", "SQL_SCRIPT", "fSQLScript", "bInsertTable", "bInsertField", fSQLScript,
                 bInsertTable, bInsertField, lRplStatus,
                 {u("{Имя таблицы}"), QStringLiteral("_RPL_STATUS"), QStringLiteral("_RPL_NEW_ID")});
    tsDeleteSQL = page("tsDeleteSQL", "SQL скрипт удаления", "SQL_SCRIPT_DELETE", "fSQLDeleteScript", "bInsertTable2",
                       "bInsertField2", fSQLDeleteScript, bInsertTable2, bInsertField2, lRplStatus2,
                       {QStringLiteral("{RM_DELETE_TRACE}"), QStringLiteral("{REC_ID}"),
                        QStringLiteral("_RPL_STATUS")});
    // The same handler serves both pages; insertIntoScript finds the right memo from the tab that
    // is open.
    for (QPushButton *b : {bInsertTable, bInsertTable2})
        onClick(b, &TfRTable::bInsertTableClick);
    for (QPushButton *b : {bInsertField, bInsertField2})
        onClick(b, &TfRTable::bInsertFieldClick);
}

// Runs the handler inside guarded, so that an exception raised to refuse an action ends in a
// message and does not escape into Qt's event loop.
void TfRTable::onClick(QAbstractButton *Button, void (TfRTable::*Handler)())
{
    connect(Button, &QAbstractButton::clicked, this, [this, Handler] { guarded([this, Handler] { (this->*Handler)(); }); });
}

// Handlers stop by raising an error, for instance when a field is used twice. The rest of the
// handler is skipped and the text is shown here. Checks must therefore come before the first
// change to the data, since nothing is rolled back.
void TfRTable::guarded(const std::function<void()> &Work)
{
    try {
        Work();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

QString TfRTable::field(const char *Name) const
{
    TField *f = FieldByName(QLatin1String(Name));
    return f ? f->AsString() : QString();
}

// Gives 0 while there is no record or the scheme is not set, which the callers take as "no
// scheme".
int TfRTable::schemeId() const
{
    return rtable_cpp::number(CurrentCache(), "RM_SCHEMES_ID");
}

// Answers false when the table or the field is empty or not in the description. The grids call it
// for each drawn cell, also on rows that have no name yet.
bool TfRTable::fieldRequired(const QString &Table, const QString &Field) const
{
    TTableProps *t = access_ && !Table.isEmpty() ? access_->FindTableProps(Table) : nullptr;
    TFieldProps *f = t && !Field.isEmpty() ? t->FindField(Field) : nullptr;
    return f && f->Required;
}

bool TfRTable::hasRows(TDataSet *DataSet) const
{
    return DataSet && DataSet->Active() && !DataSet->IsEmpty();
}

// Rows still in edit are not seen by eachRow, so methods that scan the details begin with this.
// Caches that are merely browsing are left alone.
void TfRTable::postRows()
{
    for (TDataSet *d : std::initializer_list<TDataSet *>{CFields, CLinks, CChilds, CSKeys})
        if (rtable_cpp::editing(d))
            d->Post();
}

// Puts the form into edit mode and then the record's own dataset, in case the mode change left it
// browsing. It is also called before a change to a detail, so that the entity counts as edited.
// During an insert neither step does anything.
void TfRTable::startEdit()
{
    if (Mode() == dsBrowse)
        SetMode(dsEdit);
    TDataSet *c = CurrentCache();
    if (c && c->State() == dsBrowse)
        c->Edit();
}

// ---------------------------------------------------------------- modes

void TfRTable::editSetMode(TDataSetState Mode)
{
    // A new entity starts with key synchronisation on and the three operations allowed. A preset
    // comes from CreateEntity, when this editor was opened for a table that another entity links
    // to.
    if (Mode == dsInsert) {
        auto set = [this](const char *name, const QVariant &value) {
            if (TField *f = FieldByName(QLatin1String(name)))
                f->SetValue(value);
        };
        for (const char *flag : {"IS_KEY_SYNCHRO", "IN_ALLOW_ADD", "IN_ALLOW_MODIFY", "IN_ALLOW_DELETE"})
            set(flag, true);
        set("LOG_RECORDS", 0);
        if (HasPreset) {
            if (Preset.SchemeId)
                set("RM_SCHEMES_ID", Preset.SchemeId);
            set("TABLE_NAME", Preset.TableName);
            set("TITLE", Preset.Title);
            set("KEY_FIELDS", Preset.KeyFields);
            // This needs the table name and the key set just before: AddFields looks the table up
            // by its name, and AppendFields moves the key field to the top. No choice is offered,
            // so all fields of the table go in.
            AddFields(false);
        }
    }
    // Opened once, when the form first leaves browsing, and used from then on. It has to follow
    // the preset above, because the scheme id is read from the current record.
    if (Mode != dsBrowse && access_ && CFilterParams && !CFilterParams->Active()) {
        // The parameters of this scheme and the common ones.
        RFilterParams->Where().Clear();
        TWhereItem *w = RFilterParams->Where().Add();
        // ISNULL turns a missing scheme into 0, so parameters with a null scheme and those with
        // scheme 0 are both taken as common to all schemes.
        w->SetText(QStringLiteral("(FP.RM_SCHEMES_ID = %1 or ISNULL(FP.RM_SCHEMES_ID, 0) = 0)")
                       .arg(QString::number(schemeId())));
        w->SetGroup(1);
        CFilterParams->Open();
    }
    QStringList hint;
    for (int n : {0, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29})
        hint << LC_Hints->GetConst(n);
    lRplStatus->setToolTip(hint.join(QStringLiteral("\r\n")));
    lRplStatus2->setToolTip(lRplStatus->toolTip());
    UpdateControls();
    LoadInTableFields();
}

// Drops an open in-place editor without storing it. Setting inPlace_ to null also disarms a
// StoreInPlaceValue call that may still be waiting in the event queue. The parameter dialog is
// deleted, so the next use builds it again with the parameters loaded by then.
void TfRTable::FormClose()
{
    if (inPlace_)
        inPlace_->hide();
    inPlace_ = nullptr;
    delete paramDlg_;
    paramDlg_ = nullptr;
    TDBEditForm::FormClose();
}

// Fills FieldsCache with the names and labels of the input table's fields. Runs after a scroll, a
// change of mode and a change of IN_TABLE_NAME.
void TfRTable::LoadInTableFields()
{
    const QString in = field("IN_TABLE_NAME");
    TTableProps *props = access_ && !in.isEmpty() ? access_->FindTableProps(in) : nullptr;
    if (!props)
        return;
    // The old rows go first; otherwise the fields of two tables would mix, and the automatic
    // pairing could pick a field which the input table does not have.
    FieldsCache->EmptyDataSet();
    for (int i = 0; i < props->GetFieldCount(); ++i) {
        TFieldProps *f = props->GetField(i);
        FieldsCache->Append();
        FieldsCache->FieldByName(QStringLiteral("NAME"))->SetAsString(f->FieldName);
        FieldsCache->FieldByName(QStringLiteral("TITLE"))->SetAsString(f->GetLabel());
        FieldsCache->Post();
    }
}

// Works out from the mode and the present rows which controls may be used. It changes no data, so
// handlers can call it as often as they like.
void TfRTable::UpdateControls()
{
    // Without the header controls there is nothing to set yet.
    if (!fTableName)
        return;
    const bool edit = !browse();
    const bool table = !field("TABLE_NAME").isEmpty(), inTable = !field("IN_TABLE_NAME").isEmpty();
    const bool fields = hasRows(CFields), links = hasRows(CLinks), childs = hasRows(CChilds),
               keys = hasRows(CSKeys);
    bool anyIn = false;
    // Collects whether some row already has an input field. The clone shows posted rows, so the
    // next statement also looks at the current row, whose value may still be in edit.
    if (fields)
        rtable_cpp::eachRow(CFields, [&](TDataSet *r) { anyIn = anyIn || !rtable_cpp::text(r, "IN_NAME").isEmpty(); });
    anyIn = anyIn || !rtable_cpp::text(CFields, "IN_NAME").isEmpty();
    // These edits stay read-only even while editing. Their values come from the choosers, which
    // keeps them in line with the table description.
    for (TDBEdit *e : {fTableName, fKeyFields, fInTableName, fInTitle, fInKeyFields, edLogFields})
        e->SetReadOnly(true);
    fTitle->SetReadOnly(!edit || !table);
    // The output table is fixed once fields or links exist, as these refer to its field names. The
    // input table is likewise fixed once a field is paired or a search key is there, and it can be
    // chosen only after the output table.
    bFindTableDlg->setEnabled(edit && !fields && !links);
    bFindInTableDlg->setEnabled(edit && !anyIn && !keys && table);
    for (QWidget *w : std::initializer_list<QWidget *>{gbOperations, gbOptions})
        for (TDBCheckBox *c : w->findChildren<TDBCheckBox *>())
            c->SetReadOnly(!edit);
    cbLogRecords->SetReadOnly(!edit);
    for (TOrvDBMemo *m : {fFilter, fAutoFilter, fChangeFilter, fSQLScript, fSQLDeleteScript})
        m->SetReadOnly(!edit);
    bAddFields->setEnabled(edit && table);
    bAddLinks->setEnabled(edit && table);
    bAddChilds->setEnabled(edit && table);
    // An input-only field and a search key draw on the fields of the input table, so both wait for
    // it to be chosen.
    bAddInField->setEnabled(edit && inTable);
    bAddSKey->setEnabled(edit && inTable);
    bAutoAddFields->setEnabled(edit && fields && inTable);
    for (QToolButton *b : {bDeleteField, bMoveUp, bMoveDown})
        b->setEnabled(edit && fields);
    bDeleteLink->setEnabled(edit && links);
    bDeleteChild->setEnabled(edit && childs);
    for (QToolButton *b : {bDeleteSKey, bMoveRangUp, bMoveRangDown})
        b->setEnabled(edit && keys);
    gFields->SetReadOnly(!edit || !fields);
    for (QWidget *w : std::initializer_list<QWidget *>{btnFilterParam, btnAutoFilterParam, btnChangeFilterParam,
                                                       bInsertField, bInsertTable, bInsertField2, bInsertTable2,
                                                       bLogFields})
        w->setEnabled(edit);
    fSystemChangeFilter->setEnabled(fIsKeySynchro->isChecked());
}

// ---------------------------------------------------------------- tables

void TfRTable::SelectTable(bool In)
{
    // Sub-tables are tied to this entity by its table name, so the output table cannot be swapped
    // while there are any.
    if (!In && hasRows(CChilds))
        RaiseDBKernelError(LC1->GetConst(13));
    const bool logical = FieldByName(QStringLiteral("USE_LOGICAL_NAMES")) &&
                         FieldByName(QStringLiteral("USE_LOGICAL_NAMES"))->AsBoolean();
    QString locate;
    // When the input table is chosen, the dialog starts at the entry that matches the output
    // table, by title if logical names are used and by name if not. For the output table it starts
    // without a search text.
    if (In)
        locate = logical ? field("TITLE") : field("TABLE_NAME");
    QString name, title;
    if (!PickTable || !PickTable(QString(), locate, In && logical, name, title))
        return;
    TTableProps *props = access_ ? access_->FindTableProps(name) : nullptr;
    startEdit();
    FieldByName(In ? QStringLiteral("IN_TABLE_NAME") : QStringLiteral("TABLE_NAME"))->SetAsString(name);
    FieldByName(In ? QStringLiteral("IN_TITLE") : QStringLiteral("TITLE"))->SetAsString(title);
    // A table missing from the description leaves the key empty. The check on saving then looks
    // for an empty name among the fields.
    FieldByName(In ? QStringLiteral("IN_KEY_FIELDS") : QStringLiteral("KEY_FIELDS"))
        ->SetAsString(props ? props->KeyFields : QString());
    // The first choice of a table brings its fields in at once, without a question. Once rows
    // exist they are left as they are.
    if (!hasRows(CFields))
        AddFields(false);
    UpdateControls();
}

// ---------------------------------------------------------------- fields

void TfRTable::AddFields(bool Ask)
{
    postRows();
    using namespace rtable_cpp;
    TTableProps *props = access_ ? access_->FindTableProps(field("TABLE_NAME")) : nullptr;
    if (!props)
        return;
    QStringList present;
    // The names present are gathered first, so a second call offers just what is still missing,
    // and nothing when the list is complete.
    eachRow(CFields, [&](TDataSet *r) { present << text(r, "NAME"); });
    QList<std::pair<QString, QVariant>> items;
    for (int i = 0; i < props->GetFieldCount(); ++i) {
        TFieldProps *f = props->GetField(i);
        if (!present.contains(f->FieldName, Qt::CaseInsensitive))
            items.append({choiceText(f->FieldName, f->GetLabel()), f->FieldName});
    }
    if (items.isEmpty())
        return;
    if (Ask && (!SelectItems || !SelectItems(items)))
        return;
    QStringList names;
    for (const auto &item : items)
        names << item.second.toString();
    AppendFields(names, false);
}

// Appends one row for each name and fills in title, type and required flag from the description.
// CopyNames also writes the same name and title on the input side; the save uses this for the
// synchronisation fields.
void TfRTable::AppendFields(const QStringList &Names, bool CopyNames)
{
    using namespace rtable_cpp;
    if (Names.isEmpty() || !CFields->Active())
        return;
    startEdit();
    TTableProps *props = access_ ? access_->FindTableProps(field("TABLE_NAME")) : nullptr;
    const QString key = field("KEY_FIELDS");
    for (const QString &name : Names) {
        // A name that the description does not know is still added, with the name serving as its
        // title and without a type. That can happen with KRN_GUID when the save adds it.
        TFieldProps *f = props ? props->FindField(name) : nullptr;
        // Taken before Append, so the new row is not counted: with rows 0, 1 and 2 present it gets
        // number 3.
        const int ord = CFields->RecordCount();
        CFields->Append();
        CopyMasterKey(CFields);
        auto set = [this](const char *n, const QVariant &v) { CFields->FieldByName(QLatin1String(n))->SetValue(v); };
        set("USE_FIELD", 0);
        set("NAME", f ? f->FieldName : name);
        set("TITLE", f ? f->GetLabel() : name);
        if (f) {
            set("DATATYPE", int(f->DataType));
            set("IS_REQUIRED", f->Required);
        }
        set("ORD", ord);
        for (const char *c : {"USE_CONST_ADD", "USE_CONST_UPDATE", "USE_CONST_SEARCH"})
            set(c, 0);
        if (CopyNames) {
            set("IN_TITLE", CFields->FieldByName(QStringLiteral("TITLE"))->AsString());
            set("IN_NAME", CFields->FieldByName(QStringLiteral("NAME"))->AsString());
        }
        CFields->Post();
        // The primary key belongs at the top of the list. MoveRow goes one place at a time and
        // lowers ORD by 1 on each call, so a key added at number 3 needs three calls to reach 0.
        // The bookmark brings the cursor back to this row after each one.
        if (same(name, key)) {
            const TBookmark mark = CFields->GetBookmark();
            while (number(CFields, "ORD") > 0) {
                MoveRow(CFields, QStringLiteral("ORD"), true);
                CFields->GotoBookmark(mark);
            }
        }
    }
    UpdateControls();
}

// Adds a row with an input field and no output field. Such a row can get its value from a constant
// alone.
void TfRTable::bAddInFieldClick()
{
    postRows();
    using namespace rtable_cpp;
    QString name, title;
    if (!PickTable || !PickTable(field("IN_TABLE_NAME"), QString(), false, name, title))
        return;
    // An input field may be paired once. The check runs before anything is appended, so a refusal
    // leaves the list unchanged.
    bool used = false;
    eachRow(CFields, [&](TDataSet *r) { used = used || same(text(r, "IN_NAME"), name); });
    if (used)
        RaiseDBKernelError(LC1->FormatConstArgs(3, {name}));
    startEdit();
    const int ord = CFields->RecordCount();
    CFields->Append();
    CopyMasterKey(CFields);
    CFields->FieldByName(QStringLiteral("USE_FIELD"))->SetAsInteger(0);
    CFields->FieldByName(QStringLiteral("ORD"))->SetAsInteger(ord);
    CFields->FieldByName(QStringLiteral("IN_TITLE"))->SetAsString(title);
    CFields->FieldByName(QStringLiteral("IN_NAME"))->SetAsString(name);
    // The add flag starts at 2 and stays there, as NextUseFlag does not change it for rows without
    // an output name. The other two start off and can be switched.
    CFields->FieldByName(QStringLiteral("USE_CONST_ADD"))->SetAsInteger(2);
    CFields->FieldByName(QStringLiteral("USE_CONST_UPDATE"))->SetAsInteger(0);
    CFields->FieldByName(QStringLiteral("USE_CONST_SEARCH"))->SetAsInteger(0);
    CFields->Post();
}

void TfRTable::bDeleteFieldClick()
{
    postRows();
    using namespace rtable_cpp;
    if (!hasRows(CFields))
        return;
    // A field that serves as the foreign key of a link must stay as long as the link does. The
    // message names the first entity found that uses it. Input-only rows have no output name and
    // skip this search.
    const QString name = text(CFields, "NAME");
    QString link;
    if (!name.isEmpty())
        eachRow(CLinks, [&](TDataSet *r) {
            if (link.isEmpty() && same(text(r, "KEY_FIELDS"), name))
                link = text(r, "TABLE_NAME");
        });
    if (!link.isEmpty())
        RaiseDBKernelError(LC1->FormatConstArgs(12, {name, link}));
    startEdit();
    CFields->Delete();
}

// Moves the current row one place by swapping its number with the neighbour's. With b = 2 and Up,
// the row numbered 1 gets 2 and the current row then gets 1. The index on the order field does the
// visible move. Used for ORD of the fields, and fit for another dataset numbered from 0.
void TfRTable::MoveRow(TDataSet *DataSet, const QString &OrderField, bool Up)
{
    if (!hasRows(DataSet))
        return;
    if (rtable_cpp::editing(DataSet))
        DataSet->Post();
    const int b = DataSet->FieldByName(OrderField)->AsInteger();
    // Stops at both ends: number 0 cannot go up, and in a list of 4 rows number 3 cannot go down,
    // since 3 + 1 equals the count.
    if ((Up && b == 0) || (!Up && b + 1 == DataSet->RecordCount()))
        return;
    const int n = Up ? b - 1 : b + 1;
    startEdit();
    // A posted change of the order field re-sorts the rows and moves the cursor along, so the row
    // is kept by bookmark and not by position.
    const TBookmark mark = DataSet->GetBookmark();
    DataSet->DisableControls();
    // Turns the display on again even when a Post raises an error; otherwise the grid would stay
    // frozen.
    const auto enable = OnScopeExit([DataSet] { DataSet->EnableControls(); });
    // Looks for the neighbour by its number, passing over the moving row itself. The loop must end
    // right after the Post, because that has just changed the order it is walking through.
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
        if (DataSet->FieldByName(OrderField)->AsInteger() == n && DataSet->GetBookmark() != mark) {
            DataSet->Edit();
            DataSet->FieldByName(OrderField)->SetAsInteger(b);
            DataSet->Post();
            break;
        }
    DataSet->GotoBookmark(mark);
    // The moving row takes its number even when no neighbour was found, so a call in the middle of
    // the list makes progress in either case.
    DataSet->Edit();
    DataSet->FieldByName(OrderField)->SetAsInteger(n);
    DataSet->Post();
    DataSet->GotoBookmark(mark);
}

void TfRTable::bMoveUpClick()
{
    MoveRow(CFields, QStringLiteral("ORD"), true);
}

// The key field may not be moved down, as it belongs at the top of the list. The message is raised
// before MoveRow touches any number.
void TfRTable::bMoveDownClick()
{
    if (hasRows(CFields) && !field("KEY_FIELDS").isEmpty() &&
        rtable_cpp::same(rtable_cpp::text(CFields, "NAME"), field("KEY_FIELDS")))
        RaiseDBKernelError(LC1->GetConst(14));
    MoveRow(CFields, QStringLiteral("ORD"), false);
}

// Pairs the rows that have no input field with fields of the input table that bear the same name,
// or the same title if logical names are used. Existing pairs are kept.
void TfRTable::bAutoAddFieldsClick()
{
    postRows();
    using namespace rtable_cpp;
    if (!hasRows(CFields))
        return;
    const bool logical = FieldByName(QStringLiteral("USE_LOGICAL_NAMES"))->AsBoolean();
    if (editing(CFields))
        CFields->Post();
    // Input fields already taken. The list grows as pairs are made, so two rows cannot get the
    // same input field in one run.
    QStringList mapped;
    eachRow(CFields, [&](TDataSet *r) {
        if (!text(r, "IN_NAME").isEmpty())
            mapped << text(r, "IN_NAME");
    });
    startEdit();
    const TBookmark mark = CFields->GetBookmark();
    CFields->DisableControls();
    // Walks the real cursor, because the rows are changed on the way. Writing IN_NAME leaves ORD
    // alone, so the index does not reorder the rows under the loop.
    for (CFields->First(); !CFields->Eof(); CFields->Next()) {
        if (!text(CFields, "IN_NAME").isEmpty())
            continue;
        const QString wanted = logical ? text(CFields, "TITLE") : text(CFields, "NAME");
        if (wanted.isEmpty())
            continue;
        for (FieldsCache->First(); !FieldsCache->Eof(); FieldsCache->Next()) {
            const QString name = text(FieldsCache, "NAME");
            if (!same(logical ? text(FieldsCache, "TITLE") : name, wanted))
                continue;
            // A match that is already taken is not used again, and the search for this row ends
            // there. Two input fields with the same title thus give one pair: the second row finds
            // the first field again and stays empty.
            if (!mapped.contains(name, Qt::CaseInsensitive)) {
                CFields->Edit();
                CFields->FieldByName(QStringLiteral("IN_TITLE"))->SetAsString(text(FieldsCache, "TITLE"));
                CFields->FieldByName(QStringLiteral("IN_NAME"))->SetAsString(name);
                CFields->Post();
                mapped << name;
            }
            break;
        }
    }
    CFields->GotoBookmark(mark);
    CFields->EnableControls();
}

// Raises an error if the input field of the current row is part of a search key. Call it before
// changing or clearing IN_NAME, or the key would name a field that is no longer paired.
void TfRTable::CheckFieldNotInSearchKeys()
{
    postRows();
    using namespace rtable_cpp;
    const QString in = text(CFields, "IN_NAME");
    if (in.isEmpty())
        return;
    QString key;
    // SEARCH_KEYS is a comma list such as "CODE,NAME". It is split and compared part by part, so
    // the field "NAME" is found in it while "NAM" is not. The first key that matches is the one
    // shown.
    eachRow(CSKeys, [&](TDataSet *r) {
        const QString keys = text(r, "SEARCH_KEYS");
        for (const QString &part : SplitNameList(keys, TNameSeparators::Comma))
            if (key.isEmpty() && same(part, in))
                key = keys;
    });
    if (!key.isEmpty())
        RaiseDBKernelError(LC1->FormatConstArgs(2, {in, key}));
}

// Chooses the input field for the current row. The dialog starts at the field that matches the
// output name or title.
void TfRTable::gFieldsViewButtonClick()
{
    postRows();
    using namespace rtable_cpp;
    if (browse() || text(CFields, "NAME").isEmpty())
        return;
    CheckFieldNotInSearchKeys();
    const bool logical = FieldByName(QStringLiteral("USE_LOGICAL_NAMES"))->AsBoolean();
    const QString locate = logical ? text(CFields, "TITLE") : text(CFields, "NAME");
    QString name, title;
    if (!PickTable || !PickTable(field("IN_TABLE_NAME"), locate, logical, name, title))
        return;
    const TBookmark mark = CFields->GetBookmark();
    bool used = false;
    const QString own = text(CFields, "NAME");
    // The clone has its own cursor, so the current row is told apart by its output name. Choosing
    // the field that this row already has is therefore no duplicate.
    eachRow(CFields, [&](TDataSet *r) { used = used || (same(text(r, "IN_NAME"), name) && !same(text(r, "NAME"), own)); });
    if (used)
        RaiseDBKernelError(LC1->FormatConstArgs(3, {name}));
    startEdit();
    CFields->Edit();
    CFields->FieldByName(QStringLiteral("IN_TITLE"))->SetAsString(title);
    CFields->FieldByName(QStringLiteral("IN_NAME"))->SetAsString(name);
    CFields->Post();
}

// Delete clears the input field or the constant, depending on the column. Rows without an output
// name are left alone: clearing the input name there would leave a row that names no field at all.
void TfRTable::gFieldsKeyDown(int &Key)
{
    using namespace rtable_cpp;
    if (Key != Qt::Key_Delete || browse() || !hasRows(CFields) || text(CFields, "NAME").isEmpty())
        return;
    TColumn *c = gFields->GetSelectedColumn();
    const QString col = c ? c->FieldID() : QString();
    if (col == QLatin1String("IN_NAME")) {
        CheckFieldNotInSearchKeys();
        startEdit();
        CFields->Edit();
        // Clearing the input name also sets off fieldsDataChange, which clears the constant and
        // its flags, as they mean nothing without an input field.
        CFields->FieldByName(QStringLiteral("IN_TITLE"))->Clear();
        CFields->FieldByName(QStringLiteral("IN_NAME"))->Clear();
        CFields->Post();
        Key = 0;
    } else if (col == QLatin1String("CONST_VALUE")) {
        startEdit();
        CFields->Edit();
        CFields->FieldByName(QStringLiteral("CONST_VALUE"))->Clear();
        CFields->Post();
        Key = 0;
    }
}

// Keeps the row consistent after an edit: no constant without an input field, and no flags left
// over when the constant or the input field is removed.
void TfRTable::fieldsDataChange(TField *Field)
{
    if (!Field || storing_ || !rtable_cpp::editing(CFields))
        return;
    // The writes below raise the same event again; the mark makes those inner calls return at
    // once. It is reset on leaving, also after an error.
    storing_ = true;
    const auto done = OnScopeExit([this] { storing_ = false; });
    const QString name = Field->FieldName();
    TField *in = CFields->FieldByName(QStringLiteral("IN_NAME"));
    TField *value = CFields->FieldByName(QStringLiteral("CONST_VALUE"));
    if (rtable_cpp::same(name, QStringLiteral("IN_NAME"))) {
        // An empty string is turned into null, so the tests that follow have one form of "no input
        // field" to deal with.
        if (!in->IsNull() && in->AsString().isEmpty())
            in->Clear();
        if (in->IsNull())
            value->Clear();
    }
    // Two cases reset the flags: the constant was cleared, or the input field was. Changing the
    // pair from one input field to another keeps them. Flags set later on an empty constant stay
    // as well, and that is how a NULL constant is expressed.
    if ((rtable_cpp::same(name, QStringLiteral("IN_NAME")) || rtable_cpp::same(name, QStringLiteral("CONST_VALUE"))) &&
        value->IsNull())
        for (const char *c : {"USE_CONST_ADD", "USE_CONST_UPDATE", "USE_CONST_SEARCH"})
            if (!rtable_cpp::same(name, QStringLiteral("IN_NAME")) || in->IsNull())
                CFields->FieldByName(QLatin1String(c))->SetAsInteger(0);
}

// Opens editing for the column just entered: the flag columns once an input table is chosen, and
// the title with its editor always shown. gFieldsDblClick tests the same option, so this also
// decides whether a double click may switch a flag.
void TfRTable::gFieldsColEnter()
{
    TColumn *c = gFields->GetSelectedColumn();
    const QString col = c ? c->FieldID() : QString();
    TPowerDBGridOptions o = gFields->Options();
    if (col.startsWith(QLatin1String("USE_CONST_")) && !field("IN_TABLE_NAME").isEmpty())
        o |= GridOpts(dgEditing);
    else if (col == QLatin1String("TITLE"))
        o |= GridOpts(dgEditing, dgAlwaysShowEditor);
    gFields->SetOptions(o);
}

void TfRTable::gFieldsColExit()
{
    gFields->SetOptions(gFields->Options() & ~GridOpts(dgEditing, dgAlwaysShowEditor));
}

// Switches a flag, or opens the constant for editing. USE_FIELD can be switched without the
// editing option, the constant flags cannot. A constant needs an input field, since that field
// determines its editor.
void TfRTable::gFieldsDblClick()
{
    using namespace rtable_cpp;
    if (browse() || !hasRows(CFields))
        return;
    TColumn *c = gFields->GetSelectedColumn();
    const QString col = c ? c->FieldID() : QString();
    const bool flag = col == QLatin1String("USE_FIELD") ||
                      (col.startsWith(QLatin1String("USE_CONST_")) && gFields->HasOption(dgEditing));
    if (flag) {
        const int next = NextUseFlag(col, number(CFields, col.toLatin1().constData()), text(CFields, "NAME").isEmpty());
        startEdit();
        CFields->Edit();
        CFields->FieldByName(col)->SetAsInteger(next);
        CFields->Post();
    } else if (col == QLatin1String("CONST_VALUE") && !text(CFields, "IN_NAME").isEmpty()) {
        showConstEditor();
    }
}

// A constant is stored as text, but it should be edited by the rules of the input field. So a
// scratch row over the input table supplies a field of the right type, a control is bound to it
// and laid over the grid cell, and StoreInPlaceValue later copies the result back as text.
void TfRTable::showConstEditor()
{
    using namespace rtable_cpp;
    const QString inTable = field("IN_TABLE_NAME"), inName = text(CFields, "IN_NAME");
    TTableProps *props = access_ ? access_->FindTableProps(inTable) : nullptr;
    TFieldProps *f = props ? props->FindField(inName) : nullptr;
    if (!f)
        return;
    // The scratch row over the incoming table: never a row from the server.
    if (RTable->From().Count() == 0 || !same(RTable->From().Item(0)->GetText(), inTable)) {
        CTable->Close();
        RTable->From().Clear();
        RTable->Select().Clear();
        RTable->Where().Clear();
        from(RTable, props->TableName.toLatin1().constData(), "S", false);
        column(RTable, QStringLiteral("*"), "S");
        // The condition is never true, so the server returns the columns without a row. The
        // scratch row is appended locally.
        RTable->Where().Add()->SetText(QStringLiteral("0=1"));
    }
    if (!CTable->Active())
        CTable->Open();
    // A scratch row left over from an earlier edit is thrown away, so the new one starts empty.
    if (editing(CTable))
        CTable->Cancel();
    CTable->Append();
    startEdit();
    TField *value = CFields->FieldByName(QStringLiteral("CONST_VALUE"));
    // An empty text is stored as null, so that below there is either a real value or none.
    if (!value->IsNull() && value->AsString().isEmpty()) {
        CFields->Edit();
        value->Clear();
    }
    TField *scratch = CTable->FieldByName(f->FieldName);
    // A constant that does not fit the field's type (the mapping changed)
    // leaves the editor empty; the constant stays until a value is stored.
    if (!value->IsNull()) {
        try {
            scratch->SetAsString(value->AsString());
        } catch (const std::exception &) {
            scratch->Clear();
        }
    }

    QWidget *editor = nullptr;
    TLinkInfo *link = nullptr;
    // A foreign key gets a lookup in the table it refers to. The whole RefFields text must equal
    // the field name, so a link over several fields does not match. The first link found wins.
    if (access_->LinksSet)
        for (TLinkInfo *l : access_->LinksSet->ByChild(inTable))
            if (same(l->RefFields.trimmed(), inName)) {
                link = l;
                break;
            }
    const int type = int(f->DataType);
    // The link is tried before the type, because a plain integer field may well hold the id of a
    // row in another table.
    if (link) {
        fLookup->SetAccess(access_);
        fLookup->SetSearchTable(link->Parent);
        fLookup->Core()->SetKeyField(link->KeyFields);
        fLookup->SetDataSource(DSTable);
        fLookup->SetDataField(f->FieldName);
        editor = fLookup;
    } else if (QList<int>{1, 3, 4, 5, 6, 7, 8, 13, 14}.contains(type)) {
        // A field with its own list of keys gets a combo box, others of these types a simple edit.
        if (!f->GetCustomProp(QStringLiteral("LookupKeys")).isEmpty()) {
            if (TOrvClientDataSet *keys = GetLookupDataSet(access_, f)) {
                // The source belongs to the combo box and is found again by name, so later calls
                // reuse it instead of adding another.
                auto *source = fDBLookupComboBox->findChild<TDataSource *>(QStringLiteral("dsLookupKeys"));
                if (!source) {
                    source = new TDataSource(fDBLookupComboBox);
                    source->setObjectName(QStringLiteral("dsLookupKeys"));
                }
                source->SetDataSet(keys);
                fDBLookupComboBox->SetKeyField(QStringLiteral("KEY"));
                fDBLookupComboBox->SetListField(QStringLiteral("VALUE"));
                fDBLookupComboBox->SetListSource(source);
            }
            fDBLookupComboBox->SetDataSource(DSTable);
            fDBLookupComboBox->SetDataField(f->FieldName);
            editor = fDBLookupComboBox;
        } else {
            fEdit->SetDataSource(DSTable);
            fEdit->SetDataField(f->FieldName);
            editor = fEdit;
        }
    } else if (QList<int>{9, 10, 12, 18}.contains(type)) {
        fMemo->SetDataSource(DSTable);
        fMemo->SetDataField(f->FieldName);
        editor = fMemo;
    } else if (type == 11 || type == 17) {
        fCheckBox->SetDataSource(DSTable);
        fCheckBox->SetDataField(f->FieldName);
        editor = fCheckBox;
    }
    // Types 2, 15, 16 and 19 have no control here unless the field is a link; for them the cell
    // simply stays as it is.
    if (!editor)
        return;
    QRect cell = gFields->visualRect(gFields->currentIndex());
    // The cell is measured in the grid's viewport, while the editor lies on the page, so the
    // corner is converted. A memo gets four times the cell height but at least 60: a row of 20
    // gives 80, one of 12 gives 60. The width is at least 120, which a column of 110 needs.
    cell.moveTopLeft(gFields->viewport()->mapTo(editor->parentWidget(), cell.topLeft()));
    if (editor == fMemo)
        cell.setHeight(std::max(cell.height() * 4, 60));
    cell.setWidth(std::max(cell.width(), 120));
    editor->setGeometry(cell);
    // Set before the editor takes the focus, since eventFilter compares each loss of focus with
    // this widget.
    inPlace_ = editor;
    inPlaceField_ = f->FieldName;
    editor->show();
    editor->raise();
    editor->setFocus();
}

// Takes the value out of the open in-place editor, stores it as the constant of the current field
// row and closes the editor.
void TfRTable::StoreInPlaceValue()
{
    if (!inPlace_ || storing_)
        return;
    QWidget *editor = inPlace_;
    // Cleared first, because hiding the editor makes it lose the focus once more. The call queued
    // by that finds no editor and returns.
    inPlace_ = nullptr;
    TField *scratch = CTable->Active() ? CTable->FindField(inPlaceField_) : nullptr;
    QVariant value;
    // Most controls are read directly, since their last input may not have reached the scratch
    // field yet. The check box gives 1 or 0, and a lookup without a positive key gives no value.
    // The combo box is read through the scratch field.
    if (editor == fEdit)
        value = fEdit->text();
    else if (editor == fMemo)
        value = fMemo->toPlainText();
    else if (editor == fCheckBox)
        value = fCheckBox->isChecked() ? 1 : 0;
    else if (editor == fLookup)
        value = fLookup->GetKeyValue() > 0 ? QVariant(QString::number(fLookup->GetKeyValue())) : QVariant();
    else if (scratch)
        value = scratch->IsNull() ? QVariant() : QVariant(scratch->AsString());
    startEdit();
    CFields->Edit();
    TField *target = CFields->FieldByName(QStringLiteral("CONST_VALUE"));
    // No value and an empty text both become null. If that changes the constant, fieldsDataChange
    // also resets its flags.
    if (!value.isValid() || value.toString().isEmpty())
        target->Clear();
    else
        target->SetAsString(value.toString());
    CFields->Post();
    if (scratch)
        scratch->Clear();
    editor->hide();
    gFields->setFocus();
}

// Does two jobs: it takes parameters dropped on the filter memo, and it notices when the focus
// leaves an in-place editor.
bool TfRTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fFilter->viewport()) {
        // The name comes from the dialog's selection and not from the dragged data. Without a
        // selection drags are refused, and the memo's own text drop is kept out as well by
        // returning true.
        const bool selected = paramDlg_ && !paramDlg_->GetSelectedName().isEmpty();
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (selected) {
                static_cast<QDropEvent *>(event)->acceptProposedAction();
                return true;
            }
            event->ignore();
            return true;
        case QEvent::Drop:
            if (selected) {
                static_cast<QDropEvent *>(event)->acceptProposedAction();
                // The drop may come while the dialog is working for another memo, so the target is
                // set to the one under the mouse.
                paramTarget_ = fFilter;
                InsertFilterParam(paramDlg_->GetSelectedName());
            }
            return true;
        default:
            break;
        }
    }
    // The value is stored through the event queue, after the focus change is over, because storing
    // hides the editor and moves the focus again. If no widget has the focus, for example when
    // another program comes to the front, the value is stored too.
    if (inPlace_ && event->type() == QEvent::FocusOut) {
        auto *w = qobject_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        // Focus moving inside the editor (its own parts) keeps it open.
        if (w && (w == inPlace_ || inPlace_->isAncestorOf(w)) && !(focus && (focus == inPlace_ || inPlace_->isAncestorOf(focus))))
            QMetaObject::invokeMethod(this, [this] { guarded([this] { StoreInPlaceValue(); }); }, Qt::QueuedConnection);
    }
    return TDBEditForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- save

void TfRTable::EditorAcceptRecord(bool &Accept)
{
    using namespace rtable_cpp;
    // The save may start while an editor is still open, so its value is fetched here. After that
    // the rows are posted, or the checks below would miss the last input.
    if (inPlace_)
        StoreInPlaceValue();
    postRows();
    QStringList names;
    eachRow(CFields, [&](TDataSet *r) { names << text(r, "NAME"); });
    // 1. The key synchronisation fields.
    if (FieldByName(QStringLiteral("IS_KEY_SYNCHRO"))->AsBoolean()) {
        QStringList add;
        // Asks about each synchronisation field on its own. Declining does not stop the save, it
        // just leaves the field out.
        for (const QString &name : {QStringLiteral("KRN_GUID"), QStringLiteral("KRN_MODIFY_DATE")})
            if (!names.contains(name, Qt::CaseInsensitive) &&
                OrvMessageDlgBtns(LC1->FormatConstArgs(15, {name}), mtConfirmation, {mbYes, mbNo}, 0) ==
                    MsgDlgBtnModalResult(mbYes))
                add << name;
        if (!add.isEmpty()) {
            // Added with the same name on both sides. The local list is extended too, because the
            // key check right below works with it.
            AppendFields(add, true);
            names << add;
        }
    }
    // 2. The key field among the fields.
    if (!names.contains(field("KEY_FIELDS"), Qt::CaseInsensitive)) {
        ShowErrorMessage(LC1->GetConst(7));
        Accept = false;
        return;
    }
    // 3. The required fields of the incoming table.
    const QString inTable = field("IN_TABLE_NAME");
    TTableProps *in = access_ && !inTable.isEmpty() ? access_->FindTableProps(inTable) : nullptr;
    // Required fields matter when rows may be added; with adding switched off, or with an unknown
    // input table, this part is passed over.
    if (FieldByName(QStringLiteral("IN_ALLOW_ADD"))->AsBoolean() && in) {
        for (int i = 0; i < in->GetFieldCount(); ++i) {
            TFieldProps *f = in->GetField(i);
            if (!f->Required)
                continue;
            bool ok = false;
            eachRow(CFields, [&](TDataSet *r) {
                // Finds the row for the required input field. It must take part in an insert, so
                // USE_FIELD has to be 0 or 1; 2 (update) and 3 (not used) do not count.
                if (ok || !same(text(r, "IN_NAME"), f->FieldName) || number(r, "USE_FIELD") > 1)
                    return;
                // The value can come from an output field or from a constant. An input-only row
                // without a constant would send null into a required field and is refused.
                ok = !text(r, "NAME").isEmpty() || !r->FieldByName(QStringLiteral("CONST_VALUE"))->IsNull();
            });
            if (!ok) {
                ShowErrorMessage(LC1->FormatConstArgs(11, {f->FieldName, inTable}));
                Accept = false;
                return;
            }
        }
    }
    // 4. Fields without an incoming field.
    bool missing = false;
    // An output field without an input field is allowed, so this one is a question and not an
    // error. It comes last, after the checks that refuse outright.
    eachRow(CFields, [&](TDataSet *r) { missing = missing || text(r, "IN_NAME").isEmpty(); });
    if (missing && OrvMessageDlgBtns(LC1->GetConst(9), mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes)) {
        Accept = false;
        return;
    }
    // 5.
    if (TField *log = FieldByName(QStringLiteral("LOG_RECORDS")); log && log->IsNull())
        log->SetAsInteger(0);
}

// ---------------------------------------------------------------- links

int TfRTable::FindEntity(const QString &TableName) const
{
    if (!access_ || TableName.isEmpty())
        return 0;
    return access_
        ->SelectValue(QStringLiteral("select RM_TABLES_ID from RM_TABLES where RM_SCHEMES_ID = %1 and TABLE_NAME = %2")
                          .arg(QString::number(schemeId()), SqlStr(TableName)))
        .toInt();
}

// Opens a second editor of this kind for a table that has no entity yet and returns the id of what
// was saved, or 0.
int TfRTable::CreateEntity(const QString &TableName)
{
    TTableProps *props = access_ ? access_->FindTableProps(TableName) : nullptr;
    // An entity that is itself still new has to get through EditDetailCache first; if that fails,
    // the second editor is not opened.
    if (Mode() == dsInsert && !EditDetailCache(CurrentCache(), false))
        return 0;
    // The order follows the members of TNewEntity: scheme, table, title, key. Without a
    // description the table name also serves as the title.
    TNewEntity preset{schemeId(), props ? props->TableName : TableName, props ? props->GetLabel() : TableName,
                      props ? props->KeyFields : QString()};
    TDBAccess *access = access_;
    // The callback passes the access and the preset to the new editor. Its editSetMode then fills
    // the record and adds the fields as soon as it goes into insert.
    TDBEditForm *e = OpenRecordEditor(QStringLiteral("RM_TABLES"), 0, false, nullptr, nullptr, false, this, true,
                                      [access, preset](TDBEditForm *Editor) {
                                          if (auto *t = qobject_cast<TfRTable *>(Editor)) {
                                              t->SetAccess(access);
                                              t->Preset = preset;
                                              t->HasPreset = true;
                                          }
                                      });
    delete e;
    // The result comes from a fresh search and not from the editor, so a cancelled editor simply
    // yields 0.
    return FindEntity(TableName);
}

// Appends one link row, as a sub-table or as a plain link. The caller passes the id of the other
// entity on the side where it belongs and 0 on the other, and a 0 is not written, so the value
// that is there stays.
void TfRTable::appendLink(bool Child, int EntityId, int MasterId, const QString &KeyField, const QString &Table,
                          const QString &Title)
{
    TDBCache *c = Child ? CChilds : CLinks;
    startEdit();
    c->Append();
    CopyMasterKey(c);
    if (EntityId)
        c->FieldByName(QStringLiteral("RM_TABLES_ID"))->SetAsInteger(EntityId);
    if (MasterId)
        c->FieldByName(QStringLiteral("MASTER_TABLE_ID"))->SetAsInteger(MasterId);
    c->FieldByName(QStringLiteral("KEY_FIELDS"))->SetAsString(KeyField);
    c->FieldByName(QStringLiteral("IS_MASTER_DETAIL"))->SetAsBoolean(Child);
    // Name and title are not columns of RM_LINKS but come from the join. A new row has not been
    // through the query, so they are filled in here for the grid.
    c->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(Table);
    c->FieldByName(QStringLiteral("TITLE"))->SetAsString(Title);
    c->Post();
}

// Offers links from the database description, lets the user choose and appends them. The same code
// serves both directions; Child swaps the roles of parent and child table.
void TfRTable::addLinks(bool Child)
{
    using namespace rtable_cpp;
    postRows();
    const QString table = field("TABLE_NAME");
    if (table.isEmpty() || !access_ || !access_->LinksSet)
        return;
    // Links: the description's links from this table (by an entity field
    // not linked yet, never to CIM10); sub-tables: the links to it that
    // are not a sub-table yet.
    QStringList names;
    QList<std::pair<QString, QString>> present;
    eachRow(CFields, [&](TDataSet *r) { names << text(r, "NAME"); });
    eachRow(Child ? CChilds : CLinks,
            [&](TDataSet *r) { present.append({text(r, "TABLE_NAME"), text(r, "KEY_FIELDS")}); });
    QList<std::pair<QString, QVariant>> items;
    // The table's own name is compared again on each link, so a link listed for it by other rules
    // is passed over.
    for (TLinkInfo *l : Child ? access_->LinksSet->ByParent(table) : access_->LinksSet->ByChild(table)) {
        const QString ref = l->RefFields.trimmed(), other = Child ? l->Child : l->Parent;
        if (!same(Child ? l->Parent : l->Child, table))
            continue;
        // A field can be the key of one link, so for links the key alone decides. For sub-tables
        // the table counts too: two sub-tables may both refer here by a field of the same name.
        bool taken = false;
        for (const auto &[t, k] : present)
            taken = taken || (same(k, ref) && (!Child || same(t, other)));
        if (taken || (!Child && (!names.contains(ref, Qt::CaseInsensitive) || same(other, QStringLiteral("CIM10")))))
            continue;
        // The text is for the user, while table and field travel beside it as a list and are read
        // back by position below.
        items.append({choiceText(other, ref), QStringList{other, ref}});
    }
    if (items.isEmpty() || !SelectItems || !SelectItems(items))
        return;
    TDBCache *rows = Child ? CChilds : CLinks;
    for (const auto &item : items) {
        const QStringList chosen = item.second.toStringList();
        const QString other = chosen.value(0), ref = chosen.value(1);
        if (same(other, table)) {
            // The entity refers to itself: no other entity to look for.
            appendLink(Child, 0, 0, ref, table, field("TITLE"));
            // Both ids were passed as 0, so the far end of the link is set here to the entity's
            // own id, after which both ends point to the same entity.
            rows->Edit();
            rows->FieldByName(Child ? QStringLiteral("RM_TABLES_ID") : QStringLiteral("MASTER_TABLE_ID"))
                ->SetValue(FieldByName(QStringLiteral("RM_TABLES_ID"))->Value());
            rows->Post();
            continue;
        }
        // If the other table has no entity in this scheme, its editor is opened. When the user
        // leaves that without saving, this link is skipped and the next one is tried.
        int id = FindEntity(other);
        if (!id)
            id = CreateEntity(other);
        if (!id)
            continue;
        // The title is read from the stored entity, as it may have been changed from the one in
        // the description.
        const QString title =
            access_->SelectValue(QStringLiteral("select TITLE from RM_TABLES where RM_TABLES_ID = %1").arg(id)).toString();
        appendLink(Child, Child ? id : 0, Child ? 0 : id, ref, other, title);
    }
}

// Edit mode is entered before the dialog opens, because the dialog appends its row straight into
// CLinks. Input-only rows have no output name and are not offered as a link field.
void TfRTable::miAddLinksManualClick()
{
    postRows();
    using namespace rtable_cpp;
    QStringList names;
    eachRow(CFields, [&](TDataSet *r) {
        if (!text(r, "NAME").isEmpty())
            names << text(r, "NAME");
    });
    startEdit();
    TRplAddLinkDlg dlg(CLinks, names, number(CurrentCache(), "RM_TABLES_ID"), schemeId(), access_, this);
    dlg.exec();
}

void TfRTable::deleteRow(TDataSet *DataSet)
{
    if (!hasRows(DataSet))
        return;
    startEdit();
    DataSet->Delete();
}

// Switches the master-detail mark of a link. A null counts as off, so the first double click on it
// turns the mark on.
void TfRTable::gLinksDblClick()
{
    if (browse() || !hasRows(CLinks))
        return;
    TColumn *c = gLinks->GetSelectedColumn();
    if (!c || c->FieldID() != QLatin1String("IS_MASTER_DETAIL"))
        return;
    startEdit();
    CLinks->Edit();
    TField *f = CLinks->FieldByName(QStringLiteral("IS_MASTER_DETAIL"));
    f->SetAsBoolean(!(!f->IsNull() && f->AsBoolean()));
    CLinks->Post();
}

// ---------------------------------------------------------------- search keys

QString TfRTable::ChooseInFields(const QString &Checked, bool *Ok)
{
    postRows();
    using namespace rtable_cpp;
    QStringList names;
    eachRow(CFields, [&](TDataSet *r) {
        if (!text(r, "IN_NAME").isEmpty())
            names << text(r, "IN_NAME");
    });
    const bool ok = SelectStrings && SelectStrings(names, Checked);
    if (Ok)
        *Ok = ok;
    return ok ? names.join(QLatin1Char(',')) : QString();
}

// The new key gets the lowest rank: with two keys numbered 0 and 1 it becomes 2. The count is
// taken before Append for that reason.
void TfRTable::bAddSKeyClick()
{
    bool ok = false;
    const QString keys = ChooseInFields(QString(), &ok);
    if (!ok)
        return;
    startEdit();
    const int rang = CSKeys->RecordCount();
    CSKeys->Append();
    CopyMasterKey(CSKeys);
    CSKeys->FieldByName(QStringLiteral("RANG"))->SetAsInteger(rang);
    CSKeys->FieldByName(QStringLiteral("SEARCH_KEYS"))->SetAsString(keys);
    CSKeys->Post();
}

// The present list is passed in so that its fields are already ticked. On cancel the old value
// stays.
void TfRTable::bLogFieldsClick()
{
    bool ok = false;
    const QString fields = ChooseInFields(field("LOG_FIELDS"), &ok);
    if (!ok)
        return;
    startEdit();
    FieldByName(QStringLiteral("LOG_FIELDS"))->SetAsString(fields);
    edLogFields->setFocus();
}

// ---------------------------------------------------------------- filters, scripts

void TfRTable::btnFilterParamClick(TOrvDBMemo *Target, QToolButton *Button)
{
    paramTarget_ = Target;
    // The button used before is released, so that just the one whose memo is the target stays
    // pressed.
    if (paramButton_ && paramButton_ != Button)
        paramButton_->setChecked(false);
    paramButton_ = Button;
    Button->setChecked(true);
    if (!paramDlg_) {
        paramDlg_ = new TfmTreeSelectDlg(this);
        paramDlg_->setObjectName(QStringLiteral("SelectParamDlg"));
        paramDlg_->setModal(false);
        // The parameters are read when the dialog is made. editSetMode opens them on the first
        // change out of browsing, and the buttons are enabled while editing, so they are normally
        // there by then.
        if (CFilterParams->Active())
            paramDlg_->LoadValues(CFilterParams, QStringLiteral("PARAM_NAME"), QStringLiteral("PARAM_VALUE"));
        paramDlg_->OnSelect = [this](TfmTreeSelectDlg *Sender) {
            guarded([this, Sender] { InsertFilterParam(Sender->GetSelectedName()); });
        };
        // Closing the dialog in whatever way releases the pressed button.
        connect(paramDlg_, &QDialog::finished, this, [this] {
            if (paramButton_)
                paramButton_->setChecked(false);
        });
    }
    paramDlg_->show();
    paramDlg_->raise();
}

// Puts the parameter into the target memo in place of the selection, or at the caret if nothing is
// selected, then selects it and closes the dialog.
void TfRTable::InsertFilterParam(const QString &Name)
{
    if (Name.isEmpty() || !paramTarget_)
        return;
    TOrvDBMemo *memo = paramTarget_;
    startEdit();
    // The colon marks a parameter, and the blanks keep it apart from the text around it. For "P1"
    // five characters are inserted, so with the caret at 2 the selection afterwards runs from 2 to
    // 7.
    const QString insert = QStringLiteral(" :%1 ").arg(Name);
    QTextCursor cursor = memo->textCursor();
    const int start = cursor.selectionStart();
    QString text = memo->toPlainText();
    text.replace(start, cursor.selectionEnd() - start, insert);
    // The text goes into the field, which is what gets saved. The memo may already follow the
    // field, so its text is set by hand only if it still differs.
    if (TField *f = FieldByName(memo->DataField()))
        f->SetAsString(text);
    if (memo->toPlainText() != text)
        memo->setPlainText(text);
    // Fetched again because new text in the memo resets the old cursor.
    cursor = memo->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + int(insert.size()), QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    if (paramDlg_)
        paramDlg_->close();
    memo->setFocus();
}

// Inserts a table or field name at the caret of the script on the open page. Pages other than the
// delete script fall to the main script.
void TfRTable::insertIntoScript(const QString &Name)
{
    TOrvDBMemo *memo = pcDetails->currentWidget() == tsDeleteSQL ? fSQLDeleteScript : fSQLScript;
    startEdit();
    InsertTextAtCaret(memo, Name);
    // The memo's text goes into its field now (it is not the focused
    // control that the save commits), the caret kept after the name.
    const int caret = memo->textCursor().position();
    if (TField *f = FieldByName(memo->DataField()); f && f->AsString() != memo->toPlainText())
        f->SetAsString(memo->toPlainText());
    QTextCursor c = memo->textCursor();
    // Writing the field may bring the text back into the memo in another length, so the caret is
    // held within it.
    c.setPosition(std::min(caret, int(memo->toPlainText().size())));
    memo->setTextCursor(c);
}

void TfRTable::bInsertTableClick()
{
    QString name, title;
    if (!PickTable || !PickTable(QString(), QString(), false, name, title))
        return;
    insertIntoScript(name);
}

// Offers the fields of the output table, whose name is read from the header edit.
void TfRTable::bInsertFieldClick()
{
    QString name, title;
    if (!PickTable || !PickTable(fTableName->text(), QString(), false, name, title))
        return;
    insertIntoScript(name);
}

// ================================================================ link dialog

TRplAddLinkDlg::TRplAddLinkDlg(TDBCache *Links, const QStringList &Fields, int EntityId, int SchemeId,
                               TDBAccess *Access, QWidget *Parent)
    : QDialog(Parent), links_(Links), entityId_(EntityId), schemeId_(SchemeId), access_(Access)
{
    using namespace rtable_cpp;
    // This dialog adds one link by hand. It works directly on a new row in the caller's cache:
    // FormShow appends it, bEntityNameClick fills in the entity, tbOKClick completes and posts it,
    // and FormClose cancels it unless the dialog was accepted.
    setObjectName(QStringLiteral("RplAddLinkDlg"));
    setWindowTitle(u("Добавление ссылки"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{u("1=Выбранная сущность не добавлена в репликационные таблицы."),
                               u("2=Не заполнены обязательные поля.")});
    auto *v = new QVBoxLayout(this);
    QWidget *bar = buttonRow(this, "pButtons");
    tbOK = tool(bar, "tbOK", "Сохранить");
    tbCancel = tool(bar, "tbCancel", "Отмена");
    v->addWidget(bar);
    auto *f = new QFormLayout;
    edEntityName = new QLineEdit(this);
    edEntityName->setObjectName(QStringLiteral("edEntityName"));
    edEntityName->setReadOnly(true);
    bEntityName = new QPushButton(u("Выбрать сущность..."), this);
    bEntityName->setObjectName(QStringLiteral("bEntityName"));
    auto *row = new QHBoxLayout;
    row->addWidget(edEntityName, 1);
    row->addWidget(bEntityName);
    f->addRow(u("Сущность:"), row);
    cbLinkField = new QComboBox(this);
    cbLinkField->setObjectName(QStringLiteral("cbLinkField"));
    cbLinkField->addItems(Fields);
    // No field is chosen to begin with, so tbOKClick can tell that the user has not picked one
    // yet.
    cbLinkField->setCurrentIndex(-1);
    f->addRow(u("Поле основной таблицы:"), cbLinkField);
    cbSignM = new QCheckBox(u("Признак \"M\""), this);
    cbSignM->setObjectName(QStringLiteral("cbSignM"));
    f->addRow(cbSignM);
    v->addLayout(f);
    PickTable = [this](QString &Table) { return TFindTableDlg::SelectTable(access_, Table); };
    // The connections below take a copy of this lambda, as the local one is gone when the
    // constructor ends.
    auto guard = [this](const std::function<void()> &Work) {
        try {
            Work();
        } catch (const std::exception &e) {
            TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        }
    };
    connect(tbOK, &QToolButton::clicked, this, [this, guard] { guard([this] { tbOKClick(); }); });
    connect(tbCancel, &QToolButton::clicked, this, [this] { reject(); });
    connect(bEntityName, &QPushButton::clicked, this, [this, guard] { guard([this] { bEntityNameClick(); }); });
}

// A dialog can be shown more than once, for example after being hidden. The mark makes sure that
// the row is appended the first time only.
void TRplAddLinkDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// A row still in edit is posted before the new one is appended. The new link starts as a plain
// one; the check box decides about it when OK is pressed.
void TRplAddLinkDlg::FormShow()
{
    if (rtable_cpp::editing(links_))
        links_->Post();
    links_->Append();
    if (entityId_)
        links_->FieldByName(QStringLiteral("RM_TABLES_ID"))->SetAsInteger(entityId_);
    links_->FieldByName(QStringLiteral("IS_MASTER_DETAIL"))->SetAsBoolean(false);
}

// The chosen table must already have an entity in this scheme; unlike addLinks, this dialog does
// not offer to create one. The row is filled after that check, so a refusal leaves the former
// choice in place.
void TRplAddLinkDlg::bEntityNameClick()
{
    QString table;
    if (!PickTable || !PickTable(table) || table.isEmpty())
        return;
    const int id = access_->SelectValue(QStringLiteral("select RM_TABLES_ID from RM_TABLES where TABLE_NAME = %1 and "
                                                       "RM_SCHEMES_ID = %2")
                                            .arg(SqlStr(table), QString::number(schemeId_)))
                       .toInt();
    if (!id)
        RaiseDBKernelUserAbort(LC1->GetConst(1));
    TTableProps *props = access_->FindTableProps(table);
    links_->FieldByName(QStringLiteral("MASTER_TABLE_ID"))->SetAsInteger(id);
    links_->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(table);
    if (props)
        links_->FieldByName(QStringLiteral("TITLE"))->SetAsString(props->GetLabel());
    edEntityName->setText(table);
}

// Checks that entity and field are both given, then completes and posts the row. An exception from
// the checks or from Post ends in the same message, and accept is not reached, so the dialog stays
// open with the row for correction.
void TRplAddLinkDlg::tbOKClick()
{
    try {
        if (links_->FieldByName(QStringLiteral("MASTER_TABLE_ID"))->IsNull() || cbLinkField->currentText().isEmpty())
            RaiseDBKernelUserAbort(LC1->GetConst(2));
        links_->FieldByName(QStringLiteral("KEY_FIELDS"))->SetAsString(cbLinkField->currentText());
        links_->FieldByName(QStringLiteral("IS_MASTER_DETAIL"))->SetAsBoolean(cbSignM->isChecked());
        links_->Post();
    } catch (const std::exception &) {
        RaiseDBKernelUserAbort(LC1->GetConst(2));
    }
    accept();
}

// Removes the appended row when the dialog was left without OK. After OK the row is posted and no
// longer in edit, so nothing is cancelled.
void TRplAddLinkDlg::FormClose()
{
    if (result() != QDialog::Accepted && rtable_cpp::editing(links_))
        links_->Cancel();
}

// Both accept and reject end here, as does closing the window. The base call comes first because
// it sets the result that FormClose reads.
void TRplAddLinkDlg::done(int r)
{
    QDialog::done(r);
    FormClose();
}

// ================================================================ field SQL

TRplFieldSQL::TRplFieldSQL(TDBAccess *Access, const QString &TableName, QWidget *Parent)
    : QDialog(Parent), access_(Access), table_(TableName)
{
    using namespace rtable_cpp;
    // This dialog takes an SQL text for a field and helps with inserting names. It stores nothing
    // itself: the text stays in Memo for whoever opened it.
    setObjectName(QStringLiteral("RplFieldSQL"));
    setWindowTitle(u("SQL скрипт для поля"));
    auto *v = new QVBoxLayout(this);
    QWidget *bar = buttonRow(this, "pButtons");
    tbOK = tool(bar, "tbOK", "Сохранить");
    tbCancel = tool(bar, "tbCancel", "Отмена");
    bAddTable = tool(bar, "bAddTable", "Вставить имя таблицы");
    bAddField = tool(bar, "bAddField", "Вставить имя поля");
    v->addWidget(bar);
    Label = new QLabel(u("Временная таблица на входе - {Имя таблицы} ;     Значение поля на входе -  :P_Имя поля"),
                       this);
    Label->setObjectName(QStringLiteral("Label"));
    v->addWidget(Label);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    v->addWidget(Memo, 1);
    // The title that the chooser also returns is not needed here, so it is dropped. An empty table
    // name means choosing a table.
    PickName = [this](const QString &Table, QString &Name) {
        QString title;
        return pickWithDialog(access_, Table, QString(), false, Name, title);
    };
    connect(tbOK, &QToolButton::clicked, this, [this] { accept(); });
    connect(tbCancel, &QToolButton::clicked, this, [this] { reject(); });
    connect(bAddTable, &QToolButton::clicked, this, [this] { bAddTableClick(); });
    connect(bAddField, &QToolButton::clicked, this, [this] { bAddFieldClick(); });
}

void TRplFieldSQL::bAddTableClick()
{
    QString name;
    if (PickName && PickName(QString(), name))
        InsertTextAtCaret(Memo, name);
}

// The fields offered are those of the table given to the constructor; bAddTableClick passes an
// empty name instead and so offers tables.
void TRplFieldSQL::bAddFieldClick()
{
    QString name;
    if (PickName && PickName(table_, name))
        InsertTextAtCaret(Memo, name);
}
