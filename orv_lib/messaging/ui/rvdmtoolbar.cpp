/*
 * Builds one set of editing actions with their shortcuts and categories, and applies them to
 * whichever editor SetEditor attached last; without an editor the commands do nothing. Text and
 * paragraph commands change a copy of a style, find or add it in the editor's sheet and apply the
 * resulting number. Table commands fetch the table at the caret afresh and work out the affected
 * cells from the selection. The exec methods ask the user for values first and then call the
 * method that does the work, which can also be called directly. ActionListUpdate sets the enabled
 * states and then lets the host adjust them.
 */
#include "orv_lib/messaging/ui/rvdmtoolbar.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/messaging/ui/rvtabledialogs.h"
#include "orv_lib/platform/rtf/ui/richviewedit.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QTextTable>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QMenu>

namespace rvdmtoolbar_cpp {

// Name of the dynamic property through which add() leaves an action's category for Category() to
// read.
constexpr const char *CategoryProperty = "orvCategory";

// The rows and columns a cursor's selection covers in its table (the
// caret's cell without a cell selection).
struct TCellRange {
    // Row and Column are the first ones covered, Rows and Columns are counts. A first index of -1
    // means that no cell was found, and callers must test it before they change the table.
    int Row = -1, Rows = 0, Column = -1, Columns = 0;
};

TCellRange selectedCells(QTextTable *Table, const QTextCursor &Cursor)
{
    TCellRange r;
    if (Cursor.hasComplexSelection()) {
        Cursor.selectedTableCells(&r.Row, &r.Rows, &r.Column, &r.Columns);
        return r;
    }
    // A merged cell counts with its full spans: the caret in a cell merged over rows 1 and 2 gives
    // Row 1, Rows 2, so that a row inserted below goes to index 3 and not into the cell.
    const QTextTableCell cell = Table->cellAt(Cursor);
    if (!cell.isValid())
        return r;
    r.Row = cell.row();
    r.Rows = cell.rowSpan();
    r.Column = cell.column();
    r.Columns = cell.columnSpan();
    return r;
}

// The text of a cell, its paragraphs joined by spaces.
QString cellText(const QTextTableCell &Cell)
{
    QTextCursor c = Cell.firstCursorPosition();
    c.setPosition(Cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    // Line feeds must go, because TableToText inserts each table row as one paragraph and a line
    // feed would start another.
    return c.selection().toPlainText().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace rvdmtoolbar_cpp

TRVdmToolBar::TRVdmToolBar(QObject *Owner) : TDataModule(Owner)
{
    setObjectName(QStringLiteral("RVdmToolBar"));
    LC = new TLC(this);
    LC->setObjectName(QStringLiteral("LC"));
    LC->SetConsts(QStringList{
        QStringLiteral("RemoveLinkTo=Remove link to"),
        QStringLiteral("NoLinkStylesEdit=No link styles defined in settings"),
        QStringLiteral("EditCommonStyles=Edit Common Styles"),
        QStringLiteral("EditPrivateStyles=Edit Private Styles"),
        QString::fromUtf8("InsertTable=Вставить таблицу..."),
        QString::fromUtf8("DeleteRows=Удалить строку"),
        QString::fromUtf8("DeleteCols=Удалить столбец"),
        QString::fromUtf8("OpenTemplate=Загрузить шаблон для ввода"),
        QString::fromUtf8("SwitchMode=Режим редактирования"),
    });
    const auto k = [](int Key) { return QKeySequence(Key); };
    actCut = add("actCut", "RVE Edit", QStringLiteral("Cu&t"), QStringLiteral("Cut"), k(Qt::CTRL | Qt::Key_X));
    actCopy = add("actCopy", "RVE Edit", QStringLiteral("&Copy"), QStringLiteral("Copy"), k(Qt::CTRL | Qt::Key_C));
    actPaste =
        add("actPaste", "RVE Edit", QStringLiteral("&Paste"), QStringLiteral("Paste"), k(Qt::CTRL | Qt::Key_V));
    actPrint = add("actPrint", "RVE File", QStringLiteral("&Print..."), QStringLiteral("Print"),
                   k(Qt::CTRL | Qt::Key_P));
    actAlignLeft = add("actAlignLeft", "RVE Paragraph", QStringLiteral("Align &Left"), QStringLiteral("Align to Left"));
    actAlignCenter =
        add("actAlignCenter", "RVE Paragraph", QStringLiteral("Align &Center"), QStringLiteral("Align to Center"));
    actAlignRight =
        add("actAlignRight", "RVE Paragraph", QStringLiteral("Align &Right"), QStringLiteral("Align to Right"));
    actParaBullets = add("actParaBullets", "RVE List", QStringLiteral("&Bullets"), QStringLiteral("Bullets List"));
    actStyle = add("actStyle", nullptr, QStringLiteral("Style"), QStringLiteral("Style"));
    actEditStyles = add("actEditStyles", nullptr, QStringLiteral("actEditStyles"), QStringLiteral("Style"));
    actBold = add("actBold", "RVE Text", QStringLiteral("&Bold"), QStringLiteral("Bold"), k(Qt::CTRL | Qt::Key_B));
    actItalic =
        add("actItalic", "RVE Text", QStringLiteral("&Italic"), QStringLiteral("Italic"), k(Qt::CTRL | Qt::Key_I));
    actUnderline = add("actUnderline", "RVE Text", QStringLiteral("&Underline"), QStringLiteral("Underline"),
                       k(Qt::CTRL | Qt::Key_U));
    actFontSize = add("actFontSize", "RVE Text", QStringLiteral("&Font Size"), QStringLiteral("Font Size"));
    actFontName = add("actFontName", nullptr, QStringLiteral("&Font..."), QStringLiteral("Font "));
    actLinkCenter = add("actLinkCenter", nullptr, QStringLiteral("Insert Link"), QStringLiteral("Insert or Edit Link"));
    actEditCommonStyles =
        add("actEditCommonStyles", nullptr, QStringLiteral("Edit Common Styles"), QStringLiteral("Edit Common Styles"));
    actEditPrivateStyles = add("actEditPrivateStyles", nullptr, QStringLiteral("Edit Private Styles"),
                               QStringLiteral("Edit Private Styles"));
    actFontBackColor = add("actFontBackColor", "RVE Text", QStringLiteral("Text Bac&kground Color..."),
                           QStringLiteral("Background Color"));
    actFontColor = add("actFontColor", "RVE Text", QStringLiteral("Text &Color..."), QStringLiteral("Text Color"));
    Action1 = add("Action1", nullptr, QStringLiteral("Action1"), QString());
    rvActionInsertTable = add("rvActionInsertTable", "RVE Table", QStringLiteral("&Insert Table..."), QString());
    rvActionTableInsertRowsBelow =
        add("rvActionTableInsertRowsBelow", "RVE Table", QStringLiteral("Insert Row &Below"), QString());
    rvActionTableInsertRowsAbove =
        add("rvActionTableInsertRowsAbove", "RVE Table", QStringLiteral("Insert Row &Above"), QString());
    rvActionTableInsertColLeft =
        add("rvActionTableInsertColLeft", "RVE Table", QStringLiteral("Insert Column &Left"), QString());
    rvActionTableInsertColRight =
        add("rvActionTableInsertColRight", "RVE Table", QStringLiteral("Insert Column &Right"), QString());
    rvActionTableDeleteRows = add("rvActionTableDeleteRows", "RVE Table", QStringLiteral("Delete R&ows"), QString(),
                                  k(Qt::CTRL | Qt::Key_Delete));
    rvActionTableDeleteCols = add("rvActionTableDeleteCols", "RVE Table", QStringLiteral("Delete &Columns"), QString());
    rvActionTableDeleteTable = add("rvActionTableDeleteTable", "RVE Table", QStringLiteral("&Delete Table"), QString());
    rvActionTableMergeCells = add("rvActionTableMergeCells", "RVE Table", QStringLiteral("&Merge Cells"), QString());
    rvActionTableSplitCells = add("rvActionTableSplitCells", "RVE Table", QStringLiteral("&Split Cells..."), QString());
    rvActionTableSplit = add("rvActionTableSplit", "RVE Table", QStringLiteral("Split Table"), QString());
    rvActionTableToText = add("rvActionTableToText", "RVE Table", QStringLiteral("Convert to Text..."), QString());

    // Being checkable makes triggered carry the new state, which the bold, italic and underline
    // handlers write into the style. The alignment handlers ignore it and set their own value.
    for (QAction *a : {actAlignLeft, actAlignCenter, actAlignRight, actParaBullets, actBold, actItalic, actUnderline})
        a->setCheckable(true);

    // The handlers read editor_ when they run, so these connections are made once and serve every
    // editor attached later.
    connect(actCut, &QAction::triggered, this, [this] {
        if (editor_)
            editor_->cut();
    });
    connect(actCopy, &QAction::triggered, this, [this] {
        if (editor_)
            editor_->copy();
    });
    connect(actPaste, &QAction::triggered, this, [this] {
        if (editor_)
            editor_->paste();
    });
    connect(actPrint, &QAction::triggered, this, &TRVdmToolBar::print);
    connect(actAlignLeft, &QAction::triggered, this, [this] { ApplyAlignment(Qt::AlignLeft); });
    connect(actAlignCenter, &QAction::triggered, this, [this] { ApplyAlignment(Qt::AlignHCenter); });
    connect(actAlignRight, &QAction::triggered, this, [this] { ApplyAlignment(Qt::AlignRight); });
    connect(actBold, &QAction::triggered, this, [this](bool On) {
        ChangeTextStyles([On](TTextStyleInfo &s) { s.Bold = On; });
    });
    connect(actItalic, &QAction::triggered, this, [this](bool On) {
        ChangeTextStyles([On](TTextStyleInfo &s) { s.Italic = On; });
    });
    connect(actUnderline, &QAction::triggered, this, [this](bool On) {
        ChangeTextStyles([On](TTextStyleInfo &s) { s.Underline = On; });
    });
    connect(actFontColor, &QAction::triggered, this, [this] {
        if (!editor_)
            return;
        const QColor c = QColorDialog::getColor(Qt::black, editor_->window(), actFontColor->toolTip());
        // A cancelled dialog returns an invalid colour, which must not reach the styles.
        if (c.isValid())
            ApplyFontColor(c);
    });
    connect(actFontBackColor, &QAction::triggered, this, [this] {
        if (!editor_)
            return;
        const QColor c = QColorDialog::getColor(Qt::white, editor_->window(), actFontBackColor->toolTip());
        if (c.isValid())
            ApplyBackColor(c);
    });
    connect(rvActionInsertTable, &QAction::triggered, this, &TRVdmToolBar::execInsertTable);
    connect(rvActionTableInsertRowsBelow, &QAction::triggered, this, [this] { InsertRows(true); });
    connect(rvActionTableInsertRowsAbove, &QAction::triggered, this, [this] { InsertRows(false); });
    connect(rvActionTableInsertColLeft, &QAction::triggered, this, [this] { InsertColumn(false); });
    connect(rvActionTableInsertColRight, &QAction::triggered, this, [this] { InsertColumn(true); });
    connect(rvActionTableDeleteRows, &QAction::triggered, this, &TRVdmToolBar::DeleteRows);
    connect(rvActionTableDeleteCols, &QAction::triggered, this, &TRVdmToolBar::DeleteColumns);
    connect(rvActionTableDeleteTable, &QAction::triggered, this, &TRVdmToolBar::DeleteTable);
    connect(rvActionTableMergeCells, &QAction::triggered, this, &TRVdmToolBar::MergeCells);
    connect(rvActionTableSplitCells, &QAction::triggered, this, &TRVdmToolBar::execSplitCells);
    connect(rvActionTableSplit, &QAction::triggered, this, &TRVdmToolBar::SplitTable);
    connect(rvActionTableToText, &QAction::triggered, this, &TRVdmToolBar::execTableToText);

    // The menu's entries are actions of their own that trigger the module's actions. They take the
    // caption as it is now; a later change of an action's text does not reach them.
    pmEditStyles = new QMenu();
    pmEditStyles->setObjectName(QStringLiteral("pmEditStyles"));
    miEditCommonStyles = pmEditStyles->addAction(actEditCommonStyles->text());
    miEditCommonStyles->setObjectName(QStringLiteral("miEditCommonStyles"));
    connect(miEditCommonStyles, &QAction::triggered, actEditCommonStyles, &QAction::trigger);
    miEditPrivateStyles = pmEditStyles->addAction(actEditPrivateStyles->text());
    miEditPrivateStyles->setObjectName(QStringLiteral("miEditPrivateStyles"));
    connect(miEditPrivateStyles, &QAction::triggered, actEditPrivateStyles, &QAction::trigger);
}

// The menu was created without a parent, so nothing else deletes it; the actions are children of
// the module and go with it.
TRVdmToolBar::~TRVdmToolBar() { delete pmEditStyles; }

QAction *TRVdmToolBar::add(const char *Name, const char *Category, const QString &Caption, const QString &Hint,
                           const QKeySequence &Shortcut)
{
    auto *a = new QAction(Caption, this);
    a->setObjectName(QString::fromLatin1(Name));
    // Without a hint the caption serves as tool tip, less its mnemonic marks: "&Insert Table..."
    // becomes "Insert Table...". The status tip stays empty in that case.
    a->setToolTip(Hint.isEmpty() ? QString(Caption).remove(QLatin1Char('&')) : Hint);
    a->setStatusTip(Hint);
    a->setProperty(rvdmtoolbar_cpp::CategoryProperty, Category ? QString::fromLatin1(Category) : QString());
    if (!Shortcut.isEmpty()) {
        a->setShortcut(Shortcut);
        // The shortcut works only while the focus is in a widget that holds the action, or in one
        // of its children. Other controls of the same window thus keep their own Ctrl+X or Ctrl+C,
        // and a host has to add the action to a widget for the shortcut to work.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    actions_.append(a);
    return a;
}

// Empty for an action that was added with a null category.
QString TRVdmToolBar::Category(const QAction *Action)
{
    return Action->property(rvdmtoolbar_cpp::CategoryProperty).toString();
}

// Attaches an editor without owning it; null detaches.
void TRVdmToolBar::SetEditor(TRichViewEdit *Editor)
{
    // The old editor's destroyed signal has to be cut off first, or its later destruction would
    // clear the pointer to the new editor. It also keeps a repeated call with the same editor from
    // connecting twice.
    if (editor_)
        disconnect(editor_, nullptr, this, nullptr);
    editor_ = Editor;
    if (editor_)
        connect(editor_, &QObject::destroyed, this, [this] { editor_ = nullptr; });
}

void TRVdmToolBar::ActionListUpdate()
{
    const bool inTable = CurrentTable() != nullptr;
    for (QAction *a : {rvActionTableInsertRowsBelow, rvActionTableInsertRowsAbove, rvActionTableInsertColLeft,
                       rvActionTableInsertColRight, rvActionTableDeleteTable, rvActionTableMergeCells,
                       rvActionTableSplitCells, rvActionTableSplit, rvActionTableToText})
        a->setEnabled(inTable && editor_ && !editor_->isReadOnly());
    // These three stay enabled everywhere, as their handlers check for the table, or the editor,
    // and for read-only themselves.
    for (QAction *a : {rvActionInsertTable, rvActionTableDeleteRows, rvActionTableDeleteCols})
        a->setEnabled(true);
    // Called last, so that the host's states prevail over those set above.
    if (OnUpdate)
        OnUpdate();
}

// ------------------------------------------------------------ text

void TRVdmToolBar::ChangeTextStyles(const std::function<void(TTextStyleInfo &)> &Change)
{
    if (!editor_)
        return;
    TRVStyle &sheet = editor_->Style();
    editor_->ConvertTextStyles([&](int From) {
        // A copy, because other text may still use the style in the sheet.
        TTextStyleInfo s = sheet.TextStyle(From);
        Change(s);
        return sheet.FindOrAddTextStyle(s);
    });
}

// A blank name changes nothing; any other is applied as given, without trimming.
void TRVdmToolBar::ApplyFontName(const QString &Name)
{
    if (!Name.trimmed().isEmpty())
        ChangeTextStyles([&](TTextStyleInfo &s) { s.FontName = Name; });
}

// Zero and negative sizes are ignored.
void TRVdmToolBar::ApplyFontSize(double Points)
{
    if (Points > 0)
        ChangeTextStyles([&](TTextStyleInfo &s) { s.Size = Points; });
}

void TRVdmToolBar::ApplyFontColor(const QColor &Color)
{
    ChangeTextStyles([&](TTextStyleInfo &s) { s.Color = Color; });
}

void TRVdmToolBar::ApplyBackColor(const QColor &Color)
{
    ChangeTextStyles([&](TTextStyleInfo &s) { s.BackColor = Color; });
}

// Aligns whole paragraphs, from the one with the start of the selection to the one with its end;
// without a selection that is the caret's paragraph. With paragraphs starting at 0, 10 and 20, a
// selection of 4..10 aligns the first two, since position 10 already belongs to the second. The
// edit block makes it one undo step.
void TRVdmToolBar::ApplyAlignment(Qt::Alignment Alignment)
{
    if (!editor_)
        return;
    TRVStyle &sheet = editor_->Style();
    const QTextCursor sel = editor_->textCursor();
    QTextCursor c(editor_->document());
    c.beginEditBlock();
    const QTextBlock last = editor_->document()->findBlock(sel.selectionEnd());
    for (QTextBlock b = editor_->document()->findBlock(sel.selectionStart()); b.isValid(); b = b.next()) {
        // A paragraph without a style number reads as 0 and starts from paragraph style 0.
        TParaStyleInfo p = sheet.ParaStyle(b.blockFormat().intProperty(rvpParaStyleNo));
        p.Alignment = Alignment;
        QTextBlockFormat f = b.blockFormat();
        f.setAlignment(Alignment);
        // The alignment is set both in the block format, which Qt lays out by, and in the style
        // the paragraph refers to, so that the two agree.
        f.setProperty(rvpParaStyleNo, sheet.FindOrAddParaStyle(p));
        c.setPosition(b.position());
        c.setBlockFormat(f);
        // Tested after the change, so that the last paragraph is included.
        if (b == last)
            break;
    }
    c.endEditBlock();
}

void TRVdmToolBar::print()
{
    if (!editor_)
        return;
    QPrinter printer;
    // The dialog writes the user's choices into printer, so the same object must be used for
    // printing.
    QPrintDialog dialog(&printer, editor_->window());
    if (dialog.exec() == QDialog::Accepted)
        editor_->document()->print(&printer);
}

// ----------------------------------------------------------- tables

QTextTable *TRVdmToolBar::CurrentTable() const
{
    return editor_ ? editor_->textCursor().currentTable() : nullptr;
}

void TRVdmToolBar::execInsertTable()
{
    if (!editor_ || editor_->isReadOnly())
        return;
    // The values the dialog starts with; it returns the user's choice through the same variables.
    int rows = 2, columns = 2;
    if (TRVTableSizeDialog::Execute(editor_->window(), rvActionInsertTable->text().remove(QLatin1Char('&')), rows,
                                    columns))
        InsertTable(rows, columns);
}

void TRVdmToolBar::InsertTable(int Rows, int Columns)
{
    if (!editor_ || editor_->isReadOnly() || Rows < 1 || Columns < 1)
        return;
    QTextTableFormat f;
    f.setBorder(1);
    f.setCellPadding(2);
    f.setCellSpacing(0);
    f.setBorderCollapse(true);
    // The table takes the full width available, whatever its number of columns.
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextCursor c = editor_->textCursor();
    c.insertTable(Rows, Columns, f);
    // insertTable leaves the cursor in the first cell; handing it back to the editor puts the
    // caret there, ready for typing and for further table commands.
    editor_->setTextCursor(c);
}

// Inserts as many rows as the selection covers. With rows 1 and 2 selected, two rows go in at
// index 1 for above and at index 3 for below; below the last row the index equals the row count,
// which appends.
void TRVdmToolBar::InsertRows(bool Below)
{
    QTextTable *t = CurrentTable();
    if (!t)
        return;
    const auto r = rvdmtoolbar_cpp::selectedCells(t, editor_->textCursor());
    if (r.Row >= 0)
        t->insertRows(Below ? r.Row + r.Rows : r.Row, qMax(1, r.Rows));
}

// The counterpart of InsertRows: with columns 0 and 1 selected, two columns go in at index 0 for
// left or 2 for right.
void TRVdmToolBar::InsertColumn(bool Right)
{
    QTextTable *t = CurrentTable();
    if (!t)
        return;
    const auto r = rvdmtoolbar_cpp::selectedCells(t, editor_->textCursor());
    if (r.Column >= 0)
        t->insertColumns(Right ? r.Column + r.Columns : r.Column, qMax(1, r.Columns));
}

void TRVdmToolBar::DeleteRows()
{
    QTextTable *t = CurrentTable();
    // Checked here because ActionListUpdate leaves this action enabled for read-only editors too.
    if (!t || editor_->isReadOnly())
        return;
    const auto r = rvdmtoolbar_cpp::selectedCells(t, editor_->textCursor());
    if (r.Row >= 0)
        t->removeRows(r.Row, r.Rows); // every row: the table goes
}

void TRVdmToolBar::DeleteColumns()
{
    QTextTable *t = CurrentTable();
    if (!t || editor_->isReadOnly())
        return;
    const auto r = rvdmtoolbar_cpp::selectedCells(t, editor_->textCursor());
    // As with rows, removing every column removes the table.
    if (r.Column >= 0)
        t->removeColumns(r.Column, r.Columns);
}

void TRVdmToolBar::DeleteTable()
{
    if (QTextTable *t = CurrentTable())
        t->removeRows(0, t->rows());
}

void TRVdmToolBar::MergeCells()
{
    QTextTable *t = CurrentTable();
    // Only a selection of several cells can be merged; a caret or a text selection within one cell
    // changes nothing.
    if (t && editor_->textCursor().hasComplexSelection())
        t->mergeCells(editor_->textCursor());
}

void TRVdmToolBar::execSplitCells()
{
    QTextTable *t = CurrentTable();
    if (!t)
        return;
    const QTextTableCell cell = t->cellAt(editor_->textCursor());
    // The spans of the cell under the caret are the dialog's starting values; a cell that was
    // never merged starts with 1 by 1.
    int rows = cell.rowSpan(), columns = cell.columnSpan();
    if (TRVTableSizeDialog::Execute(editor_->window(), rvActionTableSplitCells->text().remove(QLatin1Char('&')), rows,
                                    columns, cell.rowSpan(), cell.columnSpan()))
        SplitCell(rows, columns);
}

void TRVdmToolBar::SplitCell(int Rows, int Columns)
{
    QTextTable *t = CurrentTable();
    if (!t)
        return;
    const QTextTableCell cell = t->cellAt(editor_->textCursor());
    if (!cell.isValid())
        return;
    // A cell splits back into at most the cells it was merged from.
    const int rowSpan = qBound(1, cell.rowSpan() / qMax(1, Rows), cell.rowSpan());
    // For a column span of 4, asking for 2 columns passes 4 / 2 = 2. Asking for 8 gives 0, which
    // is raised to 1, and asking for 0 divides by 1 and passes 4, the unchanged span.
    const int colSpan = qBound(1, cell.columnSpan() / qMax(1, Columns), cell.columnSpan());
    t->splitCell(cell.row(), cell.column(), rowSpan, colSpan);
}

// Moves the caret's row and all rows below it into a new table of the same format. In a table of 5
// rows with the caret in row 2, rows 0 and 1 stay and rows 2 to 4 move.
void TRVdmToolBar::SplitTable()
{
    QTextTable *t = CurrentTable();
    if (!t)
        return;
    const QTextTableCell cell = t->cellAt(editor_->textCursor());
    const int from = cell.row(), rows = t->rows() - from, columns = t->columns();
    // This also guarantees that at least one row remains, so that t is still a live table after
    // removeRows below.
    if (from <= 0)
        return; // the first row: nothing to split off
    // The contents are copied out as fragments, with their formatting, before the rows are removed
    // and the text is lost.
    QList<QTextDocumentFragment> cells;
    for (int r = from; r < t->rows(); ++r)
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell x = t->cellAt(r, c);
            QTextCursor sel = x.firstCursorPosition();
            sel.setPosition(x.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            // A merged cell turns up at each grid position it covers, but its content is taken
            // only at its top-left one. The others add an empty fragment, so that an index in the
            // list still tells row and column.
            cells.append(x.row() == r && x.column() == c ? sel.selection() : QTextDocumentFragment());
        }
    QTextCursor c(editor_->document());
    c.beginEditBlock();
    const QTextTableFormat format = t->format();
    t->removeRows(from, rows);
    // The position after lastPosition is the first one behind the table.
    c.setPosition(t->lastPosition() + 1);
    // Leaves an empty paragraph between the two tables.
    c.insertBlock();
    QTextTable *second = c.insertTable(rows, columns, format);
    for (int i = 0; i < cells.size(); ++i)
        if (!cells.at(i).isEmpty()) {
            // The list is filled row by row, so with 3 columns item 4 belongs to row 1, column 1.
            // The new table is a plain grid: merged cells are not merged again.
            QTextCursor at = second->cellAt(i / columns, i % columns).firstCursorPosition();
            at.insertFragment(cells.at(i));
        }
    c.endEditBlock();
}

void TRVdmToolBar::execTableToText()
{
    // Checked before the dialog, so that the user is not asked for a separator that cannot be
    // used.
    if (!CurrentTable())
        return;
    QString separator;
    if (TRVTableToTextDialog::Execute(editor_->window(), separator))
        TableToText(separator);
}

// Replaces the table by one paragraph per row, as a single undo step. Cells "a" and "b" with the
// separator ";" become "a;b".
void TRVdmToolBar::TableToText(const QString &Separator)
{
    QTextTable *t = CurrentTable();
    if (!t)
        return;
    QStringList lines;
    for (int r = 0; r < t->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell x = t->cellAt(r, c);
            // A merged cell is written once, at its top-left position; the positions it covers add
            // neither text nor separator.
            if (x.row() == r && x.column() == c)
                cells << rvdmtoolbar_cpp::cellText(x);
        }
        lines << cells.join(Separator);
    }
    // Read while the table still exists. The first cell's character format is used for all the
    // text, so other formatting in the cells is dropped.
    const QTextCharFormat format = t->cellAt(0, 0).firstCursorPosition().charFormat();
    QTextCursor c(editor_->document());
    c.beginEditBlock();
    c.setPosition(t->firstPosition() - 1);
    // Kept as a number, since t and its positions are no longer usable once all rows are removed.
    const int at = c.position();
    t->removeRows(0, t->rows());
    c.setPosition(at);
    for (int i = 0; i < lines.size(); ++i) {
        // A break before every line but the first, so that no empty paragraph is added at either
        // end.
        if (i > 0)
            c.insertBlock();
        c.insertText(lines.at(i), format);
    }
    c.endEditBlock();
    // Puts the caret behind the last converted row.
    editor_->setTextCursor(c);
}
