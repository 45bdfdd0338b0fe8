/*
 * Turns formula text into expression trees and evaluates them against live data sets. Convert
 * strips comments and replaces each bracketed reference with a name val0, val1 and so on, the
 * number being its position in the conversion's Fields. Execute and Compile parse that text while
 * current_ points to the conversion, so that ResolveIdentifier can make a TRefNode, which reads
 * its field anew on each Eval. Execute builds the tree for one run, Compile keeps it for many. The
 * rest supplies the message texts, the list of named data sets that references are looked up in,
 * and the chain of function makers.
 */
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/formulafuncs.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/expr/funcnodes.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"

namespace exprexec_cpp {

TLC *makeLC(QObject *owner, const char *name, std::initializer_list<const char *> lines)
{
    // Each line is "key=text" and is looked up by its key. The literals hold Cyrillic text, so
    // they are read as UTF-8, while the object name is plain Latin-1.
    auto *lc = new TLC(owner);
    lc->setObjectName(QString::fromLatin1(name));
    QStringList l;
    for (const char *line : lines)
        l.append(QString::fromUtf8(line));
    lc->SetConsts(l);
    return lc;
}

bool isSeparator(QChar c)
{
    // These characters end a word in Tokenize. The dot is not among them, so a.b stays one word;
    // character 27 is handled like a line break.
    switch (c.unicode()) {
    case ' ':
    case '+':
    case '-':
    case '*':
    case '/':
    case '<':
    case '=':
    case '>':
    case ',':
    case ';':
    case '(':
    case ')':
    case '\n':
    case '\r':
    case 27:
        return true;
    default:
        return false;
    }
}

// The value of an alternative list (or a single value) for a kind.
QVariant pick(const QVariant &value, TExprKind kind)
{
    // From the alternatives 5.0 and "5" a numeric kind gets 5.0 and a text kind "5". A kind that
    // is not there gets the first alternative, and an empty list an invalid value.
    if (value.typeId() != QMetaType::QVariantList)
        return value;
    const QVariantList alts = value.toList();
    for (const QVariant &a : alts)
        if (TConstNode::KindOf(a) == kind)
            return a;
    return alts.value(0);
}

// A reference: its kind is fixed when it is built from the value then read
// (a number with a text alternative can become a text); each evaluation
// reads the current value again.
class TRefNode : public TExprNode
{
public:
    // The node keeps pointers to the executor and the descriptor, so both must outlive the tree.
    TRefNode(TExprParser *owner, TExprExecutor *exec, TFldDescr *descr, int index)
        : TExprNode(owner), exec_(exec), descr_(descr), index_(index)
    {
        bool isText = false;
        QVariant v;
        exec_->GetReferenceValue(descr_, isText, v);
        // Each alternative sets the bit of its kind; HasKind later allows a switch to exactly
        // these kinds.
        if (v.typeId() == QMetaType::QVariantList)
            for (const QVariant &a : v.toList())
                kinds_ |= 1 << TConstNode::KindOf(a);
        else
            kinds_ = 1 << TConstNode::KindOf(v);
        Kind = TConstNode::KindOf(v.typeId() == QMetaType::QVariantList ? v.toList().value(0) : v);
        // A text field holding "12" arrives as 12.0 and "12" and would start as a number; this
        // turns it back into a text.
        if (isText)
            HasKind(ekString);
        if (Kind == ekString) {
            // A text gets its length from the field's size, or from the current value when the
            // field has no size.
            TField *f = exec_->ReferenceField(descr_);
            Length = f && f->Size() > 0 ? f->Size() : int(VariantToStr(pick(v, ekString)).size());
        }
    }
    QString GetText() const override { return TEditorUtils::ValName(index_); }
    // Asking can change the node: when the value had an alternative of that kind, Kind switches to
    // it and later evaluations return that alternative.
    bool HasKind(TExprKind kind) override
    {
        if (Kind == kind)
            return true;
        if (kinds_ & (1 << kind)) {
            Kind = kind;
            return true;
        }
        return false;
    }
    QVariant Eval() override
    {
        // The kind is fixed: only what it needs is made of the value (no
        // text of a number that is used as a number).
        if (Kind == ekNumeric) {
            // This shortcut does not go through GetReferenceValue, so it has to keep the
            // descriptor's null mark current itself.
            TField *f = exec_->ReferenceField(descr_);
            const QVariant v = f ? f->Value() : QVariant();
            descr_->IsNull = VariantIsNull(v);
            if (descr_->IsNull)
                return QVariant();
            switch (v.typeId()) {
            case QMetaType::Double:
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Float:
                return v.toDouble();
            // Values of other types, such as dates or texts that read as numbers, take the general
            // way below, which makes a number of them.
            default:
                break;
            }
        }
        bool isText = false;
        QVariant v;
        exec_->GetReferenceValue(descr_, isText, v);
        return pick(v, Kind);
    }

private:
    TExprExecutor *exec_;
    TFldDescr *descr_;
    int index_;
    int kinds_ = 0;
};

TBuiltinFunctionMaker &builtinMaker()
{
    // A static inside the function exists from its first use, so a maker can be registered while
    // other static objects are still being set up.
    static TBuiltinFunctionMaker m;
    return m;
}

} // namespace exprexec_cpp

// ------------------------------------------------------------------ texts

TdmEvalExprConst::TdmEvalExprConst()
{
    using exprexec_cpp::makeLC;
    LC1 = makeLC(this, "LC1",
                 {"1=Продолжить", "2=Прервать", "PrmFrml=Формула окна-редактора", "edPrm=Cистемные параметры",
                  "edLC=Языковые константы"});
    // The keys are the event kinds that formulas carry in EventKind; EventKindCaption looks
    // captions up by them.
    LCExprEvents = makeLC(this, "LCExprEvents",
                          {"1=Общая формула контроля сохранения", "2=Общая формула контроля редактирования",
                           "4=Доступность поля", "5=Значение поля при редактировании",
                           "6=Значение поля по умолчанию", "7=Контроль сохранения", "8=Контроль изменения "});
    // Longer explanations under the same keys as the captions above, so a new kind needs a line in
    // both lists.
    LCEventDescr = makeLC(
        this, "LCEventDescr",
        {"1=Выполняется при сохранении изменений редактором. Можно использовать функцию MsgError, MsgWarn для контроля "
         "и отмены сохранения",
         "2=Выполняется при изменении статуса редактора - переход в режим редактирования, добавления или просмотра. Для "
         "получения статуса редактора можно использовать функцию EditorState. Для отмены использовать функции контроля "
         "MsgError, MsgWarn",
         "4=Формула доступности поля. Результат 0/1. Пересчитывается при изменении значений полей кеша.",
         "5=Выполняется при изменении значений полей кеша. Результат записывается в поле формулы.",
         "6=Выполняется при добавлении новой строки в кеш. Результат записывается в поле формулы.",
         "7=Выполняется перед сохранением данных в кеше. Можно использовать функции контроля MsgError, MsgWarn, "
         "функцию выполнения скрипта Exec.",
         "8=Выполняется перед модификацией данных в кеше. Можно использовать функции контроля MsgError, MsgWarn"});
    // Tokenize raises 116 for an unclosed bracket and 117 for an unclosed string; the cmt keys
    // serve StripComments.
    lcEvalExprParseErr =
        makeLC(this, "lcEvalExprParseErr",
               {"111=не найдено по внутреннему имени", "112=не найдено по внешнему имени",
                "113=Ошибка при обработке условного выражения для поля", "114=выражение не задано",
                "116=Описание поля не завершено", "117=Строка не завершена",
                "cmtbeg=Нет открывающей строки комментария /*", "cmtbeg2=Уже есть открывающая строка комментария /*",
                "cmtend=Нет закрывающей строки комментария */"});
}

TdmEvalExprConst *GetEvalExprConst()
{
    // The object is never deleted, so its texts stay available while other static objects are
    // destroyed at exit.
    static TdmEvalExprConst *c = new TdmEvalExprConst();
    return c;
}

// ------------------------------------------------------------ scanner

QChar TEditorUtils::PairChar(QChar c)
{
    switch (c.unicode()) {
    case '(':
        return u')';
    case ')':
        return u'(';
    case '<':
        return u'>';
    case '>':
        return u'<';
    case '[':
        return u']';
    case ']':
        return u'[';
    case '{':
        return u'}';
    case '}':
        return u'{';
    // A character without a partner is its own pair. Unquote relies on this for quotes, where the
    // opening and closing characters are the same.
    default:
        return c;
    }
}

QChar TEditorUtils::Unquote(QString &text)
{
    // The text is trimmed even when nothing is removed. " [ab] " becomes "ab" and '[' is returned;
    // a null character tells the caller that there were no enclosing characters.
    text = text.trimmed();
    if (text.size() < 2)
        return QChar();
    const QChar first = text.front();
    // Only printable ASCII punctuation can enclose a text; without this test a word such as
    // "xabcx" would lose its first and last letters.
    const bool punct = first.unicode() >= 33 && first.unicode() <= 126 && !first.isLetterOrNumber();
    if (!punct || text.back() != PairChar(first))
        return QChar();
    text = text.mid(1, text.size() - 2).trimmed();
    return first;
}

QString TEditorUtils::ParseErrText(int n) { return GetEvalExprConst()->lcEvalExprParseErr->GetConst(n); }

QString TEditorUtils::ParseErrTextByName(const QString &name)
{
    return GetEvalExprConst()->lcEvalExprParseErr->GetConstByName(name);
}

void TEditorUtils::Tokenize(const QString &text, const QString &openChars, const QString &quoteChars,
                            QStringList &result, const TTokenCallback &callback)
{
    // A scanner with three states. Words and separators come from the normal state; a bracket or a
    // string is collected whole, with its delimiters, before it is emitted.
    enum { sNormal, sBracket, sString } state = sNormal;
    QString word, token;
    int wordStart = 0, tokenStart = 0, depth = 0;
    QChar open, close;
    bool stopped = false;
    auto emit = [&](QString t, int start, int kind) {
        if (stopped)
            return;
        // The token is a copy that the callback may rewrite; the rewritten text goes into the
        // result. When the callback returns false, this token and all later ones are left out.
        if (callback && !callback(t, start, kind)) {
            stopped = true;
            return;
        }
        result.append(t);
    };
    auto flushWord = [&] {
        // Called before every other kind of token, so that the word read so far comes out first
        // and the order of the text is kept.
        if (!word.isEmpty())
            emit(word, wordStart, tkWord);
        word.clear();
    };
    const int n = int(text.size());
    for (int i = 0; i < n && !stopped; ++i) {
        const QChar c = text[i];
        switch (state) {
        case sNormal:
            // Opening characters are tested before quotes and separators, so a '(' given in
            // openChars starts a bracketed token instead of being a separator.
            if (openChars.contains(c)) {
                flushWord();
                open = c;
                close = PairChar(c);
                depth = 1;
                token = c;
                tokenStart = i;
                state = sBracket;
            } else if (quoteChars.contains(c)) {
                flushWord();
                open = c;
                token = c;
                tokenStart = i;
                state = sString;
            } else if (exprexec_cpp::isSeparator(c)) {
                flushWord();
                emit(QString(c), i, tkSeparator);
            } else {
                if (word.isEmpty())
                    wordStart = i;
                word += c;
            }
            break;
        case sBracket:
            token += c;
            // Only brackets of the opening kind are counted: in "[a[b]c]" the depth goes 1, 2, 1,
            // 0 and the whole is one token. Other brackets and quotes inside are plain characters.
            if (c == close && --depth == 0) {
                emit(token, tokenStart, tkBracketed);
                state = sNormal;
            } else if (c == open && open != close) {
                ++depth;
            } else if (c == u'\n' || c == u'\r' || c.unicode() == 27) {
                // A line break inside brackets stays in the token and is also emitted by itself,
                // ahead of the bracketed token.
                emit(QString(c), i, tkSeparator);
            }
            break;
        case sString:
            token += c;
            if (c == open) {
                // A doubled quote stands for a quote within the string, so 'it''s' is one token.
                // Both characters are kept and the second is skipped, or it would end the string.
                if (i + 1 < n && text[i + 1] == open) {
                    token += text[++i];
                } else {
                    emit(token, tokenStart, tkString);
                    state = sNormal;
                }
            }
            break;
        }
    }
    // After a stop the state may still be inside a bracket or string, which is not an error then.
    if (stopped)
        return;
    // At the end a pending word is complete, but an open bracket or string is an error, located
    // from its opening character to the end of the text.
    if (state == sNormal)
        flushWord();
    else
        throw EExprError(ParseErrText(state == sBracket ? 116 : 117), tokenStart, int(token.size()));
}

void TEditorUtils::TokenizeQuiet(const QString &text, const QString &openChars, const QString &quoteChars,
                                 QStringList &result, const TTokenCallback &callback)
{
    // After an unfinished bracket or string the result still holds the tokens found before it.
    try {
        Tokenize(text, openChars, quoteChars, result, callback);
    } catch (const EExprError &) {
    }
}

bool TEditorUtils::IsValName(const QString &text) { return ValIndex(text) >= 0; }

QString TEditorUtils::ValName(int n) { return QStringLiteral("val") + QString::number(n); }

int TEditorUtils::ValIndex(const QString &text)
{
    const QString t = text.trimmed();
    // "val12" gives 12; "val" alone or "valx" gives -1. The limit of 12 characters leaves at most
    // nine digits, so the number fits an int.
    if (!t.startsWith(QLatin1String("val")) || t.size() == 3 || t.size() > 12)
        return -1;
    for (int i = 3; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9')
            return -1;
    return t.mid(3).toInt();
}

void TEditorUtils::StripComments(QString &text)
{
    // A closing marker alone is an error too, not text for the parser.
    if (!text.contains(QLatin1String("/*")) && !text.contains(QLatin1String("*/")))
        return;
    // The result is collected separately, so the caller's text stays unchanged when an error is
    // thrown.
    QString out;
    bool inString = false;
    int commentStart = -1;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        const QChar d = i + 1 < n ? text[i + 1] : QChar();
        if (commentStart >= 0) {
            // Comments do not nest; a second opening marker inside one is an error.
            if (c == u'/' && d == u'*')
                throw EExprError(ParseErrTextByName(QStringLiteral("cmtbeg2")), i, 2);
            if (c == u'*' && d == u'/') {
                commentStart = -1;
                ++i;
            }
            // Everything in a comment is dropped, and a quote there does not count as the start of
            // a string.
            continue;
        }
        // A doubled quote switches twice and so leaves the state as it was; markers inside strings
        // stay ordinary text.
        if (c == u'\'')
            inString = !inString;
        if (!inString) {
            if (c == u'/' && d == u'*') {
                commentStart = i;
                ++i;
                continue;
            }
            if (c == u'*' && d == u'/')
                throw EExprError(ParseErrTextByName(QStringLiteral("cmtbeg")), i, 2);
        }
        out += c;
    }
    // The error covers the text from the unclosed marker to the end.
    if (commentStart >= 0)
        throw EExprError(ParseErrTextByName(QStringLiteral("cmtend")), commentStart, n - commentStart);
    text = out;
}

// ------------------------------------------------------------ data sets

TExprDatasets::TExprDatasets() : TIdxStringList(true) {}

TExprDataset *TExprDatasets::Add(TDataSet *dataSet, const QString &name, bool passive, const QString &title)
{
    // A name that is already registered keeps its entry as it is, and the other arguments are
    // ignored.
    if (TExprDataset *d = FindByName(name))
        return d;
    auto *d = new TExprDataset();
    d->DataSet = dataSet;
    d->Name = name;
    d->Title = title.isEmpty() ? name : title;
    d->Passive = passive;
    AddObject(name, d);
    return d;
}

TExprDataset *TExprDatasets::FindByName(const QString &name) const
{
    const int i = IndexOf(name);
    return i >= 0 ? Item(i) : nullptr;
}

TExprDataset *TExprDatasets::FindByDataSet(const TDataSet *dataSet) const
{
    // Entries are compared by data set pointer; when a data set is registered under several names,
    // the first entry wins.
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->DataSet == dataSet)
            return Item(i);
    return nullptr;
}

void TExprDatasets::AssignFrom(const TExprDatasets &other)
{
    for (int i = 0; i < other.Count(); ++i) {
        const TExprDataset *d = other.Item(i);
        // This merges: names already present keep their own entries. HasReadOnly is not taken
        // over, as it describes locks set through the other entry.
        Add(d->DataSet, d->Name, d->Passive, d->Title);
    }
}

// ------------------------------------------------------------ functions

TFormulaFunctionFactory &FormulaFunctionFactory()
{
    static TFormulaFunctionFactory f;
    return f;
}

TStringList &FormulaFunctionNames()
{
    // Built on first use and then shared. Letter case is switched off before the names are filled
    // in and sorted.
    static TStringList *names = [] {
        auto *l = new TStringList();
        l->SetCaseSensitive(false);
        RestoreFormulaFunctionNames(*l);
        return l;
    }();
    return *names;
}

void RestoreFormulaFunctionNames(TStringList &list)
{
    // Names added to the list by others are lost here; only the standard ones come back.
    list.Clear();
    for (const QString &n : FormulaFunctionNameList())
        list.Add(n);
    list.Sort();
}

void SetBuiltinFunctionMaker(TBuiltinFunctionMaker maker) { exprexec_cpp::builtinMaker() = std::move(maker); }

TExprNode *CreateFormulaFunctionNode(TExprParser *parser, const QString &name, const QString &argText,
                                     const TExprNodeList &args)
{
    // Class functions come first, then the registered maker. Null means that neither knows the
    // name, and resolveFunction goes on with its other ways.
    if (TExprNode *n = CreateClassFormulaFunctionNode(parser, name, args))
        return n;
    const auto &m = exprexec_cpp::builtinMaker();
    return m ? m(parser, name, argText, args) : nullptr;
}

void FillEventKinds(TStrings &list)
{
    list.Clear();
    TLC *captions = GetEvalExprConst()->LCExprEvents;
    // Each pair is an event kind and a number that travels in the object slot of its line: {4, 2}
    // adds the line "4=..." with 2 as its object. Readers must cast it back to an integer and
    // never use it as an object.
    const int needs[][2] = {{1, 0}, {2, 0}, {4, 2}, {5, 2}, {6, 2}, {7, 1}};
    for (const auto &k : needs)
        list.AddObject(QString::number(k[0]) + QLatin1Char('=') + captions->GetConstByName(QString::number(k[0])),
                       reinterpret_cast<TObject *>(qintptr(k[1])));
}

QString EventKindCaption(int kind) { return GetEvalExprConst()->LCExprEvents->GetConstByName(QString::number(kind)); }

bool IsTextField(const TField *field)
{
    // A null field counts as not being text, so callers can pass the result of a failed lookup.
    if (!field)
        return false;
    switch (field->DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

TExprKind FieldValueKind(const TField *field)
{
    if (!field)
        return ekNumeric;
    // The text types are the same six as in IsTextField, so both lists have to change together.
    // Dates count as numeric, which matches GetReferenceValue, where a date's first alternative is
    // a number.
    switch (field->DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return ekString;
    case ftBoolean:
        return ekBool;
    default:
        return ekNumeric;
    }
}

// ------------------------------------------------------------ executor

TExprExecutor::TExprExecutor() = default;
TExprExecutor::~TExprExecutor() = default;

TDataSet *TExprExecutor::GetDataSetByName(const QString &name) const
{
    const TExprDataset *d = datasets_.FindByName(name);
    // Null stands both for an unknown name and for an entry without a data set.
    return d ? d->DataSet.data() : nullptr;
}

TField *TExprExecutor::FindFieldOf(const QString &dataSetName, const QString &fieldName) const
{
    TDataSet *ds = GetDataSetByName(dataSetName);
    return ds ? ds->FindField(fieldName) : nullptr;
}

TConvExpr *TExprExecutor::Convert(const QString &text)
{
    // For example, "{Cache.Sum}*2+{cache.sum}" becomes "val0*2+val0" with one entry in Fields. The
    // caller owns the returned conversion.
    QString stripped = text;
    TEditorUtils::StripComments(stripped);
    auto conv = std::make_unique<TConvExpr>();
    QStringList tokens;
    TEditorUtils::Tokenize(stripped, QStringLiteral("{["), QStringLiteral("'"), tokens,
                           [&](QString &token, int, int kind) {
                               if (kind == TEditorUtils::tkSeparator) {
                                   // Line feeds vanish and carriage returns become spaces, so a CR
                                   // LF pair shrinks to one space in the converted text.
                                   if (token == QLatin1String("\n"))
                                       token.clear();
                                   else if (token == QLatin1String("\r") || token == QString(QChar(27)))
                                       token = QStringLiteral(" ");
                                   return true;
                               }
                               if (kind != TEditorUtils::tkBracketed)
                                   return true;
                               auto d = std::make_unique<TFldDescr>();
                               d->Bracket = token.front();
                               QString inner = token.mid(1, token.size() - 2).trimmed();
                               // "{=Name}" refers to an active filter. "{=:Name}" does the same
                               // without the check that the filter exists; if it is missing at run
                               // time, the reference reads as null.
                               if (inner.startsWith(u'=')) {
                                   d->IsFilter = true;
                                   QString name = inner.mid(1).trimmed();
                                   if (name.startsWith(u':')) {
                                       d->NoCheck = true;
                                       name = name.mid(1).trimmed();
                                   }
                                   d->FieldName = name;
                                   if (!d->NoCheck) {
                                       TActiveFiltersSet *set = FindActiveFiltersSet();
                                       if (!set || set->IndexOf(name) < 0)
                                           throw EExprExecConv(Format(QStringLiteral("activefilter \"%s\" not found"),
                                                                      token));
                                   }
                               } else {
                                   // Only the first dot separates, so "Cache.a.b" means field
                                   // "a.b" of Cache. Without a dot the field name is empty.
                                   const qsizetype dot = inner.indexOf(u'.');
                                   d->DataSetName = dot < 0 ? inner : inner.left(dot);
                                   d->FieldName = dot < 0 ? QString() : inner.mid(dot + 1);
                                   const TExprDataset *e = datasets_.FindByName(d->DataSetName);
                                   if (!e)
                                       throw EExprExecConv(d->DataSetName + QStringLiteral(" table not found"));
                                   if (!e->DataSet)
                                       throw EExprExecConv(d->DataSetName + QStringLiteral(" dataset = nil"));
                                   // The field can be checked only while the data set is active.
                                   // For a closed one the check is left out, and a field still
                                   // missing later reads as null.
                                   if (e->DataSet->Active() && !e->DataSet->FindField(d->FieldName))
                                       throw EExprExecConv(d->FieldName + QStringLiteral(" field not found"));
                               }
                               // References that differ only in letter case share one descriptor.
                               // The bracket character counts, so {A.B} and [A.B] get one each.
                               int index = -1;
                               for (size_t i = 0; i < conv->Fields.size(); ++i) {
                                   const TFldDescr *o = conv->Fields[i].get();
                                   if (o->Bracket == d->Bracket && o->IsFilter == d->IsFilter &&
                                       o->NoCheck == d->NoCheck &&
                                       o->DataSetName.compare(d->DataSetName, Qt::CaseInsensitive) == 0 &&
                                       o->FieldName.compare(d->FieldName, Qt::CaseInsensitive) == 0) {
                                       index = int(i);
                                       break;
                                   }
                               }
                               if (index < 0) {
                                   conv->Fields.push_back(std::move(d));
                                   index = int(conv->Fields.size()) - 1;
                               }
                               // The name replaces the reference in the token list; its number is
                               // the index that ResolveIdentifier later uses on Fields.
                               token = TEditorUtils::ValName(index);
                               return true;
                           });
    // Separators are tokens themselves, so the parts are joined with nothing between them.
    conv->Text = tokens.join(QString());
    return conv.release();
}

TField *TExprExecutor::ReferenceField(const TFldDescr *d) const
{
    // Returns null when the filter, data set or field is missing or the data set is closed;
    // readers of the value take that as null, not as an error.
    if (d->IsFilter) {
        TActiveFiltersSet *set = FindActiveFiltersSet();
        const int i = set ? set->IndexOf(d->FieldName) : -1;
        if (i < 0 || !set->GetDataSet(i))
            return nullptr;
        TDataSet *ds = set->GetDataSet(i);
        return ds->Active() ? ds->FindField(set->GetFieldName(i)) : nullptr;
    }
    TDataSet *ds = GetDataSetByName(d->DataSetName);
    // While the data set named Cache is closed, its references are read from ListCache, if one is
    // registered under that name.
    if (ds && !ds->Active() && d->DataSetName.compare(QLatin1String("Cache"), Qt::CaseInsensitive) == 0) {
        if (TDataSet *list = GetDataSetByName(QStringLiteral("ListCache")))
            ds = list;
    }
    if (!ds || !ds->Active())
        return nullptr;
    // The field found last, while it is still one of the data set's fields
    // (the pointer is only compared, never followed, before that check).
    auto *descr = const_cast<TFldDescr *>(d);
    // The data set is compared because Cache can give way to ListCache between two calls, and the
    // name because another field may now live at the old address.
    if (descr->CachedDataSet == ds && descr->CachedField && ds->Fields().IndexOf(descr->CachedField) >= 0 &&
        descr->CachedField->FieldName().compare(d->FieldName, Qt::CaseInsensitive) == 0)
        return descr->CachedField;
    descr->CachedDataSet = ds;
    // A failed search is stored as null, which makes the next call search again.
    descr->CachedField = ds->FindField(d->FieldName);
    return descr->CachedField;
}

void TExprExecutor::GetReferenceValue(TFldDescr *descr, bool &isText, QVariant &value)
{
    TField *f = ReferenceField(descr);
    const QVariant v = f ? f->Value() : QVariant();
    // The mark tells after an evaluation which references were null.
    descr->IsNull = VariantIsNull(v);
    isText = IsTextField(f);
    if (descr->IsNull) {
        // A null text reads as an empty string. Any other null gets an empty text as its second
        // alternative, so it can still be used where a text is needed.
        value = isText ? QVariant(QString()) : QVariant(QVariantList{QVariant(), QString()});
        return;
    }
    QString text;
    // A value that cannot be turned into text keeps an empty text alternative instead of ending
    // the evaluation.
    try {
        text = VariantToStr(v);
    } catch (const Exception &) {
    }
    const int t = v.typeId();
    const bool number = t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong ||
                        t == QMetaType::UInt || t == QMetaType::ULongLong || t == QMetaType::Float ||
                        t == QMetaType::Short || t == QMetaType::UShort;
    double d = 0;
    if (number) {
        // The number comes first and is therefore the starting kind of a TRefNode; the text lets
        // it be used as a string.
        value = QVariantList{v.toDouble(), text};
    } else if (t == QMetaType::QDateTime) {
        // A date is offered first as its number, for arithmetic and comparison, then as text.
        value = QVariantList{QDateTimeToDateTime(v.toDateTime()), text};
    } else if (t != QMetaType::Bool && TryStrToFloat(text, d)) {
        // A text that reads as a number, such as "12", offers both forms. isText still tells the
        // node that the field is a text.
        value = QVariantList{d, text};
    } else if (t == QMetaType::Bool) {
        value = v;
    } else {
        value = text;
    }
}

// No variable is known here, so a name that is neither a reference nor NULL becomes a text
// constant in ResolveIdentifier.
bool TExprExecutor::GetVariable(const QString &, QVariant &) { return false; }

TExprNode *TExprExecutor::ResolveIdentifier(TExprParser *parser, const QString &text)
{
    const int index = TEditorUtils::ValIndex(text);
    // References are tried first. With two entries in Fields, val1 is a reference, while val7
    // falls through and is treated like any other word.
    if (index >= 0 && current_ && index < int(current_->Fields.size()))
        return new exprexec_cpp::TRefNode(parser, this, current_->Fields[size_t(index)].get(), index);
    // A mere syntax check needs no node for the word, and no variable is looked up.
    if (parser->CheckOnly)
        return nullptr;
    if (text.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return new TConstNode(parser, QVariant());
    QVariant v;
    if (GetVariable(text, v) && v.isValid())
        return new TConstNode(parser, v);
    // An unknown word stands for itself: the formula Abc gives the text "Abc".
    return new TConstNode(parser, text);
}

TExprNode *TExprExecutor::resolveFunction(TExprParser *parser, const QString &name)
{
    QString raw;
    // The text of the arguments is read before they are parsed; makers receive both forms, and the
    // fallback node takes only the text.
    parser->ReadParenText(true, raw);
    TExprNodeList args;
    // Arguments are parsed even when only checking, so that their syntax is checked as well.
    parser->ParseArguments(args);
    if (parser->CheckOnly)
        return nullptr;
    // The factory is asked only after the class functions and the registered maker, so it cannot
    // replace a function that one of them knows.
    if (TExprNode *n = CreateFormulaFunctionNode(parser, name, raw, args))
        return n;
    if (const auto &f = FormulaFunctionFactory())
        if (TExprNode *n = f(parser, name, raw, args))
            return n;
    // A name that no maker knows is not an error here; the node gets its name and the trimmed
    // argument text.
    return new TCommonFuncNode(parser, name, raw.trimmed());
}

void TExprExecutor::setupParser(TExprParser &parser)
{
    // The callbacks hold this executor, so it must outlive the parser, including one kept in a
    // compiled formula.
    parser.OnConstant = [this](TExprParser *p, const QString &t) { return ResolveIdentifier(p, t); };
    parser.OnFunction = [this](TExprParser *p, const QString &t) { return resolveFunction(p, t); };
    parser.OnUserFunction = parser.OnFunction;
    // The parser gets a pointer to the shared list, not a copy of it.
    parser.UserFunctions = &FormulaFunctionNames();
}

void TExprExecutor::Execute(TConvExpr *conv, QVariant &value)
{
    // Evaluating a formula can run another one on the same executor, so the former conversion is
    // remembered and comes back afterwards, also after an error.
    TConvExpr *saved = current_;
    current_ = conv;
    // Null marks left by an earlier run of the same conversion are cleared.
    for (auto &d : conv->Fields)
        d->IsNull = false;
    const auto restore = OnScopeExit([&] { current_ = saved; });
    // The parser and the tree last for this call only, so every run parses the text again; Compile
    // is the way for a formula evaluated many times.
    TExprParser parser;
    setupParser(parser);
    TExprNode *root = parser.Parse(conv->Text);
    value = root ? root->Eval() : QVariant();
}

void TExprExecutor::EvaluateText(const QString &text, QVariant &value)
{
    // Cleared first, so the caller does not keep an old value when the text is empty or an error
    // is thrown.
    value = QVariant();
    if (text.isEmpty())
        return;
    std::unique_ptr<TConvExpr> conv(Convert(text));
    Execute(conv.get(), value);
}

void TExprExecutor::Evaluate(const QString &text, QVariant &value)
{
    try {
        EvaluateText(text, value);
    } catch (const EMsgError &e) {
        // A message raised by the formula becomes a user abort, as in TExprsOfContent::Fire; a
        // plain abort passes through unchanged.
        throw EDBKernelUserAbort(e.Message());
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &e) {
        if (Name.isEmpty())
            throw;
        // The executor's name is put before the message, to show where the formula ran. A clone is
        // raised, as the caught exception is const here.
        std::unique_ptr<Exception> copy(e.Clone());
        copy->SetMessage(Name + QStringLiteral(": ") + e.Message());
        copy->Raise();
    }
}

std::unique_ptr<TCompiledFormula> TExprExecutor::Compile(const QString &text)
{
    std::unique_ptr<TCompiledFormula> c(new TCompiledFormula());
    // The formula owns its conversion, because the reference nodes point into the descriptors
    // stored there.
    c->conv_.reset(Convert(text));
    c->parser_ = std::make_unique<TExprParser>();
    setupParser(*c->parser_);
    TConvExpr *saved = current_;
    // Only parsing needs current_, to resolve the val names; afterwards each node holds its own
    // descriptor, so Eval works without it.
    current_ = c->conv_.get();
    {
        const auto restore = OnScopeExit([&] { current_ = saved; });
        c->root_ = c->parser_->Parse(c->conv_->Text);
    }
    return c;
}

TCompiledFormula::~TCompiledFormula() = default;

// A formula without a tree gives an invalid value. Errors come out as they are, without the
// translation and name prefix that Evaluate adds.
QVariant TCompiledFormula::Eval() { return root_ ? root_->Eval() : QVariant(); }
