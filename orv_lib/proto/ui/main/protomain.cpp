/*
 * Runs the application's main window: it opens lists and documents, builds the window and report
 * menus, rewrites database errors for the user and answers questions about table rights. The open
 * operations meet in CreateListForm, which creates the form and shows it unless told not to. A
 * document module or a table name reaches the new list through file-level statics that must be set
 * before the list is created. FormCreate installs the hooks, the error display and an application
 * event filter, and the destructor takes back those that are still its own. The filter keeps the
 * windows in order of activation, which the window menu, the search for an open list and the
 * closing question all follow.
 */
#include "orv_lib/proto/ui/main/protomain.h"

#include "orv_lib/proto/ui/documents/doctreeform.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/superlightform.h"
#include "orv_lib/common/ui/sys/orvshellexecute.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/platform/ado/dbdriver.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/reassignqueries.h"
#include "orv_lib/proto/lists/repldata.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/forms/medicons.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridsearch.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/lists/listregistry.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <typeinfo>

namespace protomain_cpp {

// A plain pointer, set by InstallProtoMainHooks. The destructor clears it when it still names the
// dying form, so callbacks that go through ProtoMain() get null afterwards.
TfProtoMain *&mainForm()
{
    static TfProtoMain *m = nullptr;
    return m;
}

// The data module a list being opened takes (cleared after every opening).
TDBData *&pendingModule()
{
    static TDBData *m = nullptr;
    return m;
}

// A module created from its class receives nothing but an owner, so the table name waits here
// until the constructor of TSingleTableDataModule reads it.
QString &pendingTableName()
{
    static QString name;
    return name;
}

struct TNamedClass {
    QString Name;
    TOrvClass Class;
};

// Holds one entry per name; names compare without regard to case, and registering a name again
// replaces its class.
QList<TNamedClass> &namedListClasses()
{
    static QList<TNamedClass> list;
    return list;
}

QList<TOrvClass> &reportWindowClasses()
{
    static QList<TOrvClass> list;
    return list;
}

// The top-level windows, the one activated last first; windows shown but
// never activated follow in the order they were first shown.
QList<QPointer<QWidget>> &screenOrder()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

// A window already in the list keeps its place, so hiding and showing it again does not change the
// order. Pointers to destroyed windows are dropped first.
void noteShown(QWidget *w)
{
    QList<QPointer<QWidget>> &list = screenOrder();
    list.removeAll(QPointer<QWidget>());
    for (const auto &p : list)
        if (p == w)
            return;
    list.append(w);
}

// Moves the window to the front: with A, B, C in the list, activating C gives C, A, B.
void noteActivated(QWidget *w)
{
    QList<QPointer<QWidget>> &list = screenOrder();
    list.removeAll(QPointer<QWidget>());
    list.removeAll(QPointer<QWidget>(w));
    list.prepend(w);
}

// The screen's windows in screen order (see screenOrder); windows the
// tracker never saw come last.
QList<QWidget *> screenForms()
{
    // Returns a separate list, so a caller can activate or close windows, which changes
    // screenOrder, while it walks the result. The last pass leaves out menus, as the event filter
    // does.
    QList<QWidget *> out;
    screenOrder().removeAll(QPointer<QWidget>());
    for (const auto &p : screenOrder())
        if (p && p->isWindow())
            out << p.data();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!out.contains(w) && !qobject_cast<QMenu *>(w))
            out << w;
    return out;
}

// The custom error messages of one database: whether the table exists
// (asked once per access) and the texts found so far by upper-case code.
struct TCustomMessages {
    QPointer<TDBAccess> Access;
    int State = 0; // 0 unknown, 1 the table exists, 2 it does not
    QHash<QString, QString> Texts;
};

// One store for the default access; HandleDBError starts it afresh when that access has changed.
TCustomMessages &customMessages()
{
    static TCustomMessages m;
    return m;
}

// A data set that is no cache, or a cache whose request has no access, falls back to the default
// access, which may be null.
TDBAccess *accessOf(TDataSet *dataSet)
{
    if (auto *cache = qobject_cast<TDBCache *>(dataSet))
        if (cache->Request() && cache->Request()->DBAccess())
            return cache->Request()->DBAccess();
    return TDBAccess::GetDefaultDBAccess();
}

QString tableOf(TDataSet *dataSet)
{
    auto *cache = qobject_cast<TDBCache *>(dataSet);
    return cache ? TDBCache::GetDataSetTableName(cache) : QString();
}

// The tables that hold the users, the roles and their rights.
bool isRightsTable(const QString &table)
{
    for (const char *name : {"RT_USER", "RT_ROLE", "RT_GLOB"})
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TDBData *createDataModule(TOrvClass Class, QObject *Owner) { return CreateDataModuleOfClass(Class, Owner); }

bool isListOrEditor(QWidget *w)
{
    if (dynamic_cast<TDBListForm *>(w) || dynamic_cast<TDBEditForm *>(w))
        return true;
    // Report windows are known here just by their registered class, so the class name is taken to
    // the translator and the result looked up.
    const auto *obj = dynamic_cast<TObject *>(w);
    return obj && IsReportWindowClass(GetTranslator()->FindClass(obj->ClassName()));
}

// A fixed value list: keys given, as many values as keys.
bool hasLookupLists(const TFieldProps *Props)
{
    return Props && Props->LookupConsistent && !Props->GetCustomProp(QStringLiteral("LookupKeys")).trimmed().isEmpty();
}

// The texts between apostrophes, in order.
QStringList quotedTexts(const QString &Text)
{
    // From "key 'A' in 'dbo.T'" it takes A and dbo.T. Two apostrophes in a row give an empty text,
    // and an apostrophe without a partner ends the scan.
    QStringList out;
    int from = 0;
    while (true) {
        const int open = Text.indexOf(QLatin1Char('\''), from);
        if (open < 0)
            break;
        const int close = Text.indexOf(QLatin1Char('\''), open + 1);
        if (close < 0)
            break;
        out << Text.mid(open + 1, close - open - 1);
        from = close + 1;
    }
    return out;
}

// The application's error display while a main form lives: its
// ApplicationException, with the focused control as the sender.
class TMainFormErrors : public TAppEventEmpty
{
public:
    // The form is held by a QPointer, so an error that arrives after its destruction goes to the
    // default display. Main() lets the form's destructor recognise its own sink.
    explicit TMainFormErrors(TfProtoMain *Main) : main_(Main) {}
    void ShowError(const std::exception &E) override
    {
        if (main_)
            main_->ApplicationException(QApplication::focusWidget(), E);
        else
            TAppEventEmpty::ShowError(E);
    }
    const TfProtoMain *Main() const { return main_; }

private:
    QPointer<TfProtoMain> main_;
};

} // namespace protomain_cpp

TfProtoMain *ProtoMain() { return protomain_cpp::mainForm(); }

// ------------------------------------------------------------ data module

TSingleTableDataModule::TSingleTableDataModule(QObject *Owner) : TDBData(Owner)
{
    setObjectName(QStringLiteral("SingleTableDataModule"));
    TableName = protomain_cpp::pendingTableName();
}

// The request and the cache are in place before the base FormCreate runs. Both are children of the
// module and are freed with it.
void TSingleTableDataModule::FormCreate()
{
    auto *request = new TDBRequest(this);
    request->setObjectName(QStringLiteral("Request"));
    request->SetDBAccess(TDBAccess::GetDefaultDBAccess());
    request->From().Add()->SetTableName(TableName);
    auto *cache = new TDBCache(this);
    cache->setObjectName(QStringLiteral("Cache"));
    cache->SetRequest(request);
    MainCache = cache;
    Request = request;
    TDBData::FormCreate();
}

QString TSingleTableDataModule::GetDocumentName(const QString &Name) const
{
    // All single-table lists share this module class, so the table name keeps their documents
    // apart: name "X" on table T becomes "X_T".
    return QStringLiteral("%1_%2").arg(TDBData::GetDocumentName(Name), TableName);
}

// ------------------------------------------------------------ main form

TfProtoMain::TfProtoMain(QWidget *Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("fProtoMain"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MainMenuBar = new QMenuBar(this);
    MainMenuBar->setObjectName(QStringLiteral("MainMenu"));
    layout->setMenuBar(MainMenuBar);
    auto named = [](QObject *o, const char *name) { o->setObjectName(QLatin1String(name)); };
    mmBase = MainMenuBar->addMenu(QStringLiteral("Base"));
    named(mmBase, "mmBase");
    NL = mmBase->addSeparator();
    named(NL, "NL");
    mRepl = mmBase->addAction(QStringLiteral("Репликационные настройки"));
    named(mRepl, "mRepl");
    NL1 = mmBase->addSeparator();
    named(NL1, "NL1");
    Exit1 = mmBase->addAction(QStringLiteral("Exit"));
    named(Exit1, "Exit1");
    mStat = MainMenuBar->addMenu(QStringLiteral("Statistique"));
    named(mStat, "mStat");
    mStatList = mStat->addAction(QStringLiteral("Reports list"));
    named(mStatList, "mStatList");
    mQueryBatches = mStat->addAction(QStringLiteral("Пакеты запросов"));
    named(mQueryBatches, "mQueryBatches");
    mQueryBatches->setVisible(false);
    mmHelp = MainMenuBar->addMenu(QStringLiteral("Help"));
    named(mmHelp, "mmHelp");
    mmAbout = mmHelp->addAction(QStringLiteral("About"));
    named(mmAbout, "mmAbout");
    // These three are popup menus outside the menu bar: mWind takes the window list, mMain a copy
    // of the main menu, and mComb both.
    mWind = new QMenu(this);
    named(mWind, "mWind");
    mMain = new QMenu(this);
    named(mMain, "mMain");
    mComb = new QMenu(this);
    named(mComb, "mComb");
    LC1 = new TLC(this);
    named(LC1, "LC1");
    // Each entry has the form number=text. GetConst and FormatConst ask for the text by that
    // number, and %s takes the argument, so the numbers must agree with the calls further down.
    LC1->SetConsts(QStringList{QStringLiteral("1=&Minimiser"), QStringLiteral("2=Запись для %s уже существует."),
                               QStringLiteral("3=Невозможно перезаписать файл: %s")});
    RepLC = new TLC(this);
    named(RepLC, "RepLC");
    RepLC->SetConsts(QStringList{QStringLiteral("1=Предварительный просмотр"),
                                 QStringLiteral("2=Настройка принтера..."), QStringLiteral("3=Привязать отчеты...")});
    lcDBErrors = new TLC(this);
    named(lcDBErrors, "lcDBErrors");
    lcDBErrors->SetConsts(QStringList{QStringLiteral("1=Таблица \"%s\": невозможно сохранить запись."),
                                      QStringLiteral("2=Поле \"%s\" должно содержать уникальное значение."),
                                      QStringLiteral("3=Поля \"%s\" должны содержать уникальные значение."),
                                      QStringLiteral("4=Запись для %s уже существует.")});
    connect(mRepl, &QAction::triggered, this, [this] { mReplClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(mStatList, &QAction::triggered, this, [this] { mStatListClick(); });
    connect(mQueryBatches, &QAction::triggered, this, [this] { mQueryBatchesClick(); });
    connect(mmAbout, &QAction::triggered, this, [this] { mmAboutClick(mmAbout); });
    connect(mComb, &QMenu::aboutToShow, this, [this] { mCombPopup(); });
}

// Each shared slot is released only while it still belongs to this form. A handler, access or
// error display that something else has installed since then stays in place.
TfProtoMain::~TfProtoMain()
{
    qApp->removeEventFilter(this);
    // The icon module's access was ours to give: it goes with the main form.
    if (iconsAccess_ && MedIconsAccess() == iconsAccess_)
        MedIconsAccess() = nullptr;
    if (protomain_cpp::mainForm() == this)
        InstallProtoMainHooks(nullptr);
    if (GridReportDrilldownHandler().Object == this)
        GridReportDrilldownHandler() = {};
    TOrvAppComponentFactory &factory = TOrvAppComponentFactory::Instance();
    if (const auto *own = dynamic_cast<const protomain_cpp::TMainFormErrors *>(factory.GetAppEvent().get());
        own && own->Main() == this)
        factory.SetAppEvent(nullptr);
}

void TfProtoMain::FormCreate()
{
    InstallProtoMainHooks(this);
    // The handler stores the form next to the function; the destructor compares that pointer
    // before it clears the slot.
    GridReportDrilldownHandler() = {this, [this](const QString &Name, const QString &BaseTable,
                                                 const QString &Title, bool Shared,
                                                 const TDocumentOpenParams *Params) {
                                         OpenDocumentByName(Name, BaseTable, Title, Shared, Params);
                                     }};
    // The window takes the full width at the top of the available area and keeps its height.
    // Without a screen an area of 1024 by 768 is assumed.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    move(area.left(), area.top());
    resize(area.width(), height());
    qApp->installEventFilter(this);
    // The application's error display, unless the program set one of its
    // own (the default sink counts as none).
    TOrvAppComponentFactory &factory = TOrvAppComponentFactory::Instance();
    // typeid asks for the exact class. A dynamic_cast would also accept sinks derived from
    // TAppEventEmpty, and those count as the program's own.
    if (const IAppEventPtr ev = factory.GetAppEvent(); typeid(*ev) == typeid(TAppEventEmpty))
        factory.SetAppEvent(std::make_shared<protomain_cpp::TMainFormErrors>(this));
    // The record editors of the replication settings.
    static const char *const editors[][2] = {
        {"RM_DATABASES", "TfDBEditor"},
        {"RM_SCHEMES", "TfScheme"},
        {"RM_TABLES", "TfRTable"},
        {"RM_TRANSPORTS", "TfRTransport"},
        {"RM_CMD_STARTUP", "TfCmdStartup"},
        {"RM_FILTER_PARAMS", "TfFilterParamsEditor"},
        {"RM_QUERIES_TEMPLATES", "TfQueriesTemplatesEditor"},
        {"RM_QUERIES_PARAMS", "TfQueriesParamsEditor"},
    };
    // The editors are found by class name, so one that is not registered in this program is
    // skipped. A table that already has an editor keeps it.
    for (const auto &e : editors) {
        const QString table = QLatin1String(e[0]);
        if (TOrvClass cls = GetTranslator()->FindClass(QLatin1String(e[1])))
            if (!IsTableEditorRegistered(table))
                RegisterTableEditor(cls, table);
    }
    if (TDBAccess *access = TDBAccess::GetDefaultDBAccess()) {
        // The same pointer is kept in iconsAccess_, so the destructor can tell whether the icon
        // module still uses the access given here.
        MedIconsAccess() = access;
        iconsAccess_ = access;
    }
    mMain->clear();
    CopyMainMenu(mMain);
    if (!QGuiApplication::applicationDisplayName().isEmpty())
        setWindowTitle(QGuiApplication::applicationDisplayName());
    // The handler captures no form and asks ProtoMain() at each call, so it does nothing once the
    // main form is gone.
    SetOrvHelpHandler([](const TOrvHelpRequest &Request) {
        if (TfProtoMain *m = ProtoMain()) {
            bool callHelp = true;
            m->ShowContextHelp(0, Request.Context, callHelp);
        }
    });
}

// ---- virtual operations

TGridReportDrilldownHandler &GridReportDrilldownHandler()
{
    static TGridReportDrilldownHandler handler;
    return handler;
}

TDBListForm *TfProtoMain::OpenDocumentByName(const QString &Name, const QString &ListFormClassName,
                                             const QString &Caption, bool, const TDocumentOpenParams *Params)
{
    // A class name that is not registered gives a null class, and CreateListForm then takes the
    // default document form.
    const TOpenListFlags flags = Params ? TOpenListFlags(0x020C) : OpenListFlag::MayBeModal;
    return OpenDocument(Name + QStringLiteral(".ini"), FindNamedListFormClass(ListFormClassName), Caption, flags,
                        Params);
}

QWidget *TfProtoMain::EmbedForm(QWidget *Form, QWidget *Parent, const QRect &Rect)
{
    // The former parent is returned so that the caller can put the form back. In Qt both setParent
    // and setWindowFlag hide a widget, so show() has to come after them.
    QWidget *previous = Form->parentWidget();
    Form->setParent(Parent, Qt::Widget);
    Form->setWindowFlag(Qt::FramelessWindowHint, true);
    Form->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    Form->setGeometry(Rect.left(), Rect.top(), Rect.right() - Rect.left(), Rect.bottom() - Rect.top());
    Form->show();
    return previous;
}

// Returns true when the error number is one of those handled here, even if the text could not be
// improved. Text must hold the server's message on entry, since the helpers search it for names.
bool TfProtoMain::HandleOleError(const std::exception &E, QString &Text)
{
    const TServerErrorNumbers &n = ServerErrorNumbers();
    const auto *ole = dynamic_cast<const EOleException *>(&E);
    // Number 0 means that no number is set for this kind of error, so it matches nothing.
    auto carries = [ole](int Number) { return ole && Number != 0 && ole->ErrorCode == Number; };
    // A reference refused by a trigger (its own text names the using table)
    // or by a foreign key of the server.
    if (carries(n.UserError)) {
        referenceErrorText(Text);
        return true;
    }
    if (carries(547)) {
        // "... table "dbo.CHILD", column 'X'.": the using table.
        const int at = Text.indexOf(QStringLiteral("table \""));
        if (at >= 0) {
            const int start = at + 7;
            const int end = Text.indexOf(QLatin1Char('"'), start);
            QString table = end > start ? Text.mid(start, end - start) : QString();
            table = table.mid(table.indexOf(QLatin1Char('.')) + 1);
            if (!table.isEmpty()) {
                // The name is dressed up as the trigger wording that referenceErrorText reads. For
                // a known table the helper replaces that text; if it still starts with "because ",
                // the table was not found and the server's message is kept.
                QString shaped = QStringLiteral("because ") + table + QLatin1Char(' ');
                referenceErrorText(shaped);
                if (!shaped.startsWith(QStringLiteral("because ")))
                    Text = shaped;
            }
        }
        return true;
    }
    if (carries(n.DuplicateKey1) || carries(n.DuplicateKey2)) {
        ShowConstraintError(Text);
        return true;
    }
    if (carries(n.LowestApplicationError)) {
        HandleDBError(E, n.LowestApplicationError, Text);
        return true;
    }
    return false;
}

// Reads the table name that follows "because ": 8 characters are skipped and the name runs to the
// next blank or to the end, so "because ORDERS uses it" gives ORDERS. An unknown table, or no
// default access, leaves Text alone.
void TfProtoMain::referenceErrorText(QString &Text)
{
    const int at = Text.indexOf(QStringLiteral("because "));
    if (at < 0)
        return;
    const int start = at + 8;
    int end = Text.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = Text.size();
    const QString table = Text.mid(start, end - start).trimmed();
    if (table.isEmpty())
        return;
    TDBAccess *access = TDBAccess::GetDefaultDBAccess();
    TTableProps *props = access ? access->FindTableProps(table) : nullptr;
    if (!props)
        return;
    const QString title = props->GetLabel();
    FindLCCTable(QStringLiteral("sys_msg"));
    // The record named by the deletion question (" 'code'").
    QString record = lccLastRecordCode.trimmed();
    // The code comes in apostrophes: 'A12' becomes A12. A blank code selects the message that
    // names just the table.
    if (record.size() >= 2 && record.startsWith(QLatin1Char('\'')) && record.endsWith(QLatin1Char('\'')))
        record = record.mid(1, record.size() - 2);
    if (!record.trimmed().isEmpty())
        Text = Format(lccDeleteUsedInTableFmt, record, title);
    else
        Text = Format(lccRecordUsedInTableFmt, title);
    // Emptied after use, so that a later error does not name this record.
    lccLastRecordCode.clear();
}

// Replaces Text by a message that names the fields of the violated unique index. When no candidate
// table has an index named in the text, Text stays as the server sent it.
void TfProtoMain::ShowConstraintError(QString &Text)
{
    TDBAccess *access = TDBAccess::GetDefaultDBAccess();
    if (!access)
        return;
    // The table: the cache whose save failed, else the first quoted name
    // that is a known table ("dbo.T" counts as T).  A table counts only
    // when one of its unique indexes is named in the text, so a cache left
    // from an earlier failed save does not take an unrelated error.
    TDBCache *saving = TDBCache::FailedCache();
    QList<QPair<TTableProps *, TDBCache *>> candidates;
    // The failed cache comes first because it can supply display labels and the values of the
    // record; the quoted names carry a table and no cache.
    if (saving)
        if (TTableProps *t = access->FindTableProps(TDBCache::GetDataSetTableName(saving)))
            candidates << qMakePair(t, saving);
    for (QString name : protomain_cpp::quotedTexts(Text)) {
        name = name.mid(name.indexOf(QLatin1Char('.')) + 1);
        if (TTableProps *t = access->FindTableProps(name))
            candidates << qMakePair(t, static_cast<TDBCache *>(nullptr));
    }
    for (const auto &[props, cache] : candidates) {
        TTableStructEngine engine;
        try {
            // A structure that cannot be read counts as no match, and the next candidate is tried.
            // An exception from here would hide the error being reported.
            engine.Unattended = true;
            engine.OpenExistingTable(access, props->TableName);
        } catch (const std::exception &) {
            continue;
        }
        for (const TStructIndexRow &index : engine.IndexRows) {
            if (!(index.UNIQUE || index.PK))
                continue;
            // The apostrophes are part of the search, so index UX_A is not found inside 'UX_AB'.
            if (!Text.contains(QLatin1Char('\'') + index.NAME + QLatin1Char('\''), Qt::CaseInsensitive))
                continue;
            QStringList labels, pairs;
            for (const QString &name : SplitNameList(index.FIELDS, TNameSeparators::Comma)) {
                TFieldProps *fp = props->FindField(name);
                TField *field = cache ? cache->FindField(name) : nullptr;
                // The label comes from the cache field, else from the table's field description,
                // else it is the bare column name.
                const QString label = field ? field->DisplayLabel() : fp ? fp->GetLabel() : name;
                labels << label;
                // Null values are left out, so the list of values can be shorter than the list of
                // labels or missing altogether.
                if (field && !field->IsNull())
                    pairs << label + QLatin1Char('=') + SqlStr(field->AsString());
            }
            const QString title = cache && !cache->Title.isEmpty() ? cache->Title : props->GetLabel();
            QStringList lines;
            lines << lcDBErrors->FormatConst(1, title);
            // An index on one field takes text 2, one on two or more fields text 3. Text 4 with
            // the values follows when at least one value is known.
            lines << lcDBErrors->FormatConst(labels.size() == 1 ? 2 : 3, labels.join(QStringLiteral(", ")));
            if (!pairs.isEmpty())
                lines << lcDBErrors->FormatConst(4, pairs.join(QStringLiteral(", ")));
            Text = lines.join(QLatin1Char('\n'));
            return;
        }
    }
}

// Replaces Text by the message that the table KRN_CUSTOM_ERROR_MESSAGE holds for the error's code.
// Failures on the way end quietly and the original text is shown.
void TfProtoMain::HandleDBError(const std::exception &E, int ErrorNumber, QString &Text)
{
    protomain_cpp::TCustomMessages &store = protomain_cpp::customMessages();
    TDBAccess *access = TDBAccess::GetDefaultDBAccess();
    if (!access)
        return;
    // Texts and the table test belong to one database, so another default access, or the
    // destruction of the old one, empties the store.
    if (store.Access != access) {
        store = protomain_cpp::TCustomMessages();
        store.Access = access;
    }
    try {
        // Asked once per access. If the question itself fails, State stays 0 and the next error
        // asks again.
        if (store.State == 0)
            store.State = access->TableExists(QStringLiteral("KRN_CUSTOM_ERROR_MESSAGE")) ? 1 : 2;
    } catch (const std::exception &) {
        return;
    }
    if (store.State != 1)
        return;
    QString code;
    // The code is the text of the first server message with this error number; without such a
    // message the exception's own text serves as the code.
    if (const auto *ole = dynamic_cast<const EOleException *>(&E)) {
        code = ole->Message();
        for (const TDbMessage &m : ole->Errors())
            if (m.nativeError == ErrorNumber) {
                code = m.text;
                break;
            }
    }
    code = code.trimmed();
    if (code.isEmpty())
        return;
    const QString key = code.toUpper();
    auto found = store.Texts.constFind(key);
    // Keys are in upper case to agree with the Upper() comparison in the query. A code without a
    // message is stored with an empty text, so it is not asked for again, while a failed query
    // stores nothing and is repeated next time.
    if (found == store.Texts.constEnd()) {
        QString message;
        try {
            TLightQuery q;
            q.SetAccess(access);
            q.MacroCheck = false;
            q.SetSQL(QStringLiteral("select KRN_CUSTOM_ERROR_MESSAGE_ID ID, MSG from KRN_CUSTOM_ERROR_MESSAGE "
                                    "where Upper(CODE) = Upper(:CODE)"));
            q.ParamByName(QStringLiteral("CODE"))->SetAsString(code);
            q.Open();
            // An ID of 0 or null counts as no message.
            if (!q.IsEmpty() && q.FieldByName(QStringLiteral("ID"))->AsInteger() != 0)
                message = access->GetLangText(q.FieldByName(QStringLiteral("MSG"))->AsString()).trimmed();
        } catch (const std::exception &) {
            return;
        }
        found = store.Texts.insert(key, message);
    }
    if (!found.value().isEmpty())
        Text = found.value();
}

// The help file name comes from the HelpFile property of the active window, else from that of the
// application. CallHelp is set to false on every path, and the result tells whether the file was
// opened.
bool TfProtoMain::ShowContextHelp(quint16, int, bool &CallHelp)
{
    CallHelp = false;
    QWidget *active = QApplication::activeWindow();
    QString name = active ? active->property("HelpFile").toString() : QString();
    if (name.trimmed().isEmpty())
        name = qApp->property("HelpFile").toString();
    if (name.trimmed().isEmpty()) {
        OrvShowMessage(GetOrvLocalData()->HelpLC->GetConst(1), mtError);
        return false;
    }
    // The name is tested first: a missing name is reported even without an active window, whereas
    // a known name without an active window ends silently.
    if (!active)
        return false;
    const QString file = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/') +
                         name.trimmed();
    const auto &open = ProtoMainHostHooks().OpenHelpFile;
    int code = 0;
    try {
        code = open ? open(file) : OpenFileViaShellExecute(file, false);
    } catch (const std::exception &e) {
        OrvShowMessage(QString::fromUtf8(e.what()), mtError);
        return false;
    }
    // Follows the ShellExecute convention, in which values above 32 mean success. A registered
    // OpenHelpFile hook has to answer in the same way.
    if (code > 32)
        return true;
    OrvShowMessage(GetErrorCodeMessage(code, file), mtError);
    return false;
}

void TfProtoMain::GetLinkVTSIniName(QString &FileName) { DefaultLinkVTSIniName(FileName); }

bool TfProtoMain::IsAdministrator()
{
    TDBAccess *access = TDBAccess::GetDefaultDBAccess();
    return access && access->IsAdministrator();
}

// The replacement depends on the list form class as well; without a class an empty class name is
// asked for.
void TfProtoMain::ReassignDocumentName(const QString &Name, TOrvClass ListFormClass, QString &NewName)
{
    NewName = ReassignQueriesCache().ReassignedName(Name, ListFormClass ? ListFormClass->Name() : QString());
}

TDBListForm *TfProtoMain::OpenDocument(const QString &Name, TOrvClass ListFormClass, const QString &Caption,
                                       TOpenListFlags Flags, const TDocumentOpenParams *Params)
{
    QString name = Name;
    // The key must be set before ActivateOpenList, which compares it with the file names of the
    // open lists when it gets no module class. A null result here means that an open list was
    // brought to the front.
    ReassignDocumentName(Name, ListFormClass, name);
    CurrentDocumentKey() = KrnEnv().SharedDocsPath + name;
    if (!(Flags & OpenListFlag::AlwaysNew) && ActivateOpenList(nullptr))
        return nullptr;
    // The module lives with the list that takes it (freed here otherwise).
    std::unique_ptr<TDBData> module(CreateDataModule<TDBData>(nullptr));
    module->LoadDocument(name);
    // The pending data module is cleared when the opening ends, also on
    // failure.
    protomain_cpp::pendingModule() = module.get();
    const auto pending = OnScopeExit([] { protomain_cpp::pendingModule() = nullptr; });
    if (Params) {
        module->setProperty("OpenParams", Params->Values);
        if (Params->Options.indexOf(QStringLiteral("SHOW_MODAL")) > 0 && (Flags & OpenListFlag::MayBeModal))
            Flags = TOpenListFlags((Flags & ~OpenListFlag::MayBeModal) | OpenListFlag::Modal);
    }
    TDBListForm *list = OpenListOfKind(nullptr, ListFormClass, ListKind::Document, Caption, Flags);
    if (module->parent())
        module.release();
    return list;
}

TDBListForm *TfProtoMain::OpenTreeList(TOrvClass DataModuleClass, TOrvClass ListFormClass, const QString &Caption,
                                       TOpenListFlags Flags)
{
    return OpenListOfKind(DataModuleClass, ListFormClass, ListKind::Tree, Caption, Flags);
}

TDBListForm *TfProtoMain::OpenListFor(QWidget *Parent, const QString &Name, TDBRequest *Request,
                                      TOrvClass ListFormClass, TOpenListFlags Flags)
{
    return OpenListForm(Parent, Name, Request, ListFormClass, QString(), Flags);
}

// Opens a list inside Parent. With Name the list shows a document; without it Request is required,
// and the list works on a copy in a module of its own.
TDBListForm *TfProtoMain::OpenListForm(QWidget *Parent, const QString &Name, TDBRequest *Request,
                                       TOrvClass ListFormClass, const QString &ListName, TOpenListFlags Flags)
{
    TDBListForm *list = nullptr;
    const auto clear = OnScopeExit([] { protomain_cpp::pendingModule() = nullptr; });
    const bool registered = Flags & OpenListFlag::Registered;
    if (!Name.isEmpty()) {
        QString name = Name;
        ReassignDocumentName(Name, ListFormClass, name);
        CurrentDocumentKey() = KrnEnv().SharedDocsPath + name;
        // A registered list that is already open for this document and class is used again and
        // moved to the new parent; it just takes the new list name when that differs.
        if (registered && ListFormClass) {
            list = FindOpenList(CurrentDocumentKey(), ListFormClass->Name());
            if (list && list->ListName != ListName)
                list->SetListName(ListName);
        }
        if (!list) {
            std::unique_ptr<TDBData> module(CreateDataModule<TDBData>(nullptr));
            module->LoadDocument(name);
            protomain_cpp::pendingModule() = module.get();
            // NoShow, because the list is shown at the end of this method, after it has been given
            // its parent.
            list = CreateListForm(nullptr, ListFormClass, ListKind::Document, QString(), ListName,
                                  TOpenListFlags(Flags | OpenListFlag::NoShow));
            if (module->parent())
                module.release();
        }
        // A new list is entered in the registry when no entry has this key yet, compared without
        // regard to case, so an existing entry is not displaced.
        if (registered && list && FindOpenList(CurrentDocumentKey(), list->ClassName()) != list) {
            bool present = false;
            TOpenListRegistry *reg = GetOpenListRegistry();
            for (int i = 0; i < reg->Count(); ++i)
                present = present || reg->Name(i).compare(CurrentDocumentKey(), Qt::CaseInsensitive) == 0;
            if (!present)
                RegisterOpenList(CurrentDocumentKey(), list);
        }
    } else {
        if (!Request)
            RaiseDBKernelError(QStringLiteral("Not assigned DBRequest"));
        std::unique_ptr<TDBData> module(CreateDataModule<TDBData>(nullptr));
        // The caller keeps its request. The copy, like the cache, is a child of the module and
        // goes with it.
        auto *request = new TDBRequest(module.get());
        request->SetDBAccess(Request->DBAccess());
        request->Assign(*Request);
        auto *cache = new TDBCache(module.get());
        cache->SetRequest(request);
        module->MainCache = cache;
        module->Request = request;
        protomain_cpp::pendingModule() = module.get();
        list = OpenListOfKind(nullptr, ListFormClass, ListKind::Document, QString(),
                              TOpenListFlags(Flags | OpenListFlag::NoShow));
        if (module->parent())
            module.release();
    }
    if (!list)
        return nullptr;
    // The choices in the search panel's combo boxes are noted before the list is moved and set
    // again before it is shown, so the move does not change them.
    QList<QPair<QComboBox *, int>> combos;
    for (QComboBox *c : list->pSearch->findChildren<QComboBox *>())
        combos << qMakePair(c, c->currentIndex());
    list->setParent(Parent, Qt::Widget);
    list->setWindowState(Qt::WindowMaximized);
    if (Parent)
        list->setGeometry(Parent->rect());
    list->ToolBarMenu->setVisible(false);
    if (QAction *close = list->tbClose)
        close->setVisible(false);
    for (const auto &c : combos)
        c.first->setCurrentIndex(c.second);
    list->show();
    list->FormActivate();
    return list;
}

TDBListForm *TfProtoMain::OpenListOfKind(TOrvClass DataModuleClass, TOrvClass ListFormClass, int Kind,
                                         const QString &Caption, TOpenListFlags Flags)
{
    return CreateListForm(DataModuleClass, ListFormClass, Kind, Caption, QString(), Flags);
}

// The open operations end here. Null is returned when an open list was activated instead, or when
// the new list was destroyed while it was being shown.
TDBListForm *TfProtoMain::CreateListForm(TOrvClass DataModuleClass, TOrvClass ListFormClass, int Kind,
                                         const QString &Caption, const QString &ListName, TOpenListFlags Flags)
{
    // This test is for lists with a module class. Document lists pass no class, and OpenDocument
    // has already looked for theirs.
    if (!(Flags & OpenListFlag::AlwaysNew) && DataModuleClass && ActivateOpenList(DataModuleClass))
        return nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = OnScopeExit([] { QApplication::restoreOverrideCursor(); });
    // Without a given class the kind decides. The default can be null too, when the tree or
    // document form is not registered, and that ends in the exception below.
    if (!ListFormClass)
        ListFormClass = GetDefaultListFormClass(Kind);
    if (!ListFormClass)
        throw Exception(QStringLiteral("No list form class is registered for the list kind %1.").arg(Kind));
    TDBListForm::TDataModuleFactory factory;
    // For a document list the factory stays empty; its module is the pending one, which the list
    // gets through PendingDataModule.
    if (DataModuleClass)
        factory = [DataModuleClass](TDBListForm *Owner) {
            return protomain_cpp::createDataModule(DataModuleClass, Owner);
        };
    QString caption = Caption;
    // Captions can come from menu items, so the first accelerator mark is taken out: "&Orders"
    // becomes "Orders".
    const int amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        caption.remove(amp, 1);
    TDBListForm *list = TDBListForm::CreateListOfClass(
        ListFormClass, nullptr, factory, Flags & OpenListFlag::NoRightsCheck, Flags & OpenListFlag::Second,
        Flags & OpenListFlag::LoadWhole, caption, ListName);
    // The pending document module lives as long as its list.
    if (TDBData *pending = protomain_cpp::pendingModule(); !DataModuleClass && pending &&
                                                          list->DataModule() == pending && !pending->parent())
        pending->setParent(list);
    if (Flags & OpenListFlag::NoOwner)
        list->CloseAction = TDBListForm::caHide;
    if (!(Flags & OpenListFlag::NoShow)) {
        // A modal list can be closed and deleted before ShowListModal returns. The QPointer turns
        // null in that case, and null is what the caller then gets.
        QPointer<TDBListForm> guard(list);
        try {
            if (Flags & OpenListFlag::Modal)
                list->ShowListModal();
            else
                list->show();
        } catch (...) {
            // A list that fails to show is deleted here, unless it is already gone, because the
            // caller gets the exception and no pointer to free.
            delete guard.data();
            throw;
        }
        return guard.data();
    }
    return list;
}

TDBListForm *TfProtoMain::OpenTableList(const QString &TableName, TOrvClass ListFormClass, const QString &Caption,
                                        TOpenListFlags Flags)
{
    // The name has to be set before the call, since the module's constructor reads it. AlwaysNew
    // is needed because ActivateOpenList compares module classes: a list of another table has the
    // same class and would be brought forward instead.
    protomain_cpp::pendingTableName() = TableName;
    return OpenListOfKind(TSingleTableDataModule::ClassInfo(), ListFormClass, ListKind::Plain, Caption,
                          TOpenListFlags(Flags | OpenListFlag::AlwaysNew));
}

// Gives the display text of a value in Source by the rules of the matching field of Cache. Text is
// left as it came unless both fields exist and the cache field has an OnGetText handler.
void TfProtoMain::GetFieldDisplayValue(TDBCache *Cache, TDataSet *Source, const QString &FieldName, QString &Text)
{
    if (!Cache || !Source)
        return;
    TField *cacheField = Cache->FindField(FieldName);
    TField *source = Source->FindField(FieldName);
    if (!cacheField || !cacheField->OnGetText || !source)
        return;
    // The handler belongs to the cache field but is given the source field, so it formats the
    // value of Source.
    auto applyHandler = [&] {
        QString t;
        cacheField->OnGetText(source, t, true);
        Text = t;
    };
    // The field description decides first, and each of its cases returns. The data type of the
    // cache field counts only for fields without a description.
    if (TFieldProps *props = Cache->FindFieldProps(FieldName)) {
        switch (props->DataType) {
        case dtBoolean:
            Text = GetBooleanText(source);
            return;
        case dtLangString:
        case dtLangMemo:
            if (TDBAccess *access = protomain_cpp::accessOf(Cache))
                Text = access->GetLangText(source->AsString());
            return;
        case dtDurationMinutes:
            applyHandler();
            return;
        default:
            // Fields of other types change Text only when they have a fixed value list; otherwise
            // the incoming text stands.
            if (protomain_cpp::hasLookupLists(props))
                Text = props->GetLookupText(source->AsString());
            return;
        }
    }
    switch (cacheField->DataType()) {
    case ftBoolean:
        Text = GetBooleanText(source);
        return;
    case ftDate:
    case ftTime:
    case ftDateTime:
        // Dates and times do not ask the handler: the incoming text is brought into line with the
        // edit mask.
        Text = NormalizeMaskedDateText(Text, cacheField->EditMask());
        return;
    default:
        applyHandler();
        return;
    }
}

// Answers whether Operation is allowed on the data set's table. The mask of the rights hook, or
// true without a hook, is the starting point, and the rules for particular tables follow.
bool TfProtoMain::CheckTableRight(TDataSet *DataSet, int Operation, QObject *)
{
    const QString table = protomain_cpp::tableOf(DataSet);
    bool result = true;
    const auto &rights = ProtoMainHostHooks().TableRights;
    // Each operation is one bit of the mask. With mask 10, operation 1 is allowed (10 shifted by 1
    // is 5, which is odd) and operation 2 is not (the shift gives 2). A number outside 0 to 7 is
    // refused.
    if (rights)
        result = Operation >= 0 && Operation <= 7 && ((rights(DataSet, nullptr) >> Operation) & 1);
    // The trace tables can just be viewed, whatever the mask says and for administrators too.
    if (Operation != TableRight::View &&
        (table.compare(QLatin1String("KRN_SYS_TRACE"), Qt::CaseInsensitive) == 0 ||
         table.compare(QLatin1String("KRN_SYS_TRACE_LOG"), Qt::CaseInsensitive) == 0))
        return false;
    // Without a rights callback only administrators change the users, the
    // roles and their rights.
    if (!rights && protomain_cpp::isRightsTable(table) && Operation >= TableRight::Edit &&
        Operation <= TableRight::Delete)
        result = IsAdministrator();
    // Reached with a positive answer, so these rules can narrow the mask but not widen it.
    if (result && table == QLatin1String("JOBS")) {
        TField *systemField = DataSet ? DataSet->FindField(QStringLiteral("IS_SYSTEM")) : nullptr;
        // A data set without the IS_SYSTEM field counts as a system job. Deleting is then refused
        // even to an administrator, while editing needs an administrator in both cases.
        const bool isSystem = !systemField || systemField->AsBoolean();
        if (Operation == TableRight::Edit)
            result = IsAdministrator();
        else if (Operation == TableRight::Delete)
            result = !isSystem && IsAdministrator();
    }
    return result;
}

// The base answer refuses no record. The record editors reach this method through the hook that
// InstallProtoMainHooks sets.
bool TfProtoMain::CanOpenRecord(const QString &, int, int, QObject *) { return true; }

TOrvClass TfProtoMain::GetLookupEditorClass(TDBCache *, int, const QString &, qint64) { return nullptr; }

TOrvClass TfProtoMain::GetEditorClassFor(const QString &, QObject *) { return nullptr; }

void TfProtoMain::FreeOpenListRegistry() { FreeOpenLists(); }

// ---- error texts

void TfProtoMain::GetErrorText(QObject *Sender, const std::exception &E, QString &Text)
{
    // Exceptions of the library carry their text in Message(); for others the bytes of what() are
    // read as UTF-8.
    const auto *own = dynamic_cast<const Exception *>(&E);
    Text = own ? own->Message() : QString::fromUtf8(E.what());
    if (dynamic_cast<const EOleException *>(&E)) {
        // The result is not needed: Text already holds the server's message, and an unrecognised
        // error leaves it so.
        HandleOleError(E, Text);
        return;
    }
    // This wording comes from a client data set that refuses a duplicate on its own, without a
    // server error number.
    if (dynamic_cast<const EDatabaseError *>(&E) && Text.startsWith(QStringLiteral("Key violation")))
        keyViolationText(Sender, Text);
}

void TfProtoMain::keyViolationText(QObject *Sender, QString &Text)
{
    // An in-place editor stands for its grid.
    QObject *s = Sender;
    // The sender is usually the focused control, so the walk goes up through the parents until it
    // meets a grid. Without a grid over a client data set the text stays.
    while (s && !dynamic_cast<TPowerDBGrid *>(s))
        s = s->parent();
    auto *grid = dynamic_cast<TPowerDBGrid *>(s);
    auto *dataSet = grid ? dynamic_cast<TClientDataSet *>(grid->DataSet()) : nullptr;
    if (!dataSet)
        return;
    const TIndexDefs &defs = dataSet->IndexDefs();
    // The first unique or primary index decides, and the loop ends there even when its fields are
    // all empty. With code A1 and name Bolt the message gets "code: A1,name: Bolt".
    for (int i = 0; i < defs.Count(); ++i) {
        const TIndexDef &d = defs.Items(i);
        if (!(d.Options & (ixUnique | ixPrimary)))
            continue;
        QStringList pairs;
        for (const QString &name : SplitNameList(d.Fields)) {
            TField *f = dataSet->FindField(name);
            if (!f || f->IsNull() || f->AsString().isEmpty())
                continue;
            pairs << f->DisplayLabel().toLower() + QStringLiteral(": ") + f->DisplayText();
        }
        if (!pairs.isEmpty())
            Text = LC1->FormatConst(2, pairs.join(QLatin1Char(',')));
        return;
    }
}

void TfProtoMain::ApplicationException(QObject *Sender, const std::exception &E)
{
    QString text;
    GetErrorText(Sender, E, text);
    OrvShowMessage(text, mtError);
}

// ---- menus

int TfProtoMain::BuildWindowMenu(QMenu *Menu)
{
    // Puts numbered entries for the open lists, editors and report windows at the top of Menu and
    // returns how many there are. The active window, this form, and hidden or disabled windows are
    // left out.
    QWidget *active = QApplication::activeWindow();
    int n = 0;
    for (QWidget *w : protomain_cpp::screenForms()) {
        // Reset on each window, so that a number from an earlier build does not match an entry of
        // this one.
        w->setProperty("Tag", 0);
        if (w == active || w == this || !w->isVisible() || !w->isEnabled() || !protomain_cpp::isListOrEditor(w))
            continue;
        ++n;
        w->setProperty("Tag", n);
        auto *item = new QAction(QStringLiteral("&%1 %2").arg(QString::number(n), w->windowTitle()), Menu);
        item->setProperty("Tag", n);
        const QList<QAction *> actions = Menu->actions();
        // Entry n goes in front of the action at index n - 1, so the entries stay in order above
        // what the menu held. Past the end value() gives null, and insertAction then appends.
        Menu->insertAction(actions.value(n - 1), item);
        connect(item, &QAction::triggered, this, [n] {
            // The window is found again by its number and not by a stored pointer, so an entry
            // whose window has been destroyed does nothing.
            for (QWidget *f : protomain_cpp::screenForms())
                if (f->property("Tag").toInt() == n) {
                    ShowAndFocusForm(f);
                    return;
                }
        });
    }
    return n;
}

void TfProtoMain::CopyMainMenu(QMenu *Menu)
{
    // "Minimize" and a separator go on top of the copy (below what the menu
    // held before: the window list of the combined menu).
    const qsizetype before = Menu->actions().size();
    for (QAction *top : MainMenuBar->actions())
        if (top->isVisible() && top->isEnabled())
            if (QAction *copy = CopyMenuItemTree(top, false)) {
                copy->setParent(Menu);
                Menu->addAction(copy);
            }
    // When nothing was copied there is no "Minimize" entry either.
    if (Menu->actions().size() == before)
        return;
    // The separator goes before the first copied item and "Minimize" before the separator, which
    // gives: former items, "Minimize", separator, copy.
    QAction *first = Menu->actions().at(before);
    QAction *separator = new QAction(Menu);
    separator->setSeparator(true);
    Menu->insertAction(first, separator);
    auto *minimize = new QAction(LC1->GetConst(1), Menu);
    minimize->setObjectName(QStringLiteral("mMinimize"));
    Menu->insertAction(separator, minimize);
    connect(minimize, &QAction::triggered, this, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu *>(w))
                w->showMinimized();
    });
}

void TfProtoMain::PopupWindowMenu(const QPoint &Point)
{
    mWind->clear();
    BuildWindowMenu(mWind);
    // With no other window to offer, the main menu's copy is shown instead.
    if (!mWind->actions().isEmpty())
        mWind->popup(Point);
    else
        mMain->popup(Point);
}

void TfProtoMain::ShowWindowMenuAtButton(QObject *Sender)
{
    auto *w = qobject_cast<QWidget *>(Sender);
    // An action has no window of its own, so the first widget it is attached to stands for it. If
    // there is none, the menu opens over this form.
    if (!w)
        if (auto *action = qobject_cast<QAction *>(Sender))
            for (QObject *o : action->associatedObjects())
                if ((w = qobject_cast<QWidget *>(o)))
                    break;
    QWidget *form = w ? w->window() : this;
    PopupWindowMenu(form->mapToGlobal(QPoint(0, 34)));
}

void TfProtoMain::RebuildCombinedMenu()
{
    mComb->clear();
    // The window list has to come first, because CopyMainMenu puts its items below what the menu
    // already holds. With two windows, index 2 is "Minimize", and the separator goes in front of
    // it.
    const int n = BuildWindowMenu(mComb);
    CopyMainMenu(mComb);
    if (n > 0) {
        auto *separator = new QAction(mComb);
        separator->setSeparator(true);
        mComb->insertAction(mComb->actions().value(n), separator);
    }
}

void TfProtoMain::BuildReportMenu()
{
    // The entries are read from the program's ini file once; RebuildReportMenu resets the flag to
    // read them again. A program without an ini file name also counts as loaded, with an empty
    // list.
    if (!reportsLoaded_) {
        reportEntries_.clear();
        const QString ini = KrnEnv().ProgramIniFileName;
        if (!ini.isEmpty()) {
            TIniFileFake file(ini);
            auto read = [&file](const QString &Section) {
                TStringList names;
                file.ReadSection(Section, &names);
                QStringList values;
                for (int i = 0; i < names.Count(); ++i)
                    values << file.ReadString(Section, names.Get(i), QString());
                return values;
            };
            reportEntries_ = read(QStringLiteral("DEFAULT_REPORTS"));
            // The count marks the border between the two sections. With 3 reports and 2 batches,
            // indexes 0 to 2 are reports and 3 and 4 are batches.
            defaultReportCount_ = int(reportEntries_.size());
            reportEntries_ += read(QStringLiteral("DEFAULT_BATCH_REPORTS"));
        }
        reportsLoaded_ = true;
    }
    if (reportEntries_.isEmpty())
        return;
    if (!mStat->actions().isEmpty())
        reportItems_ << mStat->addSeparator();
    for (int i = 0; i < reportEntries_.size(); ++i) {
        const QString entry = reportEntries_.at(i);
        // The caption is the part before the first semicolon; the hook receives the whole entry.
        QAction *item = mStat->addAction(entry.section(QLatin1Char(';'), 0, 0));
        item->setProperty("Tag", i);
        const bool batch = i >= defaultReportCount_;
        connect(item, &QAction::triggered, this, [entry, batch] {
            const auto &run = batch ? ProtoMainHostHooks().RunBatchLink : ProtoMainHostHooks().RunReportLink;
            if (run)
                run(entry);
        });
        reportItems_ << item;
    }
}

void TfProtoMain::RebuildReportMenu()
{
    reportsLoaded_ = false;
    // Only items that still belong to the statistics menu are deleted, which also takes them off
    // the menu.
    for (const auto &item : reportItems_)
        if (item && item->parent() == mStat)
            delete item.data();
    reportItems_.clear();
    BuildReportMenu();
}

void TfProtoMain::ShowReportList(bool Batches)
{
    // There is one window for reports and one for batches. A pointer to a closed and destroyed
    // window is null, so the list is then created again.
    QPointer<QWidget> &window = Batches ? batchList_ : reportList_;
    if (window) {
        ShowAndFocusForm(window);
        return;
    }
    const auto &make = ProtoMainHostHooks().CreateReportList;
    if (!make)
        return;
    // The menu is hidden while the hook builds the list, and the guard brings it back even when
    // the hook throws.
    mStat->menuAction()->setVisible(false);
    const auto visible = OnScopeExit([this] { mStat->menuAction()->setVisible(true); });
    window = make(Batches, this);
    if (window)
        window->show();
}

void TfProtoMain::mmAboutClick(QAction *Item) { ShowAboutBox(Item ? Item->text() : QString(), this); }

void TfProtoMain::mReplClick()
{
    OpenTreeList(TdmRepl::ClassInfo(), nullptr, mRepl->text(), 0);
}

// ---- IListMainForm

TDBData *TfProtoMain::PendingDataModule() { return protomain_cpp::pendingModule(); }

void TfProtoMain::WindowButtonClick(TDBListForm *List) { ShowWindowMenuAtButton(List ? List->tbWindows : nullptr); }

bool TfProtoMain::CheckTableRight(TDBCache *Cache, int Operation, TDBListForm *List)
{
    // The casts select the overload that takes a data set. With the original types the call would
    // choose this method again and not end.
    return CheckTableRight(static_cast<TDataSet *>(Cache), Operation, static_cast<QObject *>(List));
}

// ---- events

void TfProtoMain::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // The entries are built at the first showing; later showings find the flag set and do not add
    // them twice.
    if (!reportsLoaded_)
        BuildReportMenu();
}

void TfProtoMain::closeEvent(QCloseEvent *event)
{
    // The windows are asked before the registry of open lists is freed, so a refusal leaves the
    // lists as they are.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FreeOpenListRegistry();
    TForm::closeEvent(event);
}

// Asks the visible, enabled forms in screen order. The first one that refuses is brought to the
// front, and the rest are not asked.
bool TfProtoMain::FormCloseQuery()
{
    for (QWidget *w : protomain_cpp::screenForms()) {
        if (w == this || !w->isEnabled() || !w->isVisible())
            continue;
        auto *form = dynamic_cast<TorvCustomForm *>(w);
        if (!form)
            continue;
        bool canClose = true;
        form->FormCloseQuery(this, canClose);
        if (!canClose) {
            ShowAndFocusForm(w);
            return false;
        }
    }
    return true;
}

bool TfProtoMain::event(QEvent *event)
{
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationFontChange)
        if (const auto &changed = ProtoMainHostHooks().SettingsChanged)
            changed();
    return TForm::event(event);
}

// Installed on the application, so it sees the events of all objects and has to sort out windows
// itself. Apart from Shift+Scroll Lock it passes events on.
bool TfProtoMain::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::Show:
        if (auto *w = qobject_cast<QWidget *>(Watched); w && w->isWindow() && !qobject_cast<QMenu *>(w))
            protomain_cpp::noteShown(w);
        break;
    case QEvent::WindowActivate:
        if (auto *w = qobject_cast<QWidget *>(Watched); w && w->isWindow() && !qobject_cast<QMenu *>(w))
            protomain_cpp::noteActivated(w);
        break;
    case QEvent::KeyPress: {
        // Shift+Scroll Lock: the language store editor for the current
        // language (once).
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_ScrollLock && (key->modifiers() & Qt::ShiftModifier) && !key->isAutoRepeat()) {
            // The flag holds while the editor call runs, so a second press during that time is
            // swallowed without opening another editor. The guard clears it even when the call
            // throws.
            static bool opening = false;
            if (!opening) {
                opening = true;
                const auto done = OnScopeExit([] { opening = false; });
                if (const auto &edit = ProtoMainHostHooks().EditLanguageStore)
                    edit();
                else
                    ShowLangStoreEditor();
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return TForm::eventFilter(Watched, Event);
}

// ------------------------------------------------------------ free operations

TOrvClass GetDefaultListFormClass(int Kind)
{
    // The tree and document forms are looked up by name, so the answer is null in a program that
    // does not register them.
    switch (Kind) {
    case ListKind::Tree:
        return GetTranslator()->FindClass(QStringLiteral("TDBTreeForm"));
    case ListKind::Document:
        return GetTranslator()->FindClass(QStringLiteral("TDBDocForm"));
    default:
        return TDBListForm::ClassInfo();
    }
}

// Brings an open list to the front and tells whether there was one. Without a class it compares
// document file names with CurrentDocumentKey, which the caller must have set.
bool ActivateOpenList(TOrvClass DataModuleClass)
{
    for (QWidget *w : protomain_cpp::screenForms()) {
        auto *list = dynamic_cast<TDBListForm *>(w);
        // Lists embedded in another widget, lists without a module and exclusive lists do not
        // count as open here.
        if (!list || list->parentWidget() || !list->DataModule() || list->IsExclusive())
            continue;
        TDBData *module = list->DataModule();
        const bool match = DataModuleClass
                               ? module->ClassName() == DataModuleClass->Name()
                               : module->FileName.compare(CurrentDocumentKey(), Qt::CaseInsensitive) == 0;
        if (!match)
            continue;
        QWidget *found = list;
        // A hidden or disabled list is represented by its active editor. If it has none, the
        // search goes on with the next window.
        if (!list->isEnabled() || !list->isVisible()) {
            found = list->GetActiveEditor();
            if (!found)
                continue;
        }
        ShowAndFocusForm(found);
        return true;
    }
    return false;
}

void ShowAndFocusForm(QWidget *Form)
{
    if (!Form)
        return;
    // A minimised window is restored first; raising it alone would leave it minimised.
    if (Form->isMinimized())
        Form->showNormal();
    Form->show();
    Form->raise();
    Form->activateWindow();
    Form->setFocus();
}

void RegisterNamedListFormClass(const QString &Name, TOrvClass ListFormClass)
{
    auto &list = protomain_cpp::namedListClasses();
    for (auto &item : list)
        if (item.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            item.Class = ListFormClass;
            return;
        }
    list.append({Name, ListFormClass});
}

TOrvClass FindNamedListFormClass(const QString &Name)
{
    for (const auto &item : protomain_cpp::namedListClasses())
        if (item.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return item.Class;
    return nullptr;
}

void RegisterReportWindowClass(TOrvClass FormClass)
{
    if (FormClass && !protomain_cpp::reportWindowClasses().contains(FormClass))
        protomain_cpp::reportWindowClasses().append(FormClass);
}

bool IsReportWindowClass(TOrvClass FormClass)
{
    return FormClass && protomain_cpp::reportWindowClasses().contains(FormClass);
}

bool IsChoiceField(TField *Field)
{
    if (!Field)
        return false;
    // Boolean fields always count as a choice. Others do so only when they belong to a cache and
    // their description has a fixed value list.
    auto *cache = qobject_cast<TDBCache *>(Field->DataSet());
    if (cache && Field->DataType() != ftBoolean)
        if (TFieldProps *props = cache->FindFieldProps(Field->FieldName()))
            return protomain_cpp::hasLookupLists(props);
    return Field->DataType() == ftBoolean;
}

// The full name of the document opened last: the shared documents path plus the name after
// reassignment. OpenDocument and OpenListForm write it, ActivateOpenList reads it.
QString &CurrentDocumentKey()
{
    static QString key;
    return key;
}

// Connects the lists, record editors, filter builder and user buttons with Main, or disconnects
// them when Main is null. FormCreate calls it with the form, the destructor with null.
void InstallProtoMainHooks(TfProtoMain *Main)
{
    protomain_cpp::mainForm() = Main;
    SetListMainForm(Main);
    SetReportMenuTexts(Main ? Main->RepLC : nullptr);
    TRecordEditorMainHooks &hooks = RecordEditorMainHooks();
    // User buttons of the document type open their document here (the
    // button's hint as the caption), unless the program gave them another
    // way.
    static bool ownsDocumentButtons = false;
    TUserBtnServices &buttons = UserBtnServices();
    // The filter builder's test of fields that take fixed values only.
    SetIsFixedValueFieldHook(Main ? TIsFixedValueField(&IsChoiceField) : TIsFixedValueField());
    // A chooser's folders list opens as the main form's tree list.
    FoldersTreeListOpener() = Main ? TFoldersListOpener([](TOrvClass DataModuleClass, TOrvClass ListFormClass,
                                                           quint16 Flags) -> TDBListForm * {
        TfProtoMain *m = ProtoMain();
        return m ? m->OpenTreeList(DataModuleClass, ListFormClass, QString(), Flags) : nullptr;
    })
                                   : TFoldersListOpener();
    if (!Main) {
        hooks = TRecordEditorMainHooks();
        // Only a handler installed here is withdrawn; one that the program supplied stays.
        if (ownsDocumentButtons)
            buttons.OpenDocument = nullptr;
        ownsDocumentButtons = false;
        return;
    }
    if (!buttons.OpenDocument) {
        ownsDocumentButtons = true;
        buttons.OpenDocument = [](TOrvLightForm *, const QString &Name, const QString &Hint) {
            TfProtoMain *m = ProtoMain();
            if (!m)
                throw Exception(QStringLiteral("MainForm is not assigned"));
            m->OpenDocument(Name, nullptr, Hint, 0);
        };
    }
    // The three callbacks ask ProtoMain() at each call instead of holding the form. Without a main
    // form they name no editor class and allow the record to open.
    hooks.GetEditorClassFor = [](const QString &TableName, QObject *Context) -> TOrvClass {
        TfProtoMain *m = ProtoMain();
        return m ? m->GetEditorClassFor(TableName, Context) : nullptr;
    };
    hooks.CanOpenRecord = [](const QString &TableName, int Operation, int Id, QObject *Form) {
        TfProtoMain *m = ProtoMain();
        return !m || m->CanOpenRecord(TableName, Operation, Id, Form);
    };
    hooks.GetLookupEditorClass = [](const QString &TableName, qint64 Key) -> TOrvClass {
        TfProtoMain *m = ProtoMain();
        return m ? m->GetLookupEditorClass(nullptr, 1, TableName, Key) : nullptr;
    };
}

void InstallProtoMain()
{
    RegisterComponentClass<TSingleTableDataModule>();
    RegisterFormClass<TfProtoMain>();
}
