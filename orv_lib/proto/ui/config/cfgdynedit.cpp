/*
 * Runs the small modal dialog that asks for a code and a caption. EditCodeCaption makes the form,
 * fills both edits and copies the texts back only after OK. Text changes in either edit reach
 * editChanged, which strips the characters a code may not hold and enables OK once both texts are
 * filled. ShowModal spins its own event loop until closeWith or closeEvent sets ModalResult, where
 * 0 means no choice yet.
 */
#include "orv_lib/proto/ui/config/cfgdynedit.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"

#include <QtCore/QEventLoop>
#include <QtCore/QScopedValueRollback>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <memory>

namespace cfgdynedit_cpp {
bool allowed(QChar c)
{
    // Compares ASCII ranges, because QChar's own letter test would also accept accented and
    // non-Latin letters.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}
} // namespace cfgdynedit_cpp

TConfigDynEditForm::TConfigDynEditForm(QWidget *Owner) : TForm(Owner), LC(new TLC(this))
{
    setObjectName(QStringLiteral("ConfigDynEditForm"));
    setWindowFlags(Qt::Dialog);
    setFixedSize(320, 118);
    LC->SetName(QStringLiteral("LC"));
    LC->SetConsts(QStringList{QStringLiteral("0=The code may hold only the characters %s.")});
    lbCode = new QLabel(QStringLiteral("Code"), this);
    lbCode->setObjectName(QStringLiteral("lbCode"));
    lbCode->setGeometry(10, 14, 60, 20);
    edCode = new QLineEdit(this);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setGeometry(76, 12, 234, 24);
    lbCaption = new QLabel(QStringLiteral("Caption"), this);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lbCaption->setGeometry(10, 46, 60, 20);
    edCaption = new QLineEdit(this);
    edCaption->setObjectName(QStringLiteral("edCaption"));
    edCaption->setGeometry(76, 44, 234, 24);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btOk->setGeometry(154, 82, 75, 25);
    btOk->setEnabled(false);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(235, 82, 75, 25);
    // Connected after the widgets exist, since editChanged uses both edits and the OK button.
    connect(edCode, &QLineEdit::textChanged, this, [this] { editChanged(); });
    connect(edCaption, &QLineEdit::textChanged, this, [this] { editChanged(); });
    connect(btOk, &QPushButton::clicked, this, [this] { closeWith(1); });
    connect(btCancel, &QPushButton::clicked, this, [this] { closeWith(2); });
}

QString TConfigDynEditForm::AllowedCharsText() { return QStringLiteral("'a-z', 'A-Z', '0-9' ,'_'"); }

QString TConfigDynEditForm::FilterCode(const QString &Text)
{
    QString result;
    result.reserve(Text.size());
    for (QChar c : Text)
        if (cfgdynedit_cpp::allowed(c))
            result += c;
    return result;
}

void TConfigDynEditForm::editChanged()
{
    // The setText below emits textChanged again; without this guard the change would be handled a
    // second time inside the first.
    if (correcting_)
        return;
    const QString code = edCode->text();
    const QString filtered = FilterCode(code);
    if (filtered != code) {
        const int removed = int(code.size() - filtered.size());
        // Read before setText, which moves the caret to the end. Pasting "x-y" after "ab" puts it
        // at 5; one character is removed, so it goes back to 4, just after the y.
        const int caret = edCode->cursorPosition();
        {
            const QScopedValueRollback<bool> correcting(correcting_, true);
            edCode->setText(filtered);
            edCode->setCursorPosition(qMax(0, caret - removed));
        }
        // The nested call returned early, so OK is updated here, before the warning is shown.
        btOk->setEnabled(!filtered.isEmpty() && !edCaption->text().isEmpty());
        ShowWarningMessage(LC->FormatConst(0, AllowedCharsText()));
        return;
    }
    btOk->setEnabled(!code.isEmpty() && !edCaption->text().isEmpty());
}

bool TConfigDynEditForm::ShowModal()
{
    // Cleared so that the form can be shown again; a leftover result would end the loop at once.
    ModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    edCode->setFocus();
    QEventLoop loop;
    while (ModalResult == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    return ModalResult == 1;
}

void TConfigDynEditForm::closeWith(int Result)
{
    // The Enter key calls this without going through the button, so the disabled state has to be
    // checked here as well.
    if (Result == 1 && !btOk->isEnabled())
        return;
    ModalResult = Result;
    hide();
}

void TConfigDynEditForm::closeEvent(QCloseEvent *event)
{
    // Closing the window without choosing a button counts as Cancel, but a result already set is
    // kept.
    if (ModalResult == 0)
        ModalResult = 2;
    TForm::closeEvent(event);
}

void TConfigDynEditForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        closeWith(1);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        closeWith(2);
        return;
    }
    TForm::keyPressEvent(event);
}

bool EditCodeCaption(const TConfigDynEditFormClass &FormClass, const QString &Title, QString &Code, QString &Caption,
                     QWidget *Owner)
{
    // The form is freed on each return path, even when it has an Owner.
    std::unique_ptr<TConfigDynEditForm> form(FormClass ? FormClass(Owner) : CreateForm<TConfigDynEditForm>(Owner));
    form->setWindowTitle(Title);
    form->edCode->setText(Code);
    form->edCaption->setText(Caption);
    if (!form->ShowModal())
        return false;
    Code = form->edCode->text();
    Caption = form->edCaption->text();
    return true;
}
