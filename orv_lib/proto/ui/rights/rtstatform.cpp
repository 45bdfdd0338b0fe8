/*
 * Edits which roles and users have access to one or more reports, and at what level from 0 to 2.
 * The working copy is the in-memory data set cds with one row per id: "r" or "u" plus the record
 * number, or the all-users key. SetReports fills it from the first report, the toolbar and the
 * grid change it there, and OK writes the whole set to each report in the list through
 * TRTStatRights. Closing in another way writes nothing. SetReports has to run before the form is
 * shown, as ShowReportRightsForm does.
 */
#include "orv_lib/proto/ui/rights/rtstatform.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/server/servermodule.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>

namespace rtstatform_cpp {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The row id that stands for all users. It begins with "r" like a role, so code that looks at the
// prefix has to compare with this key first.
const QString AllUsers = QStringLiteral("r-1");

// Prefers the server module's connection and falls back to the default one. The result can be
// null, and callers test for that.
TDBAccess *serverAccess()
{
    if (ServerModule && ServerModule->DBAccess1)
        return ServerModule->DBAccess1;
    return TDBAccess::GetDefaultDBAccess();
}

QString userTable()
{
    const QString name = TRTUserProfile::GetUserTableName();
    return name.isEmpty() ? QStringLiteral("RT_USER") : name;
}

QImage styleImage(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap).pixmap(16, 16).toImage();
}

} // namespace rtstatform_cpp

TfRTStat::TfRTStat(QWidget *Owner) : TorvCustomForm(Owner)
{
    using rtstatform_cpp::u;
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // Texts 1 and 2 form the heading of the caption column, 3 is the window title and 4 the
    // caption of the all-users row.
    LC1->SetConsts(QStringList{u("1=Роль"), u("2=Пользователь"), u("3=Права доступа"), u("4=Все пользователи")});
    setWindowTitle(LC1->GetConst(3));

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    // Pictures with hints.
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const auto add = [this](const char *name, const char *text, QStyle::StandardPixmap pixmap) {
        QAction *a = ToolBar->addAction(QApplication::style()->standardIcon(pixmap), u(text));
        a->setObjectName(QLatin1String(name));
        a->setToolTip(a->text());
        return a;
    };
    tbUser = add("tbUser", "Добавить пользователя", QStyle::SP_FileIcon);
    tbGroup = add("tbGroup", "Добавить роль", QStyle::SP_DirIcon);
    tbAll = add("tbAll", "Разрешить просмотр всем пользователям", QStyle::SP_DriveNetIcon);
    tbDel = add("tbDel", "Удалить", QStyle::SP_TrashIcon);
    ToolBar->addSeparator();
    tbNewOK = add("tbNewOK", "OK", QStyle::SP_DialogOkButton);
    tbNewClose = add("tbNewClose", "Закрыть без сохранения", QStyle::SP_DialogCloseButton);
    main->addWidget(ToolBar);

    Grid = new TPowerDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    main->addWidget(Grid, 1);

    pnlFileList = new QWidget(this);
    pnlFileList->setObjectName(QStringLiteral("pnlFileList"));
    auto *files = new QVBoxLayout(pnlFileList);
    files->setContentsMargins(2, 2, 2, 2);
    Panel1 = new QLabel(u("Список запросов"), pnlFileList);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    files->addWidget(Panel1);
    lbListFiles = new QListWidget(pnlFileList);
    lbListFiles->setObjectName(QStringLiteral("lbListFiles"));
    lbListFiles->setMaximumHeight(90);
    files->addWidget(lbListFiles);
    main->addWidget(pnlFileList);

    TDBAccess *access = rtstatform_cpp::serverAccess();
    // Makes a hidden multi-select lookup of which the form uses the chooser and the key list. The
    // key field follows from the table name, so RT_ROLE gives RT_ROLE_ID. The hint fields also
    // decide which columns captionOf joins into a row's caption.
    const auto lookup = [this, access](const char *name, const QString &table, const QString &hints) {
        auto *l = new TDBLookup(this);
        l->setObjectName(QLatin1String(name));
        l->hide();
        l->SetStyle(lsMultiSelect);
        if (access)
            l->SetAccess(access);
        l->SetSearchTable(table);
        l->Core()->SetKeyField(table + QStringLiteral("_ID"));
        l->SetHintFields(hints);
        return l;
    };
    lookU = lookup("lookU", rtstatform_cpp::userTable(), QStringLiteral("NOM,PRENOM"));
    lookR = lookup("lookR", QStringLiteral("RT_ROLE"), QStringLiteral("CODE"));
    lookR->SetSearchCodes(QStringLiteral("CODE"));

    // The value texts and pictures are the access-level editor's.
    ValueEditor = TRTEdit::CreateEditor(TRTEnumVal::ClassType(), this);
    // The editor is never shown; it supplies the level texts and pictures. It has to exist before
    // the pick list and the pictures below are built, since both ask it.
    ValueEditor->hide();
    ValueEditor->GetEditControl()->hide();
    Img = new TSharedImageList(this, 16, true);
    // The order is fixed by OnGetImageIndex: 0 is a user, 1 a role, 2 all users. The pictures of
    // levels 0 to 2 follow at 3 to 5.
    for (QStyle::StandardPixmap p : {QStyle::SP_FileIcon, QStyle::SP_DirIcon, QStyle::SP_DriveNetIcon})
        Img->Add(rtstatform_cpp::styleImage(p));
    for (int level = 0; level <= 2; ++level) {
        QPixmap pm;
        const int index = ValueEditor->GetValueImageIndex(TRTEnumVal::Create(quint8(level)));
        // A level without a picture gets a transparent one instead of being left out; a gap would
        // shift the later levels, whose index is computed as level + 3.
        if (index < 0 || !ValueEditor->GetImage(pm, index)) {
            pm = QPixmap(16, 16);
            pm.fill(Qt::transparent);
        }
        Img->Add(pm.toImage());
    }

    cds = new TClientDataSet(this);
    cds->setObjectName(QStringLiteral("cds"));
    cds->FieldDefs().Add(QStringLiteral("rID"), ftString, 20);
    cds->FieldDefs().Add(QStringLiteral("Img"), ftInteger);
    cds->FieldDefs().Add(QStringLiteral("Img2"), ftInteger);
    cds->FieldDefs().Add(QStringLiteral("CAPTION"), ftString, 255);
    cds->FieldDefs().Add(QStringLiteral("VAL"), ftInteger);
    cds->FieldDefs().Add(QStringLiteral("IsUser"), ftBoolean);
    cds->CreateDataSet();
    TField *val = cds->FieldByName(QStringLiteral("VAL"));
    // VAL stores the number while the grid shows its text; OnSetText does the reverse for a text
    // chosen from the pick list.
    val->OnGetText = [this](TField *Sender, QString &Text, bool) {
        Text = cds->IsEmpty() || Sender->IsNull() ? QString() : LevelText(Sender->AsInteger());
    };
    val->OnSetText = [this](TField *Sender, const QString &Text) {
        const QStringList texts{LevelText(0), LevelText(1), LevelText(2)};
        // The position in the list is the level, so the second text gives 1. An unknown text gives
        // -1 from indexOf and is stored as level 0.
        Sender->SetAsInteger(qMax(0, int(texts.indexOf(Text))));
    };
    cds->SetIndexFieldNames(QStringLiteral("rID"));
    DS1 = new TDataSource(this);
    DS1->setObjectName(QStringLiteral("DS1"));
    DS1->SetDataSet(cds);
    DS1->OnDataChange = [this](TObject *, TField *Field) {
        // A null Field means the record as a whole changed, such as a move to another row; an edit
        // of a single field needs no new read-only state.
        if (!Field)
            updateReadOnly();
    };

    Grid->SetImages(Img);
    Grid->SetDataSource(DS1);
    Grid->Columns()->Clear();
    const auto column = [this](const char *field, const QString &title, int width) {
        TColumn *c = Grid->Columns()->Add();
        c->SetFieldName(QLatin1String(field));
        c->SetFieldID(QLatin1String(field));
        c->Title()->SetCaption(title);
        c->SetWidth(width);
        return c;
    };
    TColumn *img = column("Img", QStringLiteral(" "), 26);
    img->SetExtraType(ceImage);
    img->SetReadOnly(true);
    TColumn *img2 = column("Img2", QStringLiteral(" "), 28);
    img2->SetExtraType(ceImage);
    img2->SetReadOnly(true);
    img2->SetResizable(false);
    column("CAPTION", LC1->GetConst(1) + QStringLiteral(" / ") + LC1->GetConst(2), 288)->SetReadOnly(true);
    TColumn *level = column("VAL", u("Доступ"), 88);
    level->SetAlignment(taLeftJustify);
    level->SetResizable(false);
    // These must be the same texts that OnSetText compares with, or a chosen level would fall back
    // to 0.
    level->SetPickList({LevelText(0), LevelText(1), LevelText(2)});

    Grid->OnGetImageIndex = [this](TCustomPowerDBGrid *, const QString &FieldID, int &Index) {
        if (cds->IsEmpty()) {
            Index = -1;
            return;
        }
        if (FieldID == QLatin1String("Img")) {
            // Skips the three kind pictures at 0 to 2: level 0 shows picture 3 and level 2 shows
            // picture 5.
            Index = cds->FieldByName(QStringLiteral("VAL"))->AsInteger() + 3;
            return;
        }
        const QString id = cds->FieldByName(QStringLiteral("rID"))->AsString();
        // The all-users key is tested first because it would also pass the "r" test and get the
        // role picture.
        Index = id == rtstatform_cpp::AllUsers ? 2 : id.startsWith(QLatin1Char('r')) ? 1 : 0;
    };
    Grid->OnGetCellParams = [](TCustomPowerDBGrid *, const QString &, TColor &FontColor, TColor &BackColor,
                               QString &, bool Highlight) {
        FontColor = 0;
        if (Highlight)
            BackColor = 15777968;
    };
    // Only the access column is edited.
    Grid->OnColEnter = [this](TCustomPowerDBGrid *) {
        TColumn *c = Grid->GetSelectedColumn();
        Grid->SetReadOnly(!c || c->FieldName() != QLatin1String("VAL"));
    };
    Grid->OnKeyDown = [this](TCustomPowerDBGrid *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Delete) {
            tbDelClick();
            Key = 0;
        } else if (Key == Qt::Key_Space) {
            CycleLevel(true);
            Key = 0;
        } else if (Key == Qt::Key_Escape) {
            Key = 0;
            close();
        }
    };
    Grid->OnDblClick = [this](TCustomPowerDBGrid *) {
        TColumn *c = Grid->GetSelectedColumn();
        if (c && c->FieldName() == QLatin1String("Img"))
            CycleLevel(false);
    };

    connect(tbUser, &QAction::triggered, this, [this] { tbUserClick(true); });
    connect(tbGroup, &QAction::triggered, this, [this] { tbUserClick(false); });
    connect(tbAll, &QAction::triggered, this, [this] { tbAllClick(); });
    connect(tbDel, &QAction::triggered, this, [this] { tbDelClick(); });
    connect(tbNewOK, &QAction::triggered, this, [this] { tbNewOKClick(); });
    connect(tbNewClose, &QAction::triggered, this, [this] { tbNewCloseClick(); });
    resize(480, 360);
}

TfRTStat::~TfRTStat()
{
    // This body runs before the base class destroys the form's children, so ValueEditor can still
    // be asked for its control.
    if (ValueEditor)
        delete ValueEditor->GetEditControl();
}

// Clamps the level before asking the editor, so 5 reads as level 2 and -1 as level 0. Without an
// editor the plain number is returned.
QString TfRTStat::LevelText(int Level) const
{
    return ValueEditor ? ValueEditor->TextOf(TRTEnumVal::Create(quint8(qBound(0, Level, 2)))) : QString::number(Level);
}

// Takes a comma-separated list of report files and loads the rows. One report puts its file name
// in the title; several put the first name followed by ", ... " and show the list below the grid.
void TfRTStat::SetReports(const QString &FileNames)
{
    TStringList names;
    names.SetCommaText(FileNames);
    Reports.clear();
    for (int i = 0; i < names.Count(); ++i)
        Reports << names[i];
    QString caption = LC1->GetConst(3);
    if (Reports.size() == 1)
        caption += QStringLiteral(" [") + ExtractFileName(Reports.first()) + QStringLiteral("]");
    else if (Reports.size() > 1)
        caption += QStringLiteral(" [") + ExtractFileName(Reports.first()) + QStringLiteral(", ... ]");
    setWindowTitle(caption);
    pnlFileList->setVisible(Reports.size() > 1);
    lbListFiles->clear();
    TDBAccess *access = rtstatform_cpp::serverAccess();
    for (const QString &report : std::as_const(Reports)) {
        // With fewer than two reports the list is hidden, so their ini files need not be read for
        // names.
        if (Reports.size() < 2)
            break;
        const QString file = ExtractFileName(report);
        TIniFileFake ini(orvwin::LocalPath(report));
        // The display name comes from the report's own ini file. Without one it is the file name
        // minus its extension: "visits.rpt" has 10 characters and ".rpt" has 4, so the first 6
        // give "visits".
        const QString name =
            ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("REPORT_NAME"), file.left(file.size() - ExtractFileExt(file).size()));
        lbListFiles->addItem(access ? access->GetLangText(name) : name);
    }
    loadEntries();
}

// Turns a row id into readable text: "u12" is looked up as user 12, "r12" as role 12. When there
// is no connection or no such record, the caption is the id without its prefix, here "12", so the
// row can still be seen and deleted.
QString TfRTStat::captionOf(const QString &RowId)
{
    // Has to come before the prefix test, which would look for a role with the number -1.
    if (RowId == rtstatform_cpp::AllUsers)
        return LC1->GetConst(4);
    const bool isUser = RowId.startsWith(QLatin1Char('u'));
    const int id = RowId.mid(1).toInt();
    TDBAccess *access = rtstatform_cpp::serverAccess();
    if (!access)
        return RowId.mid(1);
    const QString table = isUser ? rtstatform_cpp::userTable() : QStringLiteral("RT_ROLE");
    TLightQuery q;
    q.SetAccess(access);
    // Table and field names cannot be bound as parameters, so they go through SqlName; the id is
    // bound as :ID.
    q.SetSQL(QStringLiteral("select * from %1 where %2 = :ID")
                 .arg(SqlName(table), SqlName(table + QStringLiteral("_ID"))));
    q.ParamByName(QStringLiteral("ID"))->SetAsInteger(id);
    q.Open();
    if (q.IsEmpty())
        return RowId.mid(1);
    QStringList parts;
    // Uses the fields the lookup shows, so a caption matches what the user chose from. Fields the
    // table lacks are skipped, and the final trim removes the space an empty first or last field
    // would leave.
    for (const QString &field : SplitNameList((isUser ? lookU : lookR)->HintFields(), TNameSeparators::Comma))
        if (TField *f = q.FindField(field))
            parts << f->AsString().trimmed();
    return parts.join(QLatin1Char(' ')).trimmed();
}

// Keeps one row per id: an existing row is edited, a new one appended at level 0. MinLevel can
// raise a level but not lower it, so with MinLevel 1 a new row ends at 1 and a row at 2 stays at
// 2. The Post at the end closes either state, leaving the row current for the caller.
void TfRTStat::locateOrInsert(const QString &RowId, const QString &Caption, bool IsUser, int MinLevel)
{
    if (cds->Locate(QStringLiteral("rID"), RowId, {})) {
        cds->Edit();
    } else {
        cds->Append();
        cds->FieldByName(QStringLiteral("rID"))->SetAsString(RowId);
        cds->FieldByName(QStringLiteral("VAL"))->SetAsInteger(0);
    }
    cds->FieldByName(QStringLiteral("CAPTION"))->SetAsString(Caption);
    TField *val = cds->FieldByName(QStringLiteral("VAL"));
    if (val->AsInteger() < MinLevel)
        val->SetAsInteger(MinLevel);
    cds->FieldByName(QStringLiteral("IsUser"))->SetAsBoolean(IsUser);
    cds->Post();
}

// Rebuilds the rows from the first report; without reports the set ends up empty. Controls are
// disabled meanwhile so that the grid does not follow each delete and insert.
void TfRTStat::loadEntries()
{
    cds->DisableControls();
    cds->SetIndexFieldNames(QStringLiteral("rID"));
    while (!cds->IsEmpty()) {
        cds->First();
        cds->Delete();
    }
    if (!Reports.isEmpty()) {
        TRTStatRights rights;
        rights.LoadReportRights(Reports.first());
        const QMap<QString, int> &entries = rights.Entries();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            // MinLevel 0 only makes the row. The lines below then write the stored level into it,
            // clamped to 0..2, and rely on the row just posted still being the current one.
            locateOrInsert(it.key(), captionOf(it.key()), it.key().startsWith(QLatin1Char('u')), 0);
            cds->Edit();
            cds->FieldByName(QStringLiteral("VAL"))->SetAsInteger(qBound(0, it.value(), 2));
            cds->Post();
        }
    }
    // Roles first, then users, each by caption.
    cds->SetIndexFieldNames(QStringLiteral("IsUser;CAPTION"));
    cds->First();
    cds->EnableControls();
    // Sets the state for the first row directly, without relying on a data change notice.
    updateReadOnly();
}

QMap<QString, int> TfRTStat::Entries() const
{
    QMap<QString, int> entries;
    TClientDataSet rows;
    // A cloned cursor shares the rows but has its own position, so the walk does not move the
    // grid's current row. An edit that is still pending must be posted beforehand, as tbNewOKClick
    // does.
    rows.CloneCursor(cds, false);
    for (rows.First(); !rows.Eof(); rows.Next())
        entries.insert(rows.FieldByName(QStringLiteral("rID"))->AsString(),
                       qBound(0, rows.FieldByName(QStringLiteral("VAL"))->AsInteger(), 2));
    return entries;
}

// Prefix "u" with the id " 12 " gives the row "u12". The minimum level 1 gives a newly added entry
// access at once, while one already at 2 keeps its level.
void TfRTStat::AddEntries(const QString &Prefix, const QStringList &Ids)
{
    for (const QString &id : Ids) {
        const QString rowId = Prefix + id.trimmed();
        locateOrInsert(rowId, captionOf(rowId), Prefix == QLatin1String("u"), 1);
    }
}

void TfRTStat::tbUserClick(bool User)
{
    TDBLookup *lookup = User ? lookU : lookR;
    // captionOf builds user captions from these fields; with none set, the added rows would have
    // empty captions.
    if (User && lookup->HintFields().isEmpty())
        lookup->SetHintFields(QStringLiteral("NOM,PRENOM"));
    // The lookup lives as long as the form, so keys from an earlier choice are dropped before the
    // chooser opens.
    lookup->SelectedKeys().clear();
    lookup->bRunClick();
    if (lookup->ChooserResult)
        AddEntries(User ? QStringLiteral("u") : QStringLiteral("r"), lookup->SelectedKeys());
}

// The row counts as not a user, so it sorts among the roles. Pressing the button again finds the
// same row and does not lower its level.
void TfRTStat::tbAllClick() { locateOrInsert(rtstatform_cpp::AllUsers, LC1->GetConst(4), false, 1); }

void TfRTStat::tbDelClick()
{
    // The Delete key calls this directly, past the toolbar, so the button's enabled state is
    // checked here too.
    if (tbDel->isEnabled() && !cds->IsEmpty())
        cds->Delete();
}

// Steps the current row's level 0, 1, 2 and back to 0. From the keyboard it then moves to the next
// row, so repeated presses of Space run down the list; the sort order does not depend on VAL, so
// the step keeps the row's place.
void TfRTStat::CycleLevel(bool FromGrid)
{
    if (Grid->ReadOnly() || cds->IsEmpty())
        return;
    // A row already being edited or inserted is changed as it is and posted together with the new
    // level.
    if (cds->State() == dsBrowse)
        cds->Edit();
    TField *val = cds->FieldByName(QStringLiteral("VAL"));
    val->SetAsInteger((val->AsInteger() + 1) % 3);
    cds->Post();
    Grid->viewport()->update();
    if (FromGrid)
        cds->Next();
}

void TfRTStat::updateReadOnly()
{
    // A record change: the all-users row is never edited in the grid.
    Grid->SetReadOnly(!cds->IsEmpty() &&
                      cds->FieldByName(QStringLiteral("rID"))->AsString() == rtstatform_cpp::AllUsers);
}

void TfRTStat::tbNewOKClick()
{
    // Ends a pending edit in the grid first; otherwise the level just chosen could be absent from
    // what Entries reads.
    cds->CheckBrowseMode();
    // Taken once before the loop, so the reports all get the same set, including those whose own
    // rights were not loaded into the grid.
    const QMap<QString, int> entries = Entries();
    for (const QString &report : std::as_const(Reports)) {
        TRTStatRights rights;
        rights.SetEntries(entries);
        rights.SaveReportRightsAs(report);
    }
    Saved = true;
    ModalResult = 1;
    close();
}

void TfRTStat::tbNewCloseClick()
{
    // Nothing has to be undone, because changes stay in cds until OK. The result 2 sets this apart
    // from OK, which gives 1 and also sets Saved.
    ModalResult = 2;
    close();
}

void ShowReportRightsForm(const QString &FileNames)
{
    std::unique_ptr<TfRTStat> form(CreateForm<TfRTStat>(nullptr));
    // Must precede ShowModal, which returns after the user has finished; the rows and the title
    // are set here.
    form->SetReports(FileNames);
    form->ShowModal();
}
