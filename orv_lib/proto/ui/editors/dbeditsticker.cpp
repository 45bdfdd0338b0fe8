/*
 * A dockable panel that shows configurable fields of the record editor it belongs to. The dock
 * factory creates it through DockClass(), which finds the editor and refuses to build without one.
 * The constructor sets up the title label and field designer, then calls Rebind() to attach the
 * editor's current cache and load the layout stored under the editor's class name, and
 * UpdateTitle() to read the heading from the editor's settings.
 */
#include "orv_lib/proto/ui/editors/dbeditsticker.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/controls/gradientlabel.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QVBoxLayout>

TDockWindowClass TDBEditStickerForm::DockClass()
{
    return {ClassInfo()->Name(), [](TDockFactory *F, TDockClassInfo *I) -> IDockWindow * {
                // The cast is unchecked, so this class may only be registered with a
                // TFormDockFactory; Register() ensures that through its parameter type.
                auto *factory = static_cast<TFormDockFactory *>(F);
                TDBEditForm *editor = EditorOf(factory);
                if (!editor)
                    throw EOrvException(
                        QStringLiteral("DBEditStickerForm can't be created in the DockFactory with no a TDBEditForm owner"));
                return new TDBEditStickerForm(factory, I, editor);
            }};
}

TDockClassInfo *TDBEditStickerForm::Register(TFormDockFactory *Factory, const QString &ConfigKey,
                                             const QString &Caption)
{
    return Factory->RegisterFormClass(DockClass(), ConfigKey, Caption);
}

TDBEditForm *TDBEditStickerForm::EditorOf(TFormDockFactory *Factory)
{
    if (!Factory)
        return nullptr;
    // The factory's own form is tried first, then the top-level window around its owner widget.
    // The result is null when neither is a TDBEditForm, and DockClass() turns that into an
    // exception.
    if (auto *e = dynamic_cast<TDBEditForm *>(Factory->Form()))
        return e;
    QWidget *owner = Factory->OwnerWidget();
    return owner ? dynamic_cast<TDBEditForm *>(owner->window()) : nullptr;
}

QString TDBEditStickerForm::LayoutFolder()
{
    // The trailing delimiter matters, because Rebind() appends the file name directly to this
    // result.
    return IncludeTrailingPathDelimiter(
        orvwin::LocalPath(IncludeTrailingPathDelimiter(GetConfigFolder()) + QStringLiteral("DBEditStickers")));
}

TDBEditStickerForm::TDBEditStickerForm(TFormDockFactory *Factory, TDockClassInfo *Info, TDBEditForm *Editor)
    : TDockableForm(Factory, Info), editor_(Editor)
{
    setObjectName(QStringLiteral("DBEditStickerForm"));
    setWindowTitle(QStringLiteral("DBEdit Sticker"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    TitleLabel = new TGradientLabel(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setFixedHeight(25);
    TitleLabel->setAlignment(Qt::AlignCenter);
    TitleLabel->SetStartColor(16750125);
    TitleLabel->SetEndColor(5449984);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    TitleLabel->setFont(f);
    QPalette p = TitleLabel->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    TitleLabel->setPalette(p);
    l->addWidget(TitleLabel);
    Designer = new TFormDsgnControl(this);
    Designer->setObjectName(QStringLiteral("Designer"));
    Designer->StringDelimiter = QLatin1Char(':');
    Designer->StartPositionX = Designer->StartPositionY = 8;
    Designer->ColSpan = 20;
    Designer->RowSpan = 10;
    Designer->RowHeight = 30;
    Designer->MemoHeight = 50;
    Designer->MinControlWidth = 30;
    Designer->LabelColor = QColor(0, 0, 0x80);
    Designer->SetAutoStretch(true);
    l->addWidget(Designer, 1);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // Rebind needs Designer to exist and UpdateTitle needs TitleLabel, so both calls come after
    // the controls are built.
    Rebind();
    UpdateTitle();
}

void TDBEditStickerForm::SetupFields()
{
    Designer->EditConfigurations();
    // The read-only state is set again after the configuration dialog, so that the fields follow
    // the editor's mode: locked in browse, editable otherwise.
    Designer->SetPanelReadOnly(editor_->Mode() == dsBrowse);
}

void TDBEditStickerForm::UpdateTitle()
{
    QString title;
    // Without a settings node the title stays empty, and an empty title hides the label so that
    // the designer takes its space.
    if (TCfgNode *s = editor_->SettingsNode)
        title = s->GetNode(QStringLiteral("Docking"))->GetNode(QStringLiteral("StickerTitle"))->GetAsString();
    TitleLabel->setText(title);
    TitleLabel->setVisible(!title.isEmpty());
}

void TDBEditStickerForm::Rebind()
{
    const QString folder = LayoutFolder();
    QDir().mkpath(folder);
    TDBCache *current = editor_->CurrentCache();
    // The cache is set only when it differs from the one already attached, so a repeated Rebind()
    // on the same cache just reloads the layout.
    if (Designer->Cache() != current)
        Designer->SetCache(current);
    // Path and name must be in place before LoadConfigurations() is called. The name is the
    // editor's class, so all editors of one class share a layout: class TfrmA uses TfrmA.fields in
    // this folder.
    Designer->ConfigFilePath = folder;
    Designer->ConfigFileName = editor_->ClassName();
    // The class's file is made empty first, so that the panel writes its
    // first configurations there.
    const QString file = folder + editor_->ClassName() + QStringLiteral(".fields");
    // An existing file is never truncated here. If the new one can't be created, no error is
    // raised and loading goes ahead without it.
    if (!QFileInfo::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    Designer->LoadConfigurations(QStringList());
    Designer->SetPanelReadOnly(editor_->Mode() == dsBrowse);
}
