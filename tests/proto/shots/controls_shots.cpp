// Screenshots of the side-button edits and of the translation editor, for
// a look by eye on a display (for example under xvfb-run):
//   controls_shots <folder>
// writes extedits.png (a form with the four side-button edits, the
// data-aware memo read-only, and a multi-language edit) and langeditor.png
// (the translation editor open over a value in three languages), and prints
// what it checked.
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace controls_shots_cpp {

// Handles pending events first, so that paints still in the queue are done, then saves the whole
// screen and not just one window.
void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// Side-button edits whose button shows a picture of the style.
template <class T>
class TShotEdit : public T
{
public:
    using T::T;

protected:
    // One template serves four different controls, because each of them asks for its picture
    // through this same virtual method.
    void LoadButtonGlyph(TorvExtEditButton *Button) override
    {
        // The base class depends on the template parameter, so style() is found only when written
        // with this->.
        Button->SetGlyph(this->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    }
};

// A form with one labelled row for each control to be photographed. It only creates and lays out
// the controls; main fills them and binds them to data, which is why the pointers are public.
class TfmShotRecord : public TorvCustomForm
{
    ORV_COMPONENT_CLASS(TfmShotRecord, TorvCustomForm)
public:
    explicit TfmShotRecord(QWidget *Owner = nullptr) : TorvCustomForm(Owner)
    {
        setWindowTitle(QStringLiteral("Карточка пациента"));
        auto *form = new QFormLayout(this);
        // The label is made by hand, so its buddy has to be set by hand as well. Without it the
        // letter after & in the caption would not lead to the control.
        auto row = [&](const QString &caption, QWidget *w) {
            auto *label = new QLabel(caption, this);
            label->setBuddy(w);
            form->addRow(label, w);
        };
        Edit = new TShotEdit<TorvExtEdit>(this);
        Memo = new TShotEdit<TorvExtMemo>(this);
        DBEdit = new TShotEdit<TorvExtDBEdit>(this);
        DBMemo = new TShotEdit<TorvExtDBMemo>(this);
        LangEdit = new TorvMultiLangEdit(this);
        row(QStringLiteral("&Врач:"), Edit);
        row(QStringLiteral("&Назначения:"), Memo);
        row(QStringLiteral("&Полис:"), DBEdit);
        row(QStringLiteral("&Заключение:"), DBMemo);
        row(QStringLiteral("&Услуга:"), LangEdit);
        Memo->SetHeight(60);
        DBMemo->SetHeight(60);
        resize(420, 300);
    }
    // These controls are children of the form and are deleted with it, so the pointers must not be
    // used after that.
    TorvExtEdit *Edit;
    TorvExtMemo *Memo;
    TorvExtDBEdit *DBEdit;
    TorvExtDBMemo *DBMemo;
    TorvMultiLangEdit *LangEdit;
};

} // namespace controls_shots_cpp

// Prepares settings, languages and a one-record data set, shows the form and photographs it, then
// clicks the button of the multi-language edit and photographs the editor that opens. It returns 1
// if the form is not exposed or the editor does not appear in time.
int main(int argc, char **argv)
{
    using namespace controls_shots_cpp;
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Saving a picture does not create folders, so a missing target folder is made here.
    QDir().mkpath(dir);
    QTextStream out(stdout);
    // Program path and user profile both lead into this temporary folder instead of the user's
    // own. It is deleted when main ends.
    QTemporaryDir settings;
    SetProgramFileName(settings.filePath(QStringLiteral("prog/varnodex")));
    QDir().mkpath(settings.filePath(QStringLiteral("prog")));
    KrnEnv().UserProfilePath = settings.filePath(QStringLiteral("profile")) + QLatin1Char('/');

    // An access that is not connected gives the languages: Russian session,
    // French, Russian and English texts in the database.
    TDBAccess access;
    access.SetLanguage(2);
    // The address of a local object is registered here, so it has to be unregistered before main
    // ends, as the last lines do.
    TDBAccess::RegisterDefaultDBAccess(&access);
    SetDatabaseLanguages({1, 2, 4});

    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("POLICY"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("RESUME"), ftMemo);
    ds.CreateDataSet();
    // The mask takes 4 + 6 = 10 digits, just the width of the field. The space between the two
    // groups is therefore for display only: 4510123456 is to appear as 4510 123456.
    ds.FieldByName(QStringLiteral("POLICY"))->SetEditMask(QStringLiteral("!9999 999999;0;_"));
    ds.AppendRecord({QStringLiteral("4510123456"), QStringLiteral("Состояние удовлетворительное.\nКонтроль через неделю.")});
    ds.First();
    TDataSource src;
    src.SetDataSet(&ds);

    // The form has no owner and is deleted at the end of main, before the data set and the source
    // its controls are bound to.
    auto *form = CreateForm<TfmShotRecord>();
    form->Edit->SetText(QStringLiteral("Иванова А. С."));
    form->Memo->SetText(QStringLiteral("Парацетамол 500 мг\nПокой"));
    form->DBEdit->SetDataSource(&src);
    form->DBEdit->SetDataField(QStringLiteral("POLICY"));
    form->DBMemo->SetDataSource(&src);
    form->DBMemo->SetDataField(QStringLiteral("RESUME"));
    // Makes this the one read-only control of the form. The printed line tells for each control
    // whether its button is enabled, so the effect can be compared.
    form->DBMemo->SetReadOnly(true);
    // Each text follows a marker with its language between # signs, so one string carries all
    // three languages.
    const QString value = QStringLiteral("#rus#Первичный приём терапевта#fra#Consultation initiale#eng#Initial visit");
    form->LangEdit->SetMultiLangValue(value);
    form->move(40, 40);
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        return 1;
    form->activateWindow();
    // The focus is given to the whole control, but the wait that follows looks at the editor
    // inside it, which is where the caret has to be for the picture.
    form->Edit->setFocus();
    (void)QTest::qWaitFor([&] { return form->Edit->Editor()->hasFocus(); }, 1000);
    grab(dir + QStringLiteral("/extedits.png"));
    out << "extedits.png: widths";
    for (TorvExtControl *c : std::initializer_list<TorvExtControl *>{form->Edit, form->Memo, form->DBEdit,
                                                                      form->DBMemo, form->LangEdit})
        out << " " << c->Width() << "(edit " << c->Editor()->width() << ", button "
            << (c->Button()->isEnabled() ? "enabled" : "disabled") << ")";
    out << "\n";

    // A real click on the inner button, as a user would make it. It hands back no pointer to the
    // window it opens, so the editor is then sought among the top-level windows.
    QTest::mouseClick(form->LangEdit->Button()->SpeedButton(), Qt::LeftButton);
    (void)QTest::qWaitFor([] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TLangFieldEditFormORV *>(w) && w->isVisible())
                return true;
        return false;
    }, 2000);
    // The wait above answers only yes or no, so the search is made once more to get the window
    // itself. The pointer stays null if the wait ran out.
    TLangFieldEditFormORV *editor = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TLangFieldEditFormORV *>(w); f && f->isVisible())
            editor = f;
    if (!editor) {
        out << "the editor did not open\n";
        return 1;
    }
    grab(dir + QStringLiteral("/langeditor.png"));
    out << "langeditor.png: " << editor->windowTitle() << " at " << editor->x() << "," << editor->y() << " "
        << editor->width() << "x" << editor->height() << ", rows";
    // Each line edit carries its language number in the LangID property. Printing number and text
    // together shows whether every part of the value landed in the right row.
    for (QWidget *e : editor->Editors)
        out << " [" << e->property("LangID").toInt() << "] " << qobject_cast<QLineEdit *>(e)->text();
    out << "\n";
    // The editor is closed before the form whose button opened it is deleted.
    editor->close();
    delete form;
    TDBAccess::UnregisterDefaultDBAccess(&access);
    return 0;
}
