// Letter fields and the set-up check dialog on a display (for example under
// xvfb-run):
//   letterfields_shots <folder>
// writes letterfields.png: two editors over the same template with two
// fields of a test worker, the upper one in template mode (the fields'
// captions in braces), the lower one in letter mode (their values), and
// cfgcheck.png: the set-up check dialog over a settings node.  Prints what
// it checked.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/ui/cfgcheckdlg.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "tests/messaging/letter_worker.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace letterfields_shots_cpp {

// "Name" and "Date" fields: the display text names the kind, the value is
// made up.
class TShotWorker : public letter_worker_h::TTestWorker
{
public:
    QString GetDisplayText(const TStrings &Data) override
    {
        return Data.Strings(0) == QLatin1String("name") ? QString::fromUtf8("ФИО пациента")
                                                         : QString::fromUtf8("Дата приёма");
    }
    QString GetValue(int, const TStrings &Data) override
    {
        return Data.Strings(0) == QLatin1String("name") ? QString::fromUtf8("Иванова Анна Петровна")
                                                         : QStringLiteral("24.12.2026");
    }
};

QString letter()
{
    return QString::fromUtf8("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Liberation Serif;}}\\f0\\fs24 "
                             "\\'d3\\'e2\\'e0\\'e6\\'e0\\'e5\\'ec\\'e0\\'ff {\\protect ##Field##::Patient##Data##::name}!"
                             "\\par \\'c2\\'fb \\'e7\\'e0\\'ef\\'e8\\'f1\\'e0\\'ed\\'fb \\'ed\\'e0 "
                             "{\\b {\\protect ##Field##::Patient##Data##::date}}.\\par}");
}

} // namespace letterfields_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, 0);
    QTemporaryDir profile;
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    InitCommonConfigUnit();
    InitMessagingWindows();
    DefineSettingsRights(nullptr);
    LetterFieldWorkers().Add(std::make_unique<letterfields_shots_cpp::TShotWorker>());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Letter fields"));
    auto *layout = new QVBoxLayout(&window);
    TRichEdit2 *editors[2];
    for (int mode = 0; mode < 2; ++mode) {
        editors[mode] = new TRichEdit2(&window);
        editors[mode]->LetterMode = quint8(mode);
        editors[mode]->LoadRtf(letterfields_shots_cpp::letter());
        layout->addWidget(editors[mode]);
    }
    window.resize(520, 260);
    window.move(40, 40);
    window.show();
    bool ok = QTest::qWaitForWindowExposed(&window);
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("letterfields.png"))) && ok;
    for (TRichEdit2 *e : editors)
        program.Out << "mode " << e->LetterMode << ": " << e->toPlainText().replace(QChar::ParagraphSeparator, u'|')
                    << "\n";
    window.hide();

    LinkCenter();
    TCfgNode *node = TLinkCenter::LastLinkTypeNode();
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TCfgCheckDlgForm *>(w)) {
                ok = QTest::qWaitForWindowExposed(f) && ok;
                ok = shotsupport::GrabScreen(program.File(QStringLiteral("cfgcheck.png"))) && ok;
                program.Out << "cfgcheck.png: \"" << f->windowTitle() << "\", \"" << f->btCorrect->text() << "\" "
                            << (f->btCorrect->isEnabled() ? "enabled" : "disabled") << "\n";
                f->btCancel->click();
            }
    });
    bool changed = false;
    const bool configured = EnsureConfigured(
        QString::fromUtf8("Чтобы вставить ссылку, выберите тип ссылки по умолчанию в настройках."), node, changed,
        [](TCfgNode *, const QVariant &) { return false; });
    program.Out << "configured " << configured << ", changed " << changed << "\n";
    program.Out.flush();
    LetterFieldWorkers().Clear();
    FinalizeMessagingWindows();
    FinalizeAllConfig();
    return ok && !configured ? 0 : 1;
}
