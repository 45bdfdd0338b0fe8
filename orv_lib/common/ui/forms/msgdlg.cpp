/*
 * Builds modal message boxes and turns the user's choice into an answer for the caller. A request
 * enters TorvAppDialog::Show, which routes it by kind; each route first offers the message to the
 * interceptor, and if one is installed no window is built. Otherwise CreateMessageDialogForm lays
 * out the box, exec runs it, and answerOf converts the modal result into a zero-based button
 * position or -1. Texts and the glossary glyph come from one lazily created resource form, which,
 * like the interceptor, the glossary factory and the Shift function, is shared by the whole
 * process. InitOrvMessageDialogs connects all this to the component factory.
 */
#include "orv_lib/common/ui/forms/msgdlg.h"

#include "orv_lib/common/lang/lc.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace msgdlg_cpp {

TfMessageDlgForm *resourceForm = nullptr;
// Not owned: the pointer is only stored and read here, so whoever installs an interceptor must
// keep it alive until it is replaced or cleared.
TMessageInterceptor *interceptor = nullptr;

// A function-local static is built on first use, so the setter works even when it is called during
// static initialisation of another source file.
TMessageDlgGlossaryHandlerClass &glossaryClass()
{
    static TMessageDlgGlossaryHandlerClass cls;
    return cls;
}

TShiftStateFunc &shiftState()
{
    static TShiftStateFunc f;
    return f;
}

// An installed function takes precedence. Without one the system is asked for the present key
// state, because the modifiers of the last processed event could be out of date when no key event
// has reached the program.
bool shiftDown()
{
    if (const auto &f = shiftState())
        return f();
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// The lines of the dialogs' texts, in the language the form was made in.
QStringList defaultConsts()
{
    // Each line is "number=text". Code elsewhere asks for these texts by number, so a number must
    // keep its meaning even when its wording changes.
    return {QStringLiteral("1=Предупреждение"),
            QStringLiteral("2=Ошибка"),
            QStringLiteral("3=Внимание"),
            QStringLiteral("4=Подтверждение"),
            QStringLiteral("10=Да"),
            QStringLiteral("11=Нет"),
            QStringLiteral("12=Ok"),
            QStringLiteral("13=Отмена"),
            QStringLiteral("14=Прервать"),
            QStringLiteral("15=Повторить"),
            QStringLiteral("16=Игнорировать"),
            QStringLiteral("17=Все"),
            QStringLiteral("18=Нет для всех"),
            QStringLiteral("19=Да для всех"),
            QStringLiteral("20=Помощь"),
            QStringLiteral("21=Для всех"),
            QStringLiteral("22=Комментарий:"),
            QStringLiteral("23=Аварийный выход"),
            QStringLiteral("24=Пропустить для всех"),
            QStringLiteral("25=Справочник"),
            QStringLiteral("26=Запомнить выбор и не показывать это окно в дальнейшем")};
}

// The glossary button's glyph: a small open book.
QPixmap glossaryGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(255, 255, 224));
    p.drawRect(1, 3, 6, 10);
    p.drawRect(8, 3, 6, 10);
    p.drawLine(3, 6, 5, 6);
    p.drawLine(10, 6, 12, 6);
    p.drawLine(3, 9, 5, 9);
    p.drawLine(10, 9, 12, 9);
    return pm;
}

// The emergency-exit glyph: a no-entry sign.
QPixmap noEntryBrick()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(204, 0, 0));
    p.drawEllipse(0, 0, 16, 16);
    p.setBrush(Qt::white);
    p.drawRect(3, 6, 10, 4);
    return pm;
}

// The standard message box of the class library: icon and message above a
// centred row of equal buttons, sized from the dialog font.
void buildStandardBox(TMessageDialog *dlg, const QString &msg, TMsgDlgType type, int buttonCount)
{
    // Sizes scale with the dialog font. The sample has 52 letters, so dividing by 26 gives twice
    // the mean width, and adding 1 before halving rounds it: an advance of 338 gives 13, then 14 /
    // 2 = 7. With duX 7 and duY 16 the margins are 14 and 16, the spacings 17 and 20, and a button
    // is 87 by 30.
    QFontMetrics fm(dlg->font());
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int duX = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
    const int duY = fm.height();
    const int horzMargin = 8 * duX / 4, vertMargin = 8 * duY / 8;
    const int horzSpacing = 10 * duX / 4, vertSpacing = 10 * duY / 8;
    const int buttonWidth = 50 * duX / 4, buttonHeight = 14 * duY / 8 + 2, buttonSpacing = 4 * duX / 4;

    QScreen *screen = QGuiApplication::primaryScreen();
    const int maxTextWidth = screen ? screen->geometry().width() / 2 : 640;
    int textWidth = 0;
    // The longest line sets the text width. Carriage returns are dropped so that CR LF line ends
    // do not add to the measurement. Past half the screen's width the text wraps instead, and the
    // height is measured afterwards from the wrapped text.
    for (const QString &line : msg.split(u'\n'))
        textWidth = std::max(textWidth, fm.horizontalAdvance(QString(line).remove(u'\r')));
    textWidth = std::min(textWidth, maxTextWidth);
    // The width is at least 1 because wrapping needs a rectangle with some width, and the height
    // below is at least one line, so an empty message still takes up space.
    const QRect textRect =
        fm.boundingRect(QRect(0, 0, std::max(textWidth, 1), 0), Qt::TextWordWrap | Qt::TextExpandTabs, msg);
    const int textHeight = std::max(textRect.height(), fm.height());

    // SP_CustomBase stands for "no icon". Types outside the four cases keep it, which hides the
    // image label and lets the text start at the left margin.
    QStyle::StandardPixmap sp = QStyle::SP_CustomBase;
    switch (type) {
    case mtWarning: sp = QStyle::SP_MessageBoxWarning; break;
    case mtError: sp = QStyle::SP_MessageBoxCritical; break;
    case mtInformation: sp = QStyle::SP_MessageBoxInformation; break;
    case mtConfirmation: sp = QStyle::SP_MessageBoxQuestion; break;
    default: break;
    }
    int iconW = 0, iconH = 0;
    dlg->Image = new QLabel(dlg);
    dlg->Image->setObjectName(QStringLiteral("Image"));
    if (sp != QStyle::SP_CustomBase) {
        iconW = iconH = 32;
        dlg->Image->setPixmap(dlg->style()->standardIcon(sp, nullptr, dlg).pixmap(32, 32));
        dlg->Image->setGeometry(horzMargin, vertMargin, iconW, iconH);
    } else {
        dlg->Image->hide();
    }
    const int textLeft = iconW ? horzMargin + iconW + horzSpacing : horzMargin;
    dlg->Message = new QLabel(msg, dlg);
    dlg->Message->setObjectName(QStringLiteral("Message"));
    dlg->Message->setWordWrap(true);
    // Without this a QLabel guesses the format, and a message containing something like <b> would
    // be rendered as markup instead of being shown literally.
    dlg->Message->setTextFormat(Qt::PlainText);
    dlg->Message->setGeometry(textLeft, vertMargin, textWidth + 2, textHeight);

    // Subtracting the margin leaves the icon and its spacing, or 0 when there is no icon, so this
    // is the full width of the icon and text together.
    const int iconTextWidth = textLeft - horzMargin + textWidth;
    const int iconTextHeight = std::max(iconH, textHeight);
    // The gaps number one fewer than the buttons; the max keeps a dialog without buttons from
    // getting a negative group width.
    const int groupWidth = buttonCount * buttonWidth + buttonSpacing * std::max(0, buttonCount - 1);
    const int clientW = std::max(iconTextWidth, groupWidth) + horzMargin * 2;
    const int clientH = iconTextHeight + buttonHeight + vertSpacing + vertMargin * 2;
    dlg->setFixedSize(clientW, clientH);
    int x = (clientW - groupWidth) / 2;
    const int y = iconTextHeight + vertMargin + vertSpacing;
    for (int i = 0; i < buttonCount; ++i) {
        auto *b = new QPushButton(dlg);
        // Object names count from 1, while answers count from 0: Button1 yields answer 0.
        b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        b->setGeometry(x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        dlg->Buttons << b;
    }
}

// The offset uses the widget's current size, so call this once the size is final. Without a
// primary screen the widget stays where it is.
void centreOnScreen(QWidget *w)
{
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        QRect g = s->availableGeometry();
        w->move(g.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

// The answer of a shown dialog: modal result - 100, or -1.
int answerOf(int modalResult)
{
    // Buttons finish with 100 plus their position, which keeps them clear of QDialog's own codes 0
    // and 1. So 102 means the third button, answer 2, while closing the box or pressing Escape
    // gives 0 and hence -1.
    return modalResult >= 100 ? modalResult - 100 : -1;
}

} // namespace msgdlg_cpp

// ------------------------------------------------------- the dialog window

TMessageDialog::TMessageDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageDialog"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// Only the buttons move, so a gap of Delta pixels opens directly above them while everything
// placed earlier stays put. Successive calls therefore stack the extra fields downwards in call
// order.
void TMessageDialog::GrowAboveButtons(int Delta)
{
    for (QPushButton *b : Buttons)
        b->move(b->x(), b->y() + Delta);
    setFixedSize(width(), height() + Delta);
}

// The default button gets the focus explicitly. OnShow runs last, so a handler can move the focus
// elsewhere or rely on the dialog being fully set up.
void TMessageDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    for (QPushButton *b : Buttons)
        if (b->isDefault())
            b->setFocus();
    if (OnShow)
        OnShow(this);
}

// --------------------------------------------------- the resource form

TfMessageDlgForm *TfMessageDlgForm::Instance()
{
    // Only the first call registers the class and creates the form; later calls return the same
    // object. The form is a widget, so the application object must exist before the first call.
    if (!msgdlg_cpp::resourceForm) {
        RegisterFormClass<TfMessageDlgForm>();
        msgdlg_cpp::resourceForm = CreateForm<TfMessageDlgForm>();
        // Kept for the life of the process; freed with the application.
        QObject::connect(qApp, &QObject::destroyed, [] {
            delete msgdlg_cpp::resourceForm;
            msgdlg_cpp::resourceForm = nullptr;
        });
    }
    return msgdlg_cpp::resourceForm;
}

TfMessageDlgForm::TfMessageDlgForm(QWidget *parent) : TForm(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("fMessageDlgForm"));
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(msgdlg_cpp::defaultConsts());
    // Drawn once here and reused by each dialog that gets a glossary button.
    imgGloss = msgdlg_cpp::glossaryGlyph();
}

QString TfMessageDlgForm::Text(int Number) const
{
    return LC1->GetConst(Number);
}

// The first call creates the resource form as a side effect, so it too needs the application
// object.
QString MessageDlgText(int Number)
{
    return TfMessageDlgForm::Instance()->Text(Number);
}

// ------------------------------------------------------ interceptor, glossary

void SetMessageInterceptor(TMessageInterceptor *Interceptor)
{
    msgdlg_cpp::interceptor = Interceptor;
}

TMessageInterceptor *MessageInterceptor()
{
    return msgdlg_cpp::interceptor;
}

// There are two ways to answer: the return value, read by the caption-based dialogs as a button
// position, and Extra, read by the standard-button dialogs as a modal result. Without a handler
// the return value is -1 and Extra keeps what the caller put in it.
int CallMessageInterceptor(TMessageInterceptor *Interceptor, const QString &Msg, unsigned char DlgType, int &Extra)
{
    int result = -1;
    if (Interceptor && Interceptor->Handler)
        Interceptor->Handler(Interceptor, Msg, DlgType, Extra, result);
    return result;
}

void SetMessageDlgGlossaryHandlerClass(const TMessageDlgGlossaryHandlerClass &Class)
{
    msgdlg_cpp::glossaryClass() = Class;
}

// Passing an empty function brings back the direct keyboard query.
void SetMessageDlgShiftState(const TShiftStateFunc &Func)
{
    msgdlg_cpp::shiftState() = Func;
}

// ------------------------------------------------------------ routines

int MessageDlgButtonWidth(const QFontMetrics &Metrics, const QString &Caption)
{
    // Captions up to 36 pixels wide share the 60-pixel minimum; one of 50 pixels gives a 74-pixel
    // button.
    return std::max(60, Metrics.horizontalAdvance(Caption) + 24);
}

// The result is a raw pointer that the caller must delete; the callers here hold it in a
// unique_ptr. The steps depend on their order: the button row fixes the width first, then each
// optional field pushes the buttons down, and centring comes last.
TMessageDialog *CreateMessageDialogForm(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                                        int DefaultIndex, bool ShowComment, bool ShowCheck,
                                        const QString &CheckCaption, bool CheckChecked,
                                        const IOrvMsgDlgUserChoiceParamPtr &ChoiceParam)
{
    QString msg = Msg;
    // The padding counts the whole message, line breaks included, and goes on its end: a
    // 3-character message gets 57 blanks. The blanks are measured with the text, so they keep a
    // short message from producing a very narrow box.
    if (msg.size() < 60)
        msg += QString(60 - msg.size(), u' ');
    TfMessageDlgForm *res = TfMessageDlgForm::Instance();
    // The active window becomes the parent, so the box stays above it; with no active window the
    // dialog is a top-level one.
    auto *dlg = new TMessageDialog(QApplication::activeWindow());
    msgdlg_cpp::buildStandardBox(dlg, msg, DlgType, int(Buttons.size()));
    // A default only: ShowCaptions and, for a comment field with a glossary handler, ShowGlossary
    // replace it before the dialog runs.
    dlg->OnShow = res->FormShow;

    // The titles are texts 1 to 4, so these four types must keep the consecutive values 0 to 3 in
    // that order. Other types show the application's name.
    if (DlgType >= mtWarning && DlgType <= mtConfirmation)
        dlg->setWindowTitle(res->Text(1 + int(DlgType)));
    else
        dlg->setWindowTitle(QGuiApplication::applicationDisplayName());

    // Button widths follow their captions; the row is centred, or the box
    // widens to hold it with 32 pixels on each side.
    QFontMetrics fm(dlg->font());
    // Each button counts with the 4-pixel gap after it. Two 60-pixel buttons make 128: in a
    // 400-pixel box the row starts at 136 and the second button at 200. A total of 400 in a
    // 420-pixel box does not fit with 64 to spare, so the box becomes 464 wide and the row starts
    // at 32.
    int total = 0;
    for (const QString &c : Buttons)
        total += MessageDlgButtonWidth(fm, c) + 4;
    int start;
    if (total + 64 < dlg->width()) {
        start = (dlg->width() - total) / 2;
    } else {
        dlg->setFixedSize(total + 64, dlg->height());
        start = 32;
    }
    // The box was built with one button per caption, so the same index is valid in both lists.
    for (int j = 0; j < dlg->Buttons.size(); ++j) {
        QPushButton *b = dlg->Buttons[j];
        int w = MessageDlgButtonWidth(fm, Buttons[j]);
        b->setGeometry(start, b->y(), w, b->height());
        start += w + 4;
        b->setText(Buttons[j]);
        // Push buttons in a dialog are auto-default, so Enter would follow the focus. With that
        // off, Enter presses only the button chosen through DefaultIndex.
        b->setAutoDefault(false);
        b->setDefault(false);
        QObject::connect(b, &QPushButton::clicked, dlg, [dlg, j] { dlg->done(100 + j); });
    }
    // An index outside the list, such as -1, leaves the dialog without a default button, and
    // showEvent then sets no focus.
    if (DefaultIndex >= 0 && DefaultIndex < dlg->Buttons.size()) {
        dlg->Buttons[DefaultIndex]->setDefault(true);
    }
    // The top of the button row before any field is added; a dialog without buttons uses its
    // bottom edge instead. Real buttons report their position after each move, so only the
    // buttonless case needs the growth added, which is what grown is kept for.
    const int firstTop = [dlg] { return dlg->Buttons.isEmpty() ? dlg->height() : dlg->Buttons[0]->y(); }();
    auto firstButtonTop = [dlg, firstTop](int delta) {
        return dlg->Buttons.isEmpty() ? firstTop + delta : dlg->Buttons[0]->y();
    };
    int grown = 0;

    if (ShowComment) {
        // With buttons at 100 the row moves to 184, the label goes to 104 and the memo fills 120
        // to 180, leaving 4 pixels above the buttons.
        dlg->GrowAboveButtons(84);
        grown += 84;
        int top = firstButtonTop(grown);
        dlg->CommentLabel = new QLabel(res->Text(22), dlg);
        dlg->CommentLabel->setObjectName(QStringLiteral("CommentLabel"));
        dlg->CommentLabel->setGeometry(24, top - 80, dlg->width() - 48, fm.height());
        dlg->Comment = new QPlainTextEdit(dlg);
        dlg->Comment->setObjectName(QStringLiteral("Comment"));
        dlg->Comment->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        dlg->Comment->setGeometry(24, top - 64, dlg->width() - 48, 60);
    }
    if (ShowCheck) {
        // Below a comment field, buttons at 184 move on to 208 and the check box takes 184 to 204,
        // again 4 pixels clear of the row.
        dlg->GrowAboveButtons(24);
        grown += 24;
        int top = firstButtonTop(grown);
        int left = dlg->Buttons.isEmpty() ? 16 : dlg->Buttons[0]->x();
        dlg->Check = new QCheckBox(CheckCaption.isEmpty() ? res->Text(21) : CheckCaption, dlg);
        dlg->Check->setObjectName(QStringLiteral("CheckBox"));
        dlg->Check->setGeometry(left, top - 24, dlg->width() - left - 4, 20);
        dlg->Check->setChecked(CheckChecked);
    }
    if (ChoiceParam && ChoiceParam->IsActive()) {
        dlg->GrowAboveButtons(24);
        grown += 24;
        int top = firstButtonTop(grown);
        dlg->RememberCheck = new QCheckBox(res->Text(26), dlg);
        dlg->RememberCheck->setObjectName(QStringLiteral("RememberCheck"));
        dlg->RememberCheck->setGeometry(16, top - 24, dlg->width() - 16 - 4, 20);
        dlg->RememberCheck->setChecked(ChoiceParam->GetRemember());
        res->ChoiceParam = ChoiceParam;
        // The slot captures its own copy of the pointer, since the one in the resource form is
        // replaced or cleared by the next dialog built. It listens to clicked, which reports user
        // actions and not setChecked calls, so only the user changes the remembered flag.
        IOrvMsgDlgUserChoiceParamPtr param = ChoiceParam;
        QObject::connect(dlg->RememberCheck, &QCheckBox::clicked, dlg,
                         [param](bool checked) { param->SetRemember(checked); });
    } else {
        // Clears the parameter of an earlier dialog, so the form does not present it as belonging
        // to this one.
        res->ChoiceParam.reset();
    }
    if (ReadConfigBool(QStringLiteral("User\\EmergencyExit"))) {
        dlg->EmergencyButton = new QToolButton(dlg);
        dlg->EmergencyButton->setObjectName(QStringLiteral("EmergencyExit"));
        dlg->EmergencyButton->setAutoRaise(true);
        dlg->EmergencyButton->setToolTip(res->Text(23));
        dlg->EmergencyButton->setIcon(QIcon(msgdlg_cpp::noEntryBrick()));
        int h = dlg->Buttons.isEmpty() ? 23 : dlg->Buttons[0]->height();
        // Placed after the optional fields, because only now do the buttons have their final
        // position.
        dlg->EmergencyButton->setGeometry(10, firstButtonTop(grown), h, h);
        QObject::connect(dlg->EmergencyButton, &QToolButton::clicked, dlg, [] { QCoreApplication::quit(); });
    }
    msgdlg_cpp::centreOnScreen(dlg);
    return dlg;
}

// ------------------------------------------------------------ the handler

int TorvAppDialog::Show(TAppDialogRequest &Request)
{
    switch (Request.Kind) {
    case TAppDialogRequest::dkCaptions: return ShowCaptions(Request);
    case TAppDialogRequest::dkButtons: return ShowButtons(Request);
    case TAppDialogRequest::dkButtonsCheck: return ShowButtonsCheck(Request);
    case TAppDialogRequest::dkCaptionsCheck: return ShowCaptionsCheck(Request);
    case TAppDialogRequest::dkComment:
    case TAppDialogRequest::dkCommentReadOnly:
        // ShowGlossary uses Comment as the check box caption and as the starting text, so clearing
        // it makes these two kinds begin without whatever the caller left there.
        Request.Comment.clear();
        return ShowGlossary(Request);
    case TAppDialogRequest::dkGlossary: return ShowGlossary(Request);
    }
    return -1;
}

int TorvAppDialog::ShowCaptions(const TAppDialogRequest &R)
{
    const QString &Msg = R.Msg;
    const TMsgDlgType DlgType = R.DlgType;
    const QStringList &Buttons = R.Captions;
    const int DefaultIndex = R.DefaultIndex;
    const TNotifyEvent &OnShow = R.OnShow;
    const QString &Key = R.Key;
    if (TMessageInterceptor *i = MessageInterceptor()) {
        int extra = 0;
        return CallMessageInterceptor(i, Msg, DlgType, extra);
    }
    TOrvMsgDlgUserChoiceParamFiler &filer = TOrvMsgDlgUserChoiceParamFiler::Instance();
    IOrvMsgDlgUserChoiceParamPtr param = filer.CreateParam(DlgType, Key, Buttons, -1);
    // A remembered answer is returned without showing a window, unless Shift is held. It needs
    // both the flag and a value of 0 or more, as a negative value names no button.
    if (!msgdlg_cpp::shiftDown() && param->GetRemember() && param->GetValue() >= 0)
        return param->GetValue();
    std::unique_ptr<TMessageDialog> dlg(
        CreateMessageDialogForm(Msg, DlgType, Buttons, DefaultIndex, false, false, QString(), false, param));
    if (!R.Caption.isEmpty())
        dlg->setWindowTitle(R.Caption);
    // Replaces the form's default even when the request carries no handler, in which case nothing
    // is called on show.
    dlg->OnShow = OnShow;
    int answer = msgdlg_cpp::answerOf(dlg->exec());
    dlg.reset();
    // Closing the box without a choice stores nothing, so an earlier stored answer is not
    // overwritten by -1. The remember flag was already set in param by the check box while the
    // dialog ran.
    if (answer >= 0) {
        param->SetValue(answer);
        filer.StoreParam(*param);
    }
    return answer;
}

int TorvAppDialog::ShowButtons(const TAppDialogRequest &R)
{
    const QString &Msg = R.Msg;
    const TMsgDlgType DlgType = R.DlgType;
    const TMsgDlgButtons &Buttons = R.Buttons;
    if (TMessageInterceptor *i = MessageInterceptor()) {
        int extra = 0;
        // The returned position is ignored: for standard buttons the interceptor answers through
        // extra, which stays 0 if it is not set.
        CallMessageInterceptor(i, Msg, DlgType, extra);
        return extra;
    }
    // Works on a copy because the request is const. The captions and the conversion back both use
    // the same button set, so the position answered by ShowCaptions, including a remembered one,
    // leads back to the matching modal result.
    TAppDialogRequest captions = R;
    captions.Kind = TAppDialogRequest::dkCaptions;
    captions.Captions = BuildCustomBtnNames(Buttons);
    captions.OnShow = TNotifyEvent();
    return MsgDlgBtnToModalResult(Buttons, ShowCaptions(captions));
}

int TorvAppDialog::ShowButtonsCheck(TAppDialogRequest &R)
{
    const QString &Msg = R.Msg;
    const TMsgDlgType DlgType = R.DlgType;
    const TMsgDlgButtons &Buttons = R.Buttons;
    const int DefaultIndex = R.DefaultIndex;
    bool &Checked = R.Checked;
    const QString &CheckCaption = R.CheckCaption;
    const bool InitialChecked = R.InitialChecked;
    if (TMessageInterceptor *i = MessageInterceptor()) {
        int extra = 0;
        CallMessageInterceptor(i, Msg, DlgType, extra);
        return extra;
    }
    std::unique_ptr<TMessageDialog> dlg(CreateMessageDialogForm(Msg, DlgType, BuildCustomBtnNames(Buttons),
                                                                DefaultIndex, false, true, CheckCaption,
                                                                InitialChecked, nullptr));
    int result = MsgDlgBtnToModalResult(Buttons, msgdlg_cpp::answerOf(dlg->exec()));
    // A result of 0 means no button was chosen, and the check mark then does not count. Check is
    // present here because the dialog was requested with ShowCheck true.
    Checked = result != 0 && dlg->Check->isChecked();
    return result;
}

int TorvAppDialog::ShowCaptionsCheck(TAppDialogRequest &R)
{
    const QString &Msg = R.Msg;
    const TMsgDlgType DlgType = R.DlgType;
    const QStringList &Buttons = R.Captions;
    const int DefaultIndex = R.DefaultIndex;
    bool &Checked = R.Checked;
    const QString &CheckCaption = R.CheckCaption;
    const bool InitialChecked = R.InitialChecked;
    if (TMessageInterceptor *i = MessageInterceptor()) {
        int extra = 0;
        return CallMessageInterceptor(i, Msg, DlgType, extra);
    }
    std::unique_ptr<TMessageDialog> dlg(CreateMessageDialogForm(Msg, DlgType, Buttons, DefaultIndex, false, true,
                                                                CheckCaption, InitialChecked, nullptr));
    int answer = msgdlg_cpp::answerOf(dlg->exec());
    // As with standard buttons, the mark counts only with a chosen button; answer 0 is the first
    // button here, hence the test against -1 rather than 0.
    Checked = answer >= 0 && dlg->Check->isChecked();
    return answer;
}

int TorvAppDialog::ShowGlossary(TAppDialogRequest &R)
{
    const QString &Msg = R.Msg;
    const TMsgDlgType DlgType = R.DlgType;
    const QStringList &Buttons = R.Captions;
    const int DefaultIndex = R.DefaultIndex;
    const bool ShowComment = R.ShowComment, ShowCheck = R.ShowCheck, ReadOnly = R.ReadOnly;
    QString &Comment = R.Comment;
    bool &Checked = R.Checked;
    const QString &GlossaryName = R.GlossaryName;
    const QString &GlossaryParam = R.GlossaryParam;
    if (TMessageInterceptor *i = MessageInterceptor()) {
        int extra = 0;
        return CallMessageInterceptor(i, Msg, DlgType, extra);
    }
    // The comment passed in is the check box's caption; the comment field
    // starts with it too.
    std::unique_ptr<TMessageDialog> dlg(CreateMessageDialogForm(Msg, DlgType, Buttons, DefaultIndex, ShowComment,
                                                                ShowCheck, Comment, Checked, nullptr));
    // The dialog's slots keep a bare pointer to the handler, so the handler has to outlive the
    // dialog while it runs.
    std::unique_ptr<TMessageDlgGlossaryHandler> handler;
    if (const auto &cls = msgdlg_cpp::glossaryClass())
        handler = cls();
    if (handler && dlg->Comment) {
        dlg->Comment->setReadOnly(ReadOnly);
        dlg->Comment->setPlainText(Comment);
        if (!ReadOnly && !GlossaryName.isEmpty()) {
            // The memo gives up 20 pixels for the button. In a 400-pixel box it shrinks from 352
            // to 332 and ends at 356; the button runs from 360 to 376, the memo's former right
            // edge.
            QRect r = dlg->Comment->geometry();
            dlg->Comment->setGeometry(r.x(), r.y(), r.width() - 20, r.height());
            dlg->GlossaryButton = new QToolButton(dlg.get());
            dlg->GlossaryButton->setObjectName(QStringLiteral("GlossaryButton"));
            dlg->GlossaryButton->setAutoRaise(true);
            dlg->GlossaryButton->setToolTip(TfMessageDlgForm::Instance()->Text(25));
            dlg->GlossaryButton->setIcon(QIcon(TfMessageDlgForm::Instance()->imgGloss));
            dlg->GlossaryButton->setGeometry(r.x() + r.width() - 20 + 4, r.y(), 16, 16);
            TMessageDlgGlossaryHandler *h = handler.get();
            QObject::connect(dlg->GlossaryButton, &QToolButton::clicked, dlg.get(), [h] {
                // Form is tested on each click, as the handler may have no glossary window.
                if (h->Form)
                    h->Form->show();
            });
        }
        // Filled in before exec, because DialogShow is called from the show event and may need all
        // three.
        handler->Memo = dlg->Comment;
        handler->GlossaryName = GlossaryName;
        handler->GlossaryParam = GlossaryParam;
        TMessageDlgGlossaryHandler *h = handler.get();
        dlg->OnShow = [h](TObject *sender) { h->DialogShow(sender); };
    }
    int answer = msgdlg_cpp::answerOf(dlg->exec());
    // The check state and the text are returned whatever the answer is, even after a cancel. Both
    // must be read before the dialog is destroyed along with its fields.
    if (dlg->Check)
        Checked = dlg->Check->isChecked();
    if (dlg->Comment)
        Comment = dlg->Comment->toPlainText();
    // The dialog goes first, so none of its slots is left pointing at a deleted handler.
    dlg.reset();
    handler.reset();
    return answer;
}

// ------------------------------------------------------------ start-up

void InitOrvMessageDialogs()
{
    TOrvAppComponentFactory::SetWindowDialogCreator([] { return std::make_shared<TorvAppDialog>(); });
    SetMsgDlgCaptionSource([](int number, const QString &def) {
        QString t = MessageDlgText(number);
        // A text equal to its own number counts as missing, so the caller's default caption is
        // used: "12" for number 12 falls back to def.
        return t == QString::number(number) ? def : t;
    });
    TOrvAppComponentFactory::SetShowMessageHook([](const QString &msg, TMsgDlgType type) {
        if (TMessageInterceptor *i = MessageInterceptor()) {
            int extra = 0;
            CallMessageInterceptor(i, msg, type, extra);
            return;
        }
        // A process without a user gets no window: the message goes to the
        // event sink.
        if (TOrvAppComponentFactory::Instance().IsMode(AppModeSilent)) {
            TOrvAppComponentFactory::Instance().GetAppEvent()->Notify(msg);
            return;
        }
        // Built as mtCustom, so the box has no icon and is titled with the application's name. Its
        // only button is the default one, and the result is not needed.
        std::unique_ptr<TMessageDialog> dlg(CreateMessageDialogForm(msg, mtCustom, {MessageDlgText(12)}, 0, false,
                                                                    false, QString(), false, nullptr));
        dlg->exec();
    });
}
