/*
 * Drives the export format editor with simulated clicks and key presses and checks what reaches
 * the caller's TADOExportList and its INI file. The form edits its own list, Working; Apply
 * carries the changes to the caller's list and writes the file, which a second list then reads
 * back. Tests of the form alone use the Editor fixture, while those that open it modally arm a
 * timer first, because the opening call runs its own event loop. User formats follow the built-in
 * ones, so the index of the first added format equals the number of built-ins.
 */
#include "orv_lib/rgen_lib/ui/export/adoexportform.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_adoexportform_cpp {

QString u(const char *text) { return QString::fromUtf8(text); }

// Keeps the list's order, so comparing two results checks order and count as well as names.
QStringList captions(const TADOExportList &list)
{
    QStringList out;
    for (int i = 0; i < list.GetCount(); ++i)
        out << list.GetItem(i)->Caption;
    return out;
}

// Types the text into a line edit as a user does.
void typeInto(QLineEdit *edit, const QString &text)
{
    // Key events make the line edit emit textEdited, which setText would not. Selecting everything
    // and pressing Delete clears the old text first, so an empty text leaves the field empty.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void chooseType(QComboBox *combo, const QString &name)
{
    // Finds the first row of that name, which matters for "Text Exporter", a name that occurs
    // twice. A failed assertion leaves just this helper, and the calling test goes on.
    const int index = combo->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    Q_EMIT combo->activated(index);
}

// Runs act once on the editor as soon as it is shown modally.
void whenShown(QObject *context, const std::function<void(TfmADOExport *)> &act)
{
    // Must be called before the window is opened: the timer then polls every 5 ms from inside the
    // modal event loop. It is a child of context, so it goes away with it if no editor ever
    // appears.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TfmADOExport *>(w); f && f->isVisible()) {
                // Stopped before act runs, since act may process events and a further tick would
                // start it again. deleteLater is used because this code runs inside the timer's
                // own signal.
                timer->stop();
                timer->deleteLater();
                act(f);
                return;
            }
    });
    timer->start(5);
}

// Member order matters: the form is destroyed first, then the list that Apply writes to, then the
// folder holding the INI file.
struct Editor
{
    QTemporaryDir dir;
    TADOExportList target;
    TfmADOExport form;
    Editor()
    {
        target.SetFileName(dir.filePath(QStringLiteral("ADOExport.ini")));
        form.LoadList(&target);
        form.show();
    }
};

TEST(ADOExportForm, AddRenameRetypeDeleteThenApplyWritesListAndIni)
{
    Editor e;
    const int builtIns = e.target.GetCount();
    ASSERT_EQ(e.form.lbItems->count(), builtIns);
    EXPECT_FALSE(e.form.btnApply->isEnabled());

    QTest::mouseClick(e.form.tbAdd, Qt::LeftButton);
    QTest::mouseClick(e.form.tbAdd, Qt::LeftButton);
    // The new rows are builtIns and builtIns + 1, and the one added last is selected.
    EXPECT_EQ(e.form.lbItems->currentRow(), builtIns + 1);
    EXPECT_EQ(e.form.edName->text(), u("Новая настройка"));
    EXPECT_TRUE(e.form.btnApply->isEnabled());

    // The second new format becomes a dBase 3 file in cp1251.
    typeInto(e.form.edName, QStringLiteral("Clinic DBF"));
    // The list row follows the name while it is being typed, before Apply.
    EXPECT_EQ(e.form.lbItems->currentItem()->text(), QStringLiteral("Clinic DBF"));
    EXPECT_FALSE(e.form.pnlCodepage->isVisibleTo(&e.form));
    chooseType(e.form.cboxExporterType, QStringLiteral("DBase Exporter 3"));
    EXPECT_TRUE(e.form.pnlCodepage->isVisibleTo(&e.form));
    EXPECT_FALSE(e.form.pnlConnectionString->isVisibleTo(&e.form));
    e.form.cbbCodePage->setCurrentIndex(1);
    Q_EMIT e.form.cbbCodePage->activated(1);
    typeInto(e.form.edFilter, QStringLiteral("DBF|*.dbf"));
    typeInto(e.form.edExt, QStringLiteral(".dbf"));

    // The first one is a text file through the driver, with a typed
    // connection string and a file macro put in by its button.
    e.form.lbItems->setCurrentRow(builtIns);
    typeInto(e.form.edName, QStringLiteral("Plain text"));
    chooseType(e.form.cboxExporterType, QStringLiteral("Text Exporter"));
    EXPECT_TRUE(e.form.pnlConnectionString->isVisibleTo(&e.form));
    EXPECT_TRUE(e.form.btnFileName->isVisibleTo(&e.form));
    EXPECT_FALSE(e.form.btnBuild->isVisibleTo(&e.form));
    e.form.mmoConnectionString->setFocus();
    QTest::keyClicks(e.form.mmoConnectionString, QStringLiteral("Driver=text;DBQ="));
    // The button inserts %FilePath% where typing stopped, giving Driver=text;DBQ=%FilePath%.
    QTest::mouseClick(e.form.btnFilePath, Qt::LeftButton);

    // A third one comes and goes again.
    QTest::mouseClick(e.form.tbAdd, Qt::LeftButton);
    ASSERT_TRUE(e.form.tbDelete->isEnabled());
    QTest::mouseClick(e.form.tbDelete, Qt::LeftButton);
    EXPECT_EQ(e.form.lbItems->count(), builtIns + 2);
    // The third format stood at row builtIns + 2. Deleting the last row selects the one above it,
    // whose fields must still show what was typed before the selection moved.
    EXPECT_EQ(e.form.lbItems->currentRow(), builtIns + 1);
    EXPECT_EQ(e.form.edName->text(), QStringLiteral("Clinic DBF"));

    // Nothing reaches the caller before Apply.
    EXPECT_EQ(e.target.GetCount(), builtIns);
    QTest::mouseClick(e.form.btnApply, Qt::LeftButton);
    EXPECT_FALSE(e.form.btnApply->isEnabled());
    // An assertion that ends the test, because the items fetched below would not exist if the
    // count were wrong.
    ASSERT_EQ(e.target.GetCount(), builtIns + 2);
    const TExportItem *text = e.target.GetItem(builtIns);
    EXPECT_EQ(text->Caption, QStringLiteral("Plain text"));
    // "Text Exporter" is the name of two rows: the first one counts.
    EXPECT_EQ(text->ExporterType, etText);
    EXPECT_EQ(text->ConnectionString, QStringLiteral("Driver=text;DBQ=%FilePath%"));
    EXPECT_FALSE(text->BuiltIn);

    // The INI read back gives the same formats.
    TADOExportList readBack;
    readBack.LoadFromFile(e.target.FileName);
    // Equal captions also show that loading does not list the built-in formats twice.
    EXPECT_EQ(captions(readBack), captions(e.target));
    const TExportItem *dbf = readBack.GetItem(builtIns + 1);
    EXPECT_EQ(dbf->ExporterType, etDBase3);
    // The stored value is the row chosen in the combo box, 1, not the number of the code page.
    EXPECT_EQ(dbf->CodePage, 1);
    EXPECT_EQ(dbf->Filter, QStringLiteral("DBF|*.dbf"));
    EXPECT_EQ(dbf->DefaultExt, QStringLiteral(".dbf"));
    EXPECT_EQ(readBack.GetItem(builtIns)->ConnectionString, QStringLiteral("Driver=text;DBQ=%FilePath%"));
}

TEST(ADOExportForm, BuiltInsAreReadOnlyAndCannotBeDeleted)
{
    Editor e;
    // Only built-ins: the first is selected and nothing can be changed.
    ASSERT_EQ(e.form.lbItems->currentRow(), 0);
    EXPECT_EQ(e.form.edName->text(), e.target.GetItem(0)->Caption);
    // The casts give the braced list one element type, which the loop needs to deduce it. The
    // object name tells which widget failed.
    for (QWidget *w : {static_cast<QWidget *>(e.form.edName), static_cast<QWidget *>(e.form.edFilter),
                       static_cast<QWidget *>(e.form.edExt), static_cast<QWidget *>(e.form.tbDelete),
                       static_cast<QWidget *>(e.form.cboxExporterType)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The connection string is made read-only, where the fields above are disabled.
    EXPECT_TRUE(e.form.mmoConnectionString->isReadOnly());
    EXPECT_FALSE(e.form.btnFileName->isEnabled());

    // Even with the button forced on, the handler refuses.
    e.form.tbDelete->setEnabled(true);
    QTest::mouseClick(e.form.tbDelete, Qt::LeftButton);
    EXPECT_EQ(e.form.Working.GetCount(), e.target.GetCount());
    EXPECT_FALSE(e.form.btnApply->isEnabled());
}

TEST(ADOExportForm, XsltFormatGetsItsFileChooser)
{
    Editor e;
    QTest::mouseClick(e.form.tbAdd, Qt::LeftButton);
    chooseType(e.form.cboxExporterType, QStringLiteral("XML XSLT Exporter"));
    ASSERT_TRUE(e.form.btnBuild->isVisibleTo(&e.form));
    EXPECT_EQ(e.form.btnBuild->toolTip(), u("Выбрать файл"));
    EXPECT_FALSE(e.form.btnFileName->isVisibleTo(&e.form));
    QString given;
    // Stands in for the file chooser. It gets the current text and its return value replaces that
    // text; for the XSLT format kind is 1.
    e.form.BuildConnectionString = [&](int kind, const QString &current) {
        given = current;
        EXPECT_EQ(kind, 1);
        return QStringLiteral("/data/style.xsl");
    };
    QTest::keyClicks(e.form.mmoConnectionString, QStringLiteral("old.xsl"));
    QTest::mouseClick(e.form.btnBuild, Qt::LeftButton);
    EXPECT_EQ(given, QStringLiteral("old.xsl"));
    EXPECT_EQ(e.form.mmoConnectionString->toPlainText(), QStringLiteral("/data/style.xsl"));
    // The chosen path must reach the edited item as well as the text box.
    EXPECT_EQ(e.form.SelectedItem()->ConnectionString, QStringLiteral("/data/style.xsl"));
}

TEST(ADOExportForm, CancelAfterApplyKeepsWhatApplyWrote)
{
    QTemporaryDir dir;
    TADOExportList target;
    target.SetFileName(dir.filePath(QStringLiteral("ADOExport.ini")));
    const int builtIns = target.GetCount();
    QStringList steps;
    // The modal window is driven from the event loop it runs.
    QObject context;
    whenShown(&context, [&](TfmADOExport *form) {
        EXPECT_TRUE(form->isModal());
        steps << QStringLiteral("shown");
        QTest::mouseClick(form->tbAdd, Qt::LeftButton);
        typeInto(form->edName, QStringLiteral("Kept"));
        QTest::mouseClick(form->btnApply, Qt::LeftButton);
        QTest::mouseClick(form->tbAdd, Qt::LeftButton);
        typeInto(form->edName, QStringLiteral("Dropped"));
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    // Blocks until the lambda above clicks Cancel. False means the window was cancelled, not that
    // the list is unchanged: the format applied earlier stays in it.
    EXPECT_FALSE(EditFormats(&target));
    // Shows that the lambda ran, and ran once.
    EXPECT_EQ(steps, QStringList{QStringLiteral("shown")});
    ASSERT_EQ(target.GetCount(), builtIns + 1);
    EXPECT_EQ(target.GetItem(builtIns)->Caption, QStringLiteral("Kept"));
    TADOExportList readBack;
    readBack.LoadFromFile(target.FileName);
    EXPECT_EQ(captions(readBack), captions(target));
}

TEST(ADOExportForm, SettingsEntryRenamesMenuEntryAfterOk)
{
    // Sets up the hook behind the menu's settings entry; FinalizeExportWindows below clears it
    // again.
    InitExportWindows();
    TADOExportList list;
    list.AddItem(QStringLiteral("Mine"));
    QMenu menu;
    FillMenu(&list, &menu, nullptr, nullptr);
    ASSERT_EQ(menu.actions().last()->text(), u("Настройки"));
    QObject context;
    whenShown(&context, [&](TfmADOExport *form) {
        form->lbItems->setCurrentRow(form->lbItems->count() - 1);
        typeInto(form->edName, QStringLiteral("Renamed"));
        QTest::mouseClick(form->btnOK, Qt::LeftButton);
    });
    menu.actions().last()->trigger();
    // The new caption need not be there when trigger returns, so events are processed until it
    // appears or the wait times out. The actions are fetched anew on each try, since refilling the
    // menu may replace them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QAction *a : menu.actions())
            if (a->text() == QStringLiteral("Renamed"))
                return true;
        return false;
    }));
    // The old caption must be gone, so the entry was renamed and not added a second time.
    for (QAction *a : menu.actions())
        EXPECT_NE(a->text(), QStringLiteral("Mine"));

    // Gives FinalizeExportWindows a path to clear; without it the check for an empty path would
    // prove nothing.
    SetSavedPath(QStringLiteral("/tmp"));
    FinalizeExportWindows();
    EXPECT_TRUE(GetSavedPath().isEmpty());
    EXPECT_FALSE(ExportSettingsHook());
}

TEST(ADOExportForm, ItemsPanelWidthIsStored)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("TfmADOExport.ini"));
    TfmADOExport form;
    form.show();
    {
        TIniFileFake ini(file);
        form.ReadIniSettings(&ini, QStringLiteral("TfmADOExport"));
    }
    // The INI file does not exist yet, so this is the width used when nothing is stored.
    EXPECT_EQ(form.pnlItems->width(), 245);
    form.splitter->setSizes({300, form.width() - 300});
    {
        TIniFileFake ini(file);
        form.WriteIniSettings(&ini, QStringLiteral("TfmADOExport"));
        // Writes the values to disk, where the separate INI object below reads them. Its default
        // of 0 cannot be mistaken for the stored 300.
        ini.UpdateFile();
    }
    TIniFileFake ini(file);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TfmADOExport"), QStringLiteral("pnlItems_Width"), 0), 300);
}

} // namespace test_adoexportform_cpp
