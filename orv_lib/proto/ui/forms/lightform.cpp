/*
 * Gives a form settings that outlast it: window placement, docking layout and tool bar buttons
 * live in a node tree backed by XML files. Loaded builds that tree and fills in defaults, the
 * first show restores the placement, and hiding or Release saves it; the guarded variants report
 * errors instead of letting them escape. User tool bar buttons are made from nodes, and a click
 * looks its node up again by name and passes the command to the handler registered for its exec
 * type. Hooks, handlers and the file lookup cache are shared by all forms through one process-wide
 * unit object.
 */
#include "orv_lib/proto/ui/forms/lightform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/ui/forms/captionbutton.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace lightform_cpp {

// Process-wide state behind the free functions below. The docking and setup hooks start with
// functions that allow everything, so callers may invoke them without a test; whoever replaces one
// must supply a callable, as an empty std::function throws when called. The other hooks start
// empty and are tested before use.
struct TUnit {
    QSet<QString> checkedPaths; // upper-cased
    QSet<QString> missingPaths; // upper-cased
    QHash<QString, TExecTypeHandler> execTypes; // upper-cased names
    TUserBtnVisibleFunc visibleFunc;
    TUserButtonIcons icons;
    TAfterExecHook afterExec;
    TDockFactoryMaker dockMaker;
    std::function<bool()> dockingUnlocked = [] { return true; };
    std::function<bool(IOrvDockFactory *)> dockClassOpen = [](IOrvDockFactory *) { return true; };
    std::function<bool()> setupAllowed = [] { return true; };
    bool captionButtons = true;
    bool userToolbars = true;
    TShowConfigDialogHook configDialog;
    IOrvTaskPanel *taskPanel = nullptr;
    TCfgImageList *images = nullptr;
};

// Built on the first call, so registrations made during static initialisation of other files find
// it ready.
TUnit &unit()
{
    static TUnit u;
    return u;
}

// Keeps a path in the style it already has: "C:\cfg" yields a backslash, while "/home/cfg" or an
// empty folder yields a slash.
QChar delimiterOf(const QString &folder)
{
    return folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
}

bool existsOnDisk(const QString &path) { return QFileInfo::exists(orvwin::LocalPath(path)); }

// The key's own path, or the class's when the key has no file: the disk is
// asked at most once per path and process.
QString fileWithFallback(const QString &folder, const QString &key, const QString &className)
{
    const QString path = folder + key + QStringLiteral(".xml");
    const QString classPath = folder + className + QStringLiteral(".xml");
    const QString upper = path.toUpper();
    TUnit &u = unit();
    // A missing path is in both sets. For key A_1 and class TA, the first call finds no A_1.xml,
    // records it and returns TA.xml; later calls stop here without asking the disk. Once
    // noteWritten takes it out of missingPaths, it is still in checkedPaths, so A_1.xml is
    // returned, again without a disk query. The class path itself is not tested for existence.
    if (u.missingPaths.contains(upper))
        return classPath;
    if (!u.checkedPaths.contains(upper)) {
        u.checkedPaths.insert(upper);
        if (!existsOnDisk(path)) {
            u.missingPaths.insert(upper);
            return classPath;
        }
    }
    return path;
}

// A written file is no longer missing.
void noteWritten(const QString &path)
{
    // Without this, a form that has just saved its own file would keep reading the class's file
    // for the rest of the process. The upper-casing must match that of fileWithFallback.
    if (!path.isEmpty() && existsOnDisk(path))
        unit().missingPaths.remove(path.toUpper());
}

QString formsFolder()
{
    const QString folder = GetUserXmlSettingsFolder();
    // No delimiter is put before "Forms", so the settings folder has to end with one.
    // userToolbarsFolder below adds its own and expects the config folder without it.
    return folder + QStringLiteral("Forms") + delimiterOf(folder);
}

QString userToolbarsFolder()
{
    const QString folder = GetConfigFolder();
    const QChar d = delimiterOf(folder);
    return folder + d + QStringLiteral("USER_TOOLBARS") + d;
}

// Used for two things: the sort number of user buttons, and a non-zero mark on the caption menu
// entries that are rebuilt at each opening.
const char *const TagProperty = "Tag";

// The items of a tool bar that the settings know: every action but the
// separators.
QList<QAction *> barButtons(QToolBar *bar)
{
    QList<QAction *> list;
    for (QAction *a : bar->actions())
        if (!a->isSeparator())
            list << a;
    return list;
}

QString buttonName(QToolBar *bar, QAction *a)
{
    if (!a->objectName().isEmpty())
        return a->objectName();
    // For a plain action the bar makes an unnamed QToolButton, which says nothing about the item.
    // An embedded widget of another kind is the real item, so its name counts. An empty result
    // makes SetupToolBar throw.
    if (QWidget *w = bar->widgetForAction(a); w && !qobject_cast<QToolButton *>(w))
        return w->objectName();
    return QString();
}

// The image list travels as a dynamic property of the bar; the result is null when none has been
// set.
TCfgImageList *barImages(QToolBar *bar) { return bar->property("Images").value<TCfgImageList *>(); }

int buttonImageIndex(QAction *a)
{
    if (auto *b = qobject_cast<TToolButton *>(a))
        return b->ImageIndex;
    const QVariant v = a->property("ImageIndex");
    return v.isValid() ? v.toInt() : -1;
}

// An integer key compares as a number with another integer key, else as
// case-sensitive text.
bool keyLess(const QString &a, const QString &b)
{
    // As numbers 9 comes before 10, while as text "10" would come before "9". BuildToolbarSettings
    // passes positions, which can be negative and still compare correctly.
    bool okA = false, okB = false;
    const qlonglong na = a.toLongLong(&okA), nb = b.toLongLong(&okB);
    if (okA && okB)
        return na < nb;
    return a < b;
}

void showError(const std::exception &e)
{
    // Without an application event sink the error is dropped silently.
    if (IAppEventPtr sink = TOrvAppComponentFactory::Instance().GetAppEvent())
        sink->ShowError(e);
}

QImage captionImage(bool themed)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is painted on it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = themed ? QColor(0x20, 0x4A, 0x87) : QColor(Qt::black);
    // Three lines of a list with a small down arrow: "settings of this window".
    p.setPen(QPen(ink, 1.4));
    for (int y : {4, 8})
        p.drawLine(QPointF(2, y), QPointF(9, y));
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    const QPointF tri[3] = {QPointF(8, 10), QPointF(15, 10), QPointF(11.5, 14)};
    p.drawPolygon(tri, 3);
    return img;
}

} // namespace lightform_cpp

// ------------------------------------------------------------ registries

void TExecTypeHandleClass::Register(const QString &ExecType, const TExecTypeHandler &Handler)
{
    // Names are upper-cased here, in Unregister and in Find, so "Report" and "REPORT" are one
    // type. Registering a name again replaces its handler.
    lightform_cpp::unit().execTypes.insert(ExecType.toUpper(), Handler);
}

void TExecTypeHandleClass::Unregister(const QString &ExecType)
{
    lightform_cpp::unit().execTypes.remove(ExecType.toUpper());
}

TExecTypeHandler TExecTypeHandleClass::Find(const QString &ExecType)
{
    // An unknown type yields an empty function, which the caller has to test before calling.
    return lightform_cpp::unit().execTypes.value(ExecType.toUpper());
}

void RegisterUserBtnVisibleFunc(const TUserBtnVisibleFunc &Func)
{
    // A second registration is refused so that two modules cannot silently displace each other;
    // OverrideUserBtnVisibleFunc replaces the function without this test.
    if (lightform_cpp::unit().visibleFunc)
        throw Exception(QStringLiteral("RegisterUserBtnVisibleFunc:UserBtnVisibleFunc has already assigned,in order to "
                                       "override current value use OverrideUserBtnVisibleFunc."));
    lightform_cpp::unit().visibleFunc = Func;
}

void OverrideUserBtnVisibleFunc(const TUserBtnVisibleFunc &Func) { lightform_cpp::unit().visibleFunc = Func; }

bool UserBtnVisibleFunc(TCfgNode *Node)
{
    const auto &f = lightform_cpp::unit().visibleFunc;
    // With no function registered, all user buttons are visible.
    return f ? f(Node) : true;
}

void SetUserButtonIcons(const TUserButtonIcons &Icons) { lightform_cpp::unit().icons = Icons; }
// This hook and the ones below that return a reference are both read and assigned through it.
TAfterExecHook &AfterExecHook() { return lightform_cpp::unit().afterExec; }
void SetDockFactoryMaker(const TDockFactoryMaker &Maker) { lightform_cpp::unit().dockMaker = Maker; }
std::function<bool()> &DockingUnlockedHook() { return lightform_cpp::unit().dockingUnlocked; }
std::function<bool(IOrvDockFactory *)> &DockClassOpenHook() { return lightform_cpp::unit().dockClassOpen; }
std::function<bool()> &SetupAllowedHook() { return lightform_cpp::unit().setupAllowed; }
bool &CaptionButtonsEnabled() { return lightform_cpp::unit().captionButtons; }
bool UserToolbarsEnabled() { return lightform_cpp::unit().userToolbars; }
// InitToolbars reads the flag, so a change takes effect the next time a form initialises its
// settings and does not touch bars already set up.
void SetUserToolbarsEnabled(bool Value) { lightform_cpp::unit().userToolbars = Value; }
void SetShowConfigDialogHook(const TShowConfigDialogHook &Hook) { lightform_cpp::unit().configDialog = Hook; }
void SetOrvTaskPanel(IOrvTaskPanel *Panel) { lightform_cpp::unit().taskPanel = Panel; }
IOrvTaskPanel *OrvTaskPanel() { return lightform_cpp::unit().taskPanel; }

TCfgImageList *orvCustomFormImages()
{
    lightform_cpp::TUnit &u = lightform_cpp::unit();
    // Created on first use and then shared by the caption buttons of all forms.
    // CreateCaptionButton relies on the order: 0 is the plain black image, 1 the themed blue one.
    if (!u.images) {
        u.images = new TCfgImageList(qApp, 16, 16, 2);
        u.images->SetImage(0, lightform_cpp::captionImage(false));
        u.images->SetImage(1, lightform_cpp::captionImage(true));
    }
    return u.images;
}

void ResetLightFormFileChecks()
{
    lightform_cpp::TUnit &u = lightform_cpp::unit();
    // Both sets must go together: a path left in checkedPaths alone would count as an existing
    // file without a look at the disk.
    u.checkedPaths.clear();
    u.missingPaths.clear();
}

QString ButtonSettingCaption(QAction *Button, QWidget *Widget)
{
    // For an embedded widget its children decide: a single check box gives its text, two or more
    // children give the widget's "Caption" property, even if that is empty. A single child of
    // another kind falls through to the action's own texts.
    if (Widget && !qobject_cast<QToolButton *>(Widget)) {
        const QList<QWidget *> controls = Widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        if (controls.size() == 1)
            if (auto *check = qobject_cast<QCheckBox *>(controls.first()))
                return check->text();
        if (controls.size() >= 2)
            return Widget->property("Caption").toString();
    }
    // QAction derives a tool tip from its text when none was set, so an equal one adds nothing.
    // The order is tool tip, text, then names as a last resort.
    if (!Button->toolTip().isEmpty() && Button->toolTip() != Button->text())
        return Button->toolTip();
    if (!Button->text().isEmpty())
        return Button->text();
    return Widget && Button->objectName().isEmpty() ? Widget->objectName() : Button->objectName();
}

// ----------------------------------------------------------------- form

TOrvLightForm::TOrvLightForm(QWidget *Owner)
    : TSuperOrvLightForm(Owner), LocalSettingsCaptions(new TLC(this)), CaptionButtonMenu(new QMenu(this))
{
    resize(870, 600);
    setWindowTitle(QStringLiteral("OrvLightForm"));
    LocalSettingsCaptions->SetName(QStringLiteral("LocalSettingsCaptions"));
    // Default captions as name=value pairs; the code asks for them by name through GetConstByName,
    // so the names on the left must stay as they are.
    LocalSettingsCaptions->SetConsts(QStringList{
        QStringLiteral("Docking=Docking"), QStringLiteral("Enable=Enable"),
        QStringLiteral("NeedFormRestart=Docking changes will be applied for next open window"),
        QStringLiteral("SetupButtonHint=Setup"), QStringLiteral("Toolbars=Tool bars")});
    CaptionButtonMenu->setObjectName(QStringLiteral("CaptionButtonMenu"));
    auto item = [this](const char *name, const QString &text) {
        QAction *a = CaptionButtonMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    SetupDockingMenuItem = item("SetupDockingMenuItem", QStringLiteral("Setup..."));
    CaptionMenuSeparator = CaptionButtonMenu->addSeparator();
    CaptionMenuSeparator->setObjectName(QStringLiteral("CaptionMenuSeparator"));
    LoadGlobalSettingsMenuItem = item("LoadGlobalSettingsMenuItem", QStringLiteral("Load global settings"));
    SaveGlobalSettingsMenuItem = item("SaveGlobalSettingsMenuItem", QStringLiteral("Save global settings"));
    // The docking entries are rebuilt just before the menu appears, so they reflect the state at
    // that moment.
    connect(CaptionButtonMenu, &QMenu::aboutToShow, this, [this] { CaptionButtonMenuPopup(); });
    connect(SetupDockingMenuItem, &QAction::triggered, this, [this] { SetupDockingMenuItemClick(); });
    connect(LoadGlobalSettingsMenuItem, &QAction::triggered, this, [this] { LoadGlobalSettings(); });
    connect(SaveGlobalSettingsMenuItem, &QAction::triggered, this, [this] { SaveGlobalSettings(); });
}

TOrvLightForm::~TOrvLightForm()
{
    // Stops SaveSettingsGuarded from running while the form is being taken apart.
    destroying_ = true;
    std::vector<TAttachedHost> hosts;
    // The list is moved out first because closing a host may lead to DetachHost, which would
    // otherwise change the vector during the loop.
    hosts.swap(AttachedHosts);
    for (auto &h : hosts)
        if (h.Host)
            h.Host->close();
}

// The order matters: SettingsStorer needs the node that InitSettingsNode fetches, and ApplyDocking
// needs the dock classes registered. Without a profile path it throws before anything else is set
// up.
void TOrvLightForm::Loaded()
{
    // The settings live below the user's profile folder.
    if (GetUserProfilePath().isEmpty())
        throw Exception(QStringLiteral("UserProfilePath is not defined"));
    TSuperOrvLightForm::Loaded();
    InitSettingsNode();
    if (auto *storer = SettingsStorer())
        storer->CheckServerUpdate();
    AttachedHosts.clear();
    SnapEnabled = false;
    RegisterDockClasses();
    ApplyDocking();
    if (HasCaptionButton() && CaptionButtonsEnabled())
        CreateCaptionButton();
}

// ------------------------------------------------------------- settings

QString TOrvLightForm::SettingsFileName() const
{
    // This is the name to read from. Saving goes to the key's own file, as GetSettingsNode shows:
    // with key TOrders_2 and class TOrders, a form starts from TOrders.xml as long as
    // TOrders_2.xml is missing, but writes TOrders_2.xml.
    return lightform_cpp::fileWithFallback(lightform_cpp::formsFolder(), GetSettingsKey(), ClassName());
}

QString TOrvLightForm::UserToolBarFileName() const
{
    return lightform_cpp::fileWithFallback(lightform_cpp::userToolbarsFolder(), GetSettingsKey(), ClassName());
}

TCfgLocalXmlStorer *TOrvLightForm::SettingsStorer() const
{
    // Null before Loaded has fetched the node, and also when the node has a storer of another
    // kind.
    return SettingsNode ? dynamic_cast<TCfgLocalXmlStorer *>(SettingsNode->Storer()) : nullptr;
}

TCfgNode *TOrvLightForm::GetSettingsNode()
{
    // Fetched each time: the roots may be freed and made again.
    TCfgNode *forms = LocalConfig()->GetNode(QStringLiteral("Forms"));
    const QString key = GetSettingsKey();
    TCfgNode *node = forms->GetNode(key);
    const QString fileName = SettingsFileName();
    const QString saveName = lightform_cpp::formsFolder() + key + QStringLiteral(".xml");
    // A node whose storer already has both names is reused with the values it holds. If a name
    // differs, for example because the key's own file now exists, the children are dropped so that
    // values from the old file do not mix with the new one. Pointers to child nodes must therefore
    // not be kept across this call.
    if (auto *s = dynamic_cast<TCfgLocalXmlStorer *>(node->Storer());
        s && s->GetFileName().toUpper() == fileName.toUpper() && s->GetSaveFileName().toUpper() == saveName.toUpper())
        return node;
    node->ClearChildren();
    node->SetStorer(std::make_unique<TCfgLocalXmlStorer>(fileName, saveName));
    return node;
}

TCfgNode *TOrvLightForm::GetUserToolBarNode()
{
    // The user tool bar sits in the form's settings tree but has a storer and a file of its own,
    // below the config folder. SettingsNode must already be set.
    TCfgNode *node = SettingsNode->GetNode(QStringLiteral("Toolbars"))->GetNode(QStringLiteral("UserToolBar"));
    const QString fileName = UserToolBarFileName();
    const QString saveName = lightform_cpp::userToolbarsFolder() + GetSettingsKey() + QStringLiteral(".xml");
    if (auto *s = dynamic_cast<TCfgXmlStorer *>(node->Storer());
        s && s->GetFileName() == fileName && s->GetSaveFileName() == saveName)
        return node;
    node->ClearChildren();
    node->SetStorer(std::make_unique<TCfgXmlStorer>(fileName, saveName));
    return node;
}

// Runs in Loaded and again before the setup dialog opens, so it must tolerate nodes that are
// already defined.
void TOrvLightForm::InitSettingsNode()
{
    SettingsNode = GetSettingsNode();
    SettingsNode->DefineGroup(windowTitle());
    TCfgNode *docking = SettingsNode->GetNode(QStringLiteral("Docking"));
    docking->DefineGroup(LocalSettingsCaptions->GetConstByName(QStringLiteral("Docking")));
    docking->GetNode(QStringLiteral("Enable"))
        ->DefineBoolean(LocalSettingsCaptions->GetConstByName(QStringLiteral("Enable")), false);
    TCfgNode *placement = SettingsNode->GetNode(QStringLiteral("Placement"));
    // The form's present state and geometry serve as defaults, so a form with nothing stored stays
    // where its design put it.
    placement->GetNode(QStringLiteral("Maximized"))->SetDefaultBoolean(windowState() & Qt::WindowMaximized);
    // For a window, pos() is the corner of the frame, the same point that SaveSettings stores and
    // move() expects. The geometry() corner lies inside the frame and would shift the window by
    // the frame's thickness.
    const QRect r = isWindow() ? QRect(pos(), size()) : geometry();
    placement->GetNode(QStringLiteral("Left"))->SetDefaultInteger(r.x());
    placement->GetNode(QStringLiteral("Top"))->SetDefaultInteger(r.y());
    placement->GetNode(QStringLiteral("Width"))->SetDefaultInteger(r.width());
    placement->GetNode(QStringLiteral("Height"))->SetDefaultInteger(r.height());
    TCfgNode *floating = placement->GetNode(QStringLiteral("Floating"));
    floating->SetDefault(QString());
    floating->ClearChildrenOnLoad = true;
    InitToolbars();
}

void TOrvLightForm::InitToolbars()
{
    if (UserToolbarsEnabled())
        BuildToolbarSettings();
}

bool TOrvLightForm::IsSizeable() const
{
    // Either equal minimum and maximum sizes or the fixed-size hint makes the form non-sizeable.
    // RestoreSettings then leaves its size alone, and ApplyDocking lifts the limits.
    return minimumSize() != maximumSize() && !(windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
}

void TOrvLightForm::SaveSettings()
{
    if (!IsAllConfigCreated() || !SettingsNode)
        return;
    TCfgNode *placement = SettingsNode->GetNode(QStringLiteral("Placement"));
    const bool maximized = windowState() & Qt::WindowMaximized;
    placement->GetNode(QStringLiteral("Maximized"))->SetAsBoolean(maximized);
    // A maximized window keeps its last normal placement in the settings, so that leaving the
    // maximized state later has a sensible size to return to. For an embedded form the coordinates
    // would be relative to the parent, so they are not stored.
    if (!maximized && parentWidget() == nullptr) {
        placement->GetNode(QStringLiteral("Left"))->SetAsInteger(x());
        placement->GetNode(QStringLiteral("Top"))->SetAsInteger(y());
        placement->GetNode(QStringLiteral("Width"))->SetAsInteger(width());
        placement->GetNode(QStringLiteral("Height"))->SetAsInteger(height());
    }
    // Comes before the IsModified test so that changes the layout makes to the settings are
    // written in the same pass.
    SaveDocking();
    if (SettingsNode->IsModified()) {
        SettingsNode->Apply(false);
        if (auto *s = SettingsStorer())
            lightform_cpp::noteWritten(s->GetSaveFileName());
    }
}

void TOrvLightForm::RestoreSettings()
{
    // An embedded form gets its place from its parent, and KeepPlacement leaves the window where
    // the program put it.
    if (parentWidget() || KeepPlacement || !SettingsNode)
        return;
    TCfgNode *placement = SettingsNode->GetNode(QStringLiteral("Placement"));
    const int left = placement->GetNode(QStringLiteral("Left"))->GetAsInteger();
    const int top = placement->GetNode(QStringLiteral("Top"))->GetAsInteger();
    if (IsSizeable()) {
        const int w = placement->GetNode(QStringLiteral("Width"))->GetAsInteger();
        const int h = placement->GetNode(QStringLiteral("Height"))->GetAsInteger();
        // Guards against empty or damaged sizes: unless both are positive, the present size stays.
        if (w > 0 && h > 0)
            resize(w, h);
    }
    move(left, top);
    // Needs the final size and position, so it follows resize and move. The maximized state comes
    // last, which leaves the normal geometry set underneath it.
    fitOntoScreen();
    const bool maximized = placement->GetNode(QStringLiteral("Maximized"))->GetAsBoolean();
    setWindowState(maximized ? (windowState() | Qt::WindowMaximized) : (windowState() & ~Qt::WindowMaximized));
}

// A window whose stored place lies off every screen (a monitor taken away)
// comes back onto the nearest screen's available area.
void TOrvLightForm::fitOntoScreen()
{
    // Any overlap with a screen's available area, even a narrow strip, leaves the window where it
    // is.
    const QRect r(pos(), size());
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    QScreen *nearest = nullptr;
    qint64 best = -1;
    for (QScreen *s : screens) {
        const QRect a = s->availableGeometry();
        if (a.intersects(r))
            return;
        const QPoint c = r.center(), sc = a.center();
        // Squared distance between the centres; the comparison needs no square root, and 64 bits
        // leave room for the products.
        const qint64 dx = c.x() - sc.x(), dy = c.y() - sc.y();
        const qint64 d = dx * dx + dy * dy;
        if (best < 0 || d < best) {
            best = d;
            nearest = s;
        }
    }
    const QRect a = nearest->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919, a window 800
    // wide may start at 1120 at most, so a stored 3000 becomes 1120. For a window wider than the
    // screen the inner max raises the upper bound to the left edge; std::clamp requires that it is
    // not below the lower one.
    int nx = std::clamp(r.x(), a.left(), std::max(a.left(), a.right() + 1 - r.width()));
    int ny = std::clamp(r.y(), a.top(), std::max(a.top(), a.bottom() + 1 - r.height()));
    move(nx, ny);
}

void TOrvLightForm::RestoreSettingsGuarded()
{
    // Set before the attempt, so a failed restore is reported once and not repeated at the next
    // show, and later saves are allowed.
    SettingsRestored = true;
    try {
        RestoreSettings();
    } catch (const Exception &e) {
        lightform_cpp::showError(e);
    }
}

void TOrvLightForm::SaveSettingsGuarded()
{
    // A form that has not been through a restore would overwrite the stored placement with its
    // defaults, and one being destroyed no longer has reliable state.
    if (!SettingsRestored || destroying_)
        return;
    try {
        SaveSettings();
    } catch (const Exception &e) {
        lightform_cpp::showError(e);
    }
}

void TOrvLightForm::SaveGlobalSettings()
{
    // Unlike SaveSettings, this does not take over the present position and size. Pending changes
    // are applied locally before the storer publishes.
    SaveDocking();
    if (SettingsNode->IsModified())
        SettingsNode->Apply(false);
    if (auto *s = SettingsStorer()) {
        s->PublishToServer();
        lightform_cpp::noteWritten(s->GetSaveFileName());
    }
}

void TOrvLightForm::LoadGlobalSettings()
{
    if (auto *s = SettingsStorer()) {
        s->LoadServerCopy(true);
        lightform_cpp::noteWritten(s->GetSaveFileName());
    }
    // The docking switch is read from the reloaded settings. The layout is applied at once, while
    // the window keeps its present position and size.
    if (IsDockingEnabled()) {
        RegisterDockClasses();
        ApplyDocking();
    }
}

// ------------------------------------------------------ automatic settings

void TOrvLightForm::setVisible(bool visible)
{
    // Taken before the base call changes it. Restoring happens before the window appears, so it
    // does not jump into place, and only once, as SettingsRestored then stays set. Saving happens
    // while the window is still shown.
    const bool wasVisible = isVisible();
    if (AutoSettings && visible && !wasVisible && !SettingsRestored)
        RestoreSettingsGuarded();
    if (!visible && wasVisible) {
        if (AutoSettings)
            SaveSettingsGuarded();
        if (UsesTaskPanel() && !QCoreApplication::closingDown() && HasTaskPanelButton())
            OrvTaskPanel()->RemoveFormButton(this);
    }
    TSuperOrvLightForm::setVisible(visible);
}

void TOrvLightForm::showEvent(QShowEvent *event)
{
    TSuperOrvLightForm::showEvent(event);
    // A show event also arrives when the window system restores a minimized window, so the panel
    // can be asked more than once for the same form.
    if (UsesTaskPanel() && HasTaskPanelButton())
        OrvTaskPanel()->AddFormButton(this);
}

void TOrvLightForm::SetParent(QWidget *NewParent)
{
    if (NewParent == parentWidget() || NewParent == this)
        return;
    if (AutoSettings && parentWidget())
        SaveSettingsGuarded();
    // QWidget::setParent hides the widget, so its visibility is remembered and put back below. The
    // flags turn the form into an embedded widget or, without a parent, into a window of its own.
    const bool shown = isVisible();
    setParent(NewParent, NewParent ? Qt::Widget : Qt::Window);
    if (AutoSettings && NewParent)
        RestoreSettingsGuarded();
    if (shown)
        show();
}

void TOrvLightForm::Release()
{
    if (AutoSettings)
        SaveSettingsGuarded();
    // The settings have just been saved; this keeps the hide that follows during deletion from
    // saving again. deleteLater lets a handler of this form that is still running finish first.
    destroying_ = true;
    deleteLater();
}

bool TOrvLightForm::UsesTaskPanel() const { return ShowInTaskPanel && OrvTaskPanel() != nullptr; }

// An embedded form has no button: only top-level forms are added, removed or reported to the
// panel.
bool TOrvLightForm::HasTaskPanelButton() const { return UsesTaskPanel() && parentWidget() == nullptr; }

void TOrvLightForm::RestoreAndShow()
{
    if (IOrvTaskPanel *p = OrvTaskPanel())
        p->ShowForm(this);
    else
        show();
}

// The base class handles the event first. The panel then hears of activation, title, icon and
// enabled changes, and other event types are ignored.
void TOrvLightForm::changeEvent(QEvent *event)
{
    TSuperOrvLightForm::changeEvent(event);
    if (!UsesTaskPanel() || !HasTaskPanelButton())
        return;
    IOrvTaskPanel *p = OrvTaskPanel();
    switch (event->type()) {
    case QEvent::ActivationChange:
        p->FormActivated(this, isActiveWindow());
        break;
    case QEvent::WindowTitleChange:
        p->FormCaptionChanged(this);
        break;
    case QEvent::WindowIconChange:
        if (!QCoreApplication::closingDown())
            p->FormIconChanged(this);
        break;
    case QEvent::EnabledChange:
        p->FormEnabledChanged(this);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------- docking

IOrvDockFactory *TOrvLightForm::GetDockFactory()
{
    if (!dockFactory_ && lightform_cpp::unit().dockMaker)
        dockFactory_ = lightform_cpp::unit().dockMaker(this, GetDockHostControl(),
                                                       SettingsNode->GetNode(QStringLiteral("Placement")));
    return dockFactory_.get();
}

// False until GetDockFactory has made a factory, whatever the setting says; asking here does not
// create one.
bool TOrvLightForm::IsDockingEnabled() const
{
    return dockFactory_ && SettingsNode &&
           SettingsNode->GetNodeByPath(QStringLiteral("Docking/Enable"))->GetAsBoolean();
}

void TOrvLightForm::SaveDocking()
{
    if (IsDockingEnabled())
        dockFactory_->SaveLayout(false);
}

void TOrvLightForm::ApplyDocking()
{
    if (!IsDockingEnabled())
        return;
    // Docked panels need a form that can change size, so both size limits and the fixed-size hint
    // are removed.
    if (!IsSizeable()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    }
    // The lock state is set before the layout is restored, so restored panels come up under it.
    dockFactory_->SetLocked(!DockingUnlockedHook()());
    dockFactory_->RestoreLayout();
}

void TOrvLightForm::AttachHost(QWidget *Host, TAttachSide Side)
{
    // Removing an earlier entry first keeps a host in the list once; attaching it again changes
    // its side and moves it to the end.
    DetachHost(Host);
    AttachedHosts.push_back({Host, Side});
}

void TOrvLightForm::DetachHost(QWidget *Host)
{
    std::erase_if(AttachedHosts, [Host](const TAttachedHost &h) { return h.Host == Host; });
}

void TOrvLightForm::moveEvent(QMoveEvent *event)
{
    TSuperOrvLightForm::moveEvent(event);
    if (SnapEnabled)
        PlaceAttachedHosts();
}

void TOrvLightForm::resizeEvent(QResizeEvent *event)
{
    TSuperOrvLightForm::resizeEvent(event);
    if (SnapEnabled)
        PlaceAttachedHosts();
    // Null until CreateCaptionButton has run, and resize events can come before that.
    if (CaptionButtonSetup)
        CaptionButtonSetup->UpdatePosition();
}

int TOrvLightForm::ExtentHeight() const
{
    // A form 600 high with a top host of 80 and a bottom host of 40 gives 720. Without snapping,
    // the hosts do not count.
    int h = height();
    if (SnapEnabled)
        for (const auto &a : AttachedHosts)
            if (a.Host && (a.Side == TAttachSide::Top || a.Side == TAttachSide::Bottom))
                h += a.Host->height();
    return h;
}

int TOrvLightForm::ExtentWidth() const
{
    int w = width();
    if (SnapEnabled)
        for (const auto &a : AttachedHosts)
            if (a.Host && (a.Side == TAttachSide::Left || a.Side == TAttachSide::Right))
                w += a.Host->width();
    return w;
}

void TOrvLightForm::CenterOn(QWidget *Control)
{
    // The form has to sit below its top host and to the right of its left host for the whole group
    // to be centred; the first host found on each of these sides counts.
    int topHeight = 0, leftWidth = 0;
    if (SnapEnabled) {
        for (const auto &a : AttachedHosts)
            if (a.Host && a.Side == TAttachSide::Top) {
                topHeight = a.Host->height();
                break;
            }
        for (const auto &a : AttachedHosts)
            if (a.Host && a.Side == TAttachSide::Left) {
                leftWidth = a.Host->width();
                break;
            }
    }
    int top, left;
    if (Control) {
        // With a control 1000 high at y = 100, a form of 600 and a top host of 80, this is (1000 -
        // 680) / 2 + 80 + 100 = 340. The group then spans 260 to 940, around the control's middle
        // at 600.
        top = (Control->height() - ExtentHeight()) / 2 + topHeight + Control->y();
        left = (Control->width() - ExtentWidth()) / 2 + leftWidth + Control->x();
    } else {
        QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect g = s ? s->geometry() : QRect(0, 0, 0, 0);
        top = (g.height() - ExtentHeight()) / 2 + topHeight;
        left = (g.width() - ExtentWidth()) / 2 + leftWidth;
    }
    // Keeps the title bar within reach when the group is larger than the area it is centred on.
    move(std::max(left, 0), std::max(top, 0));
}

// ------------------------------------------------------------- tool bars

bool TOrvLightForm::IsToolBarCustomizable(QToolBar *ToolBar) const
{
    // Rich-text tool bars keep their own buttons.
    return ClassNameOf(ToolBar) != QStringLiteral("TRVToolBar");
}

bool TOrvLightForm::CanCustomizeToolBar(QToolBar *ToolBar) const
{
    // isHidden rather than isVisible: the children of a form that is not yet shown are not visible
    // either, and tool bars are set up before the first show.
    return ToolBar && !ToolBar->isHidden() && IsToolBarCustomizable(ToolBar);
}

// The user tool bar goes first because its node needs its own storer and a template for its
// buttons before SetupToolBar reads it. It is taken even when hidden, while other bars must pass
// CanCustomizeToolBar. SetupToolBar then runs over the bars from left to right.
void TOrvLightForm::BuildToolbarSettings()
{
    SettingsNode->GetNode(QStringLiteral("Toolbars"))
        ->DefineGroup(LocalSettingsCaptions->GetConstByName(QStringLiteral("Toolbars")));
    const QList<QToolBar *> bars = findChildren<QToolBar *>();
    std::vector<std::pair<QString, QToolBar *>> list;
    // The key is the horizontal screen position as text; keyLess turns it back into a number for
    // sorting.
    auto keyOf = [](QToolBar *bar) { return QString::number(bar->mapToGlobal(QPoint(0, 0)).x()); };
    for (QToolBar *bar : bars)
        if (bar->objectName() == QStringLiteral("UserToolBar")) {
            if (IsToolBarCustomizable(bar)) {
                TCfgNode *node = GetUserToolBarNode();
                node->DefineDynamicGroup(QStringLiteral("UserToolBar"));
                auto *tmpl = new TCfgNode(QStringLiteral("UserBtn"));
                tmpl->DefineUserButton(QStringLiteral("UserButton"), true);
                // The template is handed over only when the node has dynamic group properties;
                // otherwise it is freed here.
                if (auto *dyn = dynamic_cast<TDynamicGroupEditProps *>(node->EditProps()))
                    dyn->SetTemplate(tmpl);
                else
                    delete tmpl;
                list.emplace_back(keyOf(bar), bar);
            }
            break;
        }
    for (QToolBar *bar : bars)
        if (CanCustomizeToolBar(bar) && bar->objectName() != QStringLiteral("UserToolBar"))
            list.emplace_back(keyOf(bar), bar);
    // A stable sort keeps bars with the same position, such as bars stacked in rows, in the order
    // they were collected, the user tool bar first.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return lightform_cpp::keyLess(a.first, b.first); });
    for (const auto &e : list)
        SetupToolBar(e.second);
}

// Rebuilds the bar from its node: old actions go, then one button is made for each child that is
// not deleted. Button pointers must not be kept across a call.
void TOrvLightForm::CreateUserButtons(QToolBar *ToolBar, TCfgNode *Node, bool SetCaptions)
{
    // actions() returns a copy, so removing entries inside the loop is harmless. Actions that
    // belong to neither the form nor the bar are only taken off, since other owners may still use
    // them.
    for (QAction *a : ToolBar->actions()) {
        ToolBar->removeAction(a);
        if (a->parent() == this || a->parent() == ToolBar)
            delete a;
    }
    const lightform_cpp::TUnit &u = lightform_cpp::unit();
    std::vector<TToolButton *> buttons;
    int i = 0;
    Node->GetCount(); // reads the user tool bar file once
    for (TCfgNode *child : Node->Children()) {
        if (child->State() == TCfgNodeState::Deleted)
            continue;
        auto *b = new TToolButton(this);
        // Sorts by Order first and by position second: the third button kept (i = 2) with Order 2
        // gets 2002 and comes after one with Order 1 and i = 5, which gets 1005. This holds for up
        // to 1000 buttons.
        b->Tag = i + child->Order * 1000;
        ++i;
        // UserButtonClick finds the node again by this name, so the two must stay equal.
        b->setObjectName(child->Name());
        b->setToolTip(child->GetAttribute(QStringLiteral("Hint")));
        if (SetCaptions)
            b->setText(child->GetAttribute(QStringLiteral("ButtonCaption")));
        if (u.icons.IndexOfCode)
            b->ImageIndex = u.icons.IndexOfCode(child->GetAttribute(QStringLiteral("ImageCode")));
        if (TCfgImageList *images = lightform_cpp::barImages(ToolBar); images && b->ImageIndex >= 0)
            b->setIcon(QIcon(QPixmap::fromImage(images->Image(b->ImageIndex))));
        b->setVisible(UserBtnVisibleFunc(child));
        b->setProperty(lightform_cpp::TagProperty, b->Tag);
        // A failed command (an unknown token, a report that cannot start)
        // is told to the user; it must not leave the event loop.
        connect(b, &QAction::triggered, this, [this, b] {
            try {
                UserButtonClick(b);
            } catch (const Exception &e) {
                ShowErrorMessage(e.Message());
            }
        });
        // The edit properties carry the icon along with the node, matching the one on the bar.
        if (TEditProps *p = child->EditProps()) {
            p->Images = lightform_cpp::barImages(ToolBar);
            p->ImageIndex = b->ImageIndex;
        }
        buttons.push_back(b);
    }
    std::stable_sort(buttons.begin(), buttons.end(), [](TToolButton *a, TToolButton *b) { return a->Tag < b->Tag; });
    for (TToolButton *b : buttons)
        ToolBar->addAction(b);
}

void TOrvLightForm::SetupToolBar(QToolBar *ToolBar)
{
    const bool user = ToolBar->objectName() == QStringLiteral("UserToolBar");
    TCfgNode *node = SettingsNode->GetNode(QStringLiteral("Toolbars"))->GetNode(ToolBar->objectName());
    if (!user) {
        node->DefineGroup(ToolBar->windowTitle());
    } else {
        // The shared icon list is used only when the bar has none of its own, and it must be in
        // place before the buttons are created, since they take their icons from it.
        if (!lightform_cpp::barImages(ToolBar) && lightform_cpp::unit().icons.Images)
            ToolBar->setProperty("Images", QVariant::fromValue(lightform_cpp::unit().icons.Images()));
        CreateUserButtons(ToolBar, node, true);
    }
    // Changes applied to the node later reach the bar through this callback, without another
    // set-up.
    node->OnApplied = [this](TCfgNode *Sender) { ApplyToolBarSettings(Sender); };
    for (QAction *a : lightform_cpp::barButtons(ToolBar)) {
        const QString name = lightform_cpp::buttonName(ToolBar, a);
        // The name is the key of the button's setting, so an unnamed button could be neither
        // stored nor found again.
        if (name.isEmpty())
            throw Exception(QStringLiteral("Can't customize. One or several buttons on the toolbar has no name"));
        TCfgNode *child = node->GetNode(name);
        if (!user) {
            // The default is defined only once. On a repeated set-up the present visibility may
            // already be the user's choice and must not become the default.
            if (child->DefaultText().isEmpty())
                child->DefineBoolean(ButtonSettingCaption(a, ToolBar->widgetForAction(a)), a->isVisible());
            a->setVisible(child->GetAsBoolean());
        }
        if (TEditProps *p = child->EditProps()) {
            p->Images = lightform_cpp::barImages(ToolBar);
            p->ImageIndex = lightform_cpp::buttonImageIndex(a);
        }
    }
    ApplyToolBarNode(ToolBar, node);
}

void TOrvLightForm::ApplyToolBarNode(QToolBar *ToolBar, TCfgNode *Node)
{
    // Does nothing for a missing or hidden bar or for a node of another bar. A hidden user tool
    // bar still has its buttons, because SetupToolBar creates them before coming here.
    if (!ToolBar || !CanCustomizeToolBar(ToolBar) || Node->Name() != ToolBar->objectName())
        return;
    if (ToolBar->objectName() == QStringLiteral("UserToolBar")) {
        // Re-created with their captions: without the icons module a button
        // without a caption would be an empty square.
        CreateUserButtons(ToolBar, Node, true);
        return;
    }
    for (QAction *a : lightform_cpp::barButtons(ToolBar))
        a->setVisible(Node->GetNode(lightform_cpp::buttonName(ToolBar, a))->GetAsBoolean());
    // Tells the surrounding layout that the bar's preferred size may have changed with its visible
    // buttons.
    ToolBar->updateGeometry();
}

void TOrvLightForm::ApplyToolBarSettings(TCfgNode *Node)
{
    QToolBar *found = nullptr;
    // The bar is looked up by name at each call instead of being remembered, so a bar that no
    // longer exists is simply not found, and the null is handled by ApplyToolBarNode.
    for (QToolBar *bar : findChildren<QToolBar *>())
        if (CanCustomizeToolBar(bar) && bar->objectName() == Node->Name()) {
            found = bar;
            break;
        }
    ApplyToolBarNode(found, Node);
}

// UserButtonClick calls this with true before a command and with false after it, passing the same
// variant both times, so the first call can leave something for the second. This implementation
// does nothing.
bool TOrvLightForm::RefreshAroundCommand(bool, QVariant &) { return true; }

// Errors leave as exceptions, which the lambda connected in CreateUserButtons turns into a
// message. The command runs first, then the after-exec expression, then the second half of the
// refresh, so a refresh sees the effects of both.
void TOrvLightForm::UserButtonClick(QObject *Sender)
{
    auto *button = qobject_cast<TToolButton *>(Sender);
    if (!button)
        throw Exception(QStringLiteral("UserButtonClick: Sender is not a TToolButton class"));
    TCfgNode *node = SettingsNode ? SettingsNode->FindDescendant(button->objectName()) : nullptr;
    if (!node)
        throw Exception(QStringLiteral("UserButtonClick: No config data for custom user toolbutton"));
    // A button without an exec type (or whose node cannot be read) cannot
    // run anything: say so rather than doing nothing.
    QString execType;
    // A failed read leaves the type empty and so ends in the same message as a missing type, which
    // names the button.
    try {
        execType = node->GetAttribute(QStringLiteral("ExecType"));
    } catch (const Exception &) {
    }
    if (execType.trimmed().isEmpty())
        throw Exception(QStringLiteral("Unknown exec type for button [%1]").arg(button->objectName()));
    const QString command = node->GetAttribute(QStringLiteral("Command"));
    const QString params = node->GetAttribute(QStringLiteral("Params"));
    const bool refresh = node->GetAttribute(QStringLiteral("RefreshData")) == QStringLiteral("1");
    const TExecTypeHandler handler = TExecTypeHandleClass::Find(execType);
    // The window that holds the button's tool bar.
    TOrvLightForm *target = this;
    QVariant state;
    if (refresh)
        target->RefreshAroundCommand(true, state);
    // When no handler is registered for the type, the expression and the refresh below still take
    // place.
    if (handler)
        handler(this, command, params, node);
    const QString expr = node->GetAttribute(QStringLiteral("ExprAfterExec"));
    if (AfterExecHook() && !expr.isEmpty()) {
        QVariant result;
        AfterExecHook()(expr, result);
    }
    if (refresh)
        target->RefreshAroundCommand(false, state);
}

// ---------------------------------------------------------- caption menu

void TOrvLightForm::CreateCaptionButton()
{
    // Keeps the form to a single caption button when this is called again.
    if (findChild<TCaptionButton *>(QStringLiteral("CaptionButtonSetup"), Qt::FindDirectChildrenOnly))
        return;
    CaptionButtonSetup = new TCaptionButton(this);
    CaptionButtonSetup->setObjectName(QStringLiteral("CaptionButtonSetup"));
    CaptionButtonSetup->SetHint(LocalSettingsCaptions->GetConstByName(QStringLiteral("SetupButtonHint")));
    CaptionButtonSetup->SetShowHint(true);
    CaptionButtonSetup->SetImages(orvCustomFormImages());
    CaptionButtonSetup->SetImageIndex(0);
    CaptionButtonSetup->SetThemedImageIndex(1);
    CaptionButtonSetup->OnClick = [this](TObject *) { ShowCaptionMenu(CaptionButtonSetup); };
    CaptionButtonSetup->setVisible(true);
}

void TOrvLightForm::ShowCaptionMenu(QObject *Sender)
{
    if (auto *b = qobject_cast<TCaptionButton *>(Sender)) {
        // Aligns the menu's right edge with the button's: with the button ending at x = 500 and a
        // menu 180 wide, the menu starts at 320, just below the button.
        const QPoint corner = b->mapToGlobal(QPoint(b->width(), b->height()));
        const QSize hint = CaptionButtonMenu->sizeHint();
        CaptionButtonMenu->popup(QPoint(corner.x() - hint.width(), corner.y()));
    } else {
        // Any other sender, such as the form itself from contextMenuEvent, opens the menu at the
        // top left corner of the client area.
        CaptionButtonMenu->popup(mapToGlobal(QPoint(0, 0)));
    }
}

void TOrvLightForm::contextMenuEvent(QContextMenuEvent *event)
{
    if (HasCaptionButton() && CaptionButtonsEnabled()) {
        ShowCaptionMenu(this);
        event->accept();
        return;
    }
    TSuperOrvLightForm::contextMenuEvent(event);
}

void TOrvLightForm::CaptionButtonMenuPopup()
{
    const QList<QAction *> actions = CaptionButtonMenu->actions();
    // Removes the entries added at the previous opening. The permanent ones carry no tag, which
    // reads as 0, and stay. actions() returned a copy, so deleting during the loop is harmless.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if ((*it)->property(lightform_cpp::TagProperty).toInt() != 0) {
            CaptionButtonMenu->removeAction(*it);
            delete *it;
        }
    if (IsDockingEnabled()) {
        QAction *sep = CaptionButtonMenu->addSeparator();
        sep->setProperty(lightform_cpp::TagProperty, 1);
        IOrvDockFactory *f = dockFactory_.get();
        for (int i = 0; i < f->DockClassCount(); ++i) {
            QAction *a = CaptionButtonMenu->addAction(f->DockClassCaption(i));
            a->setCheckable(true);
            a->setChecked(f->DockClassFormExists(i));
            // Shifted by 2 so that class 0 also gets a non-zero tag and is removed next time; the
            // separator has 1.
            a->setProperty(lightform_cpp::TagProperty, i + 2);
            a->setEnabled(!f->Locked() && DockClassOpenHook()(f));
            // The index is captured by value and refers to the factory's class list.
            // DockingChanged is called only if the factory reports that the toggle took effect.
            connect(a, &QAction::triggered, this, [this, i] {
                if (dockFactory_ && dockFactory_->ToggleDockClassForm(i))
                    DockingChanged();
            });
        }
    }
    SetupDockingMenuItem->setEnabled(SetupAllowedHook()());
    SaveGlobalSettingsMenuItem->setEnabled(CanSaveGlobalSettings());
    LoadGlobalSettingsMenuItem->setEnabled(true);
}

void TOrvLightForm::SetupDockingMenuItemClick()
{
    TCfgNode *enable = SettingsNode->GetNodeByPath(QStringLiteral("Docking/Enable"));
    // Read before InitSettingsNode, which may drop the node's children; the pointer is not used
    // after that call, and the comparison below fetches the node again.
    const bool before = enable->GetAsBoolean();
    InitSettingsNode();
    if (const auto &dlg = lightform_cpp::unit().configDialog)
        dlg(SettingsNode, true, this);
    // The unlocking hook is asked again because its answer may have changed while the dialog was
    // open.
    if (IsDockingEnabled())
        dockFactory_->SetLocked(!DockingUnlockedHook()());
    // Switching docking on or off is not carried out on the open window, so the user is told, but
    // only if the value really differs from before.
    if (SettingsNode->GetNodeByPath(QStringLiteral("Docking/Enable"))->GetAsBoolean() != before)
        OrvMessageBox(LocalSettingsCaptions->GetConstByName(QStringLiteral("NeedFormRestart")), windowTitle(),
                      mtInformation, TMsgDlgButtons{mbOK}, 0);
}
