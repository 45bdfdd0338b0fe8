/*
 * Runs a modal search over the nodes of a rights editor's tree. Run creates the dialog, hands it
 * the caller's parameters through Bind and keeps an event loop going until the dialog is hidden. A
 * press of the find button reads the controls into params_, asks the editor for the next match
 * after params_.StartNode and moves StartNode there, so repeated presses walk through the tree.
 * Closing reads the controls once more, and Run returns the result, so the caller can go on from
 * the same node with the same options.
 */
#include "orv_lib/proto/ui/rights/rtsearch.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

TfrmRTSearch::TfrmRTSearch(QWidget *parent) : TForm(parent)
{
    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    setObjectName(QStringLiteral("frmRTSearch"));
    setWindowTitle(u("Найти"));
    setWindowFlag(Qt::Dialog);
    resize(446, 95);
    LC = new TLC(this);
    LC->SetName(QStringLiteral("LC"));
    // The text is a format string: btnFindNextClick puts the search text in place of %s.
    LC->SetConsts(QStringList{u("1=\"%s\" не найден")});

    auto *grid = new QGridLayout(this);
    lblWhat = new QLabel(u("Что:"), this);
    lblWhat->setObjectName(QStringLiteral("lblWhat"));
    edSearchText = new QLineEdit(this);
    edSearchText->setObjectName(QStringLiteral("edSearchText"));
    lblWhat->setBuddy(edSearchText);
    chkIgnoreCase = new QCheckBox(u("Игнорировать регистр"), this);
    chkIgnoreCase->setObjectName(QStringLiteral("chkIgnoreCase"));
    chkSubString = new QCheckBox(u("Искать подстроку"), this);
    chkSubString->setObjectName(QStringLiteral("chkSubString"));
    rgDirection = new QGroupBox(u(" Направление "), this);
    rgDirection->setObjectName(QStringLiteral("rgDirection"));
    auto *dir = new QHBoxLayout(rgDirection);
    // Both buttons have the group box as parent, which makes them exclusive: checking one clears
    // the other, so reading rbDown alone gives the direction.
    rbUp = new QRadioButton(u("Вверх"), rgDirection);
    rbDown = new QRadioButton(u("Вниз"), rgDirection);
    dir->addWidget(rbUp);
    dir->addWidget(rbDown);
    btnFindNext = new QPushButton(u("Найти далее"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setDefault(true);
    btnCancel = new QPushButton(u("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *checks = new QVBoxLayout;
    checks->addWidget(chkIgnoreCase);
    checks->addWidget(chkSubString);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    grid->addWidget(lblWhat, 0, 0);
    grid->addWidget(edSearchText, 0, 1, 1, 2);
    grid->addLayout(checks, 1, 0, 1, 2);
    grid->addWidget(rgDirection, 1, 2);
    grid->addLayout(buttons, 0, 3, 2, 1);
    connect(btnFindNext, &QPushButton::clicked, this, [this] { btnFindNextClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
}

// StartNode has no control of its own; it travels in params_ from here until Run returns.
void TfrmRTSearch::Bind(TfrmRTEdit *Editor, const TRTSearchParams &Params)
{
    editor_ = Editor;
    params_ = Params;
    edSearchText->setText(Params.Text);
    chkIgnoreCase->setChecked(Params.Options & TRTSearchParams::soIgnoreCase);
    chkSubString->setChecked(Params.Options & TRTSearchParams::soSubString);
    (Params.Options & TRTSearchParams::soDown ? rbDown : rbUp)->setChecked(true);
}

void TfrmRTSearch::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    btnFindNext->setEnabled(editor_ != nullptr);
}

// Overwrites the text and the options but leaves StartNode alone. With ignore case on, substring
// off and the direction down, Options becomes 1 | 0 | 4 = 5.
void TfrmRTSearch::takeControls()
{
    params_.Text = edSearchText->text();
    params_.Options = quint8((chkIgnoreCase->isChecked() ? TRTSearchParams::soIgnoreCase : 0) |
                             (chkSubString->isChecked() ? TRTSearchParams::soSubString : 0) |
                             (rbDown->isChecked() ? TRTSearchParams::soDown : 0));
}

void TfrmRTSearch::btnFindNextClick()
{
    if (!editor_)
        return;
    takeControls();
    // FindItem excludes the start node, so passing the last hit gives the one after it.
    QTreeWidgetItem *found = editor_->FindItem(params_.StartNode, params_.Text, rbDown->isChecked(),
                                               chkSubString->isChecked(), chkIgnoreCase->isChecked());
    if (found) {
        editor_->SelectNode(found);
        params_.StartNode = found;
    } else {
        // StartNode stays at the last hit, so the user can turn the direction round and search
        // back from there.
        ShowWarningMessage(Format(LC->GetConst(1), params_.Text));
    }
}

void TfrmRTSearch::closeEvent(QCloseEvent *event)
{
    // Keeps text and switches that were changed after the last search, or without searching.
    takeControls();
    TForm::closeEvent(event);
}

TRTSearchParams TfrmRTSearch::Run(TfrmRTEdit *Editor, const TRTSearchParams &Params)
{
    std::unique_ptr<TfrmRTSearch> dialog(CreateForm<TfrmRTSearch>(nullptr));
    dialog->Bind(Editor, Params);
    dialog->setWindowModality(Qt::ApplicationModal);
    // The unique_ptr owns the dialog and Params() is read after it has closed, so closing must not
    // delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    QEventLoop loop;
    while (dialog->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return dialog->Params();
}
