#pragma once
// Exchange of the language store with text files: the tab-separated export
// of every item with its saved translations, the list of form classes, the
// import of tab-separated translation lines (the export read back, or a
// spreadsheet made from it) and the transfer of translations from the
// language files of another copy of the program.  No windows here: the
// language store editor and its import window drive these routines.

#include "orv_lib/common/lang/langstore.h"

#include <QtCore/QStringList>

#include <functional>

// ------------------------------------------------------------ text files

// Fields of one line: the text before each TAB is a field and the rest after
// the last TAB is the last one (n TABs give n + 1 fields, empty ones count).
QStringList SplitTabFields(const QString &line);
// Lines of an 8-bit (Windows-1251) text file, or of a UTF-8 one when it
// starts with the UTF-8 mark; line ends CR LF, LF or CR.
// A file that cannot be read raises EFileStreamError.
QStringList ReadTabTextFile(const QString &fileName);
// Writes the lines as Windows-1251 bytes, each ended by CR LF (the file is
// replaced); when some text has a character that Windows-1251 lacks, the
// file is written as UTF-8 with its mark instead, so that nothing is lost.  A file that cannot be written raises EFileStreamError.
void WriteTabTextFile(const QString &fileName, const QStringList &lines);

// ------------------------------------------------------------ export

// The header texts of the export's fixed columns.
struct TLangExportCaptions {
    QString Module = QStringLiteral("Module");
    QString Form = QStringLiteral("Form");
    QString ItemName = QStringLiteral("Item name");
    QString Default = QStringLiteral("Default");
    QString HelpContext = QStringLiteral("Help context ID");
};

// One line per form step: called with the form before its lines are added.
using TLangExportFormStep = std::function<void(TLangFormStore *form)>;

// The header line and one line per item of every form of the store (forms
// sorted by class name, items by key): module, form class, key, design text,
// the saved value of each language and, with helpContext, the form's
// help-context id.  Edits not yet saved are not exported.
QStringList BuildLangExportLines(TLangStore *store, bool helpContext, const TLangExportCaptions &captions,
                                 const TLangExportFormStep &onForm = TLangExportFormStep());
// The class names of all forms, sorted without regard to case.
QStringList BuildLangFormListLines(TLangStore *store);

// ------------------------------------------------------------ import

// Kinds of the import's data types: ids 1 to 5 are the fixed kinds, every id
// from 6 up is a language (the store's language id - 6), below 1 unknown.
enum TLangImportKind {
    likUnknown = 0,
    likModule = 1,
    likForm = 2,
    likItem = 3,
    likDefault = 4,
    likHelpContext = 5,
    likLanguage = 6
};
constexpr int LangImportFirstLanguageId = 6;
TLangImportKind LangImportKindOf(int dataTypeId);

// Outcome of the configuration check.
struct TLangImportCheck {
    enum Code { Ok, MissingKind, NoLanguage, Duplicate, UnknownType } Result = Ok;
    TLangImportKind Kind = likUnknown; // MissingKind
    int DataTypeId = 0;                // Duplicate, UnknownType
};

// A line that does not fit the configuration: its number (from 1) and the
// number of its fields.
struct TLangImportProblem {
    int LineNumber = 0;
    int FieldCount = 0;
};

class TLangItemsImporter
{
public:
    explicit TLangItemsImporter(TLangStore *store) : store_(store) {}

    // The data type id of each file column (index 0 = column 1); -1 or 0: the
    // column is not used.  dataTypeCount: the number of known data types
    // (5 + the store's languages when the window was made).
    void SetColumns(const QList<int> &dataTypeIds, int dataTypeCount);
    const QList<int> &Columns() const { return columns_; }

    // The first column (from 1) whose type is of the kind; -1 when none.
    int ColumnOfKind(TLangImportKind kind) const;
    TLangImportCheck Check() const;

    // Progress: called every 100 lines with (line index, line count); false
    // stops the import.
    using TProgress = std::function<bool(int index, int count)>;
    // Applies the lines (the configuration must pass Check).  A line whose
    // form field names no form of the store is skipped; a line with too few
    // fields for the form and item columns, or more fields than the
    // configuration has columns, is skipped whole and listed in Problems.
    // A language field sets the item's value: an empty field means no
    // translation (the value goes back to the design text), a field equal to
    // the design text (without regard to case) becomes "[AsIs]", any other
    // text is set unchanged.  Nothing is saved.
    void Run(const QStringList &lines, const TProgress &progress = TProgress());

    int AppliedLines = 0;
    int ChangedValues = 0;
    bool Stopped = false;
    QList<TLangImportProblem> Problems;

private:
    TLangStore *store_;
    QList<int> columns_;
    int dataTypeCount_ = 5;
};

// ------------------------------------------------------------ transfer

// Reads one language file's body lines (the system section skipped) into
// list; a missing file adds nothing.  codePage: the language's.
void UploadLangFile(const QString &fileName, int codePage, QStringList *list);
// list := the lines of the language's main file and module files in folder.
void LoadStringsForLanguage(TKeyLanguage *language, const QString &folder, QStringList *list);
// The text of the first line for the item's form class and key (both without
// regard to case); empty when none.
QString GetStringForItem(TLangItem *item, TKeyLanguage *language, const QStringList *list);
// Every matching line in order sets the item's value in the language: the
// text, or "[AsIs]" when it equals the design text exactly.  The value is
// first set to "!" + text so that it always counts as changed.
void CopyStringForItem(TLangItem *item, TKeyLanguage *language, const QStringList *list);

// The whole transfer for the untranslated items of one form, with the lines
// already loaded per language (same order as the store's languages): an
// item whose text in one of the FRA, RUS, ENG languages
// equal to its design text (without regard to case) takes every language's
// text.  Progress: before each item; false stops.  Answers the number of
// items that took texts.
int TransferUntranslatedItems(TLangFormStore *form, const QList<QStringList> &linesPerLanguage,
                              const std::function<bool(TLangItem *)> &beforeItem = {});
