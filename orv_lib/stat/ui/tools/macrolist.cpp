// The macro list.
#include "orv_lib/stat/ui/tools/macrolist.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/stat/ui/tools/toolparts.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

namespace macrolist_cpp {

// Shows and edits the rows of META_MACRO through one chain: Request feeds Cache, and DS passes the
// cache on to the grid, the code edit and the memo. The constructor builds the chain without a
// connection; Open has to follow, to bind the connection, create the table if the first opening
// fails, and attach the controls. Posts and deletions run into hooks on the cache that check the
// right and, for a post, the code. Closing goes through done, which posts a pending edit first,
// and Execute then reloads the connection's macros.
void addColumn(TPowerDBGrid *G, const char *Field, const QString &Title, int Width)
{
    TColumn *c = G->Columns()->Add();
    c->SetFieldName(QLatin1String(Field));
    c->SetFieldID(QLatin1String(Field));
    c->Title()->SetCaption(Title);
    c->SetWidth(Width);
}

// Adds one column to the table description, marked for creation. The label is kept as a custom
// line, so CODE gets "Label=Макрос", while META_MACRO_ID passes an empty label and gets no such
// line.
TFieldItem *field(TTableStruct &T, const char *Name, TDataType Type, int Size, bool Required, const QString &Label)
{
    TFieldItem *f = T.Fields->Add();
    f->FieldName = QLatin1String(Name);
    f->DataType = Type;
    f->Size = Size;
    if (Required)
        f->Options.Include(foRequired);
    if (!Label.isEmpty())
        f->Custom->Add(QStringLiteral("Label=") + Label);
    f->UpgradeAction = uaCreate;
    return f;
}

void index(TTableStruct &T, const char *Name, const char *Fields, TIndexStructOptions Options)
{
    TIndexItem *i = T.Indexes->Add();
    i->Name = QLatin1String(Name);
    i->IndexFields = QLatin1String(Fields);
    i->Options = Options;
    i->UpgradeAction = uaCreate;
}

} // namespace macrolist_cpp

TfMacroList::TfMacroList(QWidget *Parent) : QDialog(Parent)
{
    using namespace macrolist_cpp;
    setObjectName(QStringLiteral("fMacroList"));
    setWindowTitle(QStringLiteral("Macros"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // The number before "=" is the key given to GetConst and FormatConst: 1 refuses a built-in
    // code, 2 asks before a deletion, 3 and 4 name the action for the administrator check.
    // Renumbering a text means changing its calls too.
    LC1->SetConsts(QStringList{
        QStringLiteral("1=The code %s is reserved for internal system macros, please choose another code."),
        QStringLiteral("2=Удалить макрос \"%s\" ?"), QStringLiteral("3=change the SQL macros"),
        QStringLiteral("4=init macros")});

    Request = new TDBRequest(this);
    Request->SetName(QStringLiteral("Request"));
    Request->ParentPacketRecords = false;
    Request->PacketRecords = -1;
    TFromItem *from = Request->From().Add();
    from->SetTableName(QStringLiteral("META_MACRO"));
    from->SetAlias(QStringLiteral("M"));
    from->SetUpdates(true);
    for (const char *c : {"META_MACRO_ID", "CODE", "LIB", "MACRO"}) {
        TSelectItem *s = Request->Select().Add();
        s->SetText(QLatin1String(c));
        s->SetOrigin(QStringLiteral("M"));
    }
    Request->Order().Add()->SetText(QStringLiteral("CODE"));
    Cache = new TDBCache(this);
    Cache->SetName(QStringLiteral("Cache"));
    Cache->Options = CacheOption(coAutoFields) | CacheOption(coAutoFormats) | CacheOption(coAutoDisplay);
    Cache->SetRequest(Request);
    // The hooks sit on the cache and not on the buttons, so a row changed in the grid, the code
    // edit or the memo passes the same check as one added by "New".
    Cache->BeforePost = [this](TDataSet *D) { beforePost(D); };
    Cache->BeforeDelete = [this](TDataSet *) { checkWrite(); };
    DS = new TDataSource(this);
    DS->SetDataSet(Cache);
    // A state change, such as the start of an insert, can alter whether there is a row to delete,
    // so the buttons are worked out again.
    DS->OnStateChange = [this](TObject *) { updateButtons(); };

    auto *v = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical, this);
    G = new TPowerDBGrid(split);
    G->setObjectName(QStringLiteral("G"));
    G->SetOptions(GridOpts(dgTitles, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgEditing));
    addColumn(G, "CODE", QStringLiteral("Macro"), 140);
    addColumn(G, "LIB", QStringLiteral("Name"), 200);
    addColumn(G, "MACRO", QStringLiteral("Expression"), 260);
    G->SetResizeType(rtLastColumn);
    auto *bottom = new QWidget(split);
    auto *bv = new QVBoxLayout(bottom);
    bv->setContentsMargins(0, 0, 0, 0);
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(QStringLiteral("Macro"), bottom));
    fCode = new TDBEdit(bottom);
    fCode->setObjectName(QStringLiteral("fCode"));
    fCode->SetDataField(QStringLiteral("CODE"));
    codeRow->addWidget(fCode, 1);
    bv->addLayout(codeRow);
    bv->addWidget(new QLabel(QStringLiteral("Expression"), bottom));
    fMacro = new TOrvDBMemo(bottom);
    fMacro->setObjectName(QStringLiteral("fMacro"));
    fMacro->SetDataField(QStringLiteral("MACRO"));
    SetStatScriptFont(fMacro);
    bv->addWidget(fMacro, 1);
    split->addWidget(G);
    split->addWidget(bottom);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);
    auto *b = new QHBoxLayout;
    bNew = NewStatToolButton(this, "bNew", QStringLiteral("New"));
    bDelete = NewStatToolButton(this, "bDelete", QStringLiteral("Delete"));
    bClose = NewStatToolButton(this, "bClose", QStringLiteral("Close"));
    b->addWidget(bNew);
    b->addWidget(bDelete);
    b->addStretch(1);
    b->addWidget(bClose);
    v->addLayout(b);
    connect(bNew, &QPushButton::clicked, this, [this] {
        try {
            NewClick();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    });
    connect(bDelete, &QPushButton::clicked, this, [this] {
        try {
            DeleteClick();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    });
    connect(bClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    resize(640, 460);
}

// The child objects are deleted later, by the base class destructors. Cutting the links here,
// while everything is still alive, keeps a control from reaching for a source or cache that has
// gone before it, and lets a state change raised by the cut still find the buttons and the cache.
TfMacroList::~TfMacroList()
{
    G->SetDataSource(nullptr);
    fCode->SetDataSource(nullptr);
    fMacro->SetDataSource(nullptr);
    DS->SetDataSet(nullptr);
}

void TfMacroList::CreateMacroTable(TDBAccess *Access)
{
    using namespace macrolist_cpp;
    // Owns the version and the table description, which are needed only until Execute has run, so
    // both go with it at the end of the function.
    TComponent owner;
    auto *version = new TDBVersion(&owner);
    version->SetAccess(Access);
    auto *t = new TTableStruct(&owner);
    t->SetName(QStringLiteral("META_MACRO_1"));
    t->TableName = QStringLiteral("META_MACRO");
    t->System = true;
    t->UpgradeAction = uaCreate;
    t->SetDBVersion(version);
    t->Custom->Add(QStringLiteral("Label=Макросы"));
    t->Custom->Add(QStringLiteral("StatHidden=1"));
    field(*t, "META_MACRO_ID", dtAutoinc, 0, true, QString());
    field(*t, "CODE", dtString, 30, true, QStringLiteral("Макрос"));
    field(*t, "LIB", dtString, 50, false, QStringLiteral("Название"));
    field(*t, "MACRO", dtMemo, 0, false, QStringLiteral("Формула"));
    index(*t, "PrimaryKey", "META_MACRO_ID", TIndexStructOptions{idxPrimary, idxClastered});
    // The unique index makes the database refuse a second macro with the same code; beforePost
    // compares with the built-in codes only.
    index(*t, "idxCODE", "CODE", TIndexStructOptions{idxUnique});
    version->Execute();
}

void TfMacroList::Open(TDBAccess *Access)
{
    access_ = Access;
    Request->SetDBAccess(Access);
    const auto open = [this] {
        access_->AddMetaMacroProps();
        Cache->Open();
    };
    // The first attempt doubles as the test for the table: an Exception from it leads to creation.
    // The cache is closed before that, a user without the right leaves with the error of
    // CheckAdministrator, and a failure of the second attempt goes to the caller.
    try {
        open();
    } catch (const Exception &) {
        Cache->Close();
        access_->CheckAdministrator(LC1->GetConst(4));
        CreateMacroTable(access_);
        open();
    }
    canWrite_ = access_->IsAdministrator();
    G->SetReadOnly(!canWrite_);
    fCode->SetReadOnly(!canWrite_);
    fMacro->SetReadOnly(!canWrite_);
    // The controls are attached only after the cache is open and their read-only state is set, so
    // they do not offer editing to a user who may only read.
    G->SetDataSource(DS);
    fCode->SetDataSource(DS);
    fMacro->SetDataSource(DS);
    // State changes during the opening were handled while canWrite_ still had its old value, false
    // in a new window, so the buttons need this further call.
    updateButtons();
}

void TfMacroList::updateButtons()
{
    bNew->setEnabled(canWrite_ && Cache->Active());
    // The insert state counts by itself, so that the first row of an empty list can be given up
    // while it is still being typed.
    bDelete->setEnabled(canWrite_ && Cache->Active() && (!Cache->IsEmpty() || Cache->State() == dsInsert));
}

// Asks the connection anew at each change instead of relying on canWrite_, which Open sets once
// and which steers the buttons and read-only states.
void TfMacroList::checkWrite()
{
    if (access_)
        access_->CheckAdministrator(LC1->GetConst(3));
}

void TfMacroList::beforePost(TDataSet *DataSet)
{
    checkWrite();
    // Built-in lines have the form code=body. The part before the first "=" is compared without
    // outer spaces and without regard to case, so a line "Today=x" blocks a typed " TODAY ".
    // Raising here stops the post, and the row stays in edit.
    const QString code = DataSet->FieldByName(QStringLiteral("CODE"))->AsString().trimmed();
    for (const QString &line : access_->BuiltInMacroLines())
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(code, Qt::CaseInsensitive) == 0)
            RaiseDBKernelError(LC1->FormatConst(1, code));
}

void TfMacroList::NewClick()
{
    checkWrite();
    // The pending row is posted before a new one is started. If the post is refused, the exception
    // skips Append and the user stays on the faulty row.
    PostPending();
    Cache->Append();
    fCode->setFocus();
}

void TfMacroList::DeleteClick()
{
    checkWrite();
    const QString code = Cache->FieldByName(QStringLiteral("CODE"))->AsString();
    // A row still being inserted is not in the table yet, so cancelling the insert is all it
    // takes; Delete is for stored rows.
    if (Cache->State() == dsInsert) {
        if (AskYesNo(LC1->FormatConst(2, code)))
            Cache->Cancel();
    } else if (!Cache->IsEmpty() && AskYesNo(LC1->FormatConst(2, code))) {
        // Drops an unposted edit first, so that the row is deleted as stored and the edit is not
        // posted on the way.
        Cache->Cancel();
        Cache->Delete();
    }
    updateButtons();
}

void TfMacroList::PostPending()
{
    if (Cache->Active() && (Cache->State() == dsEdit || Cache->State() == dsInsert)) {
        // Enter and closing do not have to move the focus out of the code edit, so its text is
        // brought into the field before the post.
        fCode->UpdateData();
        Cache->Post();
    }
}

void TfMacroList::keyPressEvent(QKeyEvent *Event)
{
    // Enter posts the row and stops here, since QDialog would press its default button. In the
    // memo Enter belongs to the text, so the key is not taken over there.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && !fMacro->hasFocus()) {
        try {
            PostPending();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
        return;
    }
    QDialog::keyPressEvent(Event);
}

// QDialog's accept and reject both end in this virtual method, so "Close", Escape and the title
// bar's close button all post the pending edit, whatever the result code.
void TfMacroList::done(int Result)
{
    try {
        PostPending();
    } catch (const Exception &e) {
        // The edit stays: the window stays open with it.
        ShowErrorMessage(e.Message());
        return;
    }
    QDialog::done(Result);
}

void TfMacroList::Execute(TDBAccess *Access, QWidget *Owner)
{
    {
        TfMacroList list(Owner);
        // Set up before Open, so the macros are reloaded also when Open throws after creating the
        // table. Being declared after list, it runs while the list still exists.
        const auto reload = OnScopeExit([Access] { Access->LoadMacros(); });
        list.Open(Access);
        list.exec();
    }
}
