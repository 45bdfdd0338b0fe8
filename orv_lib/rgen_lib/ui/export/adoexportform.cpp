/*
 * Lets the user edit an export format list in a modal window without touching the caller's list
 * until OK or Apply. EditFormats opens the form and LoadList copies the list into Working; from
 * then on the fields edit the item that SelectedItem finds through the current line. ShowItem
 * carries values from the item to the fields, and the signal handlers carry user input back and
 * set Modified. ApplyChanges alone copies Working to Target. Line i of lbItems must stand for item
 * i of Working, so whatever adds or removes one has to do the same to the other.
 */
#include "orv_lib/rgen_lib/ui/export/adoexportform.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/rgen_lib/export/exportertable.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace adoexportform_cpp {

// Decodes the literal as UTF-8, which the Russian captions in this source need.
QString u(const char *text) { return QString::fromUtf8(text); }

// Serves both as the first width of the left panel and as the fallback when the INI file holds no
// width.
constexpr int defaultItemsWidth = 245;

QToolButton *tool(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *t = new QToolButton(parent);
    t->setObjectName(QLatin1String(name));
    t->setText(text);
    t->setToolTip(hint);
    t->setAutoRaise(true);
    return t;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace adoexportform_cpp

// While a base constructor runs, a virtual call does not reach the override in the derived class,
// so the empty AddDefaultFormats cannot prevent the filling; the items have to be taken out
// afterwards.
TTempADOExportList::TTempADOExportList()
{
    // The base constructor ran its own AddDefaultFormats: start empty.
    while (GetCount() > 0)
        Remove(GetItem(0));
    // Set by hand so that no count from the base constructor outlives the items just removed.
    DefaultCount = 0;
}

// Text 1 is the caption of a newly added format, 2 and 3 are the tool tips of btnBuild; any other
// index gives an empty string.
QString TfmADOExport::LC1(int index)
{
    using adoexportform_cpp::u;
    switch (index) {
    case 1:
        return u("Новая настройка");
    case 2:
        return u("Создать строку соединения");
    case 3:
        return u("Выбрать файл");
    default:
        return {};
    }
}

// Builds the widgets, fills the two combo boxes and only then connects the signals, so no handler
// runs on a half-built form. The list stays empty until LoadList is called.
TfmADOExport::TfmADOExport(QWidget *Owner) : TorvCustomForm(Owner)
{
    using adoexportform_cpp::button;
    using adoexportform_cpp::tool;
    using adoexportform_cpp::u;
    setObjectName(QStringLiteral("fmADOExport"));
    setWindowTitle(u("Настройка"));
    setMinimumSize(585, 250);
    resize(700, 380);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Stops the user from dragging a side down to nothing; the left panel keeps its minimum of
    // 150.
    splitter->setChildrenCollapsible(false);

    pnlItems = new QWidget(splitter);
    pnlItems->setObjectName(QStringLiteral("pnlItems"));
    pnlItems->setMinimumWidth(150);
    auto *itemsLayout = new QVBoxLayout(pnlItems);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    auto *itemsBar = new QHBoxLayout;
    tbAdd = tool(pnlItems, "tbAdd", QStringLiteral("+"), u("Добавить"));
    // A tool button shows only its icon by default, so the "+" text is seen only if the style
    // supplies no icon. The same holds for "-" on tbDelete.
    tbAdd->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    tbDelete = tool(pnlItems, "tbDelete", QStringLiteral("-"), u("Удалить"));
    tbDelete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    itemsBar->addWidget(tbAdd);
    itemsBar->addWidget(tbDelete);
    itemsBar->addStretch(1);
    lbItems = new QListWidget(pnlItems);
    lbItems->setObjectName(QStringLiteral("lbItems"));
    itemsLayout->addLayout(itemsBar);
    itemsLayout->addWidget(lbItems, 1);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    pnlConnectionString = new QWidget(right);
    pnlConnectionString->setObjectName(QStringLiteral("pnlConnectionString"));
    auto *csLayout = new QVBoxLayout(pnlConnectionString);
    csLayout->setContentsMargins(0, 0, 0, 0);
    auto *csBar = new QHBoxLayout;
    lblConnectionString = new QLabel(u("Строка соединения"), pnlConnectionString);
    lblConnectionString->setObjectName(QStringLiteral("lblConnectionString"));
    btnBuild = tool(pnlConnectionString, "btnBuild", QStringLiteral("..."), LC1(2));
    btnFileName = tool(pnlConnectionString, "btnFileName", QStringLiteral("%F"),
                       u("Вставить") + QStringLiteral(" \"%FileName%\""));
    btnFilePath = tool(pnlConnectionString, "btnFilePath", QStringLiteral("%P"),
                       u("Вставить") + QStringLiteral(" \"%FilePath%\""));
    csBar->addWidget(lblConnectionString, 1);
    csBar->addWidget(btnBuild);
    csBar->addWidget(btnFileName);
    csBar->addWidget(btnFilePath);
    mmoConnectionString = new QPlainTextEdit(pnlConnectionString);
    mmoConnectionString->setObjectName(QStringLiteral("mmoConnectionString"));
    csLayout->addLayout(csBar);
    csLayout->addWidget(mmoConnectionString, 1);

    pnlParams = new QWidget(right);
    pnlParams->setObjectName(QStringLiteral("pnlParams"));
    auto *params = new QFormLayout(pnlParams);
    params->setContentsMargins(0, 0, 0, 0);
    edName = new QLineEdit(pnlParams);
    edName->setObjectName(QStringLiteral("edName"));
    cboxExporterType = new QComboBox(pnlParams);
    cboxExporterType->setObjectName(QStringLiteral("cboxExporterType"));
    edFilter = new QLineEdit(pnlParams);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edExt = new QLineEdit(pnlParams);
    edExt->setObjectName(QStringLiteral("edExt"));
    params->addRow(u("Название"), edName);
    params->addRow(u("Тип экспортёра"), cboxExporterType);
    params->addRow(u("Фильтр типов файлов"), edFilter);
    params->addRow(u("Расширение по умолчанию"), edExt);

    pnlCodepage = new QWidget(right);
    pnlCodepage->setObjectName(QStringLiteral("pnlCodepage"));
    auto *cpLayout = new QFormLayout(pnlCodepage);
    cpLayout->setContentsMargins(0, 0, 0, 0);
    cbbCodePage = new QComboBox(pnlCodepage);
    cbbCodePage->setObjectName(QStringLiteral("cbbCodePage"));
    cpLayout->addRow(u("Кодировка"), cbbCodePage);

    rightLayout->addWidget(pnlConnectionString, 1);
    rightLayout->addWidget(pnlParams);
    rightLayout->addWidget(pnlCodepage);
    // Takes up the spare height when pnlConnectionString is hidden, so the parameter fields stay
    // at the top instead of spreading out.
    rightLayout->addStretch(0);
    splitter->addWidget(pnlItems);
    splitter->addWidget(right);
    // Extra width goes to the right side when the window grows; the item list keeps its own.
    splitter->setStretchFactor(1, 1);
    // Matches the initial window width of 700: 245 for the list and 455 for the fields.
    splitter->setSizes({adoexportform_cpp::defaultItemsWidth, 700 - adoexportform_cpp::defaultItemsWidth});

    btnApply = button(this, "btnApply", u("Применить"));
    btnCancel = button(this, "btnCancel", u("Отмена"));
    btnOK = button(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // The type names in table order, shown sorted (the repeated names twice).
    QStringList names;
    for (const TExporterTypeRow &r : ExporterTypeTable())
        names << QString::fromLatin1(r.Name);
    // After sorting, a row of this box no longer tells the type's place in the table, so ShowItem
    // and ExporterTypeChange go through the name. The stable sort keeps names that differ at most
    // in case in table order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    cboxExporterType->addItems(names);
    // Added in index order and left unsorted, because the handler of cbbCodePage stores the chosen
    // row number directly as the item's code page.
    for (int i = 0; i < CodePageCount; ++i)
        cbbCodePage->addItem(CodePageName(i));

    // Needs btnApply to exist already, since it also disables that button.
    SetModified(false);
    // The default builder: kind 1 opens the file chooser, any other kind hands the text back
    // unchanged. The member is public, so a caller can put another function in its place.
    BuildConnectionString = [this](int kind, const QString &current) {
        return kind == 1 ? ChooseXsltFile(this, current) : current;
    };

    connect(lbItems, &QListWidget::currentRowChanged, this, [this] { ShowItem(); });
    // textEdited fires on typing but not on setText, so ShowItem can fill this field without
    // marking the list as modified. The filter and extension fields rely on the same. A non-null
    // SelectedItem implies a current line, so currentItem can be used without a check.
    connect(edName, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (TExportItem *item = SelectedItem()) {
            item->Caption = text;
            lbItems->currentItem()->setText(text);
            SetModified(true);
        }
    });
    // A plain text edit signals changes made by code as well as by typing, hence the showing_
    // test. BuildClick and InsertMacro depend on this handler: they only change the text, and it
    // is stored in the item here.
    connect(mmoConnectionString, &QPlainTextEdit::textChanged, this, [this] {
        if (TExportItem *item = SelectedItem(); item && !showing_) {
            item->ConnectionString = mmoConnectionString->toPlainText();
            SetModified(true);
        }
    });
    connect(edFilter, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (TExportItem *item = SelectedItem()) {
            item->Filter = text;
            SetModified(true);
        }
    });
    connect(edExt, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (TExportItem *item = SelectedItem()) {
            item->DefaultExt = text;
            SetModified(true);
        }
    });
    // activated comes only from a choice by the user, so setCurrentIndex in ShowItem does not run
    // this handler or the next one.
    connect(cboxExporterType, &QComboBox::activated, this, [this] { ExporterTypeChange(); });
    connect(cbbCodePage, &QComboBox::activated, this, [this](int index) {
        TExportItem *item = SelectedItem();
        if (item && index >= 0 && index < CodePageCount) {
            item->CodePage = static_cast<unsigned char>(index);
            SetModified(true);
        }
    });
    connect(tbAdd, &QToolButton::clicked, this, [this] { AddClick(); });
    connect(tbDelete, &QToolButton::clicked, this, [this] { DeleteClick(); });
    connect(btnBuild, &QToolButton::clicked, this, [this] { BuildClick(); });
    connect(btnFileName, &QToolButton::clicked, this, [this] { InsertMacro(QStringLiteral("%FileName%")); });
    connect(btnFilePath, &QToolButton::clicked, this, [this] { InsertMacro(QStringLiteral("%FilePath%")); });
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    // The result is set before the window closes; EditFormats compares it with 1.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        ApplyChanges();
        ModalResult = 1;
        close();
    });
    // Drops the edits made since the last Apply simply by not copying them. What Apply has already
    // written to Target stays there.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        ModalResult = 2;
        close();
    });
}

TfmADOExport::~TfmADOExport() = default;

// Keeps the Apply button in step with the flag, so Modified should be changed through this method
// only. ApplyChanges also reads the flag to decide whether the file needs writing.
void TfmADOExport::SetModified(bool value)
{
    Modified = value;
    btnApply->setEnabled(value);
}

// The list must not be null and must outlive the form's use of it: only its pointer is kept, and
// ApplyChanges writes through it later.
void TfmADOExport::LoadList(TADOExportList *list)
{
    Target = list;
    Working.Assign(*list);
    lbItems->clear();
    for (int i = 0; i < Working.GetCount(); ++i)
        lbItems->addItem(Working.GetItem(i)->Caption);
    if (lbItems->count() > 0)
        lbItems->setCurrentRow(0);
    // With an empty list no row gets selected, so this call is what clears and disables the
    // fields.
    ShowItem();
}

// Relies on lines and items having the same order. The range test covers an empty list, where the
// current row is -1, and a row that has no item behind it.
TExportItem *TfmADOExport::SelectedItem() const
{
    const int row = lbItems->currentRow();
    return (row >= 0 && row < Working.GetCount()) ? Working.GetItem(row) : nullptr;
}

// Decides what is visible and editable from the item's exporter type, without touching the field
// values. That lets ExporterTypeChange call it alone, while ShowItem calls it before filling the
// fields.
void TfmADOExport::RefreshPanels(TExportItem *item)
{
    const bool editable = item && !item->BuiltIn;
    if (!item) {
        pnlConnectionString->setVisible(false);
        pnlCodepage->setVisible(false);
        return;
    }
    const TConnectionStringSettings s = ExporterConnectionStringSettings(item->ExporterType);
    // An empty caption means that the type uses no connection string, so the whole panel goes
    // away.
    pnlConnectionString->setVisible(!s.Caption.isEmpty());
    lblConnectionString->setText(s.Caption);
    // Without a builder of its kind (the connection-string dialog has no
    // counterpart here) the text is typed by hand and the button stays away.
    const bool hasBuilder = s.BuilderKind == 1;
    btnBuild->setVisible(s.BuilderKind != 2 && hasBuilder);
    btnBuild->setEnabled(editable);
    btnBuild->setToolTip(s.BuilderKind == 1 ? LC1(3) : LC1(2));
    btnBuild->setIcon(style()->standardIcon(s.BuilderKind == 1 ? QStyle::SP_DirOpenIcon
                                                               : QStyle::SP_FileDialogDetailedView));
    // Read-only rather than disabled, so the text of a built-in format can still be scrolled and
    // copied. InsertMacro tests this same state.
    mmoConnectionString->setReadOnly(!editable);
    btnFileName->setVisible(s.ShowFileMacros);
    btnFilePath->setVisible(s.ShowFileMacros);
    btnFileName->setEnabled(editable);
    btnFilePath->setEnabled(editable);
    // The code page matters to the dBase III type alone; for other types the stored value is kept
    // but not shown.
    pnlCodepage->setVisible(item->ExporterType == etDBase3);
    cbbCodePage->setEnabled(editable);
}

void TfmADOExport::ShowItem()
{
    // Marks the changes below as coming from code. Without it, merely selecting another line would
    // fire textChanged through setPlainText and set Modified, enabling Apply with nothing edited.
    showing_ = true;
    // Holds back repainting until all fields are filled, so the user does not see them change one
    // by one.
    setUpdatesEnabled(false);
    TExportItem *item = SelectedItem();
    const bool editable = item && !item->BuiltIn;
    edName->setEnabled(editable);
    edFilter->setEnabled(editable);
    edExt->setEnabled(editable);
    tbDelete->setEnabled(editable);
    cboxExporterType->setEnabled(editable);
    RefreshPanels(item);
    if (item) {
        edName->setText(item->Caption);
        mmoConnectionString->setPlainText(item->ConnectionString);
        edFilter->setText(item->Filter);
        edExt->setText(item->DefaultExt);
        // A name that is not found gives -1, which leaves the box without a selection.
        cboxExporterType->setCurrentIndex(cboxExporterType->findText(ExporterTypeName(item->ExporterType)));
        cbbCodePage->setCurrentIndex(cbbCodePage->findText(CodePageName(item->CodePage)));
    } else {
        edName->clear();
        mmoConnectionString->clear();
        edFilter->clear();
        edExt->clear();
        cboxExporterType->setCurrentIndex(-1);
        cbbCodePage->setCurrentIndex(-1);
    }
    setUpdatesEnabled(true);
    showing_ = false;
}

// Looks the type up by its text, as the rows are sorted by name. Only the panels are refreshed,
// because the name, filter and extension do not depend on the type.
void TfmADOExport::ExporterTypeChange()
{
    TExportItem *item = SelectedItem();
    if (!item || item->BuiltIn || cboxExporterType->currentIndex() < 0)
        return;
    item->ExporterType = static_cast<unsigned char>(ExporterTypeByName(cboxExporterType->currentText()));
    SetModified(true);
    RefreshPanels(item);
}

void TfmADOExport::AddClick()
{
    // The item goes in before its line is selected: setCurrentRow runs ShowItem through
    // currentRowChanged, and SelectedItem must find the new item by then.
    Working.AddItem(LC1(1));
    lbItems->addItem(LC1(1));
    SetModified(true);
    lbItems->setCurrentRow(lbItems->count() - 1);
    ShowItem();
}

// Removes the line and the item together, then selects a neighbour. Built-in formats are refused
// here too, besides tbDelete being disabled for them.
void TfmADOExport::DeleteClick()
{
    TExportItem *item = SelectedItem();
    if (!item || item->BuiltIn)
        return;
    const int row = lbItems->currentRow();
    {
        // Taking a line out can move the current row and would run ShowItem while lbItems and
        // Working differ in length, showing the wrong item. The inner block ends the blocking as
        // soon as both agree again.
        const QSignalBlocker block(lbItems);
        // takeItem hands the line over to the caller, so it has to be deleted here.
        delete lbItems->takeItem(row);
        Working.Remove(item);
        // Selects the line that moved up, or the new last one. With five lines, deleting row 1
        // keeps row 1, deleting row 4 gives min(4, 3) = 3; deleting the only line gives min(0, -1)
        // = -1, no selection.
        lbItems->setCurrentRow(std::min(row, lbItems->count() - 1));
    }
    SetModified(true);
    // The row change was blocked above, so the fields have to be refreshed by hand.
    ShowItem();
}

// BuildConnectionString is tested first because calling an empty std::function throws.
void TfmADOExport::BuildClick()
{
    TExportItem *item = SelectedItem();
    if (!item || item->BuiltIn || !BuildConnectionString)
        return;
    const TConnectionStringSettings s = ExporterConnectionStringSettings(item->ExporterType);
    if (s.BuilderKind != 1)
        return;
    const QString current = mmoConnectionString->toPlainText();
    const QString built = BuildConnectionString(s.BuilderKind, current);
    // Setting even the same text would signal a change, so a cancelled dialog, which returns the
    // current text, must not get this far. A new text reaches the item through the textChanged
    // handler.
    if (built != current)
        mmoConnectionString->setPlainText(built);
}

void TfmADOExport::InsertMacro(const QString &macro)
{
    if (!SelectedItem() || mmoConnectionString->isReadOnly())
        return;
    // Inserts at the cursor and replaces selected text, if there is some. The cursor is a copy,
    // but it edits the document itself.
    mmoConnectionString->textCursor().insertText(macro);
}

// Target always receives the working copy, but the file is written only after a change and when
// the list has a file name. OK right after Apply therefore does not write it a second time.
// Without a Target nothing happens and Modified stays set.
void TfmADOExport::ApplyChanges()
{
    if (!Target)
        return;
    Target->Assign(Working);
    if (Modified && !Target->FileName.isEmpty())
        Target->SaveToFile(Target->FileName);
    SetModified(false);
}

// Uses a fixed section name instead of Section; WriteIniSettings must keep the same section and
// key, or the saved width is not found.
void TfmADOExport::ReadIniSettings(TIniFileFake *Ini, const QString &Section)
{
    const int width = Ini->ReadInteger(QStringLiteral("TfmADOExport"), QStringLiteral("pnlItems_Width"),
                                       adoexportform_cpp::defaultItemsWidth);
    QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // Splits the present total: with 690 in all, a saved 300 leaves 390 for the right side. A
    // saved width above the total gives 0 instead of a negative size, and the splitter still
    // respects the minimum widths.
    sizes = {width, std::max(0, total - width)};
    splitter->setSizes(sizes);
    TorvCustomForm::ReadIniSettings(Ini, Section);
}

void TfmADOExport::WriteIniSettings(TIniFileFake *Ini, const QString &Section)
{
    Ini->WriteInteger(QStringLiteral("TfmADOExport"), QStringLiteral("pnlItems_Width"), pnlItems->width());
    TorvCustomForm::WriteIniSettings(Ini, Section);
}

// Returns false for a null list without opening a window. A false result does not prove the list
// unchanged, since Apply may have been used before Cancel.
bool EditFormats(TADOExportList *list)
{
    if (!list)
        return false;
    std::unique_ptr<TfmADOExport> form(new TfmADOExport(QApplication::activeWindow()));
    // Keeps the form a window of its own although it has a parent.
    form->setWindowFlag(Qt::Window);
    form->LoadList(list);
    return form->ShowModal() == 1;
}

// Resolves a relative name against the current directory: in /data, " f/a.xsl " becomes
// /data/f/a.xsl, and the dialog opens in /data/f with that file selected. An empty text leaves the
// start folder to the dialog.
QString ChooseXsltFile(QWidget *parent, const QString &current)
{
    const QString text = current.trimmed();
    const QString resolved = text.isEmpty() ? QString() : QFileInfo(text).absoluteFilePath();
    QFileDialog dialog(parent, AdoExportText(10), text.isEmpty() ? QString() : QFileInfo(resolved).absolutePath());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("XSLT Files (*.xsl *.xslt)"));
    dialog.setSizeGripEnabled(true);
    if (!resolved.isEmpty())
        dialog.selectFile(resolved);
    // Returns current exactly as given, not trimmed, so that BuildClick sees no difference after a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return current;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}
