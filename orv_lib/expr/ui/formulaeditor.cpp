/*
 * Edits one formula in a modal window with coloured text, inserts calls, fields and filters at the
 * caret, and tries the formula out. EditFormula is the way in: it creates the form, gives it the
 * data sets and the text, calls Prepare and copies the text back on OK. The function name list is
 * one per process; BuildFunctionNameList replaces it, and the combo box and the highlighter must
 * be refreshed afterwards. The highlighter tokenizes the whole text once per change and cuts the
 * resulting ranges into lines. Snippet buttons reach their editor through the IFormulaEditor
 * interface of the window they sit in.
 */
#include "orv_lib/expr/ui/formulaeditor.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/formulafuncs.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/expr/ui/formevalexpr.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"

#include <QtGui/QTextDocumentFragment>

#include <QtCore/QSet>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace formulaeditor_cpp {

// The names offered when the host has functions of its own.
const char *const HostNames[] = {"APPROVE_MOTCONSU", "FLOOK", "INCMCOUNTER", "LOOK",
                                 "QUERY", "PATDATA", "APPROVE_CANCEL", "DATETIMESTR"};
// The names never offered: data-set and form functions of event formulas.
const char *const HiddenNames[] = {"SetValue",       "Locate",     "LocateTo",      "RecordCount",
                                   "DSInsert",       "DSPost",     "DSCancel",      "DSDelete",
                                   "DSState",        "DSReload",   "DSReloadRecord", "LocReqReload",
                                   "GoToControl",    "GetValue",   "GetValueOld",   "CalcControlsFormula",
                                   "CalcTableEditFormula", "Return", "DeclareVars"};

// Null until BuildFunctionNameList first runs; a rebuild swaps in a whole new list instead of
// editing this one.
std::unique_ptr<TStringList> &names()
{
    static std::unique_ptr<TStringList> list;
    return list;
}

// Whether the list holds the host's names.
bool &builtWithHost()
{
    static bool value = false;
    return value;
}

// The test pane borrows three of these for its result label: navy before a run, the reference
// colour after success and the function colour after an error.
const QColor colText(0, 0, 255), colReference(0, 128, 0), colFunction(255, 0, 0), colNavy(0, 0, 128);

// Where a quoted first argument of a call of one of Names is around the
// caret: the start and length of the text between the quotes.
bool quotedArgumentAt(const QString &text, int caret, const QStringList &callNames, int &start, int &length)
{
    // The last occurrence of a name that begins before the caret.
    int best = -1, bestLength = 0;
    for (const QString &name : callNames) {
        // The search starts one character before the caret and walks left until a match stands
        // alone as a word. In RTPARAMExtFld('A') the name RTPARAM is refused because E follows it,
        // while RTPARAMExtFld is accepted.
        int from = caret - 1;
        // lastIndexOf counts a negative start from the end of the text, so the loop has to stop
        // once from drops below zero.
        while (from >= 0) {
            const int at = int(text.lastIndexOf(name, from, Qt::CaseInsensitive));
            if (at < 0)
                break;
            const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
            const int end = at + int(name.size());
            const bool bounded = (at == 0 || !isWordChar(text[at - 1])) && (end >= text.size() || !isWordChar(text[end]));
            if (bounded) {
                // The match nearest to the caret wins, and among names that begin at the same
                // place the longer one does.
                if (at > best || (at == best && int(name.size()) > bestLength)) {
                    best = at;
                    bestLength = int(name.size());
                }
                break;
            }
            from = at - 1;
        }
    }
    if (best < 0)
        return false;
    int i = best + bestLength;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i >= text.size() || text[i] != u'(')
        return false;
    ++i;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i >= text.size() || text[i] != u'\'')
        return false;
    const int q1 = i;
    const int q2 = int(text.indexOf(u'\'', q1 + 1));
    if (q2 < 0)
        return false;
    // For LC('AB', 'x') the call begins at 0, the first two quotes are at 3 and 6 and the closing
    // parenthesis is at 12. A caret from 1 to 12 is accepted, and the result is start 4 and length
    // 2.
    const int close = int(text.indexOf(u')', q2 + 1));
    if (close < 0 || caret > close || caret <= best)
        return false;
    start = q1 + 1;
    length = q2 - q1 - 1;
    return true;
}

// Anchors at start and moves to the end, so the text becomes the selection that the next insertion
// replaces.
void selectRange(QPlainTextEdit *edit, int start, int length)
{
    QTextCursor c = edit->textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

// A snippet click: inside a call of one of CallNames with a quoted first
// argument the chosen code replaces the argument; otherwise the call text
// of the chosen code is inserted.  Nothing without a chooser.
void snippetClick(IFormulaEditor *editor, const QStringList &callNames,
                  const std::function<bool(IRtParamChooser *, QString &)> &choose,
                  const std::function<QString(const QString &)> &callText)
{
    IRtParamChooser *chooser = GetRtParamChooser();
    QPlainTextEdit *memo = editor ? editor->GetEditControl() : nullptr;
    if (!chooser || !memo)
        return;
    int start = 0, length = 0;
    QString code;
    const bool inside = quotedArgumentAt(memo->toPlainText(), memo->textCursor().position(), callNames, start, length);
    // The old argument is selected before the chooser opens: it is passed in as the current code,
    // and InsertText later overwrites this selection. A cancelled choice leaves the text
    // unchanged, with the argument selected.
    if (inside) {
        selectRange(memo, start, length);
        code = memo->textCursor().selectedText();
    }
    if (!choose(chooser, code) || code.isEmpty())
        return;
    // Inside a call just the code is exchanged and the rest of the call stays; outside, callText
    // builds the whole call and may return an empty string to have nothing inserted.
    const QString text = inside ? code : callText(code);
    if (!text.isEmpty())
        editor->InsertText(text);
}

QToolButton *addSnippetButton(QWidget *panel, bool widen, const QString &hint, const QString &glyph,
                              const char *objectName, const std::function<void(IFormulaEditor *)> &click)
{
    // Finds the free edge to the right of the panel's direct children. isHidden tells whether a
    // child was hidden explicitly, so this also works before the window is shown, when isVisible
    // would still be false.
    int right = 0;
    for (QWidget *w : panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            right = std::max(right, w->geometry().right() + 1);
    auto *b = new QToolButton(panel);
    b->setObjectName(QLatin1String(objectName));
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setText(glyph);
    // With right at 500 the button covers 501 to 531 and the panel is widened to 532; a second
    // button then starts at 533.
    b->setGeometry(right + 1, 0, 31, 30);
    b->show();
    if (widen)
        panel->setFixedWidth(right + 32);
    QObject::connect(b, &QToolButton::clicked, b, [b, click] {
        RunShowingErrors([&] {
            // The editor is looked up at the click, from the window the button is in by then; in a
            // window that is not an IFormulaEditor the click does nothing.
            if (auto *editor = dynamic_cast<IFormulaEditor *>(b->window()))
                click(editor);
        });
    });
    return b;
}

} // namespace formulaeditor_cpp

// ----------------------------------------------------------- colouring

TFormulaHighlighter::TFormulaHighlighter(QTextDocument *Document, const TStringList *Names)
    : QSyntaxHighlighter(static_cast<QObject *>(Document)), names_(Names)
{
    // Told of a change before the highlighter reformats the changed lines.
    if (Document) {
        connect(Document, &QTextDocument::contentsChange, this, [this] { valid_ = false; });
        // The base class got the document as a plain QObject parent, which does not attach it.
        // Attaching here connects the highlighter's own slot after the one above, and Qt calls
        // slots in the order they were connected.
        setDocument(Document);
    }
}

// Works on the whole text, not on one line, so a token that runs over line ends gets a single
// range. Ranges are appended in token order, and the binary search in highlightBlock depends on
// their rising positions. Without Names and ExtraNames, strings and bracketed references are still
// coloured.
QList<TFormulaColourRange> TFormulaHighlighter::ColourRanges(const QString &Text, const QString &OpenChars,
                                                             const TStringList *Names,
                                                             const std::function<bool(const QString &)> &ExtraNames)
{
    using namespace formulaeditor_cpp;
    QList<TFormulaColourRange> out;
    QStringList scratch;
    const QString calc = QStringLiteral("CALCEXPRESSIONS");
    // The names compare ignoring case, as the sorted name list does.
    QSet<QString> upper;
    // The first letters of the names: most words are ruled out by it.
    QSet<QChar> initials;
    if (Names)
        for (int i = 0; i < Names->Count(); ++i) {
            const QString n = Names->Get(i).toUpper();
            upper.insert(n);
            if (!n.isEmpty())
                initials.insert(n[0]);
        }
    out.reserve(int(Text.size() / 8));
    TEditorUtils::TokenizeQuiet(Text, OpenChars, QStringLiteral("'"), scratch,
                                [&](QString &token, int start, int kind) {
                                    QColor colour;
                                    switch (kind) {
                                    case TEditorUtils::tkString:
                                        colour = colText;
                                        break;
                                    case TEditorUtils::tkBracketed:
                                        colour = colReference;
                                        break;
                                    case TEditorUtils::tkWord: {
                                        if (initials.contains(token[0].toUpper())) {
                                            const QString key = token.toUpper();
                                            if (upper.contains(key))
                                                colour = key == calc ? colNavy : colFunction;
                                        }
                                        // Asked when the name list has not matched, so the
                                        // callback is spared for known functions. A colour still
                                        // invalid after this leaves the word plain.
                                        if (!colour.isValid() && ExtraNames && ExtraNames(token))
                                            colour = token.compare(calc, Qt::CaseInsensitive) == 0 ? colNavy
                                                                                                    : colFunction;
                                        break;
                                    }
                                    default:
                                        break;
                                    }
                                    if (colour.isValid())
                                        out.append({start, int(token.size()), colour});
                                    // Nothing is kept of the tokens themselves.
                                    return true;
                                });
    return out;
}

void TFormulaHighlighter::Recolour()
{
    // Needed when the names change but the text does not: no contentsChange arrives then, and the
    // cached ranges would be used again.
    valid_ = false;
    rehighlight();
}

void TFormulaHighlighter::ensureRanges()
{
    if (valid_)
        return;
    // Without a list of its own the highlighter asks FunctionNames at each rebuild, since a stored
    // pointer would dangle once BuildFunctionNameList replaces the list. The result then serves
    // the lines until valid_ is cleared.
    ranges_ = ColourRanges(document() ? document()->toPlainText() : QString(), OpenChars,
                           names_ ? names_ : FunctionNames(), ExtraNames);
    valid_ = true;
}

const QTextCharFormat &TFormulaHighlighter::formatOf(const QColor &Color)
{
    // Formats are cached by colour, so the many pieces of a text share one format per colour.
    auto it = formats_.find(Color.rgb());
    if (it == formats_.end()) {
        QTextCharFormat f;
        f.setForeground(Color);
        f.setFontWeight(QFont::Bold);
        it = formats_.insert(Color.rgb(), f);
    }
    return *it;
}

void TFormulaHighlighter::highlightBlock(const QString &Text)
{
    ensureRanges();
    const int from = currentBlock().position();
    const int to = from + int(Text.size());
    // The first piece that ends inside or after this line.
    auto it = std::lower_bound(ranges_.cbegin(), ranges_.cend(), from,
                               [](const TFormulaColourRange &r, int pos) { return r.Start + r.Length <= pos; });
    // The block state serves as a fingerprint of the line's pieces. It is cut to 30 bits below so
    // that it cannot become -1, the value Qt gives a block without a state.
    size_t state = 0;
    for (; it != ranges_.cend() && it->Start < to; ++it) {
        // Ranges hold document positions, while setFormat wants positions within the line. A range
        // at 3 of length 10 and a line of 20 characters starting at 8 give a = 8 and b = 13,
        // formatted from 0 with length 5.
        const int a = std::max(it->Start, from), b = std::min(it->Start + it->Length, to);
        if (b <= a)
            continue;
        setFormat(a - from, b - a, formatOf(it->Color));
        // The last term adds 1 when a piece continues past the end of the line. Typing an opening
        // quote thus normally changes the state, and the lines after it are reformatted in turn.
        state = state * 31 + size_t(a - from) * 7 + size_t(b - a) * 3 + it->Color.rgb() + (it->Start + it->Length > to);
    }
    // A line whose pieces changed makes the highlighter go on to the next.
    setCurrentBlockState(int(state & 0x3fffffff));
}

// ----------------------------------------------- process-wide settings

bool &ShowDescriptions()
{
    // Starts on and is kept for the process, so a toggle in one editor is seen by the next one
    // opened.
    static bool value = true;
    return value;
}

bool &ShowAllFunctions()
{
    static bool value = false;
    return value;
}

// Null before the first build. The pointer is valid until the next rebuild, so callers fetch it
// anew instead of keeping it.
const TStringList *FunctionNames() { return formulaeditor_cpp::names().get(); }

// Returns true when a new list was built, which tells the caller to refill what shows the names.
// Without a host the ShowAll argument has no effect and an existing list is kept, unless it was
// built with a host. With a host, a ShowAll that differs from the stored option causes a rebuild
// and is stored in ShowAllFunctions.
bool BuildFunctionNameList(bool ShowAll)
{
    using namespace formulaeditor_cpp;
    const bool host = bool(FormulaFunctionFactory());
    auto &list = names();
    // A host that registers its functions (or drops them) after the list
    // was built finds the list built again.
    if (list && host == builtWithHost() && !(host && ShowAll != ShowAllFunctions()))
        return false;
    if (host)
        ShowAllFunctions() = ShowAll;
    builtWithHost() = host;
    auto fresh = std::make_unique<TStringList>();
    // Sorting is what makes dupIgnore work: a host name that also occurs in the general function
    // list is then entered once.
    fresh->SetSorted(true);
    fresh->SetDuplicates(dupIgnore);
    if (host)
        for (const char *n : HostNames)
            fresh->Add(QLatin1String(n));
    QStringList hidden;
    for (const char *n : HiddenNames)
        hidden << QLatin1String(n);
    const QStringList &all = FormulaFunctionNameList();
    // The id is the position in the general name list. A function with a class is offered even if
    // it stands in HiddenNames; that table filters the names without a class, which are added when
    // all functions are shown. Locate without a class is thus left out even then.
    for (int id = 0; id < all.size(); ++id) {
        if (HasFormulaFunctionClass(id))
            fresh->Add(all[id]);
        else if (ShowAllFunctions() && !hidden.contains(all[id], Qt::CaseInsensitive))
            fresh->Add(all[id]);
    }
    // Frees the old list, and with it what earlier results of FunctionNames point to.
    list = std::move(fresh);
    return true;
}

void HighlightFormulaMemo(QPlainTextEdit *Edit)
{
    if (!Edit)
        return;
    BuildFunctionNameList(ShowAllFunctions());
    QTextDocument *doc = Edit->document();
    // The highlighter is a direct child of the document, so a repeated call finds it and recolours
    // the text instead of adding a second one.
    auto *h = doc->findChild<TFormulaHighlighter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!h)
        h = new TFormulaHighlighter(doc);
    else
        h->Recolour();
}

TPatientDataChooser &PatientDataChooser()
{
    // Empty until it is assigned; tbAddEmkDataClick does nothing while it is.
    static TPatientDataChooser chooser;
    return chooser;
}

// ------------------------------------------------------- snippet buttons

QToolButton *TFormulaSnippets::AddRtParamButton(QWidget *Panel, bool Widen)
{
    return formulaeditor_cpp::addSnippetButton(Panel, Widen, GetEvalExprConst()->LC1->GetConstByName(QStringLiteral("edPrm")),
                                               QStringLiteral("P"), "sbRtParam", &RtParamClick);
}

QToolButton *TFormulaSnippets::AddLCButton(QWidget *Panel, bool Widen)
{
    return formulaeditor_cpp::addSnippetButton(Panel, Widen, GetEvalExprConst()->LC1->GetConstByName(QStringLiteral("edLC")),
                                               QStringLiteral("LC"), "sbLC", &LCClick);
}

// Builds the call for a newly chosen parameter. With code AGE, type 4 gives RTPARAMExtFld('AGE',
// _date), type 6 the same with _bit, types 2, 3, 5 and 8 with _num, and types not listed here
// RTPARAM('AGE'). Type 7 gives an empty string, on which snippetClick inserts nothing.
QString TFormulaSnippets::RtParamCall(const QString &Code, int TypeCode)
{
    const QString q = QStringLiteral("'") + Code + QStringLiteral("'");
    switch (TypeCode) {
    case 4:
        return QStringLiteral("RTPARAMExtFld(") + q + QStringLiteral(", _date)");
    case 6:
        return QStringLiteral("RTPARAMExtFld(") + q + QStringLiteral(", _bit)");
    case 2:
    case 3:
    case 5:
    case 8:
        return QStringLiteral("RTPARAMExtFld(") + q + QStringLiteral(", _num)");
    case 7:
        return QString();
    default:
        return QStringLiteral("RTPARAM(") + q + QStringLiteral(")");
    }
}

void TFormulaSnippets::RtParamClick(IFormulaEditor *Editor)
{
    // Shared by both lambdas: the chooser fills it and the call text reads it, in the order in
    // which snippetClick runs them.
    int typeCode = 0;
    formulaeditor_cpp::snippetClick(
        Editor, {QStringLiteral("RTPARAM"), QStringLiteral("RTPARAMExtFld")},
        [&typeCode](IRtParamChooser *c, QString &code) { return c->ChooseParam(code, typeCode); },
        [&typeCode](const QString &code) { return RtParamCall(code, typeCode); });
}

void TFormulaSnippets::LCClick(IFormulaEditor *Editor)
{
    // With code AB and text Name the inserted call is LC('AB', 'Name'); an empty text leaves the
    // second argument out. When the caret is inside an existing call, text is not used.
    QString text;
    formulaeditor_cpp::snippetClick(
        Editor, {QStringLiteral("LC")}, [&text](IRtParamChooser *c, QString &code) { return c->ChooseLangConst(code, text); },
        [&text](const QString &code) {
            return QStringLiteral("LC('") + code + QLatin1Char('\'')
                   + (text.isEmpty() ? QString() : QStringLiteral(", '") + text + QLatin1Char('\''))
                   + QLatin1Char(')');
        });
}

// ------------------------------------------------------------- the form

TfEvalExprEditFormula::TfEvalExprEditFormula(QWidget *Owner) : TorvCustomForm(Owner)
{
    setObjectName(QStringLiteral("fEvalExprEditFormula"));
    resize(640, 420);
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    // GetConst looks these up by the number before the equals sign, not by position: 10 is the
    // ninth entry, and 9 is not defined.
    LC1->SetConsts(QStringList{QStringLiteral("1=Активные фильтры"), QStringLiteral("2=Динамические фильтры"),
                               QStringLiteral("3=Добавить"), QStringLiteral("4=Тест формулы"),
                               QStringLiteral("5=Редактор формулы"), QStringLiteral("6=Тест"),
                               QStringLiteral("7=Сохранить формулу?"), QStringLiteral("8=Редактор"),
                               QStringLiteral("10=Добавить поле")});
    // Starts without data sets; EditFormula assigns them before Prepare builds the insert menu
    // from them.
    Executor = std::make_unique<TExprExecutor>();

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);

    // ---- the editor: tool panel and memo
    pEditor = new QWidget(this);
    pEditor->setObjectName(QStringLiteral("pEditor"));
    auto *editorLayout = new QVBoxLayout(pEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    pToolBar = new QWidget(pEditor);
    pToolBar->setObjectName(QStringLiteral("pToolBar"));
    pToolBar->setFixedHeight(30);
    // The panel has no layout: its controls have fixed places, which Prepare and addSnippetButton
    // read back to place what follows them.
    cbFunctions = new QComboBox(pToolBar);
    cbFunctions->setObjectName(QStringLiteral("cbFunctions"));
    cbFunctions->setGeometry(0, 3, 260, 24);
    sbAddFunc = new QToolButton(pToolBar);
    sbAddFunc->setObjectName(QStringLiteral("sbAddFunc"));
    sbAddFunc->setText(QStringLiteral("+"));
    sbAddFunc->setAutoRaise(true);
    sbAddFunc->setGeometry(262, 0, 31, 30);
    chbExtFuncs = new QCheckBox(QStringLiteral("Все"), pToolBar);
    chbExtFuncs->setObjectName(QStringLiteral("chbExtFuncs"));
    chbExtFuncs->setGeometry(297, 5, 50, 20);
    toolbarMain = new QWidget(pToolBar);
    toolbarMain->setObjectName(QStringLiteral("toolbarMain"));
    auto *tb = new QHBoxLayout(toolbarMain);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(0);
    const auto toolButton = [this, tb](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(toolbarMain);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFixedSize(31, 30);
        tb->addWidget(b);
        return b;
    };
    tbInsert = toolButton("tbInsert", QStringLiteral("{..}"), QString());
    tbInsert->setFixedSize(40, 30);
    tbInsStrConst = toolButton("tbInsStrConst", QStringLiteral("Ab"), QStringLiteral("Многоязычный текст"));
    tbAddEmkData = toolButton("tbAddEmkData", QStringLiteral("Пац"), QStringLiteral("Данные пациента"));
    tbAddEmkData->setFixedSize(36, 30);
    // A provisional place; Prepare moves the bar once it is known whether chbExtFuncs is shown.
    toolbarMain->move(350, 0);
    top->addWidget(pToolBar);
    top->addStretch(1);
    editorLayout->addLayout(top);
    Memo = new QPlainTextEdit(pEditor);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    editorLayout->addWidget(Memo, 1);
    main->addWidget(pEditor, 1);

    pmInsert = new QMenu(this);
    pmInsert->setObjectName(QStringLiteral("pmInsert"));
    miExtFunc = pmInsert->addAction(QString());
    miExtFunc->setObjectName(QStringLiteral("miExtFunc"));
    miExtFuncSep = pmInsert->addSeparator();
    miExtFuncSep->setObjectName(QStringLiteral("miExtFuncSep"));
    miShowDescr = pmInsert->addAction(QStringLiteral("Отображать описания таблиц и полей"));
    miShowDescr->setObjectName(QStringLiteral("miShowDescr"));
    miShowDescr->setCheckable(true);

    // ---- the test pane
    pTest = new QWidget(this);
    pTest->setObjectName(QStringLiteral("pTest"));
    auto *testLayout = new QVBoxLayout(pTest);
    testLayout->setContentsMargins(0, 0, 0, 0);
    auto *testBar = new QHBoxLayout;
    tbExec = new QToolButton(pTest);
    tbExec->setObjectName(QStringLiteral("tbExec"));
    tbExec->setText(QStringLiteral("▶"));
    tbExec->setToolTip(QStringLiteral("Выполнить"));
    tbExec->setFixedSize(31, 30);
    tbClose = new QToolButton(pTest);
    tbClose->setObjectName(QStringLiteral("tbClose"));
    tbClose->setText(QStringLiteral("✕"));
    tbClose->setToolTip(QStringLiteral("Закрыть"));
    tbClose->setFixedSize(31, 30);
    testBar->addWidget(tbExec);
    testBar->addStretch(1);
    testBar->addWidget(tbClose);
    testLayout->addLayout(testBar);
    mTstExpr = new QPlainTextEdit(pTest);
    mTstExpr->setObjectName(QStringLiteral("mTstExpr"));
    mTstExpr->setFont(Memo->font());
    testLayout->addWidget(mTstExpr, 2);
    pLbl = new QLabel(QStringLiteral(" Результат:"), pTest);
    pLbl->setObjectName(QStringLiteral("pLbl"));
    pLbl->setAutoFillBackground(true);
    testLayout->addWidget(pLbl);
    mTstRes = new QPlainTextEdit(pTest);
    mTstRes->setObjectName(QStringLiteral("mTstRes"));
    mTstRes->setReadOnly(true);
    mTstRes->setFont(Memo->font());
    testLayout->addWidget(mTstRes, 1);
    // The editor and the test pane take turns in the same space; setTestMode shows one and hides
    // the other.
    pTest->hide();
    main->addWidget(pTest, 1);

    // ---- the buttons
    pButtons = new QWidget(this);
    pButtons->setObjectName(QStringLiteral("pButtons"));
    auto *buttons = new QHBoxLayout(pButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    bTest = new QPushButton(LC1->GetConst(6), pButtons);
    bTest->setObjectName(QStringLiteral("bTest"));
    bOk = new QPushButton(QStringLiteral("OK"), pButtons);
    bOk->setObjectName(QStringLiteral("bOk"));
    bCancel = new QPushButton(QStringLiteral("Отмена"), pButtons);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addWidget(bTest);
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    main->addWidget(pButtons);

    // Created without a name list, so it follows the process-wide one. That list may not exist
    // yet, which ColourRanges accepts as null.
    Highlighter = new TFormulaHighlighter(Memo->document());

    // Wraps a handler so that an exception is shown to the user and does not escape into Qt's
    // event loop, which is not built to carry exceptions out of a slot.
    const auto guarded = [](auto &&f) { return [f] { RunShowingErrors(f); }; };
    connect(sbAddFunc, &QToolButton::clicked, this, guarded([this] { sbAddFuncClick(); }));
    connect(tbInsert, &QToolButton::clicked, this, [this] {
        pmInsert->popup(tbInsert->mapToGlobal(QPoint(0, tbInsert->height())));
    });
    connect(tbInsStrConst, &QToolButton::clicked, this, guarded([this] { tbInsStrConstClick(); }));
    connect(tbAddEmkData, &QToolButton::clicked, this, guarded([this] { tbAddEmkDataClick(); }));
    connect(miExtFunc, &QAction::triggered, this, guarded([this] { tbAddEmkDataClick(); }));
    connect(miShowDescr, &QAction::triggered, this, [this] { miShowDescrClick(); });
    connect(chbExtFuncs, &QCheckBox::clicked, this, guarded([this] { chbExtFuncsClick(); }));
    connect(bTest, &QPushButton::clicked, this, guarded([this] { bTestClick(); }));
    connect(tbExec, &QToolButton::clicked, this, guarded([this] { tbExecClick(); }));
    connect(tbClose, &QToolButton::clicked, this, [this] { tbCloseClick(); });
    connect(bOk, &QPushButton::clicked, this, guarded([this] { bOkClick(); }));
    // Leaves with a result other than 1, so EditFormula returns false and the caller's text stays
    // untouched.
    connect(bCancel, &QPushButton::clicked, this, [this] { ModalResult = 2; });
}

TfEvalExprEditFormula::~TfEvalExprEditFormula() = default;

void TfEvalExprEditFormula::InsertText(const QString &Text)
{
    // Replaces the current selection if there is one, which snippetClick relies on to exchange an
    // argument. Focus then goes back to the memo so that typing can go on, but not while the
    // editor pane is hidden.
    Memo->insertPlainText(Text);
    if (Memo->isEnabled() && Memo->isVisible())
        Memo->setFocus();
}

// Brings the form in line with the host, the options and the data sets before it is shown.
// EditorCaption and the executor's data sets must be set first, because the window title and the
// insert menu are taken from them here. The name list is built before the combo box is filled and
// the text recoloured.
void TfEvalExprEditFormula::Prepare()
{
    const bool host = bool(FormulaFunctionFactory());
    BuildFunctionNameList(ShowAllFunctions());
    miShowDescr->setChecked(ShowDescriptions());
    chbExtFuncs->setVisible(host);
    chbExtFuncs->setChecked(ShowAllFunctions());
    tbAddEmkData->setVisible(host);
    miExtFunc->setVisible(host);
    miExtFuncSep->setVisible(host);
    miExtFunc->setText(tbAddEmkData->toolTip());
    // The tool buttons follow the last control shown.
    toolbarMain->move(host ? chbExtFuncs->geometry().right() + 3 : sbAddFunc->geometry().right() + 3, 0);
    toolbarMain->adjustSize();
    fillFunctions();
    buildInsertMenu();
    // Added after the tool bar has its final place and size, as the buttons go to the right of the
    // rightmost child that is not hidden. The check keeps a repeated Prepare from adding them
    // twice.
    if (!sbRtParam) {
        sbRtParam = TFormulaSnippets::AddRtParamButton(pToolBar, true);
        sbLC = TFormulaSnippets::AddLCButton(pToolBar, true);
    }
    Highlighter->Recolour();
    // Also sets the window title from EditorCaption and the text of the test button.
    setTestMode(false);
}

void TfEvalExprEditFormula::fillFunctions()
{
    cbFunctions->clear();
    TLC *lc = GetEvalExprComFunc()->LCFunc;
    if (const TStringList *names = FunctionNames())
        for (int i = 0; i < names->Count(); ++i) {
            // Functions without a description key are left out of the combo box. What is listed,
            // and later inserted by sbAddFuncClick, is the text found under that key, not the name
            // from the list.
            const QString key = FindFunctionDescriptionKey(names->Get(i), lc);
            if (!key.isEmpty())
                cbFunctions->addItem(lc->GetConstByName(key));
        }
    // No entry is preselected, so the add button does nothing until the user picks one.
    cbFunctions->setCurrentIndex(-1);
}

void TfEvalExprEditFormula::buildInsertMenu()
{
    // Built once, before the window is shown.
    const QList<QAction *> fixed{miExtFunc, miExtFuncSep, miShowDescr};
    // Removes what an earlier call inserted and keeps the three permanent items, so that building
    // again does not double the menu entries.
    for (QAction *a : pmInsert->actions())
        if (!fixed.contains(a)) {
            pmInsert->removeAction(a);
            a->deleteLater();
        }
    // The new entries are inserted in front of this item, which gives the order data sets,
    // separator, filters, separator, permanent items. It serves as the anchor even while it is
    // hidden.
    QAction *before = miExtFunc;
    const TExprDatasets &sets = Executor->Datasets();
    int placed = 0;
    for (int i = 0; i < sets.Count(); ++i) {
        TExprDataset *d = sets.Item(i);
        if (!d || d->Name.compare(QLatin1String("ListCache"), Qt::CaseInsensitive) == 0)
            continue;
        const QString name = d->Name;
        const QString caption = ShowDescriptions() && !d->Title.isEmpty() ? d->Title : name;
        auto *sub = new QMenu(caption, pmInsert);
        sub->setObjectName(QStringLiteral("mi") + name);
        QAction *pick = sub->addAction(LC1->GetConst(10) + QStringLiteral("..."));
        // The name is captured instead of a data set pointer, and PickField looks it up again at
        // the click, so a data set that is gone by then leads to no insertion.
        connect(pick, &QAction::triggered, this, [this, name] { RunShowingErrors([&] { PickField(name); }); });
        sub->addSeparator();
        if (TDataSet *ds = d->DataSet)
            for (int f = 0; f < ds->Fields().Count(); ++f) {
                TField *field = ds->Fields()[f];
                const QString fieldName = field->FieldName();
                if (fieldName.compare(QLatin1String("UPDATE_ID"), Qt::CaseInsensitive) == 0)
                    continue;
                QAction *a = sub->addAction(ShowDescriptions() ? field->DisplayLabel() : fieldName);
                // The reference uses the real names whatever the caption shows: field NAME of
                // Cache gives {Cache.NAME} even when the menu displays its label.
                const QString text = QStringLiteral("{") + name + QStringLiteral(".") + fieldName + QStringLiteral("}");
                connect(a, &QAction::triggered, this, [this, text] { InsertText(text); });
            }
        pmInsert->insertMenu(before, sub);
        ++placed;
    }
    if (placed)
        pmInsert->insertSeparator(before);
    TActiveFiltersSet *filters = FindActiveFiltersSet();
    // Without registered filters both items are left out, since the chooser would have no rows to
    // show.
    if (filters && filters->GetCount() > 0) {
        QAction *own = new QAction(LC1->GetConst(1), pmInsert);
        own->setObjectName(QStringLiteral("miActiveFilters"));
        QAction *others = new QAction(LC1->GetConst(2), pmInsert);
        others->setObjectName(QStringLiteral("miDynamicFilters"));
        connect(own, &QAction::triggered, this, [this] { RunShowingErrors([&] { ActiveFilterClick(1); }); });
        connect(others, &QAction::triggered, this, [this] { RunShowingErrors([&] { ActiveFilterClick(2); }); });
        // After the data sets' separator, else at the top; a separator
        // closes the pair off from the items that follow.
        pmInsert->insertAction(before, own);
        pmInsert->insertAction(before, others);
        pmInsert->insertSeparator(before);
    }
}

void TfEvalExprEditFormula::PickField(const QString &DataSetName)
{
    TExprDataset *d = Executor->Datasets().FindByName(DataSetName);
    TDataSet *ds = d ? d->DataSet.data() : nullptr;
    if (!ds)
        return;
    QStringList lines;
    for (int f = 0; f < ds->Fields().Count(); ++f) {
        TField *field = ds->Fields()[f];
        // Lines pair the field name with its label as name=label, and chosen is used as the field
        // name in the reference.
        if (field->FieldName().compare(QLatin1String("UPDATE_ID"), Qt::CaseInsensitive) != 0)
            lines << field->FieldName() + QLatin1Char('=') + field->DisplayLabel();
    }
    QString chosen;
    if (TFindTools::SelectFromList(lines, chosen, LC1->GetConst(10), true, 0, this))
        InsertText(QStringLiteral("{") + d->Name + QStringLiteral(".") + chosen + QStringLiteral("}"));
}

void TfEvalExprEditFormula::ActiveFilterClick(int Mode)
{
    TActiveFilterData filter;
    // A filter named AF_X is inserted as {=:AF_X}; an abandoned choice inserts nothing.
    if (TCommonFormEvalExpr::ChooseActiveFilter({}, filter, Mode))
        InsertText(QStringLiteral("{=:") + filter.Name + QStringLiteral("}"));
}

void TfEvalExprEditFormula::FormShow()
{
    tbInsert->setToolTip(LC1->GetConst(3));
    Memo->setFocus();
}

void TfEvalExprEditFormula::showEvent(QShowEvent *Event)
{
    TorvCustomForm::showEvent(Event);
    FormShow();
}

void TfEvalExprEditFormula::closeEvent(QCloseEvent *Event)
{
    // In test mode closing only leaves it.
    if (TestMode) {
        Event->ignore();
        setTestMode(false);
        return;
    }
    TorvCustomForm::closeEvent(Event);
}

void TfEvalExprEditFormula::sbAddFuncClick()
{
    if (!cbFunctions->currentText().isEmpty())
        InsertText(cbFunctions->currentText());
}

void TfEvalExprEditFormula::tbInsStrConstClick()
{
    QString value;
    if (EditMultiLangValue(value, Memo->mapToGlobal(QPoint(0, 0))))
        InsertText(value);
}

void TfEvalExprEditFormula::miShowDescrClick()
{
    // The option is flipped and the check mark set from it, so both agree although Qt has already
    // toggled the item. Captions in the insert menu take the new setting the next time the menu is
    // built.
    ShowDescriptions() = !ShowDescriptions();
    miShowDescr->setChecked(ShowDescriptions());
}

void TfEvalExprEditFormula::chbExtFuncsClick()
{
    // An unchanged choice needs no refresh. After a rebuild the combo box and the colours are both
    // renewed, as neither notices the new list by itself.
    if (!BuildFunctionNameList(chbExtFuncs->isChecked()))
        return;
    fillFunctions();
    Highlighter->Recolour();
}

void TfEvalExprEditFormula::tbAddEmkDataClick()
{
    if (!PatientDataChooser())
        return;
    // The last table is handed to the chooser as the starting value and is replaced once a choice
    // has been accepted.
    QString table = LastPatientTable;
    QStringList fields;
    if (!PatientDataChooser()(table, fields) || table.isEmpty())
        return;
    LastPatientTable = table;
    QString text;
    // Table T with fields A and B gives PATDATA('T', 'A') PATDATA('T', 'B'), with a space after
    // each call.
    for (const QString &f : fields)
        text += QStringLiteral("PATDATA('") + table + QStringLiteral("', '") + f + QStringLiteral("') ");
    if (!text.isEmpty())
        InsertText(text);
}

// Switches title, button text and panes together so that they stay in step. The test button
// remains visible in both modes and is one way back; OK and Cancel are hidden during a test, so a
// formula is accepted from the editor pane.
void TfEvalExprEditFormula::setTestMode(bool On)
{
    TestMode = On;
    if (On) {
        setWindowTitle(LC1->GetConst(4));
        bTest->setText(LC1->GetConst(8));
    } else {
        setWindowTitle(EditorCaption);
        bTest->setText(LC1->GetConst(6));
    }
    pEditor->setVisible(!On);
    bOk->setVisible(!On);
    bCancel->setVisible(!On);
    pTest->setVisible(On);
}

void TfEvalExprEditFormula::bTestClick()
{
    if (TestMode) {
        setTestMode(false);
        return;
    }
    setTestMode(true);
    // toPlainText gives line breaks as newlines, where selectedText would give Unicode paragraph
    // separators.
    const QString selected = Memo->textCursor().selection().toPlainText();
    // A selected part is tested alone, otherwise the whole formula. This is a copy: changes made
    // in the test pane do not go back to Memo.
    mTstExpr->setPlainText(selected.isEmpty() ? Memo->toPlainText() : selected);
    mTstRes->clear();
    QPalette p = pLbl->palette();
    // Clears the colour left by an earlier run; tbExecClick then sets it by the outcome.
    p.setColor(QPalette::WindowText, formulaeditor_cpp::colNavy);
    pLbl->setPalette(p);
    if (!mTstExpr->toPlainText().isEmpty())
        tbExecClick();
}

void TfEvalExprEditFormula::tbExecClick()
{
    const QString selected = mTstExpr->textCursor().selection().toPlainText();
    const QString text = selected.isEmpty() ? mTstExpr->toPlainText() : selected;
    QPalette p = pLbl->palette();
    // Statements, message boxes and the host's functions with side effects
    // stay quiet while a formula is tried out.
    const bool wasTest = FormulaTestMode();
    FormulaTestMode() = true;
    // Puts back the earlier value on leaving the function, also when an exception passes through,
    // so a run started while test mode was already on does not end it.
    const auto restore = OnScopeExit([wasTest] { FormulaTestMode() = wasTest; });
    try {
        QVariant value;
        Executor->Evaluate(text, value);
        // A result of 5 is shown as "= 5". An unassigned, null or empty result leaves the field
        // blank, and the label colour then tells that the run succeeded.
        const QString shown = value.isValid() && !value.isNull() ? VariantToStr(value) : QString();
        mTstRes->setPlainText(shown.isEmpty() ? QString() : QStringLiteral("= ") + shown);
        p.setColor(QPalette::WindowText, formulaeditor_cpp::colReference);
    } catch (const Exception &e) {
        mTstRes->setPlainText(e.Message());
        p.setColor(QPalette::WindowText, formulaeditor_cpp::colFunction);
    } catch (const std::exception &e) {
        mTstRes->setPlainText(QString::fromUtf8(e.what()));
        p.setColor(QPalette::WindowText, formulaeditor_cpp::colFunction);
    }
    pLbl->setPalette(p);
}

void TfEvalExprEditFormula::tbCloseClick() { setTestMode(false); }

// Tries the formula before accepting it. A failure does not forbid saving: the error is shown with
// a question, and Yes still closes with OK. A text of nothing but white space skips the trial and
// is accepted.
void TfEvalExprEditFormula::bOkClick()
{
    const QString text = Memo->toPlainText();
    if (!text.trimmed().isEmpty()) {
        QString error;
        bool failed = false;
        {
            // The block ends before the question below, so the earlier mode is back when the
            // dialog is shown; test mode keeps message boxes quiet.
            const bool wasTest = FormulaTestMode();
            FormulaTestMode() = true;
            const auto restore = OnScopeExit([wasTest] { FormulaTestMode() = wasTest; });
            try {
                QVariant value;
                // The value is discarded, as what counts is whether an error comes. An EMsgError
                // is not taken as a failure, and its handler stands ahead of the one for
                // Exception.
                Executor->Evaluate(text, value);
            } catch (const EMsgError &) {
            } catch (const Exception &e) {
                failed = true;
                error = e.Message();
            } catch (const std::exception &e) {
                failed = true;
                error = QString::fromUtf8(e.what());
            }
        }
        if (failed
            && OrvMessageDlgBtns(QStringLiteral("\"") + error + QStringLiteral("\"\n") + LC1->GetConst(7),
                                 mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
            return;
    }
    ModalResult = 1;
}

// Text is changed on OK alone. The caption is kept in EditorCaption as well as in the title,
// because leaving test mode restores the title from there.
bool EditFormula(const TExprDatasets &Datasets, QString &Text, const QString &Caption, QWidget *Owner)
{
    std::unique_ptr<TfEvalExprEditFormula> form(CreateForm<TfEvalExprEditFormula>(Owner));
    form->EditorCaption = Caption.isEmpty() ? form->LC1->GetConst(5) : Caption;
    form->setWindowTitle(form->EditorCaption);
    form->Executor->Datasets().AssignFrom(Datasets);
    form->Memo->setPlainText(Text);
    form->Prepare();
    if (form->ShowModal() != 1)
        return false;
    Text = form->Memo->toPlainText();
    return true;
}
