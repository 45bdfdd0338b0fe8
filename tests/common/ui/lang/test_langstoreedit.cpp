// The language store editor window and the import window, offscreen.
#include "orv_lib/common/lang/langexchange.h"
#include "orv_lib/common/ui/forms/msgdlg.h"
#include "orv_lib/common/ui/lang/langimport.h"
#include "orv_lib/common/ui/lang/langstoreedit.h"
#include "tests/common/lang/lang_fixture.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Opens the editor for the language store on a small sample form and works it as a user would:
// filtering, pasting, marking, searching, exporting and transferring. Two sample forms, one
// derived from the other, provide own and inherited items. A fixture writes a Russian and an
// English file, reads the store and shows the editor with the first form selected; the tests then
// act on the window and check the store, the grid or the files. Store, editor and clipboard are
// shared across the program, so the fixture frees the editor at the end. The import window is
// tested against the same store.
class TfEditSample : public TForm
{
    ORV_COMPONENT_CLASS(TfEditSample, TForm)
public:
    explicit TfEditSample(QWidget *parent = nullptr) : TForm(parent)
    {
        // Items are filed under the class name TfEditSample; this object name is not part of the
        // keys.
        setObjectName(QStringLiteral("fEditSample"));
        setWindowTitle(QStringLiteral("Fiche patient"));
        lblName = new QLabel(QStringLiteral("Nom du patient"), this);
        lblName->setObjectName(QStringLiteral("lblName"));
        lblCity = new QLabel(QStringLiteral("Ville natale"), this);
        lblCity->setObjectName(QStringLiteral("lblCity"));
        chkActive = new QCheckBox(QStringLiteral("Dossier actif"), this);
        chkActive->setObjectName(QStringLiteral("chkActive"));
    }
    QLabel *lblName, *lblCity;
    QCheckBox *chkActive;
};

// Has the three components of its parent class and one of its own, so its item list mixes
// inherited and own items.
class TfEditChild : public TfEditSample
{
    ORV_COMPONENT_CLASS(TfEditChild, TfEditSample)
public:
    explicit TfEditChild(QWidget *parent = nullptr) : TfEditSample(parent)
    {
        lblExtra = new QLabel(QStringLiteral("Mutuelle"), this);
        lblExtra->setObjectName(QStringLiteral("lblExtra"));
    }
    QLabel *lblExtra;
};

// RUS + ENG store, the sample forms and an editor showing TfEditSample.
struct EditorEnv : LangTestEnv {
    // These four only point at objects held by the store or by the editor itself; the fixture
    // deletes none of them directly.
    TKeyLanguage *rus = nullptr;
    TKeyLanguage *eng = nullptr;
    TLangFormStore *form = nullptr;
    TLangStoreEditForm *ed = nullptr;
    EditorEnv() : LangTestEnv({QStringLiteral("lang=rus")})
    {
        InitOrvMessageDialogs();
        RegisterFormClass<TfEditSample>();
        RegisterFormClass<TfEditChild>();
        InstallLangStoreEditor();
        // The lines give one item for each state: lblName is translated, lblCity repeats its
        // design text and so counts as "as is", lblGone has no component on the form and is
        // unused, and chkActive has no line at all. English has only lblName.
        write(QStringLiteral("prog.RUS"),
              {QStringLiteral("begin"), QStringLiteral("TfEditSample.lblName=Имя пациента"),
               QStringLiteral("TfEditSample.lblCity=Ville natale"), QStringLiteral("TfEditSample.lblGone=Старое"),
               QStringLiteral("end; {TRANSLATE}")});
        write(QStringLiteral("prog.ENG"), {QStringLiteral("begin"), QStringLiteral("TfEditSample.lblName=Patient name"),
                                           QStringLiteral("end; {TRANSLATE}")});
        rus = GetCurrentKeyLanguage();
        eng = GetLangStore()->Languages()->FindOrAdd(QStringLiteral("ENG"));
        form = GetLangStore()->GetForms()->Find(QStringLiteral("TfEditSample"));
        // The editor must be shown and the form selected before rowOf can give useful answers,
        // since it looks in the rows on display.
        ed = TLangStoreEditForm::ShowForLanguage(QStringLiteral("RUS"));
        ed->SelectForm(form);
    }
    // This runs before the base class takes the language environment down, so the editor is gone
    // while the store it shows still exists.
    ~EditorEnv() { TLangStoreEditForm::FreeInstance(); }
    int rowOf(const char *key) const
    {
        // The result is negative for an item that the filters hide; visible items count from 1.
        return ed->RowOfItem(form->GetItems()->Find(QString::fromLatin1(key)));
    }
    int col(TKeyLanguage *l) const
    {
        // Language columns follow the order of the store's language list. With the number, item
        // and default columns in front, RUS is column 3 and ENG column 4.
        return ed->FirstLangColumn() + GetLangStore()->Languages()->IndexOf(l->Code());
    }
};

TEST(LangStoreEditor, ShowsTheSelectedFormWithFiltersAndColours)
{
    EditorEnv env;
    TLangStoreEditForm *ed = env.ed;
    ASSERT_TRUE(ed->Initialized());
    ASSERT_EQ(ed->SelectedForm(), env.form);
    EXPECT_TRUE(ed->windowTitle().startsWith(QStringLiteral("Система перевода ")));
    // Header: N, item, default, one column per language.
    EXPECT_EQ(ed->Grid->columnCount(), 5);
    EXPECT_EQ(ed->Grid->horizontalHeaderItem(1)->text(), QStringLiteral("Item name"));
    EXPECT_EQ(ed->Grid->horizontalHeaderItem(env.col(env.rus))->text(), env.rus->GetDisplayName());

    // Default switches: translated and unused shown, inherited and excluded not.
    const int name = env.rowOf("lblName"), city = env.rowOf("lblCity"), active = env.rowOf("chkActive"),
              gone = env.rowOf("lblGone");
    // Asserted rather than expected, because these rows are used below to read cells.
    ASSERT_GT(name, 0);
    ASSERT_GT(city, 0);
    ASSERT_GT(active, 0);
    ASSERT_GT(gone, 0);
    EXPECT_EQ(ed->CellText(name, env.col(env.eng)), QStringLiteral("Patient name"));
    // Column 2 shows the design text.
    EXPECT_EQ(ed->CellText(active, 2), QStringLiteral("Dossier actif"));

    // Colours of the legend: translated = window colours; untranslated (no
    // ENG text) = legend 2; unused = legend 3 with strike-out; [AsIs] (city
    // in RUS) counts as translated.
    EXPECT_EQ(ed->CellState(name, env.col(env.rus)), lcsTranslated);
    EXPECT_EQ(ed->CellState(active, env.col(env.eng)), lcsUntranslated);
    EXPECT_EQ(ed->Cell(active, env.col(env.eng))->background().color(), QColor(0xFF, 0xC6, 0xFF));
    EXPECT_EQ(ed->CellState(gone, env.col(env.rus)), lcsUnused);
    EXPECT_EQ(ed->Cell(gone, 2)->background().color(), QColor(0, 0, 0));
    EXPECT_EQ(ed->Cell(gone, 2)->foreground().color(), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_TRUE(ed->Cell(gone, 2)->font().strikeOut());
    EXPECT_EQ(ed->CellState(city, env.col(env.rus)), lcsTranslated);

    // Without "Show translated" a fully translated item goes; without
    // "Неиспользуемые" the unused one goes; untranslated ones always stay.
    env.form->GetItems()->Find(QStringLiteral("lblCity"))->ValueOf(env.eng)->SetValue(QStringLiteral("Home town"));
    // Both boxes start switched on, so one click turns each off.
    ed->ShowTranslatedCheckBox->click();
    ed->ShowEmptiesCheckBox->click();
    // lblCity is now complete: "as is" in Russian and "Home town" in English.
    EXPECT_LT(env.rowOf("lblCity"), 0);
    EXPECT_LT(env.rowOf("lblGone"), 0);
    // chkActive lacks a translation, so switching off translated items does not hide it.
    EXPECT_GT(env.rowOf("chkActive"), 0);
    EXPECT_TRUE(ed->StatusPanel2->text().startsWith(QStringLiteral("Найдено ")));

    // Excluded: hidden until its switch is on, then drawn in legend colour 6.
    TLangItem *activeItem = env.form->GetItems()->Find(QStringLiteral("chkActive"));
    activeItem->SetExcluded(true);
    // The flag was set on the item behind the editor's back, so the grid has to be told to rebuild
    // its rows.
    ed->RefreshItems(true);
    EXPECT_LT(env.rowOf("chkActive"), 0);
    // This box starts switched off, so the click turns it on.
    ed->chkShowExcluded->click();
    ASSERT_GT(env.rowOf("chkActive"), 0);
    EXPECT_EQ(ed->CellState(env.rowOf("chkActive"), 2), lcsExcluded);
    EXPECT_EQ(ed->Cell(env.rowOf("chkActive"), 2)->background().color(), QColor(0x80, 0x40, 0x00));
    activeItem->SetExcluded(false);

    // The inherited item of the child form is shown only with its switch.
    TLangFormStore *child = GetLangStore()->Forms()->Find(QStringLiteral("TfEditChild"));
    ed->SelectForm(child);
    ASSERT_EQ(ed->SelectedForm(), child);
    EXPECT_EQ(ed->ParentFormLabel->text(), QStringLiteral("TfEditSample"));
    // lblName belongs to the parent form, and while the switch is off the child form does not list
    // it.
    EXPECT_LT(ed->RowOfItem(child->GetItems()->Find(QStringLiteral("lblName"))), 0);
    ed->ShowInheritedCheckBox->click();
    const int inh = ed->RowOfItem(child->GetItems()->Find(QStringLiteral("lblName")));
    ASSERT_GT(inh, 0);
    EXPECT_EQ(ed->CellState(inh, 2), lcsInherited);

    // All-forms layout: a form column appears and the widths of the item
    // column are kept.
    ed->Grid->setColumnWidth(ed->ItemColumn(), 150);
    ed->acFilterByCurrentForm->trigger();
    EXPECT_FALSE(ed->ByCurrentForm());
    EXPECT_EQ(ed->Grid->horizontalHeaderItem(1)->text(), QStringLiteral("Form"));
    // ItemColumn() is asked again because the form column now sits at index 1, where the item name
    // was. A fixed index would read the wrong width.
    EXPECT_EQ(ed->Grid->columnWidth(ed->ItemColumn()), 150);

    // The name filter switches to the flat list and filters case-insensitively.
    ed->TreeFormListAction->trigger();
    ed->FormNameFilterEdit->setText(QStringLiteral("editchi"));
    // Typing in the filter box switches the filter on by itself.
    EXPECT_TRUE(ed->FilterFormListAction->isChecked());
    // "editchi" occurs in TfEditChild when case is ignored, but not in TfEditSample.
    EXPECT_EQ(ed->FormTree->topLevelItemCount(), 1);
}

TEST(LangStoreEditor, PasteFillsTwoLanguageColumnsAndEditingTools)
{
    EditorEnv env;
    TLangStoreEditForm *ed = env.ed;
    const int first = 1;
    // The three lines pasted below need three rows, and ItemOfRow is called for each of them next.
    ASSERT_GE(ed->GridRowCount(), 3);
    TLangItem *i1 = ed->ItemOfRow(1), *i2 = ed->ItemOfRow(2), *i3 = ed->ItemOfRow(3);
    const int c0 = ed->FirstLangColumn();
    // A single selected cell serves as the top left corner; the paste spreads right and down from
    // it beyond the selection.
    ed->SelectRange(first, c0, first, c0);
    // The lines end in different ways, LF and CR LF, and the text closes with a line end that must
    // not count as a fourth row. The third field of the first line falls to the right of the last
    // language column and is lost.
    QGuiApplication::clipboard()->setText(QStringLiteral("r1\te1\tdropped\nr2\te2\r\nr3\te3\r\n"));
    ed->PasteFromClipboard();
    EXPECT_EQ(i1->ValueOf(env.rus)->GetValue(), QStringLiteral("r1"));
    EXPECT_EQ(i1->ValueOf(env.eng)->GetValue(), QStringLiteral("e1"));
    EXPECT_EQ(i2->ValueOf(env.rus)->GetValue(), QStringLiteral("r2"));
    EXPECT_EQ(i3->ValueOf(env.eng)->GetValue(), QStringLiteral("e3"));
    // The grid must show the pasted text without a separate refresh.
    EXPECT_EQ(ed->CellText(3, c0 + 1), QStringLiteral("e3"));
    EXPECT_TRUE(ed->Cell(1, c0)->font().bold()); // modified since the last save
    EXPECT_TRUE(ed->Grid->horizontalHeaderItem(c0)->font().bold());

    // Fields on non-language columns are dropped, the next one lands.
    ed->SelectRange(1, 2, 1, 2);
    // The paste starts on the default column: "x" falls there and is ignored, "y" lands one column
    // further, in Russian. The design text cannot be overwritten this way.
    ed->PasteText(QStringLiteral("x\ty"));
    EXPECT_EQ(ed->CellText(1, 2), i1->DesignText());
    EXPECT_EQ(i1->ValueOf(env.rus)->GetValue(), QStringLiteral("y"));

    // Mark as is over a selection covering non-language columns.
    ed->SelectRange(2, 1, 2, c0 + 1);
    ed->MarkAsIs();
    EXPECT_EQ(i2->ValueOf(env.rus)->GetValue(), LangAsIsValue());
    // The stored value is a special mark, not a copy of the design text, so the check compares
    // with LangAsIsValue().
    EXPECT_EQ(i2->ValueOf(env.eng)->GetValue(), LangAsIsValue());
    EXPECT_EQ(ed->CellText(2, 1), i2->Key());

    // Reset, restore, cut on the current cell.
    ed->SetCurrentCell(1, c0);
    ed->ResetToDefault();
    // Resetting stores the design text itself, unlike the mark set above.
    EXPECT_EQ(i1->ValueOf(env.rus)->GetValue(), i1->DesignText());
    ed->RestoreSavedValue();
    // Restoring goes back to the saved value and passes over everything pasted since, "r1" and "y"
    // alike.
    EXPECT_EQ(i1->ValueOf(env.rus)->GetValue(), i1->ValueOf(env.rus)->GetSavedValue());
    // Row 3 still holds "e3" from the paste, so both the clipboard and the emptied cell can be
    // checked.
    ed->SetCurrentCell(3, c0 + 1);
    ed->CutToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("e3"));
    EXPECT_EQ(i3->ValueOf(env.eng)->GetValue(), QString());

    // Copy: rows of TAB-joined cells, each ended by CR LF.
    ed->SelectRange(1, 1, 2, 2);
    ed->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), i1->Key() + QLatin1Char('\t') + i1->DesignText() +
                                                         QStringLiteral("\r\n") + i2->Key() + QLatin1Char('\t') +
                                                         i2->DesignText() + QStringLiteral("\r\n"));

    // Exclusion toggle.
    ed->SelectRange(1, c0, 1, c0);
    // The second call must undo the first, so the item leaves this step as it came.
    ed->ToggleExcluded();
    EXPECT_TRUE(IsItemExcluded(i1));
    ed->ToggleExcluded();
    EXPECT_FALSE(IsItemExcluded(i1));

    // Search forward without wrap; "&" ignored.
    ed->edSearchString->setText(i3->Key().toUpper());
    // The search begins at the current cell and goes forward, so it starts above the wanted row.
    ed->SetCurrentCell(1, 1);
    EXPECT_TRUE(ed->SearchNext(true));
    // The grid's own row index starts at 0 while the editor counts from 1, hence the added one.
    EXPECT_EQ(ed->Grid->currentRow() + 1, 3);
    EXPECT_EQ(ed->Grid->currentColumn(), 1);

    // Help context box: blank becomes 0.
    ed->SetHelpContextText(QStringLiteral("123"));
    EXPECT_EQ(env.form->HelpContext, 123);
    ed->SetHelpContextText(QString());
    EXPECT_EQ(env.form->HelpContext, 0);
    // The box itself is corrected to show 0 too, so that it agrees with the form's value.
    EXPECT_EQ(ed->edFormHelpContextID->text(), QStringLiteral("0"));

    // Moving to the same module marks nothing; another module marks all.
    GetLangStore()->SaveAll();
    // Earlier steps left many changes; saving clears them, so that what follows can be put down to
    // the move alone.
    EXPECT_FALSE(GetLangStore()->HasChanges());
    // The form has no module yet, so an empty name changes nothing.
    ed->MoveSelectedForm(QString());
    EXPECT_FALSE(GetLangStore()->HasChanges());
    ed->MoveSelectedForm(QStringLiteral("Clinic"));
    // Moving the form concerns the file of each language, so both are marked even though no
    // translation changed.
    EXPECT_TRUE(env.rus->Modified && env.eng->Modified);
    // The module name is shown in capitals, whatever way it was typed.
    EXPECT_EQ(ed->FormTree->currentItem()->text(0), QStringLiteral("(CLINIC) TfEditSample"));
}

TEST(LangStoreEditor, ExportReimportedThroughTheImportWindow)
{
    EditorEnv env;
    TLangStoreEditForm *ed = env.ed;
    TLangItem *active = env.form->GetItems()->Find(QStringLiteral("chkActive"));
    // Gives the export a value that was not in the files, to be recognised after the import.
    active->ValueOf(env.rus)->SetValue(QStringLiteral("Активная карта"));
    GetLangStore()->SaveAll();
    // Adds the last column of the header checked below, which makes seven in all.
    ed->acExportWithHelpContext->setChecked(true);
    const QString file = env.path(QStringLiteral("export.txt"));
    ed->ExportAllItems(file);
    const QStringList lines = ReadTabTextFile(file);
    EXPECT_EQ(lines.value(0), QStringLiteral("Module\tForm\tItem name\tDefault\t") + env.rus->GetDisplayName() +
                                  QLatin1Char('\t') + env.eng->GetDisplayName() + QStringLiteral("\tHelp context ID"));
    // Both values are spoiled after the export, one in each language, so that only a working
    // import can bring the right ones back.
    active->ValueOf(env.rus)->SetValue(QStringLiteral("другое"));
    env.form->GetItems()->Find(QStringLiteral("lblName"))->ValueOf(env.eng)->SetValue(QStringLiteral("другое"));

    std::unique_ptr<TfmLangItemsImportByTXT> imp(CreateForm<TfmLangItemsImportByTXT>());
    imp->LoadFile(file);
    // One configuration row for each column of the file.
    ASSERT_EQ(imp->ConfigRowCount(), 7);
    EXPECT_EQ(imp->Grid->rowCount(), lines.size() + 1);
    EXPECT_EQ(imp->DataTypeCount(), 7);
    // The types are numbered from 1, and the languages come after the fixed ones: 6 is Russian and
    // 7 English.
    EXPECT_EQ(imp->DataTypeName(6), env.rus->GetDisplayName());
    // No form column yet: the configuration error names "Форма".
    try {
        imp->ImportItems();
        // Reached only if no exception was thrown, which would be the error here.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ошибка конфигурации импорта.\r\nНе найден столбец \"Форма\"."));
    }
    // A failed configuration check must not leave the window claiming success.
    EXPECT_FALSE(imp->Imported);
    // The first number is the file's column, the second its type. Columns 2 and 3 of the export
    // are form and item name.
    imp->SetColumnDataType(2, 2);
    imp->SetColumnDataType(3, 3);
    imp->SetColumnDataType(5, 6);
    // Column 6 holds English but is given the Russian type, which column 5 already has; the check
    // has to refuse this.
    imp->SetColumnDataType(6, 6);
    try {
        imp->ImportItems();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ошибка конфигурации импорта.\r\nНайдено дублирование типа данных \"") +
                                   env.rus->GetDisplayName() +
                                   QStringLiteral("\".\r\nВ конфигурации импорта не должно быть дублирования типов "
                                                  "данных в столбцах."));
    }
    // With its proper type the configuration becomes valid. Columns 1 and 4, module and default
    // text, stay without a type and do not hinder the import.
    imp->SetColumnDataType(6, 7);
    // Column 4 exists but has no type, which gives -1; column 8 does not exist in a file of seven,
    // which throws.
    EXPECT_EQ(imp->GetDataTypeIDBySL(4), -1);
    EXPECT_THROW(imp->GetDataTypeIDBySL(8), Exception);
    imp->ImportItems();
    EXPECT_TRUE(imp->Imported);
    // Each line was matched to an item, so nothing is reported.
    EXPECT_TRUE(imp->Problems.isEmpty());
    // The two spoiled values are back, which shows that both language columns were read into the
    // right language.
    EXPECT_EQ(active->ValueOf(env.rus)->GetValue(), QStringLiteral("Активная карта"));
    EXPECT_EQ(env.form->GetItems()->Find(QStringLiteral("lblName"))->ValueOf(env.eng)->GetValue(),
              QStringLiteral("Patient name"));
}

TEST(LangStoreEditor, TransferTakesOnlyMatchingItemsAndAsksTheFolderOnce)
{
    EditorEnv env;
    TLangStoreEditForm *ed = env.ed;
    // The folder must exist before the fixture writes into it.
    QDir().mkpath(env.path(QStringLiteral("alt")));
    // For chkActive the Russian line equals the design text here; for lblCity it gives another
    // text, which stands for a different original.
    env.write(QStringLiteral("alt/prog.RUS"), {QStringLiteral("begin"), QStringLiteral("TfEditSample.chkActive=Dossier actif"),
                                               QStringLiteral("TfEditSample.lblCity=Autre ville"),
                                               QStringLiteral("end; {TRANSLATE}")});
    env.write(QStringLiteral("alt/prog.ENG"), {QStringLiteral("TfEditSample.chkActive=Active file"),
                                               QStringLiteral("TfEditSample.lblCity=Birth town")});
    int asked = 0;
    // Takes the place of the folder dialog: it answers with the prepared folder and counts how
    // often it was asked.
    ed->AskFolder = [&](const QString &) {
        ++asked;
        return env.path(QStringLiteral("alt"));
    };
    // The transfer works on the current item, so the cell is placed in its row first; the column
    // is not a language.
    ed->SetCurrentCell(env.rowOf("chkActive"), 1);
    ed->TransferFromAlternateVersion();
    EXPECT_EQ(asked, 1);
    TLangItem *active = env.form->GetItems()->Find(QStringLiteral("chkActive"));
    TLangItem *city = env.form->GetItems()->Find(QStringLiteral("lblCity"));
    // The alternate Russian text is the same as the design text, so it arrives as the "as is" mark
    // and not as plain text.
    EXPECT_EQ(active->ValueOf(env.rus)->GetValue(), LangAsIsValue());
    EXPECT_EQ(active->ValueOf(env.eng)->GetValue(), QStringLiteral("Active file"));
    // The grid has to follow the store without a refresh from outside.
    EXPECT_EQ(ed->CellText(env.rowOf("chkActive"), env.col(env.eng)), QStringLiteral("Active file"));
    // lblCity's design text differs from the alternate copy's: untouched.
    EXPECT_EQ(city->ValueOf(env.eng)->GetValue(), QStringLiteral("Ville natale"));
    ed->TransferFromAlternateVersion();
    EXPECT_EQ(asked, 1); // confirmed for this showing
    EXPECT_TRUE(ed->acTransferTranslationFromAlternateVersion->isEnabled());
}

TEST(LangStoreEditor, SettingsAndCloseQuery)
{
    EditorEnv env;
    TLangStoreEditForm *ed = env.ed;
    // Set by code and not by a click, so the result does not depend on the state before.
    ed->ShowInheritedCheckBox->setChecked(true);
    ed->AlternateFolder = QStringLiteral("/some/where");
    // Hiding the window writes its settings, which is why the file can be read straight after.
    ed->hide();
    const QStringList ini = env.lines(QStringLiteral("prog.ini"));
    EXPECT_TRUE(ini.contains(QStringLiteral("[TLangStoreEditForm]")));
    EXPECT_TRUE(ini.contains(QStringLiteral("ShowInheritedCheckBox_Checked=1")));
    EXPECT_TRUE(ini.contains(QStringLiteral("AlternateVersionDirPath=/some/where")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Grid.ColWidth.FirstLangValue=233")));
    // Changed while the window is hidden, so this value is never saved. Showing the window reads
    // the file again and puts the saved one back.
    ed->ShowInheritedCheckBox->setChecked(false);
    ed->show();
    EXPECT_TRUE(ed->ShowInheritedCheckBox->isChecked());
    // The path is kept from one showing to the next, but the user's confirmation is not, so the
    // next transfer asks for the folder again.
    EXPECT_FALSE(ed->AlternateFolderConfirmed);

    // Nothing changed: closing asks nothing.
    GetLangStore()->SaveAll();
    // Saved first, because unsaved changes would make the window ask.
    EXPECT_TRUE(ed->CloseQuery());
    // ShowLangStoreEditor reaches the same window.
    ShowLangStoreEditor();
    EXPECT_EQ(TLangStoreEditForm::Instance(), ed);
}

// The import window reopens where it was left, with its configuration
// panel's height, and asks its question under its own title.
TEST(LangStoreEditor, ImportWindowKeepsItsPlaceAndTitlesItsQuestion)
{
    EditorEnv env;
    // Declared outside the block, since the first window is gone when its sizes are compared with
    // the second one's.
    int configHeight = 0, designed = 0;
    {
        std::unique_ptr<TfmLangItemsImportByTXT> imp(CreateForm<TfmLangItemsImportByTXT>());
        imp->show();
        imp->setGeometry(QRect(40, 50, 640, 480));
        // Forces the layout to settle at the new size before the splitter is measured; otherwise
        // the sizes could belong to the old geometry.
        imp->layout()->activate();
        designed = imp->Splitter->sizes().value(0);
        imp->Splitter->setSizes({260, 180});
        // Read back instead of assuming 260, because the splitter fits the requested sizes to the
        // space and the minimum sizes it has.
        configHeight = imp->Splitter->sizes().value(0);
        // Position, size and panel height are written to the settings when the window is hidden.
        imp->hide();
    }
    // If both heights were equal, the check on the second window would pass even with nothing
    // restored.
    ASSERT_NE(configHeight, designed);
    const QStringList ini = env.lines(QStringLiteral("prog.ini"));
    EXPECT_TRUE(ini.contains(QStringLiteral("[TfmLangItemsImportByTXT]")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Left=40")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Width=640")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Maximized=0")));
    EXPECT_TRUE(ini.contains(QStringLiteral("pnlConfig.Height=") + QString::number(configHeight)));

    auto capture = std::make_shared<test_support::RecordingDialog>();
    capture->recordAll = true;
    // Answers No to whatever is asked, so the import must stop at its question.
    capture->answer = test_support::RecordingDialog::Always(mbNo);
    // The recorder is shared with the factory, so the test can still read the requests after the
    // dialog has been used.
    TOrvAppComponentFactory::Instance().SetDialog(capture);
    std::unique_ptr<TfmLangItemsImportByTXT> again(CreateForm<TfmLangItemsImportByTXT>());
    // The saved place is applied by showing the window, so the geometry is checked only after
    // this.
    again->show();
    EXPECT_EQ(again->geometry(), QRect(40, 50, 640, 480));
    EXPECT_EQ(again->Splitter->sizes().value(0), configHeight);
    const QString file = env.path(QStringLiteral("one.txt"));
    env.write(QStringLiteral("one.txt"), {QStringLiteral("TfEditSample\tlblName\tИмя")});
    // The file has to be loaded before the import action is run.
    again->LoadFile(file);
    // A picture for a look by eye when ORV_SCREENSHOT_DIR names a folder.
    if (const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !out.isEmpty())
        again->grab().save(out + QStringLiteral("/importwindow.png"));
    again->RunImportAction();
    // Exactly one question is expected, and the list must not be empty when its first entry is
    // read.
    ASSERT_EQ(capture->requests.size(), 1);
    EXPECT_EQ(capture->requests[0].Caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(capture->requests[0].DlgType, mtConfirmation);
    // The answer No leaves the import undone.
    EXPECT_FALSE(again->Imported);
    // The factory is one object for the whole program, so the recorder is taken out again before
    // other tests ask their questions.
    TOrvAppComponentFactory::Instance().SetDialog(nullptr);
}

} // namespace
