// The designer's SQL editor.
#include "orv_lib/stat/ui/tools/statsqleditor.h"

#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/ui/design/statconditionedit.h"
#include "orv_lib/stat/ui/design/statinsertmenu.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/tools/toolparts.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

// Edits one SQL text in a modal window and helps to insert fields and macros. EditStatSQLText
// drives it: Bind gives the holder and its designer window, SetText fills the editor, and Text is
// read back after "Ok". The insert menu is built by FillMenu when it is about to open, through the
// designer window if there is one and from the holder otherwise.
TfmStatSQLEditor::TfmStatSQLEditor(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmStatSQLEditor"));
    setWindowTitle(QStringLiteral("SQL"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 6);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    tbNewField = new QToolButton(ToolBar);
    tbNewField->setObjectName(QStringLiteral("tbNewField"));
    tbNewField->setText(QStringLiteral("New Field"));
    tbNewField->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    tbNewField->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pmFields = new QMenu(tbNewField);
    pmFields->setObjectName(QStringLiteral("pmFields"));
    tbNewField->setMenu(pmFields);
    tbNewField->setPopupMode(QToolButton::InstantPopup);
    ToolBar->addWidget(tbNewField);
    v->addWidget(ToolBar);
    Editor = new TStatConditionEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setLineWrapMode(QTextEdit::NoWrap);
    SetStatScriptFont(Editor);
    v->addWidget(Editor, 1);
    auto *b = new QHBoxLayout;
    b->setContentsMargins(6, 0, 6, 0);
    b->addStretch(1);
    bOk = NewStatToolButton(this, "bOk", QStringLiteral("Ok"));
    bCancel = NewStatToolButton(this, "bCancel", QStringLiteral("Cancel"));
    b->addWidget(bOk);
    b->addWidget(bCancel);
    v->addLayout(b);
    connect(pmFields, &QMenu::aboutToShow, this, &TfmStatSQLEditor::FillMenu);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 420);
}

// Both pointers are only borrowed and have to outlive the window's use. The window may be null;
// without a holder there is no tree to offer, so the menu button is disabled.
void TfmStatSQLEditor::Bind(TfStatQuery *Holder, TfStatQueryWindow *Window)
{
    holder_ = Holder;
    window_ = Window;
    tbNewField->setEnabled(Holder != nullptr);
}

void TfmStatSQLEditor::SetText(const QString &Text) { Editor->SetConditionText(Text); }

QString TfmStatSQLEditor::Text() const { return Editor->toPlainText(); }

void TfmStatSQLEditor::FillMenu()
{
    if (!holder_)
        return;
    if (window_) {
        window_->FillConditionMenu(pmFields, Editor);
        return;
    }
    TStatInsertMenuActions actions;
    actions.Insert = [this](const QString &Text) {
        const int at = Editor->textCursor().selectionStart(), end = Editor->textCursor().selectionEnd();
        // An insertion that would cut into a marker is dropped. With a marker at 10 of length 5, a
        // caret at 12 is refused (12 > 10 and 12 < 15), while carets at 10 and 15 touch its edges
        // and are accepted. A selection is refused as soon as it overlaps the marker.
        for (const TStatConditionEdit::TMarker &m : Editor->Markers())
            if (end > m.Start && at < m.Start + m.Length)
                return;
        StatInsertText(Editor, Text);
    };
    FillStatInsertMenu(pmFields, *holder_, actions);
}

bool EditStatSQLText(TfStatQuery &Holder, QString &Text, QWidget *Parent)
{
    // The cast gives null when the holder has no window or one of another type; FillMenu then
    // builds the menu from the holder itself.
    auto *window = dynamic_cast<TfStatQueryWindow *>(Holder.Window);
    TfmStatSQLEditor editor(Parent ? Parent : window);
    editor.Bind(&Holder, window);
    editor.SetText(Text);
    // Text is written on "Ok" alone, so a cancelled edit leaves the caller's string untouched.
    if (editor.exec() != QDialog::Accepted)
        return false;
    Text = editor.Text();
    return true;
}
