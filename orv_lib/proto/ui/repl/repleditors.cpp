/*
 * Builds the record editors of the replication tables: databases, schemes, transports, start-up
 * times, filter parameters, query templates and query parameters. Each constructor describes its
 * table in EditRequest, lays out controls bound to DS on RecordPanel and, where the table has
 * rules, hangs them on the events of Editor. AfterScroll brings the unbound parts of a window in
 * line with the record, OnSetMode presets a new record, and OnAcceptRecord checks or completes it
 * before it is stored. Transport settings take a longer way: they live as key=value lines in one
 * PARAMS field and are unpacked into plain edits and packed again on accept.
 */
#include "orv_lib/proto/ui/repl/repleditors.h"
#include "orv_lib/proto/ui/repl/replcontrols.h"
#include "orv_lib/proto/ui/repl/rtable.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/repldata.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace repleditors_cpp {

using replcontrols::AccessOr;
using replcontrols::Check;
using replcontrols::Edit;

// Captions in this unit are UTF-8 literals with Cyrillic text, so they must pass through here;
// QLatin1String, used for names and columns, would turn each of their bytes into a character of
// its own.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The edit request: all columns of the table, marked for updates.
void tableRequest(TDBRequest *r, TDBAccess *access, const char *table)
{
    // The table gets the alias T and the select item takes "*" from that alias, so the two strings
    // have to stay equal. SetUpdates marks the table as the one that changes are written to.
    // TfScheme does not use this helper because it joins further tables.
    r->SetDBAccess(access);
    TFromItem *f = r->From().Add();
    f->SetTableName(QLatin1String(table));
    f->SetAlias(QStringLiteral("T"));
    f->SetUpdates(true);
    TSelectItem *s = r->Select().Add();
    s->SetText(QStringLiteral("*"));
    s->SetOrigin(QStringLiteral("T"));
}

// Makes a lookup whose key column is derived from the table name: RM_SCHEMES gives RM_SCHEMES_ID.
// A table whose key does not follow that pattern cannot be used here. The code argument names the
// column the user searches by, field the column of the edited record that receives the key.
TDBLookup *lookup(TDataSource *ds, TDBAccess *access, const char *table, const char *code, const char *field,
                  const char *name, QWidget *parent)
{
    auto *l = new TDBLookup(parent);
    l->setObjectName(QLatin1String(name));
    l->SetAccess(access);
    l->SetSearchTable(QLatin1String(table));
    l->Core()->SetKeyField(QLatin1String(table) + QStringLiteral("_ID"));
    l->SetSearchCodes(QLatin1String(code));
    // Without a data source the lookup stays unbound and the field argument is ignored. TfScheme
    // uses that for a lookup that serves only as a chooser.
    if (ds) {
        l->SetDataSource(ds);
        l->SetDataField(QLatin1String(field));
    }
    return l;
}

// Lets edits and memos take the full width of the window on every platform style; the default
// growth policy of QFormLayout depends on the style. Returns its argument so that it can wrap the
// creation of the layout.
QFormLayout *growing(QFormLayout *Layout)
{
    Layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return Layout;
}

// A missing field and a null value both count as false, so callers can ask about a record that is
// new or not yet loaded.
bool fieldTrue(TDBEditForm *form, const char *name)
{
    TField *f = form->FieldByName(QLatin1String(name));
    return f && !f->IsNull() && f->AsBoolean();
}

// No data set, no such field and a null value all give 0. Callers rely on this: 0 stands for "no
// mirror scheme" and for the id of a record not stored yet, and an empty start hour is read as 0.
int fieldInt(TDataSet *ds, const char *name)
{
    TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Puts the editor's record into edit state (from browse: edit mode).
void startEdit(TDBEditForm *form)
{
    // The form's mode and the state of its cache are two separate things, and both must leave
    // browse before a field is written. A form that is already inserting or editing keeps its
    // mode.
    if (form->Mode() == dsBrowse)
        form->SetMode(dsEdit);
    // Tested again after the mode change, which may already have put the cache into edit state;
    // Edit is called only if it is still browsing.
    TDataSet *c = form->CurrentCache();
    if (c && c->State() == dsBrowse)
        c->Edit();
}

// The value without trailing path separators.
QString noTrailingSeparator(QString value)
{
    // The loop removes a whole run of separators of both kinds, so "D:\out\\" and "D:\out/" both
    // become "D:\out". A text without a trailing separator comes back unchanged.
    while (value.endsWith(QLatin1Char('\\')) || value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

// The transport hints: the form's texts 1 to 40.
const char *const TransportTexts[] = {
    "Папка источник",
    "Интервал проверки папки в миллисекундах",
    "Маска проверяемых файлов",
    "Действительный для заданного SMTP-сервера e-mail отправителя",
    "Порт SMTP-сервера (25)",
    "Имя или ip-адрес SMTP-сервера",
    "E-mail адрес получателя",
    "Имя папки для сохранения отправленных файлов",
    "Адрес проверяемого почтового ящика",
    "Интервал проверки почтового ящика в миллисекундах",
    "Порт POP3-сервера (110)",
    "Имя или ip-адрес POP3-сервера",
    "Папка приемник (папка, в которую\r\nсохраняются полученные письма;\r\nесли не задана, письма не сохраняются)",
    "Имя учетной записи на POP3-сервере",
    "пароль учетной записи",
    "Папка источник",
    "Интервал проверки папки в миллисекундах",
    "Маска проверяемых файлов",
    "Папка приемник (папка, в которую\r\nкопируются отправляемые файлы)",
    "Имя папки для сохранения отправленных файлов",
    "Папка источник",
    "Интервал проверки папки в миллисекундах",
    "Папка приемник (папка, в которую\r\nкопируются полученные файлы)",
    "Папка источник",
    "Интервал проверки папки в милисекундах",
    "Маска проверяемых файлов",
    "Порт FTP-сервера (21)",
    "Имя или ip-адрес FTP-сервера",
    "Папка приемник (FTP-папка, в которую\r\nкопируются отправляемые файлы)",
    "Имя учетной записи на FTP-сервере",
    "Пароль учетной записи",
    "Имя папки для сохранения отправленных файлов",
    "Папка источник (имя проверяемой на наличие файлов FTP-папки)",
    "Интервал проверки FTP-папки в миллисекундах",
    "Маска проверяемых файлов на FTP-сервере",
    "Порт FTP-сервера",
    "Имя или ip-адрес FTP-сервера",
    "Папка приемник (папка, в которую\r\nкопируются полученные файлы)",
    "Имя учетной записи на FTP-сервере",
    "Пароль учетной записи",
};

// The PARAMS keys of the panels, in order.
const char *const PanelKeys[tpCount] = {"SrcName", "Interval", "Mask",     "From",      "Port",         "HostName",
                                        "DestName", "UserName", "Password", "MoveFiles", "MoveDirectory"};

// One combination of transport type and daemon type. Hidden panels are not shown, Cleared ones
// lose their content, and the two lists differ on purpose of use: a panel that is hidden but not
// cleared keeps its text, which is still saved. Hints pairs a panel with the number of its text in
// TransportTexts, counted from 1.
struct TKindRow {
    const char *Transport, *Daemon;
    std::initializer_list<TTransportPanel> Hidden, Cleared;
    std::initializer_list<std::pair<TTransportPanel, int>> Hints;
};

// The types are compared as strings because the fields hold keys of a value list. When a text is
// added to or taken out of TransportTexts, the hint numbers here shift with it: in the last row 33
// to 40 are the last eight texts. A pair that has no row gets no special layout.
const TKindRow KindRows[] = {
    {"0", "0", {tpSrcName, tpUserName, tpPassword}, {tpUserName, tpPassword},
     {{tpSrcName, 1}, {tpInterval, 2}, {tpMask, 3}, {tpFrom, 4}, {tpPort, 5}, {tpHostName, 6}, {tpDestName, 7},
      {tpMoveDirectory, 8}}},
    {"0", "1", {tpDestName, tpMask, tpFrom, tpMoveFiles, tpMoveDirectory},
     {tpMask, tpFrom, tpMoveFiles, tpMoveDirectory},
     {{tpSrcName, 9}, {tpInterval, 10}, {tpPort, 11}, {tpHostName, 12}, {tpDestName, 13}, {tpUserName, 14},
      {tpPassword, 15}}},
    {"2", "0", {tpSrcName, tpFrom, tpPort, tpHostName, tpUserName, tpPassword},
     {tpFrom, tpPort, tpHostName, tpUserName, tpPassword},
     {{tpSrcName, 16}, {tpInterval, 17}, {tpMask, 18}, {tpDestName, 19}, {tpMoveDirectory, 20}}},
    {"2", "1", {tpDestName, tpMask, tpFrom, tpPort, tpHostName, tpUserName, tpPassword, tpMoveFiles, tpMoveDirectory},
     {tpMask, tpFrom, tpPort, tpHostName, tpUserName, tpPassword, tpMoveFiles, tpMoveDirectory},
     {{tpSrcName, 21}, {tpInterval, 22}, {tpDestName, 23}}},
    {"1", "0", {tpSrcName, tpFrom}, {tpFrom},
     {{tpSrcName, 24}, {tpInterval, 25}, {tpMask, 26}, {tpPort, 27}, {tpHostName, 28}, {tpDestName, 29},
      {tpUserName, 30}, {tpPassword, 31}, {tpMoveDirectory, 32}}},
    {"1", "1", {tpDestName, tpFrom, tpMoveFiles, tpMoveDirectory}, {tpFrom, tpMoveFiles, tpMoveDirectory},
     {{tpSrcName, 33}, {tpInterval, 34}, {tpMask, 35}, {tpPort, 36}, {tpHostName, 37}, {tpDestName, 38},
      {tpUserName, 39}, {tpPassword, 40}}},
};

} // namespace repleditors_cpp

int &LocalDatabaseId()
{
    // One value for the whole program, created on the first call and handed out by reference, so
    // LocalDatabaseId() = 5 sets it for every later reader. It is -1 until someone assigns it, and
    // TfScheme writes it into new schemes as it stands.
    static int id = -1;
    return id;
}

// ================================================================ database

TfDBEditor::TfDBEditor(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace repleditors_cpp;
    // Access may be null; AccessOr then falls back to the server module's access, and to null when
    // there is no server module either.
    TDBAccess *access = AccessOr(Access);
    SetRecordCaption(u("База данных"));
    setMinimumSize(450, 380);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // The number before the equals sign is the one GetConst takes, so the text and the call
    // GetConst(1) in EditorAcceptRecord belong together.
    LC1->SetConsts(QStringList{u("1=Центральная база может быть только одна.")});
    tableRequest(EditRequest, access, "RM_DATABASES");

    auto *form = growing(new QFormLayout(RecordPanel));
    fDBName = Edit(DS, "DBNAME", "fDBName", RecordPanel);
    lLocal = new QLabel(u("ЛОКАЛЬНАЯ"), RecordPanel);
    lLocal->setObjectName(QStringLiteral("lLocal"));
    lLocal->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(fDBName, 1);
    nameRow->addWidget(lLocal);
    form->addRow(u("Наименование:"), nameRow);
    cbIsCentral = Check(DS, "IS_CENTRAL", "cbIsCentral", "Центральная база данных", RecordPanel);
    form->addRow(cbIsCentral);
    DBCheckBox1 = Check(DS, "LOCAL_NOTEBOOK", "DBCheckBox1", "Ноутбук локального врача", RecordPanel);
    form->addRow(DBCheckBox1);
    edWebService = Edit(DS, "WEB_SERVICE", "edWebService", RecordPanel);
    form->addRow(new QLabel(u("WEB сервис центральной базы данных:"), RecordPanel));
    form->addRow(edWebService);
    lkFmOrg = lookup(DS, access, "FM_ORG", "CODE", "FM_ORG_ID", "lkFmOrg", RecordPanel);
    // The handler overwrites the filter it is given, so the lookup offers only organisations whose
    // ORG_TYPE is 'I', whatever was typed in the search before.
    lkFmOrg->OnGetFilter = [](TDBLookup *, QString &Filter) { Filter = QStringLiteral("(FM_ORG.ORG_TYPE = 'I')"); };
    form->addRow(u("Филиал базы данных:"), lkFmOrg);
    fCParams = new TOrvDBMemo(RecordPanel);
    fCParams->setObjectName(QStringLiteral("fCParams"));
    fCParams->SetDataSource(DS);
    fCParams->SetDataField(QStringLiteral("CONNECTION_PARAMS"));
    form->addRow(new QLabel(u("Параметры соединения:"), RecordPanel));
    form->addRow(fCParams);

    Editor->AfterScroll = [this](TDataSet *) { EditorAfterScroll(); };
    Editor->OnAcceptRecord = [this](TDBCache *, bool &Accept) { EditorAcceptRecord(Accept); };
    // Presets are written only for a record being inserted; opening or editing a stored database
    // must not touch its fields.
    Editor->OnSetMode = [this](TDataSetState Mode) {
        if (Mode == dsInsert)
            EditCacheNewRecord();
    };
}

void TfDBEditor::EditorAfterScroll()
{
    lLocal->setVisible(repleditors_cpp::fieldTrue(this, "IS_LOCAL"));
}

// Gives a new database a skeleton of connection parameters with two empty keys, one to a line, for
// the user to complete. It writes only while the cache is in insert or edit state, since a field
// cannot be assigned in browse, and only over a null value, so parameters that are already there
// survive.
void TfDBEditor::EditCacheNewRecord()
{
    TDataSet *c = CurrentCache();
    if (!c || (c->State() != dsInsert && c->State() != dsEdit))
        return;
    if (TField *f = FieldByName(QStringLiteral("CONNECTION_PARAMS")); f && f->IsNull())
        f->SetAsString(QStringLiteral("DATABASE NAME=\r\nSERVER NAME="));
}

// Refuses a second central database: with Accept set to false the record is not stored and the
// user stays in the editor. The check runs only when this record itself is marked central.
void TfDBEditor::EditorAcceptRecord(bool &Accept)
{
    using namespace repleditors_cpp;
    if (fieldTrue(this, "IS_CENTRAL")) {
        // A record without an id yields 0 here, so the "<> 0" in the conditions below excludes no
        // stored row. For a stored record with id 7 the condition leaves out row 7, and a central
        // database can be saved again without colliding with itself.
        const int id = fieldInt(CurrentCache(), "RM_DATABASES_ID");
        bool another = false;
        if (TDBCache *list = ListCache(); list && list->Active()) {
            // The clone shares the rows of the list but has its own filter and position, so the
            // list window neither scrolls nor loses rows during the check. After First, Eof is
            // true only if no row passed the filter.
            TClientDataSet clone(nullptr);
            clone.CloneCursor(list, false);
            clone.SetFilter(QStringLiteral("IS_CENTRAL AND RM_DATABASES_ID <> %1").arg(id));
            clone.SetFiltered(true);
            clone.First();
            another = !clone.Eof();
        } else if (TDBAccess *a = EditRequest->DBAccess()) {
            // Used only when no open list is at hand; the same question then goes to the database.
            // With neither a list nor an access the answer stays "no other one".
            another = a->SelectValue(QStringLiteral("select count(*) from RM_DATABASES where IS_CENTRAL = 1 and "
                                                    "RM_DATABASES_ID <> %1")
                                         .arg(id))
                          .toInt() > 0;
        }
        if (another) {
            ShowErrorMessage(LC1->GetConst(1));
            Accept = false;
            return;
        }
    }
    // A null IS_LOCAL is stored as true; a value that is already set, true or false, is left
    // alone. This comes after the check, so a refused record is not changed.
    if (TField *f = FieldByName(QStringLiteral("IS_LOCAL")); f && f->IsNull())
        f->SetAsBoolean(true);
}

// ================================================================ scheme

TfScheme::TfScheme(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace repleditors_cpp;
    TDBAccess *access = AccessOr(Access);
    SetRecordCaption(u("Схема репликации"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // Texts 2 to 6 serve EnsureDirectoryExists: the question, its three buttons and the error. The
    // "%s" in 2 and 6 is replaced by the folder path through FormatConstArgs.
    LC1->SetConsts(QStringList{u("2=Директория \"%s\" не существует. Создать?"), u("3=Да"), u("4=Нет"),
                               u("5=Отмена"), u("6=Невозможно создать директорию \"%s\".")});
    // The scheme with the IS_LOCAL flags of its two databases.
    EditRequest->SetDBAccess(access);
    {
        TDBRequest *r = EditRequest;
        TFromItem *s = r->From().Add();
        s->SetTableName(QStringLiteral("RM_SCHEMES"));
        s->SetAlias(QStringLiteral("S"));
        // Only the scheme itself is marked for updates. The two joined database rows are there to
        // be read, and an edit in this window must not be written to RM_DATABASES.
        s->SetUpdates(true);
        for (const auto &[alias, join, outer] :
             {std::tuple{"OD", "OD.RM_DATABASES_ID = S.OUT_DATABASE_ID", false},
              std::tuple{"ID", "ID.RM_DATABASES_ID = S.IN_DATABASE_ID", true}}) {
            TFromItem *d = r->From().Add();
            d->SetTableName(QStringLiteral("RM_DATABASES"));
            d->SetAlias(QLatin1String(alias));
            d->SetMasterTable(QStringLiteral("S"));
            d->SetJoinExpr(QLatin1String(join));
            // A scheme being created has no databases yet: both joins outer.
            d->SetJoinOperator(QStringLiteral("LEFT OUTER JOIN"));
            Q_UNUSED(outer);
        }
        TSelectItem *all = r->Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(QStringLiteral("S"));
        // Both databases supply a column called IS_LOCAL, so each gets a name of its own.
        // EditorAfterScroll reads them as OUT_IS_LOCAL and IN_IS_LOCAL; the names must match
        // there.
        for (const auto &[alias, name] : {std::pair{"OD", "OUT_IS_LOCAL"}, std::pair{"ID", "IN_IS_LOCAL"}}) {
            TSelectItem *c = r->Select().Add();
            c->SetText(QStringLiteral("IS_LOCAL"));
            c->SetOrigin(QLatin1String(alias));
            c->SetAlias(QLatin1String(name));
        }
    }
    OFD = new TBrowseForFolderDialog(this);
    // Path is both the folder the dialog starts in and the result. False means the user cancelled,
    // and Path is then unchanged. Being a function value, the chooser can be exchanged without
    // touching SelectSchemeFolder.
    PickFolder = [this](QString &Path) {
        OFD->SetCurrentPath(Path);
        if (!OFD->Execute(this))
            return false;
        Path = OFD->CurrentPath();
        return true;
    };

    auto *v = new QVBoxLayout(RecordPanel);
    auto *top = new QFormLayout;
    fSchemeName = Edit(DS, "SCHEME_NAME", "fSchemeName", RecordPanel);
    top->addRow(u("Наименование:"), fSchemeName);
    fSchemeEnable = Check(DS, "ENABLED", "fSchemeEnable", "Схема активна", RecordPanel);
    top->addRow(fSchemeEnable);
    v->addLayout(top);

    pMirrorScheme = new QWidget(RecordPanel);
    pMirrorScheme->setObjectName(QStringLiteral("pMirrorScheme"));
    {
        auto *f = growing(new QFormLayout(pMirrorScheme));
        f->setContentsMargins(0, 0, 0, 0);
        fMirrorScheme = lookup(DS, access, "RM_SCHEMES", "SCHEME_NAME", "RM_MIRROR_SCHEMES_ID", "fMirrorScheme",
                               pMirrorScheme);
        // Offers as main scheme only schemes that are not mirrors themselves and that run between
        // the same two databases. The ids are read when the lookup asks, so they follow the
        // current record: with databases 3 and 7 the filter ends in "OUT_DATABASE_ID = 3 AND
        // IN_DATABASE_ID = 7".
        fMirrorScheme->OnGetFilter = [this](TDBLookup *, QString &Filter) {
            Filter = QStringLiteral("RM_MIRROR_SCHEMES_ID = 0 AND OUT_DATABASE_ID = %1 AND IN_DATABASE_ID = %2")
                         .arg(QString::number(fieldInt(CurrentCache(), "OUT_DATABASE_ID")),
                              QString::number(fieldInt(CurrentCache(), "IN_DATABASE_ID")));
        };
        f->addRow(u("Основная схема:"), fMirrorScheme);
        fMirrorTransport =
            Check(DS, "MIRROR_TRANSPORT", "fMirrorTransport", "Использовать транспорт основной схемы", pMirrorScheme);
        fMirrorFolders =
            Check(DS, "MIRROR_FOLDERS", "fMirrorFolders", "Использовать каталоги основной схемы", pMirrorScheme);
        f->addRow(fMirrorTransport);
        f->addRow(fMirrorFolders);
    }
    v->addWidget(pMirrorScheme);

    // Builds an edit with a "..." button beside it and hands both back through the reference
    // parameters, which are members of the form. The helper itself is gone when the constructor
    // ends, so the click handler keeps its own copy of the column name and not a reference to
    // anything local.
    auto folderRow = [this](QFormLayout *f, QWidget *parent, const char *label, const char *field, const char *name,
                            const char *button, TDBEdit *&e, QPushButton *&b) {
        e = Edit(DS, field, name, parent);
        b = new QPushButton(QStringLiteral("..."), parent);
        b->setObjectName(QLatin1String(button));
        b->setFixedWidth(25);
        auto *row = new QHBoxLayout;
        row->addWidget(e, 1);
        row->addWidget(b);
        f->addRow(u(label), row);
        const QString column = QLatin1String(field);
        connect(b, &QPushButton::clicked, this, [this, column] { SelectSchemeFolder(column); });
    };

    gbOut = new QGroupBox(u(" Выход "), RecordPanel);
    gbOut->setObjectName(QStringLiteral("gbOut"));
    {
        auto *f = growing(new QFormLayout(gbOut));
        fOutDB = lookup(DS, access, "RM_DATABASES", "DBNAME", "OUT_DATABASE_ID", "fOutDB", gbOut);
        f->addRow(u("База данных:"), fOutDB);
        folderRow(f, gbOut, "Каталог:", "OUT_DIR", "fOutDir", "bOutDir", fOutDir, bOutDir);
        folderRow(f, gbOut, "Обработанные:", "OUT_PROCESSED_DIR", "fOutProcessedDir", "bOutProcessedDir",
                  fOutProcessedDir, bOutProcessedDir);
        folderRow(f, gbOut, "Ошибочные:", "OUT_ERROR_DIR", "fOutErrorDir", "bOutErrorDir", fOutErrorDir,
                  bOutErrorDir);
    }
    v->addWidget(gbOut);

    gbIn = new QGroupBox(u(" Вход "), RecordPanel);
    gbIn->setObjectName(QStringLiteral("gbIn"));
    {
        auto *f = growing(new QFormLayout(gbIn));
        fInDB = lookup(DS, access, "RM_DATABASES", "DBNAME", "IN_DATABASE_ID", "fInDB", gbIn);
        f->addRow(u("База данных:"), fInDB);
        folderRow(f, gbIn, "Каталог:", "IN_DIR", "fInDir", "bInDir", fInDir, bInDir);
        folderRow(f, gbIn, "Обработанные:", "IN_PROCESSED_DIR", "fInProcessedDir", "bInProcessedDir",
                  fInProcessedDir, bInProcessedDir);
        folderRow(f, gbIn, "Ошибочные:", "IN_ERROR_DIR", "fInErrorDir", "bInErrorDir", fInErrorDir, bInErrorDir);
        fBackSchemeName = Edit(DS, "BACK_SCHEME_NAME", "fBackSchemeName", gbIn);
        bBackSchemeName = new QPushButton(QStringLiteral("..."), gbIn);
        bBackSchemeName->setObjectName(QStringLiteral("bBackSchemeName"));
        bBackSchemeName->setFixedWidth(25);
        auto *row = new QHBoxLayout;
        row->addWidget(fBackSchemeName, 1);
        row->addWidget(bBackSchemeName);
        f->addRow(u("Имя обратной схемы:"), row);
        pMainScheme = new QWidget(gbIn);
        pMainScheme->setObjectName(QStringLiteral("pMainScheme"));
        auto *m = growing(new QFormLayout(pMainScheme));
        m->setContentsMargins(0, 0, 0, 0);
        fCheckDBVersion = Check(DS, "CHECK_DBVER", "fCheckDBVersion",
                                "Контроль версии базы данных для входящих пакетов", pMainScheme);
        m->addRow(fCheckDBVersion);
        fWrongDBVerMsg = Edit(DS, "WRONG_DBVER_MSG", "fWrongDBVerMsg", pMainScheme);
        m->addRow(new QLabel(u("Текст сообщения при несовпадении:"), pMainScheme));
        m->addRow(fWrongDBVerMsg);
        f->addRow(pMainScheme);
    }
    v->addWidget(gbIn);

    pParams = new QWidget(RecordPanel);
    pParams->setObjectName(QStringLiteral("pParams"));
    {
        auto *h = new QVBoxLayout(pParams);
        h->setContentsMargins(0, 0, 0, 0);
        cbUseBroadcastQuery =
            Check(DS, "USE_BROADCAST_QUERY", "cbUseBroadcastQuery", "Поддержка групповых запросов", pParams);
        h->addWidget(cbUseBroadcastQuery);
    }
    v->addWidget(pParams);
    v->addStretch(1);

    // Unbound and hidden: it exists for its chooser window. The reverse scheme is stored by name
    // and not by id, so the usual binding of a lookup to a key field would not fit.
    lScheme = lookup(nullptr, access, "RM_SCHEMES", "SCHEME_NAME", "", "lScheme", RecordPanel);
    lScheme->hide();
    // The record the chooser picked (the hidden lookup shows nothing).
    lScheme->OnSetRecord = [this](TDBLookup *, TDataSet *Found) {
        if (TField *f = Found ? Found->FindField(QStringLiteral("SCHEME_NAME")) : nullptr)
            SetBackSchemeName(f->AsString());
    };
    // The button passes the click on to the hidden lookup's own button. A picked record comes back
    // through OnSetRecord above, which copies its SCHEME_NAME into the edited record.
    connect(bBackSchemeName, &QPushButton::clicked, this, [this] {
        if (lScheme->bRun)
            lScheme->bRun->click();
    });

    Editor->AfterScroll = [this](TDataSet *) { EditorAfterScroll(); };
    Editor->OnSetMode = [this](TDataSetState Mode) { EditorSetMode(Mode); };
    Editor->OnAcceptRecord = [this](TDBCache *, bool &Accept) { EditorAcceptRecord(Accept); };
}

void TfScheme::EditorAfterScroll()
{
    using namespace repleditors_cpp;
    // SchemeKind tells which side of the exchange is on this database: 2 for both, 1 for the
    // incoming side only, 0 for everything else, which includes the case that neither is local.
    // EditorAcceptRecord chooses the folders to check by it.
    const bool in = fieldTrue(this, "IN_IS_LOCAL"), out = fieldTrue(this, "OUT_IS_LOCAL");
    SchemeKind = in && out ? 2 : in ? 1 : 0;
    const bool mirror = fieldInt(CurrentCache(), "RM_MIRROR_SCHEMES_ID") != 0;
    if (mirror && !mainHidden_) {
        mainHidden_ = true;
        pMainScheme->hide();
    } else if (!mirror && !mirrorHidden_) {
        mirrorHidden_ = true;
        pMirrorScheme->hide();
    }
}

// Sets what does not follow the data source by itself, the folder buttons and the lock of the
// mirror lookup, and fills a new record. The presets have an order: EditCacheNewRecord puts in the
// local database first, and the values of the list's master record, if there is one, then replace
// it.
void TfScheme::EditorSetMode(TDataSetState NewMode)
{
    const bool editable = NewMode != dsBrowse;
    for (QPushButton *b : {bOutDir, bOutProcessedDir, bOutErrorDir, bInDir, bInProcessedDir, bInErrorDir,
                           bBackSchemeName})
        b->setEnabled(editable);
    fMirrorScheme->SetLocked(!editable);
    if (NewMode != dsInsert)
        return;
    EditCacheNewRecord();
    TDBCache *list = ListCache();
    // A list shown under a master record lends its two databases to the new scheme. An inactive or
    // empty master has no values worth copying, and a column the master lacks is skipped. The
    // implementation version comes from the list itself, not from the master.
    TDataSet *master = list ? list->Master() : nullptr;
    if (master && master->Active() && !master->IsEmpty()) {
        for (const char *name : {"OUT_DATABASE_ID", "IN_DATABASE_ID"})
            if (TField *src = master->FindField(QLatin1String(name)))
                FieldByName(QLatin1String(name))->SetValue(src->Value());
        if (TField *v = list->FindField(QStringLiteral("RPL_IMPL_VERSION")))
            FieldByName(QStringLiteral("RPL_IMPL_VERSION"))->SetValue(v->Value());
    }
}

// The list the editor was opened from decides the preset, and it is recognised by its object name.
// From COutScheme the local database becomes the source; from CImpScheme it becomes both source
// and target. Any other list, or none, presets nothing here, so renaming one of these lists would
// silently drop its presets.
void TfScheme::EditCacheNewRecord()
{
    TDBCache *list = ListCache();
    const QString from = list ? list->objectName() : QString();
    if (from == QLatin1String("COutScheme")) {
        FieldByName(QStringLiteral("OUT_DATABASE_ID"))->SetAsInteger(LocalDatabaseId());
    } else if (from == QLatin1String("CImpScheme")) {
        FieldByName(QStringLiteral("OUT_DATABASE_ID"))->SetAsInteger(LocalDatabaseId());
        FieldByName(QStringLiteral("IN_DATABASE_ID"))->SetAsInteger(LocalDatabaseId());
    }
}

// The current value of the column is the starting folder. The record goes into edit state only
// after a folder was chosen, so a cancelled dialog leaves no half-open edit behind.
void TfScheme::SelectSchemeFolder(const QString &Column)
{
    TField *f = FieldByName(Column);
    QString path = f ? f->AsString() : QString();
    if (!f || !PickFolder || !PickFolder(path))
        return;
    repleditors_cpp::startEdit(this);
    FieldByName(Column)->SetAsString(path);
}

// Receives the name from the chooser. The record may still be in browse state at that moment,
// hence startEdit before the assignment.
void TfScheme::SetBackSchemeName(const QString &Name)
{
    repleditors_cpp::startEdit(this);
    FieldByName(QStringLiteral("BACK_SCHEME_NAME"))->SetAsString(Name);
}

// Returns whether accepting may go on, which is not the same as whether the folder exists: an
// empty path is allowed, and so is a missing folder the user declines to create. The dialog and
// the error show the path as typed, while the tests and the creation use its local form.
bool TfScheme::EnsureDirectoryExists(TDBEdit *Edit)
{
    const QString path = Edit->text().trimmed();
    if (path.isEmpty())
        return true;
    const QString local = orvwin::LocalPath(path);
    if (QFileInfo(local).isDir())
        return true;
    // The answer is the index of the button in the list: 0 creates the folder, 1 goes on without
    // it, and anything else, such as 2 for cancel, stops the accept.
    const int answer = OrvMessageDlg(LC1->FormatConstArgs(2, {path}), mtConfirmation,
                                     {LC1->GetConst(3), LC1->GetConst(4), LC1->GetConst(5)}, 0);
    if (answer == 1)
        return true;
    if (answer != 0)
        return false;
    // Success is confirmed by looking at the folder again. On failure the focus goes to the edit
    // with the bad path, so the user lands where the correction is needed.
    if (QDir().mkpath(local) && QFileInfo(local).isDir())
        return true;
    OrvMessageDlg(LC1->FormatConstArgs(6, {path}), mtError, {QStringLiteral("OK")}, 0);
    Edit->setFocus();
    return false;
}

// Completes and checks a scheme before it is stored. An implementation version of 0 becomes 1,
// which is possible only while the cache is in edit or insert state.
void TfScheme::EditorAcceptRecord(bool &Accept)
{
    TDataSet *c = CurrentCache();
    if (c && (c->State() == dsEdit || c->State() == dsInsert)) {
        TField *v = FieldByName(QStringLiteral("RPL_IMPL_VERSION"));
        if (v && v->AsInteger() == 0)
            v->SetAsInteger(1);
    }
    // Only folders on a local side are checked, because the others belong to another machine's
    // database. Kind 0 tests the three outgoing folders, kind 1 the three incoming ones and kind 2
    // all six.
    QList<TDBEdit *> folders;
    if (SchemeKind == 0 || SchemeKind == 2)
        folders << fOutDir << fOutProcessedDir << fOutErrorDir;
    if (SchemeKind == 1 || SchemeKind == 2)
        folders << fInDir << fInProcessedDir << fInErrorDir;
    // Stops at the first folder that is refused, so the user answers for one problem at a time.
    // Folders created in earlier rounds remain even though the record is not accepted.
    for (TDBEdit *e : folders)
        if (!EnsureDirectoryExists(e)) {
            Accept = false;
            return;
        }
}

// ================================================================ transport

TTransportKindLayout TransportKindLayout(const QString &TransportType, const QString &DaemonType)
{
    // Translates a table row into arrays indexed by panel. For types "1" and "1" the destination
    // panel is hidden but not cleared, the sender panel is both, and the port panel gets hint 36.
    // For a pair without a row Known stays false and no panel is marked.
    TTransportKindLayout l;
    for (const auto &row : repleditors_cpp::KindRows) {
        if (TransportType != QLatin1String(row.Transport) || DaemonType != QLatin1String(row.Daemon))
            continue;
        l.Known = true;
        for (TTransportPanel p : row.Hidden)
            l.Hidden[p] = true;
        for (TTransportPanel p : row.Cleared)
            l.Cleared[p] = true;
        for (const auto &[p, n] : row.Hints)
            l.Hint[p] = n;
    }
    return l;
}

TfRTransport::TfRTransport(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace repleditors_cpp;
    TDBAccess *access = AccessOr(Access);
    SetRecordCaption(u("Транспорт"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->OnGetConst = nullptr;
    tableRequest(EditRequest, access, "RM_TRANSPORTS");

    auto *v = new QVBoxLayout(RecordPanel);
    auto *top = new QFormLayout;
    fLabel = Edit(DS, "LABEL", "fLabel", RecordPanel);
    top->addRow(u("Наименование:"), fLabel);
    fOrg2 = lookup(DS, access, "RM_SCHEMES", "SCHEME_NAME", "RM_SCHEMES_ID", "fOrg2", RecordPanel);
    top->addRow(u("Схема репликации:"), fOrg2);
    fTransportType = new QComboBox(RecordPanel);
    fTransportType->setObjectName(QStringLiteral("fTransportType"));
    top->addRow(u("Тип транспорта:"), fTransportType);
    fDaemonType = new QComboBox(RecordPanel);
    fDaemonType->setObjectName(QStringLiteral("fDaemonType"));
    top->addRow(u("Тип службы:"), fDaemonType);
    v->addLayout(top);
    // The boxes are filled once, while the window is built, from the value lists of the two
    // fields. They are not bound to DS: showTypes copies the field into the box and typeChosen
    // copies the box into the field.
    fillTypeList(fTransportType, QStringLiteral("TRANSPORT_TYPE"), access);
    fillTypeList(fDaemonType, QStringLiteral("DAEMON_TYPE"), access);
    // The activated signal comes only from a choice of the user. The setCurrentIndex calls in
    // showTypes do not raise it, so displaying a record never writes back into it.
    connect(fTransportType, &QComboBox::activated, this,
            [this] { typeChosen(fTransportType, QStringLiteral("TRANSPORT_TYPE")); });
    connect(fDaemonType, &QComboBox::activated, this,
            [this] { typeChosen(fDaemonType, QStringLiteral("DAEMON_TYPE")); });

    auto *params = new QGroupBox(u("Параметры транспорта:"), RecordPanel);
    params->setObjectName(QStringLiteral("gbParams"));
    auto *pv = new QVBoxLayout(params);
    // Addresses of the members that receive the edits, in the order of the panels and of
    // PanelKeys. The entry for tpMoveFiles is null because that panel holds a check box; the loop
    // must branch before it uses the address.
    QLineEdit **edits[tpCount] = {&eSrcName, &eInterval, &eMask,     &eFrom,   &ePort,         &eHostName,
                                  &eDestName, &eUserName, &ePassword, nullptr, &eMoveDirectory};
    for (int i = 0; i < tpCount; ++i) {
        auto *p = new QWidget(params);
        p->setObjectName(QStringLiteral("p") + QLatin1String(PanelKeys[i]));
        auto *h = new QHBoxLayout(p);
        h->setContentsMargins(0, 0, 0, 0);
        Panels[i] = p;
        if (i == tpMoveFiles) {
            chbMoveFiles = new QCheckBox(u("Сохранять отправленные файлы"), p);
            chbMoveFiles->setObjectName(QStringLiteral("chbMoveFiles"));
            h->addWidget(chbMoveFiles);
        } else {
            auto *l = new QLabel(QLatin1String(PanelKeys[i]), p);
            l->setFixedWidth(110);
            auto *e = new QLineEdit(p);
            e->setObjectName(QStringLiteral("e") + QLatin1String(PanelKeys[i]));
            h->addWidget(l);
            h->addWidget(e, 1);
            *edits[i] = e;
        }
        pv->addWidget(p);
    }
    ePassword->setEchoMode(QLineEdit::Password);
    ePassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    v->addWidget(params);
    v->addStretch(1);

    // Numbers the hints from 1 as "1=...", "2=...", the form SetConsts expects. Number 0 is left
    // free, since a zero in the layout's Hint means that the panel has no hint.
    QStringList texts;
    int n = 0;
    for (const char *t : TransportTexts)
        texts << QString::number(++n) + QLatin1Char('=') + u(t);
    LC1->SetConsts(texts);

    // Loading comes before the layout. The layout empties the edits that the record's kind does
    // not use; the other way round, loading would fill them again.
    Editor->AfterScroll = [this](TDataSet *) {
        LoadTransportParams();
        LayoutTransportParams();
    };
    Editor->OnSetMode = [this](TDataSetState Mode) { EditorSetMode(Mode); };
    Editor->OnAcceptRecord = [this](TDBCache *, bool &) { SaveTransportParams(); };
    // The handler that is already installed is kept and called first, because assigning
    // OnDataChange would otherwise cut it off. Changes of the two type fields then renew the
    // layout. Events without a field, and those raised while parameters are being loaded, are left
    // out.
    const TDataChangeEvent before = DS->OnDataChange;
    DS->OnDataChange = [this, before](TObject *Sender, TField *Field) {
        if (before)
            before(Sender, Field);
        if (loading_ || !Field)
            return;
        const QString name = Field->FieldName();
        if (name.compare(QLatin1String("TRANSPORT_TYPE"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("DAEMON_TYPE"), Qt::CaseInsensitive) == 0)
            LayoutTransportParams();
    };
}

void TfRTransport::fillTypeList(QComboBox *Box, const QString &Field, TDBAccess *Access)
{
    // Each step may come up empty: no access, no such table or field in the metadata, or no value
    // list. The box then simply stays empty. An entry shows the VALUE of the list and carries its
    // KEY, which is what the record stores.
    TTableProps *t = Access ? Access->FindTableProps(QStringLiteral("RM_TRANSPORTS")) : nullptr;
    TFieldProps *p = t ? t->FindField(Field) : nullptr;
    TOrvClientDataSet *ds = Access && p ? GetLookupDataSet(Access, p) : nullptr;
    if (!ds)
        return;
    for (ds->First(); !ds->Eof(); ds->Next())
        Box->addItem(ds->FieldByName(QStringLiteral("VALUE"))->AsString(),
                     ds->FieldByName(QStringLiteral("KEY"))->AsString());
    ds->First();
}

void TfRTransport::typeChosen(QComboBox *Box, const QString &Field)
{
    // The types can be set only while a transport is being inserted; EditorSetMode disables the
    // boxes in the other modes as well.
    if (Mode() != dsInsert || Box->currentIndex() < 0)
        return;
    repleditors_cpp::startEdit(this);
    FieldByName(Field)->SetAsString(Box->currentData().toString());
}

// A null field, or a key that the value list does not contain, leaves the box without a selection,
// as findData then gives -1.
void TfRTransport::showTypes()
{
    for (const auto &[box, field] : {std::pair{fTransportType, "TRANSPORT_TYPE"}, std::pair{fDaemonType, "DAEMON_TYPE"}}) {
        TField *f = FieldByName(QLatin1String(field));
        box->setCurrentIndex(f && !f->IsNull() ? box->findData(f->AsString()) : -1);
    }
}

// Finds the edit as a child of its panel. The result is null for the panel with the check box, so
// a loop over the panels must test it or leave that one out beforehand.
QLineEdit *TfRTransport::PanelEdit(TTransportPanel Panel) const
{
    return Panel == tpMoveFiles ? nullptr : Panels[Panel]->findChild<QLineEdit *>();
}

// Unpacks PARAMS into the edits. loading_ is held for the whole time so that data events in
// between do not start a layout over half-filled edits.
void TfRTransport::LoadTransportParams()
{
    loading_ = true;
    TField *f = FieldByName(QStringLiteral("PARAMS"));
    const QString text = f ? f->AsString() : QString();
    // Accepts all three kinds of line end and drops blank lines, so texts written elsewhere can be
    // read too.
    Params = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    // Keys are compared without regard to case and the first matching line wins. All that follows
    // the first equals sign is the value, so "Mask=a=b" gives "a=b". A missing key gives an empty
    // text, which also empties the edit left over from the previous record.
    auto value = [this](const QString &key) -> QString {
        for (const QString &line : Params)
            if (line.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0)
                return line.section(QLatin1Char('='), 1);
        return QString();
    };
    for (int i = 0; i < tpCount; ++i)
        if (QLineEdit *e = PanelEdit(TTransportPanel(i)); e && i != tpPassword)
            e->setText(value(QLatin1String(repleditors_cpp::PanelKeys[i])));
    // SaveTransportParams writes the password under PassCode in scrambled form. A record that has
    // no PassCode yet falls back to the plain Password line, and the next save turns it into a
    // PassCode line.
    const QString code = value(QStringLiteral("PassCode"));
    ePassword->setText(code.isEmpty() ? value(QStringLiteral("Password")) : UnscrambleFromHex(code));
    chbMoveFiles->setChecked(value(QStringLiteral("MoveFiles")).toInt() != 0);
    showTypes();
    loading_ = false;
}

// Adapts the panels to the record's transport and daemon type. Painting is off meanwhile, so the
// user does not see panels appear and vanish one after the other.
void TfRTransport::LayoutTransportParams()
{
    setUpdatesEnabled(false);
    // Redrawing comes back also after an error.
    const auto resume = OnScopeExit([this] {
        setUpdatesEnabled(true);
        if (layout())
            layout()->activate();
        update();
    });
    // Everything is shown first because the previous kind may have hidden other panels. For an
    // unknown pair of types this is also the final result: all panels visible.
    for (QWidget *p : Panels)
        p->show();
    TField *t = FieldByName(QStringLiteral("TRANSPORT_TYPE")), *d = FieldByName(QStringLiteral("DAEMON_TYPE"));
    const TTransportKindLayout l =
        TransportKindLayout(t ? t->AsString() : QString(), d ? d->AsString() : QString());
    for (int i = 0; i < tpCount; ++i) {
        if (l.Hidden[i])
            Panels[i]->hide();
        // Clearing matters for saving, since SaveTransportParams writes the edits of hidden panels
        // too. Without it, a port typed for one kind would be stored with another that does not
        // use it.
        if (l.Cleared[i]) {
            if (QLineEdit *e = PanelEdit(TTransportPanel(i)))
                e->clear();
            else
                chbMoveFiles->setChecked(false);
        }
        if (l.Hint[i]) {
            // The hint is set on the panel and on each widget inside it, so the label, the edit
            // and the gap between them all show the same text.
            const QString hint = LC1->GetConst(l.Hint[i]);
            Panels[i]->setToolTip(hint);
            for (QWidget *w : Panels[i]->findChildren<QWidget *>())
                w->setToolTip(hint);
        }
    }
    showTypes();
}

// Builds PARAMS from nothing, so a key that is neither listed here nor in PanelKeys does not
// survive a save. The types and the label are repeated in the text although they have fields of
// their own. The key "TransportTyp" is part of the stored format and must keep its spelling.
void TfRTransport::SaveTransportParams()
{
    using namespace repleditors_cpp;
    Params.clear();
    auto add = [this](const QString &key, const QString &value) {
        // Trailing separators are cut from every value that goes through here, whether it is a
        // folder or not. The password takes another path and keeps a slash at its end.
        Params << key + QLatin1Char('=') + noTrailingSeparator(value);
    };
    auto field = [this](const char *name) {
        TField *f = FieldByName(QLatin1String(name));
        return f ? f->AsString() : QString();
    };
    add(QStringLiteral("DaemonType"), field("DAEMON_TYPE"));
    add(QStringLiteral("TransportTyp"), field("TRANSPORT_TYPE"));
    add(QStringLiteral("DaemonName"), field("LABEL"));
    for (int i = 0; i < tpCount; ++i) {
        if (i == tpPassword) {
            Params << QStringLiteral("PassCode=") + ScrambleToHex(ePassword->text());
        } else if (i == tpMoveFiles) {
            // Written as 1 or 0, and only for kinds that show the panel. isHidden looks at the
            // panel's own flag; isVisible would also be false while the window itself is not on
            // screen, and the line would be lost.
            if (!Panels[i]->isHidden())
                Params << QStringLiteral("MoveFiles=") + (chbMoveFiles->isChecked() ? QLatin1Char('1') : QLatin1Char('0'));
        } else {
            add(QLatin1String(PanelKeys[i]), PanelEdit(TTransportPanel(i))->text());
        }
    }
    if (TField *f = FieldByName(QStringLiteral("PARAMS")))
        f->SetAsString(Params.join(QStringLiteral("\r\n")));
}

// The parameter edits are not bound to DS, so their read-only state, focus and background are
// switched by hand here. The type boxes are open only during an insert.
void TfRTransport::EditorSetMode(TDataSetState NewMode)
{
    fTransportType->setEnabled(NewMode == dsInsert);
    fDaemonType->setEnabled(NewMode == dsInsert);
    const bool browse = NewMode == dsBrowse;
    for (int i = 0; i < tpCount; ++i)
        if (QLineEdit *e = PanelEdit(TTransportPanel(i))) {
            e->setReadOnly(browse);
            e->setFocusPolicy(browse ? Qt::NoFocus : Qt::StrongFocus);
            QPalette pal = e->palette();
            // The colour comes from the form's palette and not from the edit's own, which may
            // still hold the browse colour of the previous call.
            pal.setColor(QPalette::Base, browse ? palette().color(QPalette::Midlight) : palette().color(QPalette::Base));
            e->setPalette(pal);
        }
    chbMoveFiles->setEnabled(!browse);
    if (NewMode == dsInsert) {
        EditCacheNewRecord();
    } else if (NewMode == dsEdit) {
        TDataSet *c = CurrentCache();
        if (c && c->State() == dsBrowse)
            c->Edit();
        // Writing the label back over itself touches the record without changing its content.
        // Typing into the unbound edits alone does not reach the record; it gets their values only
        // in SaveTransportParams.
        if (TField *l = FieldByName(QStringLiteral("LABEL")))
            l->SetValue(l->Value());
    }
}

// Proposes the name of the scheme as label when the transport is added to a list under a scheme.
// Without an active master the label stays empty.
void TfRTransport::EditCacheNewRecord()
{
    TDBCache *list = ListCache();
    TDataSet *scheme = list ? list->Master() : nullptr;
    TField *name = scheme && scheme->Active() ? scheme->FindField(QStringLiteral("SCHEME_NAME")) : nullptr;
    if (name)
        FieldByName(QStringLiteral("LABEL"))->SetAsString(name->AsString());
}

// ================================================================ start-up

TfCmdStartup::TfCmdStartup(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace repleditors_cpp;
    TDBAccess *access = AccessOr(Access);
    SetRecordCaption(u("Параметр запуска выгрузки данных"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // Texts 1 and 2 are the messages for a wrong hour and a wrong minute; EditorAcceptRecord asks
    // for them by these numbers.
    LC1->SetConsts(QStringList{u("1=Часы. Допустимый интервал значений: 0 - 23."),
                               u("2=Минуты. Допустимый интервал значений: 0 - 59.")});
    tableRequest(EditRequest, access, "RM_CMD_STARTUP");
    auto *form = growing(new QFormLayout(RecordPanel));
    fOrg2 = lookup(DS, access, "RM_SCHEMES", "SCHEME_NAME", "RM_SCHEMES_ID", "fOrg2", RecordPanel);
    form->addRow(u("Схема репликации:"), fOrg2);
    fH = Edit(DS, "START_TIME_HH", "fH", RecordPanel);
    form->addRow(u("Часы:"), fH);
    fM = Edit(DS, "START_TIME_MM", "fM", RecordPanel);
    form->addRow(u("Минуты:"), fM);
    lTime = new QLabel(RecordPanel);
    lTime->setObjectName(QStringLiteral("lTime"));
    form->addRow(u("Время:"), lTime);
    fParams = new QComboBox(RecordPanel);
    fParams->setObjectName(QStringLiteral("fParams"));
    fParams->setEditable(true);
    form->addRow(u("Параметры выгрузки:"), fParams);
    // The combo box is not bound to DS, so this handler carries its text into COMMAND_PARAMS. The
    // comparison with the field ends the circle with refresh: when refresh sets the text, the
    // field already holds it and nothing is written. In browse mode a change of the text never
    // starts an edit.
    connect(fParams, &QComboBox::currentTextChanged, this, [this](const QString &Text) {
        TField *f = FieldByName(QStringLiteral("COMMAND_PARAMS"));
        if (!f || f->AsString() == Text || Mode() == dsBrowse)
            return;
        startEdit(this);
        f->SetAsString(Text);
    });
    // Brings the time label and the parameter box in line with the record. The box is set only
    // when its text differs, so the cursor does not jump while the user types. Both events below
    // hold their own copy of this function.
    auto refresh = [this] {
        TDataSet *c = CurrentCache();
        lTime->setText(FormatStartTime(fieldInt(c, "START_TIME_HH"), fieldInt(c, "START_TIME_MM")));
        TField *p = FieldByName(QStringLiteral("COMMAND_PARAMS"));
        const QString text = p ? p->AsString() : QString();
        if (fParams->currentText() != text)
            fParams->setCurrentText(text);
    };
    Editor->AfterScroll = [refresh](TDataSet *) { refresh(); };
    // As the earlier handler is still called, the new one only adds to it. It refreshes on every
    // event, so the time label follows each change of the hour or minute.
    const TDataChangeEvent before = DS->OnDataChange;
    DS->OnDataChange = [before, refresh](TObject *Sender, TField *Field) {
        if (before)
            before(Sender, Field);
        refresh();
    };
    Editor->OnAcceptRecord = [this](TDBCache *, bool &Accept) { EditorAcceptRecord(Accept); };
}

// Checks the hour first and the minute only if the hour is right, so at most one message appears.
// 23 and 59 still pass, 24 and 60 do not. An empty field is read as 0 and is accepted.
void TfCmdStartup::EditorAcceptRecord(bool &Accept)
{
    const int h = repleditors_cpp::fieldInt(CurrentCache(), "START_TIME_HH");
    const int m = repleditors_cpp::fieldInt(CurrentCache(), "START_TIME_MM");
    if (h < 0 || h > 23) {
        ShowErrorMessage(LC1->GetConst(1));
        Accept = false;
    } else if (m < 0 || m > 59) {
        ShowErrorMessage(LC1->GetConst(2));
        Accept = false;
    }
}

// ================================================================ filter parameter

bool IsValidReplParamName(const QString &Name)
{
    // Lets through Latin letters, digits and the underscore only: "DATE_1" passes, "DATE-1" and a
    // name in Cyrillic do not. The ranges are spelled out because QChar's own letter test accepts
    // letters of any alphabet. The position of a character is not looked at, and an empty name
    // passes.
    for (const QChar c : Name)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')))
            return false;
    return true;
}

TfFilterParamsEditor::TfFilterParamsEditor(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace repleditors_cpp;
    TDBAccess *access = AccessOr(Access);
    SetRecordCaption(u("Параметр репликационных фильтров"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{u("0=В названии параметра присутствуют недопустимые символы.")});
    tableRequest(EditRequest, access, "RM_FILTER_PARAMS");
    auto *box = new QVBoxLayout(RecordPanel);
    auto *form = growing(new QFormLayout);
    box->addLayout(form);
    edParamName = Edit(DS, "PARAM_NAME", "edParamName", RecordPanel);
    form->addRow(u("Имя:"), edParamName);
    edParamLabel = Edit(DS, "LABEL", "edParamLabel", RecordPanel);
    form->addRow(u("Описание:"), edParamLabel);
    cbEditable = Check(DS, "EDITABLE", "cbEditable", "Редактируемый параметр", RecordPanel);
    form->addRow(cbEditable);
    box->addWidget(new QLabel(u("SQL выражение:"), RecordPanel));
    edParamValue = new TOrvDBMemo(RecordPanel);
    edParamValue->setObjectName(QStringLiteral("edParamValue"));
    edParamValue->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edParamValue->SetDataSource(DS);
    edParamValue->SetDataField(QStringLiteral("PARAM_VALUE"));
    box->addWidget(edParamValue, 1);
    // The designed size is the smallest.
    resize(420, 330);
    setMinimumSize(size());
    Editor->OnAcceptRecord = [this](TDBCache *, bool &Accept) { EditorAcceptRecord(Accept); };
}

// A bad name is refused through RaiseDBKernelUserAbort with text 0, not through the Accept
// parameter, which is therefore left unnamed.
void TfFilterParamsEditor::EditorAcceptRecord(bool &)
{
    TField *name = FieldByName(QStringLiteral("PARAM_NAME"));
    if (name && !IsValidReplParamName(name->AsString()))
        RaiseDBKernelUserAbort(LC1->GetConst(0));
}

// ================================================================ query template

TfQueriesTemplatesEditor::TfQueriesTemplatesEditor(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace repleditors_cpp;
    TDBAccess *access = AccessOr(Access);
    SetRecordCaption(u("Шаблон репликационного запроса"));
    tableRequest(EditRequest, access, "RM_QUERIES_TEMPLATES");
    auto *box = new QVBoxLayout(RecordPanel);
    auto *form = growing(new QFormLayout);
    box->addLayout(form);
    edEntityName = Edit(DS, "ENTITY_NAME", "edEntityName", RecordPanel);
    bEntityName = new QToolButton(RecordPanel);
    bEntityName->setObjectName(QStringLiteral("bEntityName"));
    bEntityName->setText(QStringLiteral("..."));
    bEntityName->setToolTip(u("Выбрать сущность..."));
    auto *entityRow = new QHBoxLayout;
    entityRow->addWidget(edEntityName, 1);
    entityRow->addWidget(bEntityName);
    form->addRow(u("Сущность:"), entityRow);
    cbAllRecords = Check(DS, "ALL_RECORDS", "cbAllRecords", "Все записи", RecordPanel);
    form->addRow(cbAllRecords);
    edPriority = Edit(DS, "PRIORITY", "edPriority", RecordPanel);
    form->addRow(u("Приориет:"), edPriority);
    edTemplateName = Edit(DS, "TEMPLATE_NAME", "edTemplateName", RecordPanel);
    form->addRow(u("Название:"), edTemplateName);
    edTemplateCode = new TDBValuesComboBox(RecordPanel);
    edTemplateCode->setObjectName(QStringLiteral("edTemplateCode"));
    edTemplateCode->SetStyle(TDBValuesComboBox::csDropDown);
    // The same list serves as the shown items and as the stored values, so the user sees exactly
    // the code that is saved. The empty first entry is the way to take a code back.
    const QStringList codes{QString(), QStringLiteral("SYSTEM_PATIENT_QUERY"), QStringLiteral("LAST_CHANGES")};
    edTemplateCode->SetItems(codes);
    edTemplateCode->SetValues(codes);
    edTemplateCode->SetDataSource(DS);
    edTemplateCode->SetDataField(QStringLiteral("TEMPLATE_CODE"));
    form->addRow(u("Системное имя:"), edTemplateCode);
    box->addWidget(new QLabel(u("SQL выражение:"), RecordPanel));
    edParamValue = new TOrvDBMemo(RecordPanel);
    edParamValue->setObjectName(QStringLiteral("edParamValue"));
    edParamValue->SetDataSource(DS);
    edParamValue->SetDataField(QStringLiteral("SQL_TEXT"));
    box->addWidget(edParamValue, 1);
    gpHidden = new QWidget(RecordPanel);
    gpHidden->setObjectName(QStringLiteral("gpHidden"));
    edTemplateName2 = Edit(DS, "TEMPLATE_NAME", "edTemplateName2", gpHidden);
    (new QHBoxLayout(gpHidden))->addWidget(edTemplateName2);
    box->addWidget(gpHidden);
    gpHidden->hide();
    resize(460, 400);
    setMinimumSize(size());
    // The table chooser takes the current name and replaces it on success. It keeps a copy of the
    // access pointer, so the access has to outlive the window.
    PickTable = [access](QString &Table) { return TFindTableDlg::SelectTable(access, Table); };
    connect(bEntityName, &QToolButton::clicked, this, [this] { bEntityNameClick(); });
    Editor->OnSetMode = [this](TDataSetState Mode) {
        if (Mode != dsInsert)
            return;
        // New templates start with priority 1; stored ones keep theirs.
        if (TField *p = FieldByName(QStringLiteral("PRIORITY")))
            p->SetAsInteger(1);
    };
    Editor->OnAcceptRecord = [this](TDBCache *, bool &Accept) { EditorAcceptRecord(Accept); };
}

// The inherited call comes first because the button copies the read-only state of the entity edit,
// which has to belong to the new mode by then.
void TfQueriesTemplatesEditor::SetMode(TDataSetState NewMode)
{
    TDBEditForm::SetMode(NewMode);
    bEntityName->setEnabled(!edEntityName->ReadOnly());
}

// Works like the folder choice of a scheme: nothing is edited until the chooser has returned a
// table, and an empty PickTable makes the button do nothing.
void TfQueriesTemplatesEditor::bEntityNameClick()
{
    TField *f = FieldByName(QStringLiteral("ENTITY_NAME"));
    QString table = f ? f->AsString() : QString();
    if (!f || !PickTable || !PickTable(table))
        return;
    repleditors_cpp::startEdit(this);
    f->SetAsString(table);
}

// A template with a system code but no entity takes the code as its entity, for example
// LAST_CHANGES. An entity entered by the user is never replaced, and if both are empty the record
// goes on as it is.
void TfQueriesTemplatesEditor::EditorAcceptRecord(bool &)
{
    TField *entity = FieldByName(QStringLiteral("ENTITY_NAME"));
    TField *code = FieldByName(QStringLiteral("TEMPLATE_CODE"));
    if (entity && code && entity->AsString().isEmpty() && !code->AsString().isEmpty()) {
        repleditors_cpp::startEdit(this);
        entity->SetAsString(code->AsString());
    }
}

// ================================================================ query parameter

TfQueriesParamsEditor::TfQueriesParamsEditor(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace repleditors_cpp;
    TDBAccess *access = AccessOr(Access);
    SetRecordCaption(u("Параметр репликационного запроса"));
    // This window consists of bound controls alone and sets no event of its own, so presets and
    // checks are left to the base editor.
    tableRequest(EditRequest, access, "RM_QUERIES_PARAMS");
    auto *form = growing(new QFormLayout(RecordPanel));
    // No list of its own: the editor gives it the field's value list.
    edParamType = new TDBLookupComboBox(RecordPanel);
    edParamType->setObjectName(QStringLiteral("edParamType"));
    edParamType->SetDataSource(DS);
    edParamType->SetDataField(QStringLiteral("PARAM_TYPE"));
    form->addRow(u("Тип параметра:"), edParamType);
    edParamName = Edit(DS, "PARAM_NAME", "edParamName", RecordPanel);
    form->addRow(u("Имя параметра:"), edParamName);
    cbParamRequired = Check(DS, "PARAM_REQUIRED", "cbParamRequired", "Обязательный параметр", RecordPanel);
    form->addRow(cbParamRequired);
    edParamLabel = Edit(DS, "LABEL", "edParamLabel", RecordPanel);
    form->addRow(u("Описание:"), edParamLabel);
    edEmptyValue = Edit(DS, "EMPTY_VALUE", "edEmptyValue", RecordPanel);
    form->addRow(u("Значение для незаполненного параметра:"), edEmptyValue);
    resize(384, 393);
}

// ================================================================ registration

void InstallReplicationEditors()
{
    // Registration makes the classes known to the form factory by their class. TfRTable is
    // included here although its editor is built in another unit.
    RegisterFormClass<TfDBEditor>();
    RegisterFormClass<TfScheme>();
    RegisterFormClass<TfRTransport>();
    RegisterFormClass<TfCmdStartup>();
    RegisterFormClass<TfRTable>();
    RegisterFormClass<TfFilterParamsEditor>();
    RegisterFormClass<TfQueriesTemplatesEditor>();
    RegisterFormClass<TfQueriesParamsEditor>();
    const std::pair<const char *, TOrvClass> editors[] = {
        {"RM_FILTER_PARAMS", TfFilterParamsEditor::ClassInfo()},
        {"RM_QUERIES_TEMPLATES", TfQueriesTemplatesEditor::ClassInfo()},
        {"RM_QUERIES_PARAMS", TfQueriesParamsEditor::ClassInfo()},
    };
    // A table that already has an editor keeps it, so a program can put its own in place
    // beforehand, and a second call registers none of these three again.
    for (const auto &[table, cls] : editors)
        if (!IsTableEditorRegistered(QLatin1String(table)))
            RegisterTableEditor(cls, QLatin1String(table));
}
