#pragma once
// The commands of the rich-text toolbar: one QAction each, with the
// captions, hints, shortcuts and categories ("RVE Edit", "RVE Text", ...)
// the toolbar and its menu show.  The editing commands work on the editor
// given to SetEditor through its QTextCursor: clipboard, print, paragraph
// alignment, text style flags, font name and size, text and background
// colour, and the table commands.  Text changes go through the editor's
// style sheet: each changed fragment gets the number of an equal text style
// (added when the sheet has none), as the RTF reader and writer expect.
//
// The checked and enabled states of most actions are the toolbar's
// business (UpdateActionsEnabled); the table commands other than insert
// table, delete rows and delete columns follow the caret themselves
// (enabled inside a table).
//
// Main thread only.

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>

#include <functional>

class QMenu;
class QTextTable;
class TLC;
class TRichViewEdit;
struct TTextStyleInfo;

class TRVdmToolBar : public TDataModule
{
    ORV_COMPONENT_CLASS(TRVdmToolBar, TDataModule)
public:
    explicit TRVdmToolBar(QObject *Owner = nullptr);
    ~TRVdmToolBar() override;

    TLC *LC;
    QMenu *pmEditStyles;
    QAction *miEditCommonStyles, *miEditPrivateStyles;

    QAction *actCut, *actCopy, *actPaste, *actPrint, *actAlignLeft, *actAlignCenter, *actAlignRight,
        *actParaBullets, *actStyle, *actEditStyles, *actBold, *actItalic, *actUnderline, *actFontSize,
        *actFontName, *actLinkCenter, *actEditCommonStyles, *actEditPrivateStyles, *actFontBackColor,
        *actFontColor, *Action1, *rvActionInsertTable, *rvActionTableInsertRowsBelow,
        *rvActionTableInsertRowsAbove, *rvActionTableInsertColLeft, *rvActionTableInsertColRight,
        *rvActionTableDeleteRows, *rvActionTableDeleteCols, *rvActionTableDeleteTable,
        *rvActionTableMergeCells, *rvActionTableSplitCells, *rvActionTableSplit, *rvActionTableToText;

    // Every action, in the module's order.
    QList<QAction *> Actions() const { return actions_; }
    // The category of an action ("" when it has none).
    static QString Category(const QAction *Action);

    // The editor the editing commands work on (not owned; cleared when it
    // is destroyed).
    void SetEditor(TRichViewEdit *Editor);
    TRichViewEdit *Editor() const { return editor_; }

    // The idle update of the actions: the table commands that follow the
    // caret, then OnUpdate (the toolbar's enabled states).
    void ActionListUpdate();
    std::function<void()> OnUpdate;

    // Font name and size without a dialog (the font boxes), and a text
    // colour alone.
    void ApplyFontName(const QString &Name);
    void ApplyFontSize(double Points);
    void ApplyFontColor(const QColor &Color);
    void ApplyBackColor(const QColor &Color);
    // Changes the selection's text styles (the current style without a
    // selection) by Change.
    void ChangeTextStyles(const std::function<void(TTextStyleInfo &)> &Change);
    // The caret's paragraphs aligned (their paragraph styles follow).
    void ApplyAlignment(Qt::Alignment Alignment);

    // The table commands on the caret's table (nothing outside one).
    void InsertTable(int Rows, int Columns);
    void InsertRows(bool Below);
    void InsertColumn(bool Right);
    void DeleteRows();
    void DeleteColumns();
    void DeleteTable();
    void MergeCells();
    // Splits the caret's merged cell into up to its own row and column
    // spans.
    void SplitCell(int Rows, int Columns);
    // The caret's row and the rows below it become a table of their own.
    void SplitTable();
    // The table's rows as lines, cells joined by Separator.
    void TableToText(const QString &Separator);
    QTextTable *CurrentTable() const;

private:
    QAction *add(const char *Name, const char *Category, const QString &Caption, const QString &Hint,
                 const QKeySequence &Shortcut = QKeySequence());
    void execInsertTable();
    void execSplitCells();
    void execTableToText();
    void print();
    QList<QAction *> actions_;
    QPointer<TRichViewEdit> editor_;
};
