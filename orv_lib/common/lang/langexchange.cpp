/*
 * Turns the store into tab-separated lines and applies such lines back to it, and copies
 * translations out of language files that lie in another folder. BuildLangExportLines walks sorted
 * lists of the store's own pointers. TLangItemsImporter needs its columns set and checked before
 * Run, which changes values in memory and counts what it did. For the transfer,
 * LoadStringsForLanguage fills one list of raw lines per language, and TransferUntranslatedItems
 * searches those lists by form class and key. Nothing here saves the store.
 */
#include "orv_lib/common/lang/langexchange.h"

#include "orv_lib/common/lang/langfiles.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace langexchange_cpp {

// Strict less-than: texts that compare equal answer false both ways, which is the ordering
// std::stable_sort requires.
bool lessText(const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; }

// Forms of the store in class-name order.
QList<TLangFormStore *> sortedForms(TLangStore *store)
{
    // Only the pointers are collected and sorted, so the store keeps its own order and its
    // ownership of the forms.
    TLangFormList *forms = store->GetForms();
    QList<TLangFormStore *> out;
    for (int i = 0; i < forms->Count(); ++i)
        out << forms->GetStore(i);
    // Stable, so forms whose names compare equal stay in the order the store lists them.
    std::stable_sort(out.begin(), out.end(), [](TLangFormStore *a, TLangFormStore *b) {
        return lessText(a->ClassNameText(), b->ClassNameText());
    });
    return out;
}

QList<TLangItem *> sortedItems(TLangFormStore *form)
{
    TLangItemList *items = form->GetItems();
    QList<TLangItem *> out;
    for (int i = 0; i < items->Count(); ++i)
        out << items->GetItem(i);
    // Keys that compare equal keep their store order, which makes repeated exports of an unchanged
    // store line up.
    std::stable_sort(out.begin(), out.end(), [](TLangItem *a, TLangItem *b) { return lessText(a->Key(), b->Key()); });
    return out;
}

// The form and key of a language-file line of list, or false.
bool lineFor(const QString &line, QString &cls, QString &key, QString &text)
{
    // Success needs only a class name. A line with a dot but no "=" also passes, with key and text
    // left empty.
    return TLangFileTools::ParseLine(line, cls, key, text);
}

} // namespace langexchange_cpp

// ------------------------------------------------------------ text files

QStringList SplitTabFields(const QString &line) { return line.split(QLatin1Char('\t'), Qt::KeepEmptyParts); }

QStringList ReadTabTextFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    // The whole file is read first because its opening bytes decide how the rest is decoded; the
    // three mark bytes themselves are cut off.
    const QByteArray bytes = f.readAll();
    // A file with the UTF-8 mark holds texts that Windows-1251 cannot.
    const QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : Cp1251::decode(bytes);
    QStringList lines;
    int start = 0;
    const int n = int(text.size());
    // For "a", CR, LF, "b" the CR at index 1 closes the line "a", the LF is skipped with it and
    // the next line starts at index 3. Blank lines are kept, so an index plus one is the line
    // number in the file.
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Keeps a last line that has no line end. A file that does end with one gives no extra empty
    // line, because start then equals n.
    if (start < n)
        lines << text.mid(start);
    return lines;
}

void WriteTabTextFile(const QString &fileName, const QStringList &lines)
{
    // The encoding is settled for the whole file before the first byte is produced: one character
    // outside Windows-1251 switches every line to UTF-8, so the two are never mixed.
    bool fits = true;
    for (const QString &l : lines)
        for (QChar c : l)
            fits = fits && Cp1251::canEncode(c);
    QByteArray bytes;
    if (!fits)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    for (const QString &l : lines)
        bytes += (fits ? Cp1251::encode(l) : l.toUtf8()) + QByteArrayLiteral("\r\n");
    // Opening truncates the old file, so the bytes are complete in memory before this point.
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    if (f.write(bytes) != bytes.size())
        throw EFileStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.errorString()));
}

// ------------------------------------------------------------ export

QStringList BuildLangExportLines(TLangStore *store, bool helpContext, const TLangExportCaptions &captions,
                                 const TLangExportFormStep &onForm)
{
    TLanguageList *langs = store->Languages();
    // The captions stand in the same order as the fields built for each item below; both lists
    // must change together.
    QStringList header{captions.Module, captions.Form, captions.ItemName, captions.Default};
    for (int i = 0; i < langs->Count(); ++i)
        header << langs->GetLanguage(i)->GetDisplayName();
    if (helpContext)
        header << captions.HelpContext;
    // The header is there even when the store has no forms. With three languages and the help
    // context, a line has 4 + 3 + 1 = 8 fields.
    QStringList lines{header.join(QLatin1Char('\t'))};
    for (TLangFormStore *form : langexchange_cpp::sortedForms(store)) {
        if (onForm)
            onForm(form);
        // The help context belongs to the form, so the same number is repeated on each of its item
        // lines.
        const QString hc = QString::number(form->HelpContext);
        for (TLangItem *item : langexchange_cpp::sortedItems(form)) {
            QStringList f{form->ModuleName(), form->ClassNameText(), item->Key(), item->DesignText()};
            // Languages go in store order, as in the header, and the importer's language ids count
            // in that order too.
            for (int i = 0; i < langs->Count(); ++i)
                f << item->ValueOf(langs->GetLanguage(i))->GetSavedValue();
            if (helpContext)
                f << hc;
            lines << f.join(QLatin1Char('\t'));
        }
    }
    return lines;
}

QStringList BuildLangFormListLines(TLangStore *store)
{
    QStringList names;
    for (TLangFormStore *form : langexchange_cpp::sortedForms(store))
        names << form->ClassNameText();
    return names;
}

// ------------------------------------------------------------ import

TLangImportKind LangImportKindOf(int dataTypeId)
{
    if (dataTypeId < 1)
        return likUnknown;
    // Every id from 6 up is the same kind; which language is meant comes from the id itself, so id
    // 8 is the language with index 2.
    if (dataTypeId >= LangImportFirstLanguageId)
        return likLanguage;
    // Only 1 to 5 get here, and these are exactly the values of the fixed kinds, so the cast is
    // exact.
    return TLangImportKind(dataTypeId);
}

void TLangItemsImporter::SetColumns(const QList<int> &dataTypeIds, int dataTypeCount)
{
    // Replaces the earlier configuration whole. The ids are not tested here; that is the work of
    // Check.
    columns_ = dataTypeIds;
    dataTypeCount_ = dataTypeCount;
}

int TLangItemsImporter::ColumnOfKind(TLangImportKind kind) const
{
    // Unused columns also map to the unknown kind, so asking for it must not answer one of them.
    if (kind == likUnknown)
        return -1;
    // With the ids 2, 3, 0, 6 the form is column 1, the item column 2 and the language column 4.
    // The answer counts from 1, so callers that index a list subtract 1.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i] > 0 && LangImportKindOf(columns_[i]) == kind)
            return i + 1;
    return -1;
}

TLangImportCheck TLangItemsImporter::Check() const
{
    TLangImportCheck r;
    // The first kind found missing, in this order, is the one reported; duplicates are looked at
    // only when all three are present.
    for (TLangImportKind k : {likForm, likItem, likLanguage}) {
        if (ColumnOfKind(k) < 0) {
            r.Result = k == likLanguage ? TLangImportCheck::NoLanguage : TLangImportCheck::MissingKind;
            r.Kind = k;
            return r;
        }
    }
    // Ids are compared, not kinds: two different languages, say 6 and 7, may stand side by side,
    // while 6 twice is reported.
    for (int id : columns_) {
        if (id <= 0)
            continue;
        if (columns_.count(id) > 1) {
            // A repeated id above the known count is reported as unknown: with three languages the
            // count is 8, so 9 given twice is an unknown type and 8 given twice a duplicate.
            r.Result = id > dataTypeCount_ ? TLangImportCheck::UnknownType : TLangImportCheck::Duplicate;
            r.DataTypeId = id;
            return r;
        }
    }
    return r;
}

void TLangItemsImporter::Run(const QStringList &lines, const TProgress &progress)
{
    // The results belong to one run; clearing them lets the same importer be run again.
    AppliedLines = 0;
    ChangedValues = 0;
    Stopped = false;
    Problems.clear();
    // Turns column numbers into list indexes. A missing column, -1, becomes -2 and is still caught
    // by the test below.
    const int formCol = ColumnOfKind(likForm) - 1;
    const int itemCol = ColumnOfKind(likItem) - 1;
    if (formCol < 0 || itemCol < 0)
        return;
    TLangFormList *forms = store_->GetForms();
    TLanguageList *langs = store_->Languages();
    // Remembers the form of the previous line, so a run of lines for one form costs a single
    // lookup. An unknown form is remembered as well, as nullptr.
    QString lastFormName;
    // Tells "no line yet" from a line whose form name is empty, since a fresh QString is empty
    // too.
    bool haveLast = false;
    TLangFormStore *form = nullptr;
    const int count = int(lines.size());
    for (int i = 0; i < count; ++i) {
        // Called for indexes 0, 100, 200 and so on. A stop keeps what the earlier lines already
        // changed.
        if (i % 100 == 0 && progress && !progress(i, count)) {
            Stopped = true;
            break;
        }
        const QString &line = lines[i];
        // An empty line is passed over without being listed as a problem.
        if (line.isEmpty())
            continue;
        const QStringList fields = SplitTabFields(line);
        // A line that does not fit the columns is skipped whole and
        // reported; the lines before and after it are applied.
        if (fields.size() <= std::max(formCol, itemCol) || fields.size() > columns_.size()) {
            // With the form in column 2 and the item in column 3 a line needs at least 3 fields.
            // Fewer fields than columns are allowed beyond that.
            Problems << TLangImportProblem{i + 1, int(fields.size())};
            continue;
        }
        const QString &formName = fields[formCol];
        if (!haveLast || !AnsiSameText(formName, lastFormName)) {
            form = forms->Find(formName);
            lastFormName = formName;
            haveLast = true;
        }
        // An unknown form is no problem entry, and its line does not count as applied.
        if (!form)
            continue;
        TLangItem *item = form->GetItems()->FindOrAdd(fields[itemCol]);
        if (!item)
            continue;
        // Runs over the fields present, so languages missing at the end of a short line keep their
        // values. The size test above keeps k inside columns_.
        for (int k = 0; k < fields.size(); ++k) {
            if (k == formCol || k == itemCol)
                continue;
            const int id = columns_[k];
            // Module, default text, help context and unused columns are read past without effect.
            if (LangImportKindOf(id) != likLanguage)
                continue;
            const int langIndex = id - LangImportFirstLanguageId;
            // An id beyond the store's languages leaves its field unused and does not index
            // outside the list.
            if (langIndex < 0 || langIndex >= langs->Count())
                continue;
            TLangValue *value = GetItemValue(item, langs->GetLanguage(langIndex));
            // The exported saved values read back with the meaning the
            // language files give them: an empty text is no translation, the
            // design text itself is kept as is.
            QString text = fields[k];
            // The empty field is tested first: with an empty design text it sets that design text
            // and not the as-is mark.
            if (text.isEmpty())
                text = item->DesignText();
            else if (AnsiSameText(text, item->DesignText()))
                text = LangAsIsValue();
            // Compared with regard to case, so "ok" replaced by "OK" counts as a change, while an
            // equal text is neither set nor counted.
            if (value->GetValue() != text) {
                value->SetValue(text);
                ++ChangedValues;
            }
        }
        // Counts lines whose form and item were found, even when no value changed.
        ++AppliedLines;
    }
}

// ------------------------------------------------------------ transfer

void UploadLangFile(const QString &fileName, int codePage, QStringList *list)
{
    if (!list)
        throw Exception(QStringLiteral("TLangStoreEditForm.UploadFile : AList is not assigned"));
    if (!QFileInfo::exists(fileName))
        return;
    // The first line decides: the begin marker opens the system section, anything else means the
    // file starts with its body.
    enum { undecided, system, body } state = undecided;
    QString cls, key, text;
    for (const QString &line : ReadLangFileLines(fileName, codePage)) {
        if (state == undecided)
            state = AnsiSameText(line, TLangFileTools::SystemBeginMarker()) ? system : body;
        if (state == system) {
            // A "begin" or "if " line closes the section even without the end marker. The same
            // line then goes on to the body test, so an "if (F=" line, a translation in itself, is
            // not lost.
            const QString low = line.toLower();
            if (AnsiSameText(line, TLangFileTools::SystemEndMarker()) || low.startsWith(QLatin1String("begin")) ||
                low.startsWith(QLatin1String("if ")))
                state = body;
        }
        // The line is stored as read, not in parts, and is parsed again at each lookup.
        if (state == body && langexchange_cpp::lineFor(line, cls, key, text))
            list->append(line);
    }
}

void LoadStringsForLanguage(TKeyLanguage *language, const QString &folder, QStringList *list)
{
    if (!list)
        throw Exception(QStringLiteral("TLangStoreEditForm.LoadStringsForLanguage : AList is not assigned"));
    // Cleared before the language is tested, so a null language leaves an empty list and no lines
    // of an earlier one.
    list->clear();
    if (!language)
        return;
    const QString code = language->Code();
    const int cp = language->CodePage();
    // The main file goes in before the modules, and this order matters when a key occurs twice:
    // GetStringForItem takes the first line, CopyStringForItem ends with the last.
    UploadLangFile(TLangFileTools::GetLangFileName(code, folder), cp, list);
    for (const QString &module : TLangFileTools::ListModules(code, folder))
        UploadLangFile(TLangFileTools::GetModuleFileName(module, code, folder), cp, list);
}

QString GetStringForItem(TLangItem *item, TKeyLanguage *language, const QStringList *list)
{
    if (!item)
        throw Exception(QStringLiteral("TLangStoreEditForm.GetStringForItem : AnItem is not assigned"));
    // The language is only tested for null; that the list holds its lines is up to the caller.
    if (!language)
        throw Exception(QStringLiteral("TLangStoreEditForm.GetStringForItem : ALang is not assigned"));
    if (!list)
        throw Exception(QStringLiteral("TLangStoreEditForm.GetStringForItem : AList is not assigned"));
    QString cls, key, text;
    const QString formName = item->FormStore()->ClassNameText();
    // Each call scans from the top and parses every line up to the match.
    for (const QString &line : *list)
        if (langexchange_cpp::lineFor(line, cls, key, text) && AnsiSameText(cls, formName) &&
            AnsiSameText(key, item->Key()))
            return text;
    return QString();
}

void CopyStringForItem(TLangItem *item, TKeyLanguage *language, const QStringList *list)
{
    if (!item)
        throw Exception(QStringLiteral("TLangStoreEditForm.CopyStringForItem : AnItem is not assigned"));
    if (!language)
        throw Exception(QStringLiteral("TLangStoreEditForm.CopyStringForItem : ALang is not assigned"));
    if (!list)
        throw Exception(QStringLiteral("TLangStoreEditForm.CopyStringForItem : AList is not assigned"));
    QString cls, key, text;
    const QString formName = item->FormStore()->ClassNameText();
    for (const QString &line : *list) {
        if (!langexchange_cpp::lineFor(line, cls, key, text) || !AnsiSameText(cls, formName) ||
            !AnsiSameText(key, item->Key()))
            continue;
        // There is no exit after a match, so of several matching lines the last one stands.
        // Without a match the value is not touched.
        TLangValue *value = GetItemValue(item, language);
        value->SetValue(QLatin1Char('!') + text);
        // Equality here regards case, unlike in the importer: "ok" against the design text "OK" is
        // stored as a text of its own.
        value->SetValue(text == item->DesignText() ? LangAsIsValue() : text);
    }
}

int TransferUntranslatedItems(TLangFormStore *form, const QList<QStringList> &linesPerLanguage,
                              const std::function<bool(TLangItem *)> &beforeItem)
{
    if (!form)
        return 0;
    TLanguageList *langs = form->Store()->Languages();
    // Guards both sides: languages without a loaded list are left out, and surplus lists are
    // ignored.
    const int langCount = std::min(langs->Count(), int(linesPerLanguage.size()));
    TLangItemList *items = form->GetItems();
    // The items are collected first, so the walk keeps to a fixed set while the callback and the
    // copying run.
    QList<TLangItem *> snapshot;
    for (int i = 0; i < items->Count(); ++i)
        snapshot << items->GetItem(i);
    int moved = 0;
    for (TLangItem *item : snapshot) {
        // Asked for translated items too, so progress moves over all items of the form.
        if (beforeItem && !beforeItem(item))
            break;
        if (item->IsTranslated())
            continue;
        bool same = false;
        for (int l = 0; l < langCount; ++l) {
            TKeyLanguage *lang = langs->GetLanguage(l);
            const QString code = lang->Code().toUpper();
            if (code != QLatin1String("FRA") && code != QLatin1String("RUS") && code != QLatin1String("ENG"))
                continue;
            // One match is enough; it shows that the other files carry this item's design text
            // under the same key. When no line is found the text is empty, which matches only an
            // empty design text.
            if (AnsiSameText(GetStringForItem(item, lang, &linesPerLanguage[l]), item->DesignText())) {
                same = true;
                break;
            }
        }
        if (!same)
            continue;
        // Takes every language that has a list, not just the three compared above; a language
        // without a line for the item stays as it is.
        for (int l = 0; l < langCount; ++l)
            CopyStringForItem(item, langs->GetLanguage(l), &linesPerLanguage[l]);
        ++moved;
    }
    return moved;
}
