/*
 * Lets the user load a tab-separated text file, say what each column holds, and import its lines
 * into the language store. LoadFile keeps the lines and makes one configuration row per column of
 * the first line. The combo boxes in those rows hold data type ids, and columnTypes reads them
 * afresh for each importer, so they are the one source of the mapping. ImportItems checks that
 * mapping, runs the importer and leaves the outcome in Stopped and Problems, which RunImportAction
 * turns into messages. ShowLangItemsImportByTXT runs the form modally in an event loop of its own.
 */
#include "orv_lib/common/ui/lang/langimport.h"

#include "orv_lib/common/ui/controls/gradientlabel.h"
#include "orv_lib/common/ui/forms/runform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"

#include <QtCore/QEventLoop>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace langimport_cpp {

// Each entry is "number=text", and Text and FormatConst are called with that number. Entries 4 to
// 8 double as the names of the fixed data types, so their order matters, and the placeholders must
// fit the arguments passed: 15, for example, takes two integers.
QStringList importConsts()
{
    return QStringList{
        QStringLiteral("1=Импорт строк перевода из файла %s"),
        QStringLiteral("2=Хотите импортировать?"),
        QStringLiteral("3=№ п/п"),
        QStringLiteral("4=Модуль"),
        QStringLiteral("5=Форма"),
        QStringLiteral("6=Название элемента"),
        QStringLiteral("7=По умолчанию"),
        QStringLiteral("8=Идентификатор темы справки"),
        QStringLiteral("10=Ошибка конфигурации импорта."),
        QStringLiteral("11=Не найден столбец \"%s\"."),
        QStringLiteral("12=Не найден ни один столбец языка перевода."),
        QStringLiteral("13=Чтение файла..."),
        QStringLiteral("14=Импорт файла перевода..."),
        QStringLiteral("15=Обработано %d строк из %d"),
        QStringLiteral("16=Найдено дублирование типа данных \"%s\"."),
        QStringLiteral("17=В конфигурации импорта не должно быть дублирования типов данных в столбцах."),
        QStringLiteral("18=Не найден тип данных (ID : %d)."),
        QStringLiteral("19=Импорт завершен."),
        QStringLiteral("20=Операция прервана пользователем."),
        QStringLiteral("22=Предупреждение"),
        QStringLiteral("23=Информация"),
        QStringLiteral("24=Подтверждение"),
        QStringLiteral("25=Строки, не совпадающие со столбцами файла, пропущены: %s"),
    };
}

// Keeps a progress window open for as long as the object lives, so that a return or an exception
// in the middle of the work closes it too.
class TImportWait
{
public:
    TImportWait(QWidget *owner, const QString &msg, int max, bool canStop)
    {
        w = TfRun::Create(owner);
        // A maximum of at least 1 keeps the progress range from being empty.
        w->Start(msg, 0, std::max(max, 1));
        w->SetCanStop(canStop);
    }
    ~TImportWait()
    {
        // An exception leaving a destructor during unwinding would end the program, so it is
        // swallowed and the window is still deleted.
        try {
            w->Close();
        } catch (...) {
        }
        delete w;
    }
    TfRun *w;
};

} // namespace langimport_cpp

TfmLangItemsImportByTXT::TfmLangItemsImportByTXT(QWidget *parent) : TSuperOrvLightForm(parent)
{
    setObjectName(QStringLiteral("fmLangItemsImportByTXT"));
    setWindowTitle(QStringLiteral("Импорт строк перевода из файла"));
    resize(720, 520);
    // The form's own table of texts, beside the SLC that the base class already made.
    LC = new TLC(this);
    LC->SetName(QStringLiteral("LC"));
    LC->SetConsts(langimport_cpp::importConsts());

    // Stores the new action through the reference and also adds it to the form, so that its
    // shortcut works without depending on the toolbar.
    auto mk = [this](QAction *&a, const char *name, const QString &text, const QKeySequence &key = {}) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        addAction(a);
    };
    mk(acOpenFile, "acOpenFile", QStringLiteral("&Открыть..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    mk(acImport, "acImport", QStringLiteral("Импортировать"), QKeySequence(Qt::CTRL | Qt::Key_I));
    mk(acClose, "acClose", QStringLiteral("Закрыть"));
    // No shortcut is given although the caption names a key: eventFilter handles Delete for the
    // grid alone.
    mk(acClearColDataType, "acClearColDataType", QStringLiteral("Очистить тип данных столбца [DELETE]"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(this);
    tb->setObjectName(QStringLiteral("ToolBar"));
    tb->addAction(acOpenFile);
    tb->addAction(acImport);
    tb->addAction(acClose);
    root->addWidget(tb);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    root->addWidget(Splitter, 1);

    // Created before pnlFileContent and therefore index 0 in the splitter; RestoreSettings and
    // StoreSettings rely on that order.
    pnlConfig = new QWidget(Splitter);
    pnlConfig->setObjectName(QStringLiteral("pnlConfig"));
    pnlConfig->setMinimumHeight(40);
    auto *cl = new QVBoxLayout(pnlConfig);
    cl->setContentsMargins(2, 2, 2, 2);
    lblConfigTitle = new TGradientLabel(pnlConfig);
    lblConfigTitle->setObjectName(QStringLiteral("lblConfigTitle"));
    lblConfigTitle->setText(QStringLiteral("Настройки импорта"));
    cl->addWidget(lblConfigTitle);
    CfgGrid = new QTableWidget(0, 2, pnlConfig);
    CfgGrid->setObjectName(QStringLiteral("CfgGrid"));
    CfgGrid->setHorizontalHeaderLabels({QStringLiteral("№ столбца"), QStringLiteral("Тип данных")});
    CfgGrid->horizontalHeader()->setStretchLastSection(true);
    CfgGrid->verticalHeader()->setDefaultSectionSize(22);
    // With this policy Qt builds the context menu from the actions added to the grid, here just
    // the one that clears a type.
    CfgGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    CfgGrid->addAction(acClearColDataType);
    CfgGrid->installEventFilter(this);
    cl->addWidget(CfgGrid, 1);
    auto *note = new QLabel(QStringLiteral("Внимание! Столбцы с не указанными типами данных не обрабатываются при импорте."),
                            pnlConfig);
    note->setObjectName(QStringLiteral("lblNote"));
    cl->addWidget(note);

    pnlFileContent = new QWidget(Splitter);
    pnlFileContent->setObjectName(QStringLiteral("pnlFileContent"));
    pnlFileContent->setMinimumHeight(40);
    auto *fl = new QVBoxLayout(pnlFileContent);
    fl->setContentsMargins(2, 2, 2, 2);
    lblFileTitle = new TGradientLabel(pnlFileContent);
    lblFileTitle->setObjectName(QStringLiteral("lblFileTitle"));
    lblFileTitle->setText(QStringLiteral("Содержимое файла (кэшируется)"));
    fl->addWidget(lblFileTitle);
    Grid = new QTableWidget(pnlFileContent);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setWordWrap(false);
    Grid->verticalHeader()->setDefaultSectionSize(20);
    // The built-in headers are hidden because row 0 and column 0 of the grid carry the column and
    // line numbers as ordinary cells.
    Grid->verticalHeader()->setVisible(false);
    Grid->horizontalHeader()->setVisible(false);
    fl->addWidget(Grid, 1);

    connect(acOpenFile, &QAction::triggered, this, [this] { openFileAction(); });
    connect(acImport, &QAction::triggered, this, [this] { RunImportAction(); });
    connect(acClose, &QAction::triggered, this, [this] { close(); });
    connect(acClearColDataType, &QAction::triggered, this, [this] {
        // Grid rows count from 0 and file columns from 1; the current row is -1 when nothing is
        // selected.
        const int r = CfgGrid->currentRow();
        if (r >= 0)
            SetColumnDataType(r + 1, -1);
    });
}

void TfmLangItemsImportByTXT::Loaded()
{
    TSuperOrvLightForm::Loaded();
    // Filled after the base class has run its Loaded, when the texts of LC are ready, and emptied
    // first so that a second call does not double the list.
    dataTypeNames_.clear();
    // Constants 4 to 8 become ids 1 to 5 and the languages follow from id 6 in store order.
    // LangImportFirstLanguageId has to agree with this, or names and languages drift apart.
    for (int i = 4; i <= 8; ++i)
        dataTypeNames_ << LC->GetConst(i);
    TLanguageList *langs = GetLangStore()->Languages();
    for (int i = 0; i < langs->Count(); ++i)
        dataTypeNames_ << langs->GetLanguage(i)->GetDisplayName();
    updateActions();
}

QString TfmLangItemsImportByTXT::Text(int Number) const { return LC->GetConst(Number); }

QString TfmLangItemsImportByTXT::DataTypeName(int Id) const
{
    // Ids start at 1, so id 1 is element 0, the text of constant 4. An id outside the list gives
    // an empty string.
    return Id >= 1 && Id <= dataTypeNames_.size() ? dataTypeNames_[Id - 1] : QString();
}

TKeyLanguage *TfmLangItemsImportByTXT::GetDataTypeLanguage(int Id) const
{
    TLanguageList *langs = GetLangStore()->Languages();
    // Negative for the fixed data types, which therefore yield null, as does an id past the last
    // language.
    const int i = Id - LangImportFirstLanguageId;
    return i >= 0 && i < langs->Count() ? langs->GetLanguage(i) : nullptr;
}

void TfmLangItemsImportByTXT::addConfigRow(int colNumber)
{
    const int r = CfgGrid->rowCount();
    CfgGrid->insertRow(r);
    auto *num = new QTableWidgetItem(QString::number(colNumber));
    // Leaving out the editable flag keeps the column number from being typed over.
    num->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    CfgGrid->setItem(r, 0, num);
    auto *combo = new QComboBox(CfgGrid);
    // The blank entry stands at index 0 with -1 as its data, which is what "no type chosen" looks
    // like to columnTypes.
    combo->addItem(QString(), -1);
    for (int id = 1; id <= dataTypeNames_.size(); ++id)
        combo->addItem(dataTypeNames_[id - 1], id);
    CfgGrid->setCellWidget(r, 1, combo);
}

int TfmLangItemsImportByTXT::ConfigRowCount() const { return CfgGrid->rowCount(); }

QList<int> TfmLangItemsImportByTXT::columnTypes() const
{
    // Element r belongs to file column r + 1. Columns without a type stay in the list as -1, so
    // positions keep matching the file.
    QList<int> out;
    for (int r = 0; r < CfgGrid->rowCount(); ++r) {
        auto *combo = qobject_cast<QComboBox *>(CfgGrid->cellWidget(r, 1));
        out << (combo ? combo->currentData().toInt() : -1);
    }
    return out;
}

int TfmLangItemsImportByTXT::GetDataTypeIDBySL(int AColNumber) const
{
    const QList<int> types = columnTypes();
    // Unlike SetColumnDataType, which ignores an unknown column, this throws for one. With 4
    // columns, 1 to 4 are valid.
    if (AColNumber < 1 || AColNumber > types.size())
        throw Exception(Format(QStringLiteral("%s.GetDataTypeIDBySL : AColNumber [%d] not find!"), ClassName(),
                               AColNumber));
    return types[AColNumber - 1] > 0 ? types[AColNumber - 1] : -1;
}

void TfmLangItemsImportByTXT::SetColumnDataType(int AColNumber, int DataTypeId)
{
    auto *combo = qobject_cast<QComboBox *>(CfgGrid->cellWidget(AColNumber - 1, 1));
    if (!combo)
        return;
    // Zero and negative ids all mean "clear" and find the blank entry; an id that is not in the
    // list falls back to it through index 0.
    const int i = combo->findData(DataTypeId > 0 ? DataTypeId : -1);
    combo->setCurrentIndex(i < 0 ? 0 : i);
}

int TfmLangItemsImportByTXT::GetColNumberByKind(TLangImportKind Kind) const
{
    // A temporary importer answers the question, so that the form and the real import find columns
    // by the same rule.
    TLangItemsImporter imp(GetLangStore());
    imp.SetColumns(columnTypes(), DataTypeCount());
    return imp.ColumnOfKind(Kind);
}

void TfmLangItemsImportByTXT::LoadFile(const QString &FileName)
{
    Stopped = false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back on each way out, including an exception while reading.
    struct Restore {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    const QString name = FileName.trimmed();
    // The old state is dropped before reading. If the read then fails, the file name stays empty
    // and RunImportAction does nothing.
    CfgGrid->setRowCount(0);
    lines_.clear();
    fileName_.clear();
    Grid->clear();
    // A small numbered placeholder grid; it is what remains when the name is empty, as at the
    // first opening of the form.
    Grid->setColumnCount(2);
    Grid->setRowCount(2);
    Grid->setItem(0, 0, new QTableWidgetItem(Text(3)));
    Grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("1")));
    Grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("1")));
    if (!name.isEmpty()) {
        lines_ = ReadTabTextFile(name);
        // One row more than there are lines, for the column numbers in row 0.
        Grid->setRowCount(int(lines_.size()) + 1);
        std::unique_ptr<langimport_cpp::TImportWait> wait;
        // The range counts thousands of lines, as the loop below steps once per 1000: 5400 lines
        // give 5, and 1000 or fewer give 1. Stopping is not offered, since this loop does not look
        // for it.
        if (!lines_.isEmpty())
            wait.reset(new langimport_cpp::TImportWait(this, Text(13),
                                                       lines_.size() > 1000 ? int(lines_.size()) / 1000 : 1, false));
        for (int i = 0; i < lines_.size(); ++i) {
            const QStringList fields = SplitTabFields(lines_[i]);
            // The first line fixes the number of columns for the grid and the configuration.
            if (i == 0) {
                Grid->setColumnCount(int(fields.size()) + 1);
                for (int j = 0; j < fields.size(); ++j) {
                    auto *h = new QTableWidgetItem(QString::number(j + 1));
                    h->setBackground(palette().button());
                    Grid->setItem(0, j + 1, h);
                    addConfigRow(j + 1);
                }
                // Puts the selection on the type of the first column, so that the clear action has
                // a current row to work on.
                CfgGrid->setCurrentCell(0, 1);
            }
            auto *n = new QTableWidgetItem(QString::number(i + 1));
            n->setBackground(palette().button());
            Grid->setItem(i + 1, 0, n);
            // Fields beyond the first line's count are not shown: with 4 fields there the grid has
            // 5 columns, and of a line with 6 fields the first 4 appear. The cached line keeps
            // them all.
            for (int j = 0; j < fields.size() && j + 1 < Grid->columnCount(); ++j)
                Grid->setItem(i + 1, j + 1, new QTableWidgetItem(fields[j]));
            if (i % 1000 == 0 && wait) {
                wait->w->SetMessage(LC->FormatConst(15, i, int(lines_.size())));
                wait->w->StepIt();
            }
        }
        // Set after the last line is in the grid, because a non-empty name is what enables the
        // import.
        fileName_ = name;
    }
    // Shows the bare file name in brackets; without a file the placeholder becomes empty and
    // trimmed removes the space left at the end.
    setWindowTitle(
        LC->FormatConst(1, fileName_.isEmpty() ? QString() : QStringLiteral("[%1]").arg(ExtractFileName(fileName_)))
            .trimmed());
    updateActions();
}

// Returns silently for a usable mapping and otherwise throws the text to show. For the errors that
// the user can mend in the grid, the focus is moved there before the throw.
void TfmLangItemsImportByTXT::CheckConfig()
{
    TLangItemsImporter imp(GetLangStore());
    imp.SetColumns(columnTypes(), DataTypeCount());
    const TLangImportCheck c = imp.Check();
    const QString crlf = QStringLiteral("\r\n");
    switch (c.Result) {
    case TLangImportCheck::Ok:
        return;
    case TLangImportCheck::MissingKind:
        CfgGrid->setFocus();
        // The kind is used directly as a data type id, so the values of TLangImportKind must match
        // the ids built in Loaded.
        throw Exception(Text(10) + crlf + LC->FormatConst(11, DataTypeName(int(c.Kind))));
    case TLangImportCheck::NoLanguage:
        CfgGrid->setFocus();
        throw Exception(Text(10) + crlf + Text(12));
    case TLangImportCheck::Duplicate:
        CfgGrid->setFocus();
        throw Exception(Text(10) + crlf + LC->FormatConst(16, DataTypeName(c.DataTypeId)) + crlf + Text(17));
    case TLangImportCheck::UnknownType:
        throw Exception(LC->FormatConst(18, c.DataTypeId));
    }
}

void TfmLangItemsImportByTXT::ImportItems()
{
    Stopped = false;
    Problems.clear();
    // Throws on a bad mapping before Imported is set, so a refused import does not count as one.
    CheckConfig();
    // Set before the run, so an import that the user stops, or one of an empty file, is also
    // reported as done to the caller of the dialog.
    Imported = true;
    if (lines_.isEmpty())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    // The range counts hundreds of lines, so 850 lines give 8. Here stopping is allowed.
    langimport_cpp::TImportWait wait(this, Text(14), lines_.size() > 100 ? int(lines_.size()) / 100 : 1, true);
    TLangItemsImporter imp(GetLangStore());
    imp.SetColumns(columnTypes(), DataTypeCount());
    // Returning false passes the user's stop on to the importer; the message and the step are then
    // skipped.
    imp.Run(lines_, [&](int i, int count) {
        if (wait.w->StopRequested)
            return false;
        wait.w->SetMessage(LC->FormatConst(15, i, count));
        wait.w->StepIt();
        return true;
    });
    // The importer is local, so its results are copied to the form before it goes.
    Stopped = imp.Stopped;
    Problems = imp.Problems;
}

void TfmLangItemsImportByTXT::RunImportAction()
{
    if (fileName_.isEmpty())
        return;
    // Any answer other than Yes, closing the box included, leaves the store untouched.
    if (OrvMessageBox(Text(2), Text(24), mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
        return;
    try {
        ImportItems();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        // Leaves before the closing messages, which would otherwise report success after an error.
        return;
    }
    // Skipped lines are listed before the final message, for example "3, 17", and do not keep the
    // import from counting as finished.
    if (!Problems.isEmpty()) {
        QStringList numbers;
        for (const TLangImportProblem &p : Problems)
            numbers << QString::number(p.LineNumber);
        OrvMessageDlgBtns(LC->FormatConst(25, numbers.join(QStringLiteral(", "))), mtWarning, {mbOK}, 0);
    }
    if (Stopped)
        OrvMessageBox(Text(20), Text(22), mtWarning, {mbOK}, 0);
    else
        OrvMessageBox(Text(19), Text(23), mtInformation, {mbOK}, 0);
}

void TfmLangItemsImportByTXT::updateActions()
{
    // Import needs a loaded file, and clearing a type needs at least one column row. LoadFile
    // calls this again at its end.
    acImport->setEnabled(!fileName_.isEmpty());
    acClearColDataType->setEnabled(CfgGrid->rowCount() > 0);
}

void TfmLangItemsImportByTXT::openFileAction()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Выбор файла импорта"), QString(),
                                                      QStringLiteral("Текстовый файл (*.txt)"));
    // Cancelling returns an empty name. Passing that on to LoadFile would empty the form, so the
    // file already loaded is kept by returning here.
    if (file.isEmpty())
        return;
    // This runs from a Qt signal, and exceptions must not travel through Qt's event loop, so they
    // are shown here.
    try {
        LoadFile(file);
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

QString LangEditorSettingsFileName()
{
    const QString prog = LangProgramFileName();
    // The whole path is searched, regardless of case. A program with the marker in its path uses
    // the fixed file name in its own folder, others use their own name: C:\App\Tool.exe gives
    // C:\App\Tool.ini.
    if (AnsiUpperCase(prog).contains(QStringLiteral("VARNODEX")))
        return ExtractFilePath(prog) + QStringLiteral("VARNODEX.INI");
    return ChangeFileExt(prog, QStringLiteral(".ini"));
}

void TfmLangItemsImportByTXT::RestoreSettings()
{
    const QString sect = ClassName();
    TIniFileFake ini(LangEditorSettingsFileName(), false);
    // With a parent widget, the place and size are not the form's to restore; the splitter below
    // is restored either way.
    if (!parentWidget()) {
        // Centred on the screen until a place is stored.
        QRect g = geometry();
        if (QScreen *screen = QGuiApplication::primaryScreen())
            g.moveCenter(screen->availableGeometry().center());
        // Each read has the present value as its default, so a missing key changes nothing. Moving
        // keeps the size and resizing keeps the corner, so the four values do not disturb one
        // another.
        g.moveLeft(ini.ReadInteger(sect, QStringLiteral("Left"), g.left()));
        g.moveTop(ini.ReadInteger(sect, QStringLiteral("Top"), g.top()));
        g.setWidth(ini.ReadInteger(sect, QStringLiteral("Width"), g.width()));
        g.setHeight(ini.ReadInteger(sect, QStringLiteral("Height"), g.height()));
        setGeometry(g);
        // Applied after the normal geometry, so that leaving the maximized state returns to the
        // stored size.
        if (ini.ReadBool(sect, QStringLiteral("Maximized"), false))
            setWindowState(windowState() | Qt::WindowMaximized);
        else
            setWindowState(windowState() & ~Qt::WindowMaximized);
    }
    // The splitter takes its share of the new size first.
    if (layout())
        layout()->activate();
    QList<int> sizes = Splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int h = ini.ReadInteger(sect, QStringLiteral("pnlConfig.Height"), sizes.value(0));
    // With 480 in total and 150 stored, the parts become 150 and 330. With 470 stored, the lower
    // part would get 10 and is raised to its minimum of 40. A total of 0 means the splitter has no
    // sizes yet, and the panel is resized directly.
    if (total > 0)
        Splitter->setSizes({h, std::max(total - h, pnlFileContent->minimumHeight())});
    else
        pnlConfig->resize(pnlConfig->width(), h);
}

void TfmLangItemsImportByTXT::StoreSettings()
{
    const QString sect = ClassName();
    TIniFileFake ini(LangEditorSettingsFileName(), false);
    const bool maxed = isMaximized();
    ini.WriteBool(sect, QStringLiteral("Maximized"), maxed);
    // A maximized window leaves the last normal geometry in the file, instead of overwriting it
    // with the size of the screen.
    if (!maxed) {
        const QRect g = geometry();
        ini.WriteInteger(sect, QStringLiteral("Left"), g.left());
        ini.WriteInteger(sect, QStringLiteral("Top"), g.top());
        ini.WriteInteger(sect, QStringLiteral("Width"), g.width());
        ini.WriteInteger(sect, QStringLiteral("Height"), g.height());
    }
    ini.WriteInteger(sect, QStringLiteral("pnlConfig.Height"), Splitter->sizes().value(0));
}

void TfmLangItemsImportByTXT::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, as when a minimized window returns; reading
    // the settings then would undo what the user has moved since.
    if (KeepSettings && !event->spontaneous())
        RestoreSettings();
    TSuperOrvLightForm::showEvent(event);
}

void TfmLangItemsImportByTXT::hideEvent(QHideEvent *event)
{
    if (KeepSettings && !event->spontaneous()) {
        // A settings file that cannot be written must not throw out of an event handler, nor keep
        // the form from hiding.
        try {
            StoreSettings();
        } catch (const std::exception &e) {
            TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        }
    }
    TSuperOrvLightForm::hideEvent(event);
}

void TfmLangItemsImportByTXT::closeEvent(QCloseEvent *event)
{
    TSuperOrvLightForm::closeEvent(event);
    // Called after the base class has handled the event; for the modal dialog this is what ends
    // its loop.
    if (OnClosed)
        OnClosed();
}

bool TfmLangItemsImportByTXT::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CfgGrid && event->type() == QEvent::KeyRelease) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Just the three listed modifiers rule the key out, so Delete on the numeric keypad works
        // as well. The event is not consumed and goes on to the base filter.
        if (ke->key() == Qt::Key_Delete && !(ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            acClearColDataType->trigger();
    }
    return TSuperOrvLightForm::eventFilter(watched, event);
}

bool ShowLangItemsImportByTXT()
{
    // The class has to be registered before CreateForm can make it.
    RegisterFormClass<TfmLangItemsImportByTXT>();
    std::unique_ptr<TfmLangItemsImportByTXT> f(CreateForm<TfmLangItemsImportByTXT>());
    f->LoadFile(QString());
    // Starts from a known false, so that the result reflects what happens while the form is open.
    f->Imported = false;
    // Modality takes effect when a window is shown, so it is set before show.
    f->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Closing the form is what lets exec return; the lambda refers to the local loop, so it is set
    // for this one run.
    f->OnClosed = [&loop] { loop.quit(); };
    f->show();
    loop.exec();

    // Handles events still waiting from the closing before the form is destroyed on return.
    QCoreApplication::processEvents();
    return f->Imported;
}
