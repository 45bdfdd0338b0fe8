#include "orv_lib/stat/ui/descr/resdescredit.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "orv_lib/stat/resources/resources.h"
#include "orv_lib/stat/resources/restypes.h"
#include "orv_lib/stat/ui/descr/resdescrhistory.h"
#include "orv_lib/stat/ui/toolbutton.h"

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace resdescredit_cpp {

// The type of each tab, in the order of the page control.
constexpr int TabTypes[4] = {1, 2, 3, 0};

const char *const MarkText = " * ";

QStringList texts()
{
    return {QString::fromUtf8("cNoRes=Ресурс пока не сохранен"),
            QString::fromUtf8("AskClos=Описание ресурса было изменено."),
            QString::fromUtf8("1=Нет прав доступа"),
            QString::fromUtf8("5=Сохранить"),
            QString::fromUtf8("6=Выйти без сохранения"),
            QString::fromUtf8("7=Отмена"),
            QString::fromUtf8("10=\"%s\" не найден")};
}

QString okCaption() { return QString::fromUtf8("\xD0\x9E\xD0\x9A"); }

template <class T>
T *named(QWidget *Parent, const char *Name)
{
    auto *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    return w;
}

QPushButton *button(QWidget *Parent, const char *Name, const QString &Caption, const QString &Hint = QString())
{
    auto *b = named<QPushButton>(Parent, Name);
    b->setText(Caption);
    b->setToolTip(Hint);
    return b;
}

} // namespace resdescredit_cpp

TformResDescriptionEdit::TRightsErrorDialog &TformResDescriptionEdit::RightsErrorDialog()
{
    static TRightsErrorDialog dialog = [](const QString &Right) { ShowRightsError(Right, QString()); };
    return dialog;
}

TformResDescriptionEdit::TformResDescriptionEdit(QWidget *Owner) : TWithGlossForm(Owner)
{
    using namespace resdescredit_cpp;
    setObjectName(QStringLiteral("formResDescriptionEdit"));
    // A window of its own, also when a window owns it.
    setWindowFlag(Qt::Window);
    setWindowTitle(QString::fromUtf8("Описание ресурса"));
    resize(940, 560);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(texts());
    userNames_ = std::make_unique<TStringList>();
    tabIcons_[0] = style()->standardIcon(QStyle::SP_FileIcon);
    tabIcons_[1] = style()->standardIcon(QStyle::SP_DialogApplyButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    splitterAttributes = named<QSplitter>(this, "splitterAttributes");
    splitterAttributes->setOrientation(Qt::Horizontal);
    splitterAttributes->setChildrenCollapsible(false);
    layout->addWidget(splitterAttributes, 1);
    buildLeftPanel(splitterAttributes);
    buildRightPanel(splitterAttributes);
    splitterAttributes->setStretchFactor(0, 0);
    splitterAttributes->setStretchFactor(1, 1);
    splitterAttributes->setSizes({260, 600});

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    buttonOK = button(this, "buttonOK", okCaption());
    buttonCancel = button(this, "buttonCancel", QString::fromUtf8("Отмена"));
    bottom->addWidget(buttonOK);
    bottom->addWidget(buttonCancel);
    layout->addLayout(bottom);
    connect(buttonOK, &QPushButton::clicked, this, [this] { buttonOKClick(); });
    connect(buttonCancel, &QPushButton::clicked, this, [this] {
        if (ConfirmClose() && ModalResult == 0)
            ModalResult = mrCancel;
    });

    ActionSearch = new QAction(this);
    ActionSearch->setObjectName(QStringLiteral("ActionSearch"));
    ActionSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionSearch->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionSearch);
    connect(ActionSearch, &QAction::triggered, this, [this] { edSearch->setFocus(); });
}

TformResDescriptionEdit::~TformResDescriptionEdit()
{
    // The toolbars let their editors go before either is freed.
    for (TRVToolBar *bar : bars_)
        if (bar)
            bar->SetEdit(nullptr);
    delete history_;
    delete picker_;
}

void TformResDescriptionEdit::buildLeftPanel(QWidget *Parent)
{
    using namespace resdescredit_cpp;
    panelAttributes = named<QWidget>(Parent, "panelAttributes");
    auto *box = new QVBoxLayout(panelAttributes);
    box->setContentsMargins(0, 0, 0, 0);
    ToolBarResDescr = named<QToolBar>(panelAttributes, "ToolBarResDescr");
    ToolBarResDescr->setIconSize(QSize(16, 16));
    tbAddAttr = AddStatToolButton(ToolBarResDescr, "tbAddAttr", QString::fromUtf8("Добавить атрибут в описание"),
                                  QStyle::SP_ArrowRight);
    pmAdd = named<QMenu>(this, "pmAdd");
    miAddToDescr = pmAdd->addAction(tbAddAttr->toolTip());
    miAddToDescr->setObjectName(QStringLiteral("miAddToDescr"));
    miAddToFind = pmAdd->addAction(QString::fromUtf8("Добавить атрибут в поле поиска"));
    miAddToFind->setObjectName(QStringLiteral("miAddToFind"));
    tbAddAttr->setMenu(pmAdd);
    tbAddAttr->setPopupMode(QToolButton::MenuButtonPopup);
    tbFindAttr = AddStatToolButton(ToolBarResDescr, "tbFindAttr", QString::fromUtf8("Поиск атрибута"),
                                   QStyle::SP_FileDialogContentsView);
    ToolBarResDescr->addSeparator()->setObjectName(QStringLiteral("tbSep"));
    tbAllHistory = AddStatToolButton(ToolBarResDescr, "tbAllHistory", QString::fromUtf8("Вся история изменений"),
                                     QStyle::SP_FileDialogDetailedView);
    box->addWidget(ToolBarResDescr);
    connect(tbAddAttr, &QToolButton::clicked, this, [this] { InsertAttribute(true); });
    connect(miAddToDescr, &QAction::triggered, this, [this] { InsertAttribute(true); });
    connect(miAddToFind, &QAction::triggered, this, [this] { miAddToFindClick(); });
    connect(tbFindAttr, &QToolButton::clicked, this, [this] { tbFindAttrClick(); });
    connect(tbAllHistory, &QToolButton::clicked, this, [this] { ShowHistory(true); });

    sourceAttributes = new TDataSource(this);
    sourceAttributes->setObjectName(QStringLiteral("sourceAttributes"));
    gridAttributes = named<TPowerDBGrid>(panelAttributes, "gridAttributes");
    gridAttributes->SetOptions(gridAttributes->Options() & ~GridOpts(dgEditing, dgAllowAppend, dgAllowDelete));
    gridAttributes->SetDataSource(sourceAttributes);
    gridAttributes->OnDblClick = [this](TCustomPowerDBGrid *) { InsertAttribute(false); };
    pmAttributes = named<QMenu>(this, "pmAttributes");
    miFind = pmAttributes->addAction(QString());
    miFind->setObjectName(QStringLiteral("miFind"));
    connect(miFind, &QAction::triggered, this, [this] {
        edSearch->setText(selectedAttributeText().left(50));
        bSearchClick();
    });
    gridAttributes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridAttributes, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        if (!gridAttributes->GetSelectedField())
            return;
        PrepareAttributesMenu();
        pmAttributes->popup(gridAttributes->mapToGlobal(At));
    });
    box->addWidget(gridAttributes, 1);

    pSearch = named<QWidget>(panelAttributes, "pSearch");
    auto *search = new QVBoxLayout(pSearch);
    search->setContentsMargins(0, 2, 0, 2);
    edSearch = named<QLineEdit>(pSearch, "edSearch");
    edSearch->setToolTip(QString::fromUtf8("Поиск в описании (Ctrl - F)"));
    edSearch->installEventFilter(this);
    search->addWidget(edSearch);
    auto *buttons = new QHBoxLayout;
    bSearch = button(pSearch, "bSearch", QString::fromUtf8("Поиск"), QString::fromUtf8("Поиск на всех вкладках"));
    bSearchNext = button(pSearch, "bSearchNext", QString::fromUtf8("Найти далее"),
                         QString::fromUtf8("Поиск на текущей вкладке (F3)"));
    bCancelSearch = button(pSearch, "bCancelSearch", QString(), QString::fromUtf8("Отмена поиска <Esc>"));
    bCancelSearch->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    buttons->addWidget(bSearch);
    buttons->addWidget(bSearchNext);
    buttons->addWidget(bCancelSearch);
    search->addLayout(buttons);
    box->addWidget(pSearch);
    connect(bSearch, &QPushButton::clicked, this, [this] { bSearchClick(); });
    connect(bSearchNext, &QPushButton::clicked, this, [this] { bSearchNextClick(); });
    connect(bCancelSearch, &QPushButton::clicked, this, [this] { CancelSearch(); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { bSearchClick(); });
    connect(edSearch, &QLineEdit::textEdited, this, [this] {
        if (!searchText_.isEmpty()) {
            searchText_.clear();
            resetTabMarks();
        }
    });
}

void TformResDescriptionEdit::buildRightPanel(QWidget *Parent)
{
    using namespace resdescredit_cpp;
    pResDescription = named<QWidget>(Parent, "pResDescription");
    auto *box = new QVBoxLayout(pResDescription);
    box->setContentsMargins(0, 0, 0, 0);
    PageControl = named<QTabWidget>(pResDescription, "PageControl");
    box->addWidget(PageControl, 1);
    editORV = makeTab(1, "tabORV", "editORV");
    tabORV = PageControl->widget(0);
    editClient = makeTab(2, "tabClient", "editClient");
    tabClient = PageControl->widget(1);
    editNote = makeTab(3, "tabNote", "editNote");
    tabNote = PageControl->widget(2);
    editORVInternal = makeTab(0, "tabORVInternal", "editORVInternal");
    tabORVInternal = PageControl->widget(3);
    PageControl->tabBar()->installEventFilter(this);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int Index) {
        leavingTab(currentTab_);
        currentTab_ = Index;
        if (isVisible())
            activeTabChanged();
    });

    pModifyInfo = named<QWidget>(pResDescription, "pModifyInfo");
    pModifyInfo->setFixedHeight(30);
    lModify = named<QLabel>(pModifyInfo, "lModify");
    lModify->setText(QString::fromUtf8("Изменение: "));
    lModify->move(4, 7);
    lModify->adjustSize();
    fModifyDate = named<QLineEdit>(pModifyInfo, "fModifyDate");
    fModifyDate->setReadOnly(true);
    fModifyDate->setGeometry(lModify->width() + 8, 4, 120, 22);
    fModifyUser = named<QLineEdit>(pModifyInfo, "fModifyUser");
    fModifyUser->setReadOnly(true);
    bHistory = button(pModifyInfo, "bHistory", QString::fromUtf8("История"), QString::fromUtf8("История изменений"));
    bHistory->resize(80, 24);
    pModifyInfo->installEventFilter(this);
    box->addWidget(pModifyInfo);
    pModifyInfo->hide();
    connect(bHistory, &QPushButton::clicked, this, [this] { ShowHistory(false); });
    DSInfo = new TDataSource(this);
    DSInfo->setObjectName(QStringLiteral("DSInfo"));
}

TRichEdit2 *TformResDescriptionEdit::makeTab(int Type, const char *TabName, const char *EditName)
{
    auto *tab = new QWidget;
    tab->setObjectName(QLatin1String(TabName));
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *edit = resdescredit_cpp::named<TRichEdit2>(tab, EditName);
    box->addWidget(edit, 1);
    PageControl->addTab(tab, GetResDescriptionCaption(Type));
    connect(edit, &QTextEdit::textChanged, this, [this, edit] { markChange(edit); });
    editors_[Type] = edit;
    return edit;
}

void TformResDescriptionEdit::placeModifyControls()
{
    const int right = pModifyInfo->contentsRect().right();
    bHistory->move(right - 8 - bHistory->width() + 1, 3);
    const int left = fModifyDate->geometry().right() + 6;
    fModifyUser->setGeometry(left, 4, qMax(20, bHistory->x() - 6 - left), 22);
}

// ------------------------------------------------------------- opening

void TformResDescriptionEdit::SetResource(TResourceInfo *Resource) { resource_ = Resource; }

void TformResDescriptionEdit::SetupWindow()
{
    QString prefix;
    Resources().GetResourceOwnerPrefix(0, prefix);
    maker_ = prefix.compare(QLatin1String("ORV"), Qt::CaseInsensitive) == 0;
    editORV->setReadOnly(!maker_);
    PageControl->setTabVisible(PageControl->indexOf(tabORVInternal), maker_);
    PageControl->setCurrentWidget(tabORV);
    currentTab_ = PageControl->currentIndex();
    for (int type = 0; type < TypeCount; ++type) {
        TRichEdit2 *edit = EditorOf(type);
        if (!edit)
            continue;
        edit->setProperty("Tag", type + 1);
        QWidget *tab = TabOf(type);
        const bool editable = !edit->isReadOnly();
        auto *bar = new TRVToolBar(nullptr, editable, true);
        bar->setObjectName(QStringLiteral("RVToolBar%1").arg(type));
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setStyleSheet(QStringLiteral("QToolBar#%1 { border: none; border-bottom: 1px solid palette(mid); }")
                               .arg(bar->objectName()));
        bar->SetEdit(edit);
        bar->setParent(tab);
        static_cast<QVBoxLayout *>(tab->layout())->insertWidget(0, bar);
        bar->UpdateActionsEnabled(true);
        bar->setVisible(editable);
        if (!barFont_)
            barFont_ = std::make_unique<QFont>(font());
        bar->ApplyDefaultFont(*barFont_);
        bars_[type] = bar;
        PageControl->setTabText(PageControl->indexOf(tab), GetResDescriptionCaption(type));
    }
    miAddToDescr->setText(tbAddAttr->toolTip());
}

void TformResDescriptionEdit::LoadDescriptions()
{
    if (!Access)
        Access = TDBAccess::GetDefaultDBAccess();
    if (!Access)
        throw EResDescrError(QStringLiteral("No database access for the resource descriptions."));
    std::array<QString, TypeCount> stored;
    {
        TLightQuery q;
        q.SetAccess(Access);
        q.SetSQL(QStringLiteral("select RESOURCE_ID, DESCRIPTION, DESCRIPTION_TYPE from RES_DESCRIPTIONS "
                                "where RESOURCE_ID = :RESOURCE_ID"));
        q.ParamByName(QStringLiteral("RESOURCE_ID"))->SetAsInteger(resource_->Id.toInt());
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TField *type = q.FieldByName(QStringLiteral("DESCRIPTION_TYPE"));
            const int t = type->IsNull() ? -1 : type->AsInteger();
            if (t >= 0 && t < TypeCount)
                stored[t] = q.FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
        }
    }
    for (int type = 0; type < TypeCount; ++type) {
        TRichEdit2 *edit = EditorOf(type);
        if (!edit)
            continue;
        const QString text = type == 0 && !stored[type].isEmpty() ? UnscrambleFromHex(stored[type]) : stored[type];
        const QSignalBlocker quiet(edit);
        if (text.isEmpty()) {
            edit->clear();
        } else {
            // A text that is not readable RTF shows as it stands.
            try {
                LoadMessageBody(edit, text);
            } catch (const Exception &) {
                edit->setPlainText(text);
            }
        }
        loaded_[type] = edit->SaveRtf();
        empty_[type] = stored[type].isEmpty();
    }
}

void TformResDescriptionEdit::OpenModificationData()
{
    delete modifyQuery_;
    modifyQuery_ = new TLightQuery(this);
    modifyQuery_->SetAccess(Access);
    // A row never changed since its creation was last changed then (the
    // database's audit writes only the creation on an insert).
    modifyQuery_->SetSQL(QStringLiteral("select RES_DESCRIPTIONS_ID, DESCRIPTION_TYPE, "
                                        "coalesce(KRN_MODIFY_DATE, KRN_CREATE_DATE) as KRN_MODIFY_DATE, "
                                        "coalesce(KRN_MODIFY_USER_ID, KRN_CREATE_USER_ID) as KRN_MODIFY_USER_ID "
                                        "from RES_DESCRIPTIONS where RESOURCE_ID = %1")
                             .arg(resource_->Id.toInt()));
    modifyQuery_->Open();
    DSInfo->SetDataSet(modifyQuery_->GetDataSet());
}

void TformResDescriptionEdit::SetAttributes(const IResDescriptionAttributesPtr &Attributes)
{
    attributes_ = Attributes;
    TDataSet *data = attributeData();
    sourceAttributes->SetDataSet(data);
    if (data) {
        const QString current = attributes_->GetCurrentName();
        data->First();
        if (!current.isEmpty())
            data->Locate(QStringLiteral("NAME"), current, loCaseInsensitive);
    }
    gridAttributes->setEnabled(data);
    tbFindAttr->setEnabled(data);
    tbAddAttr->setEnabled(data);
}

TDataSet *TformResDescriptionEdit::attributeData() const
{
    auto *source = dynamic_cast<IAttributeDataSet *>(attributes_.get());
    return source ? source->GetDataSet() : nullptr;
}

// ------------------------------------------------------- types and tabs

TRichEdit2 *TformResDescriptionEdit::EditorOf(int Type) const
{
    if (Type < 0 || Type >= TypeCount || (Type == 0 && !maker_))
        return nullptr;
    return editors_[Type];
}

QWidget *TformResDescriptionEdit::TabOf(int Type) const
{
    switch (Type) {
    case 0:
        return tabORVInternal;
    case 1:
        return tabORV;
    case 2:
        return tabClient;
    case 3:
        return tabNote;
    default:
        return nullptr;
    }
}

int TformResDescriptionEdit::EditorType(const QWidget *Editor)
{
    return Editor ? Editor->property("Tag").toInt() - 1 : -1;
}

TRichEdit2 *TformResDescriptionEdit::ActiveEditor() const
{
    const int index = PageControl->currentIndex();
    return index < 0 ? nullptr : EditorOf(resdescredit_cpp::TabTypes[index]);
}

int TformResDescriptionEdit::ActiveType() const { return EditorType(ActiveEditor()); }

void TformResDescriptionEdit::SetActiveType(int Type)
{
    if (EditorOf(Type))
        PageControl->setCurrentWidget(TabOf(Type));
}

bool TformResDescriptionEdit::TypeChanged(int Type) const
{
    TRichEdit2 *edit = EditorOf(Type);
    return edit && edit->SaveRtf() != loaded_.at(Type);
}

bool TformResDescriptionEdit::AnyTypeChanged() const
{
    for (int type = 0; type < TypeCount; ++type)
        if (TypeChanged(type))
            return true;
    return false;
}

void TformResDescriptionEdit::activeTabChanged()
{
    TRichEdit2 *edit = ActiveEditor();
    const int type = EditorType(edit);
    TDataSet *info = DSInfo->DataSet();
    const bool shown = edit && !edit->isReadOnly() && info && info->Active() &&
                       info->Locate(QStringLiteral("DESCRIPTION_TYPE"), type, 0);
    if (shown) {
        TField *date = info->FieldByName(QStringLiteral("KRN_MODIFY_DATE"));
        fModifyDate->setText(date->IsNull() ? QString()
                                            : FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), date->AsDateTime()));
        TField *user = info->FieldByName(QStringLiteral("KRN_MODIFY_USER_ID"));
        fModifyUser->setText(user->IsNull() ? QString() : GetCachedUserName(user->AsInteger()));
    }
    pModifyInfo->setVisible(shown);
    if (history_ && history_->isVisible())
        history_->SetDescriptionType(type);
    tabChanged_ = false;
    if (edit)
        edit->setFocus();
}

void TformResDescriptionEdit::markChange(QObject *Sender)
{
    if (Sender != ActiveEditor() || tabChanged_)
        return;
    tabChanged_ = true;
    const int index = PageControl->currentIndex();
    const QString caption = PageControl->tabText(index);
    if (!caption.contains(QLatin1String(resdescredit_cpp::MarkText)))
        PageControl->setTabText(index, caption + QLatin1String(resdescredit_cpp::MarkText));
}

void TformResDescriptionEdit::leavingTab(int Index)
{
    if (Index < 0 || Index >= PageControl->count() || !tabChanged_)
        return;
    const QString caption = PageControl->tabText(Index);
    if (caption.contains(QLatin1String(resdescredit_cpp::MarkText)) && !TypeChanged(resdescredit_cpp::TabTypes[Index]))
        PageControl->setTabText(Index, caption.left(caption.size() - 3));
}

void TformResDescriptionEdit::setTabImage(int Type, int Image)
{
    images_[Type] = Image;
    const int index = PageControl->indexOf(TabOf(Type));
    PageControl->setTabIcon(index, Image < 0 ? QIcon() : tabIcons_[Image]);
}

void TformResDescriptionEdit::resetTabMarks()
{
    for (int type = 0; type < TypeCount; ++type)
        setTabImage(type, empty_[type] ? -1 : 0);
}

void TformResDescriptionEdit::showEvent(QShowEvent *Event)
{
    TWithGlossForm::showEvent(Event);
    if (Event->spontaneous())
        return;
    resetTabMarks();
    activeTabChanged();
}

// -------------------------------------------------------------- saving

void TformResDescriptionEdit::SaveDescriptions()
{
    QList<int> changed;
    for (int type = 0; type < TypeCount; ++type)
        if (TypeChanged(type))
            changed << type;
    if (changed.isEmpty())
        return;
    Access->InTransaction([&] {
        TLightQuery q;
        q.SetAccess(Access);
        q.SetSQL(QStringLiteral("/* TformResDescriptionEdit.Save */\r\n"
                                "declare @ID int\r\n"
                                "update RES_DESCRIPTIONS set DESCRIPTION = :DESCRIPTION\r\n"
                                "where RESOURCE_ID = :RESOURCE_ID and DESCRIPTION_TYPE = :DESCRIPTION_TYPE\r\n"
                                "if @@ROWCOUNT = 0\r\n"
                                "begin\r\n"
                                "  exec up_get_id @KeyName = 'RES_DESCRIPTIONS', @Shift = 1, @ID = @ID output\r\n"
                                "  insert into RES_DESCRIPTIONS (RES_DESCRIPTIONS_ID, RESOURCE_ID, DESCRIPTION_TYPE, "
                                "DESCRIPTION)\r\n"
                                "  values (@ID, :RESOURCE_ID, :DESCRIPTION_TYPE, :DESCRIPTION)\r\n"
                                "end"));
        for (int type : changed) {
            const QString rtf = EditorOf(type)->SaveRtf();
            q.ParamByName(QStringLiteral("RESOURCE_ID"))->SetAsInteger(resource_->Id.toInt());
            q.ParamByName(QStringLiteral("DESCRIPTION_TYPE"))->SetAsInteger(type);
            q.ParamByName(QStringLiteral("DESCRIPTION"))->SetAsString(type == 0 ? ScrambleToHex(rtf) : rtf);
            q.ExecSQL();
        }
    });
}

// ------------------------------------------------------------- closing

void TformResDescriptionEdit::buttonOKClick() { ModalResult = mrOK; }

bool TformResDescriptionEdit::ConfirmClose()
{
    QString captions;
    for (int type = 0; type < TypeCount; ++type)
        if (TypeChanged(type))
            captions += QLatin1Char('"') + GetResDescriptionCaption(type) + QStringLiteral("\" ");
    if (captions.isEmpty())
        return true;
    const int answer = OrvMessageDlg(LC1->GetConstByName(QStringLiteral("AskClos")) + QStringLiteral("\r\n( ") +
                                         captions + QLatin1Char(')'),
                                     mtWarning, {LC1->GetConst(5), LC1->GetConst(6), LC1->GetConst(7)}, 2);
    if (answer == 0) {
        ModalResult = mrOK;
        return true;
    }
    return answer == 1;
}

void TformResDescriptionEdit::closeEvent(QCloseEvent *Event)
{
    if (ModalResult == 0 && isVisible()) {
        if (!ConfirmClose()) {
            Event->ignore();
            return;
        }
        if (ModalResult == 0)
            ModalResult = mrCancel;
    }
    TWithGlossForm::closeEvent(Event);
}

// -------------------------------------------------------------- search

bool TformResDescriptionEdit::SearchAllTabs(const QString &Text)
{
    if (!searchText_.isEmpty())
        resetTabMarks();
    searchText_ = Text;
    if (Text.isEmpty())
        return true;
    const int start = qMax(ActiveType(), 0);
    bool found = false;
    for (int step = 0; step < TypeCount; ++step) {
        const int type = (start + step) % TypeCount;
        TRichEdit2 *edit = EditorOf(type);
        if (!edit)
            continue;
        QTextCursor at(edit->document());
        at.movePosition(QTextCursor::Start);
        edit->setTextCursor(at);
        if (!edit->find(Text))
            continue;
        setTabImage(type, 1);
        if (!found && type != ActiveType())
            SetActiveType(type);
        found = true;
    }
    return found;
}

void TformResDescriptionEdit::bSearchClick()
{
    const QString text = edSearch->text();
    if (SearchAllTabs(text)) {
        if (TRichEdit2 *edit = ActiveEditor())
            edit->setFocus();
        return;
    }
    OrvMessageDlg(LC1->FormatConst(10, text), mtInformation, {resdescredit_cpp::okCaption()}, 0);
}

void TformResDescriptionEdit::bSearchNextClick()
{
    TRichEdit2 *edit = ActiveEditor();
    if (!edit)
        return;
    const QString text = edSearch->text();
    if (!text.isEmpty() && !edit->find(text)) {
        const QTextCursor keep = edit->textCursor();
        QTextCursor at(edit->document());
        at.movePosition(QTextCursor::Start);
        edit->setTextCursor(at);
        if (!edit->find(text))
            edit->setTextCursor(keep);
    }
    edit->setFocus();
}

void TformResDescriptionEdit::CancelSearch()
{
    if (!edSearch->text().isEmpty()) {
        edSearch->clear();
        searchText_.clear();
        resetTabMarks();
    } else if (edSearch->hasFocus()) {
        if (TRichEdit2 *edit = ActiveEditor())
            edit->setFocus();
    }
}

// ---------------------------------------------------------- attributes

void TformResDescriptionEdit::insertAtCaret(const QString &Text)
{
    TRichEdit2 *edit = ActiveEditor();
    if (!edit || edit->isReadOnly())
        return;
    QString text = Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->InsertTextW(text);
    edit->setFocus();
}

void TformResDescriptionEdit::InsertAttribute(bool NewLine)
{
    TDataSet *data = attributeData();
    if (!data || !data->Active() || data->IsEmpty())
        return;
    const QString text = data->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    insertAtCaret(text + (NewLine ? QStringLiteral("\r\n") : QStringLiteral(" ")));
    if (NewLine)
        data->Next();
}

QString TformResDescriptionEdit::selectedAttributeText() const
{
    TField *field = gridAttributes->GetSelectedField();
    return field ? field->AsString() : QString();
}

void TformResDescriptionEdit::miAddToFindClick()
{
    if (!attributeData() || !gridAttributes->GetSelectedField())
        return;
    edSearch->setText(selectedAttributeText());
    edSearch->setFocus();
}

void TformResDescriptionEdit::PrepareAttributesMenu()
{
    miFind->setText(bSearch->text() + QStringLiteral(" \"") + selectedAttributeText().left(50) + QLatin1Char('"'));
}

TFindTableDlg *TformResDescriptionEdit::AttributePicker() const { return picker_; }

void TformResDescriptionEdit::tbFindAttrClick()
{
    TDataSet *data = attributeData();
    if (!data || !data->Active())
        return;
    if (!picker_) {
        picker_ = new TFindTableDlg(this);
        picker_->setWindowTitle(tbFindAttr->toolTip());
    }
    if (picker_->FillFromDataSet(data, QStringLiteral("ID"), QStringLiteral("TITLE"), QStringLiteral("NAME")))
        data->Locate(QStringLiteral("ID"), picker_->TID(), 0);
}

// ------------------------------------------------- history and user names

TfResDescrHistory *TformResDescriptionEdit::History() const { return history_; }

void TformResDescriptionEdit::ShowHistory(bool All)
{
    if (!history_) {
        history_ = CreateForm<TfResDescrHistory>(this);
        history_->Init(Access, [this](int UserId) { return GetCachedUserName(UserId); }, resource_->Id.toInt(),
                       maker_);
    }
    history_->ShowFor(ActiveType(), All);
}

QString TformResDescriptionEdit::GetCachedUserName(int UserId)
{
    const QString key = QString::number(UserId);
    const int index = userNames_->IndexOfName(key);
    if (index >= 0)
        return userNames_->ValueFromIndex(index);
    const QString name = Access ? Access->GetUserDisplayName(UserId) : QString();
    userNames_->Add(key + QLatin1Char('=') + name);
    return name;
}

// --------------------------------------------------------------- glossary

void TformResDescriptionEdit::GetGlossaryInfo(TGlossaryControlInfo &Info)
{
    TRichEdit2 *edit = ActiveEditor();
    if (edit && !edit->isReadOnly()) {
        Info.FieldName = QStringLiteral("TYPE") + QString::number(EditorType(edit));
        Info.TableName = QStringLiteral("RES_DESCRIPTIONS");
        Info.DisplayLabel = PageControl->tabText(PageControl->currentIndex());
        Info.Flag = 0;
    } else {
        Info.FieldName.clear();
        Info.TableName.clear();
    }
}

void TformResDescriptionEdit::InsertGlossaryText(const IGlossEntry &Entry, quint8 Options)
{
    ApplyGlossaryItem(Options & goFirstText ? Entry.Text1() : Entry.Text2());
}

void TformResDescriptionEdit::ApplyGlossaryItem(const QString &Text)
{
    if (Text.trimmed().isEmpty())
        return;
    insertAtCaret(Text.contains(QLatin1String("\r\n")) ? Text : Text + QLatin1Char(' '));
}

// ------------------------------------------------------- keys and layout

void TformResDescriptionEdit::KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers)
{
    if (Key == Qt::Key_F3 && Modifiers == Qt::NoModifier) {
        bSearchNextClick();
        Key = 0;
        return;
    }
    if (Key == Qt::Key_A && Modifiers == Qt::ControlModifier) {
        if (auto *edit = qobject_cast<TRichViewEdit *>(Control ? Control : QApplication::focusWidget())) {
            edit->selectAll();
            Key = 0;
            return;
        }
    }
    TWithGlossForm::KeyDown(Control, Key, Modifiers);
}

bool TformResDescriptionEdit::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edSearch && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        CancelSearch();
        return true;
    }
    if (Watched == pModifyInfo && (Event->type() == QEvent::Resize || Event->type() == QEvent::Show))
        placeModifyControls();
    return TWithGlossForm::eventFilter(Watched, Event);
}
