/*
 * Turns the bytes of language files into form, key and text, loads them into the values of a
 * TKeyLanguage and writes them back. Load reads the main file first, since its character set
 * decides the code page of the module files, then fills gaps with defaults and finishes with the
 * dictionary. Getters load on first use through EnsureLoaded. Lines that no item can take are kept
 * per module as foreign lines, and Save merges them in again by class name. TLangStore::SaveAll
 * saves the modified languages, then the excluded list and the help contexts.
 */
#include "orv_lib/common/lang/langfiles.h"

#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace langfiles_cpp {

// Windows-1252 bytes 0x80..0x9F; 0 marks a byte the page leaves undefined
// (kept as the control character of the same number, so bytes round-trip).
const ushort cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                               0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Outside 0x80..0x9F a byte's number is also its character code, so only that range needs the
// table.
QChar cp1252Char(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0 && cp1252High[b - 0x80])
        return QChar(cp1252High[b - 0x80]);
    return QChar(ushort(b));
}

char cp1252Byte(QChar c)
{
    const ushort u = c.unicode();
    // U+0080..U+009F do not pass here but go to the table, where only bytes the page leaves
    // undefined match their own number: U+0081 gives 0x81, while U+0080 ends as "?".
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int i = 0; i < 32; ++i)
        if (cp1252High[i] == u || (!cp1252High[i] && u == 0x80 + i))
            return char(0x80 + i);
    // A character the page lacks is replaced, so the text does not survive a round trip.
    return '?';
}

QString programFolder() { return ExtractFilePath(LangProgramFileName()); }

// A blank folder means the program's own. The result ends with a delimiter, so callers append a
// file name directly.
QString folderOr(const QString &folder)
{
    const QString f = Trim(folder);
    return IncludeTrailingPathDelimiter(f.isEmpty() ? programFolder() : f);
}

// Map key of a module: spellings that differ only in case share one entry.
QString moduleKey(const QString &module) { return AnsiUpperCase(module); }

// The quoted strings of a line of the older form, in order.
QStringList quotedStrings(const QString &line)
{
    QStringList out;
    qsizetype i = 0;
    while (true) {
        // Walks from quote to quote; what stands between two quoted strings is ignored, so F='A'
        // K='B' gives A and B.
        const qsizetype q = line.indexOf(QLatin1Char('\''), i);
        if (q < 0)
            break;
        qsizetype pos = q;
        out.append(AnsiExtractQuotedStr(line, pos, QLatin1Char('\'')));
        i = pos;
        // Extraction must have moved past the opening quote; otherwise the loop would find the
        // same quote for ever.
        if (i <= q)
            break;
    }
    return out;
}

bool parseOldForm(const QString &line, QString &formClass, QString &itemKey, QString &text)
{
    const QStringList q = quotedStrings(line);
    // Class, key and text are the first three quoted strings; further ones are ignored.
    if (q.size() < 3)
        return false;
    formClass = q[0];
    // The spelling as read is kept beside the upper-cased key, because the renamed key below is
    // built from it.
    const QString keyAsRead = q[1];
    itemKey = AnsiUpperCase(keyAsRead);
    text = q[2];
    const int eq = int(text.indexOf(QLatin1Char('=')));
    // A text of the form name=value loses its name only when the upper-cased key contains that
    // name, compared with regard to case. Any other "=" is part of the text.
    if (eq > 0) {
        const QString name = text.left(eq);
        if (itemKey.contains(name)) {
            text = text.mid(eq + 1);
            const qsizetype c = itemKey.indexOf(QStringLiteral(".CONSTS["));
            if (c > 0 && itemKey.endsWith(QLatin1Char(']'))) {
                // Takes the digits between the brackets. Key "Texts.Consts[3]" with text
                // "3=Bonjour": the dot is at 5, the length is 15, so one character from 13 is "3",
                // and the result is key "Texts.3" with text "Bonjour".
                const QString number = itemKey.mid(c + 8, itemKey.size() - c - 9);
                bool isNumber = false;
                number.toInt(&isNumber);
                if (isNumber)
                    itemKey = keyAsRead.left(c) + QLatin1Char('.') + name;
            }
        }
    }
    return !formClass.isEmpty();
}

int compareClassNames(const QString &a, const QString &b) { return Cp1251::compare(a, b, true); }

// Tells Save whether a line kept from loading still belongs to the item; both line forms are
// understood.
bool lineNamesItem(const QString &line, const QString &formClass, const QString &itemKey)
{
    QString cls, key, text;
    return TLangFileTools::ParseLine(line, cls, key, text) && AnsiSameText(cls, formClass) &&
           AnsiSameText(key, itemKey);
}

} // namespace langfiles_cpp

// -------------------------------------------------------------- code pages

QString DecodeLangBytes(const QByteArray &bytes, int codePage)
{
    // Every code page but 1252 is handled as Windows-1251, here and in EncodeLangText; the two
    // must agree or saved files read back wrongly.
    if (codePage != 1252)
        return Cp1251::decode(bytes);
    QString s;
    s.reserve(bytes.size());
    for (char b : bytes)
        s += langfiles_cpp::cp1252Char(static_cast<unsigned char>(b));
    return s;
}

QByteArray EncodeLangText(const QString &text, int codePage)
{
    if (codePage != 1252)
        return Cp1251::encode(text);
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out += langfiles_cpp::cp1252Byte(c);
    return out;
}

QStringList ReadLangFileLines(const QString &fileName, int codePage)
{
    QFile f(fileName);
    // A missing file is an empty one, while a file that exists but cannot be opened raises.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw EFileStreamError(Format(QStringLiteral("Cannot open file \"%s\". %s"), fileName, f.errorString()));
    const QString text = DecodeLangBytes(f.readAll(), codePage);
    TStringList lines;
    lines.SetText(text);
    return lines.ToStringList();
}

// ---------------------------------------------------------- TLangFileTools

QString TLangFileTools::GetLangFileName(const QString &code, const QString &folder)
{
    QString base = LangProgramFileName();
    // The client's name is taken only when the program has no file for this code beside it. That
    // test looks in the program's folder even when another folder is asked for.
    if (RunsFromClientFolder() && !QFileInfo::exists(ChangeFileExt(base, QLatin1Char('.') + code)))
        base = ClientProgramFileName();
    // Only the folder is exchanged and the base name stays: Tool.exe with code RUS and folder
    // D:\Copy gives D:\Copy\Tool.RUS.
    if (!Trim(folder).isEmpty())
        base = IncludeTrailingPathDelimiter(Trim(folder)) + ExtractFileName(base);
    return ChangeFileExt(base, QLatin1Char('.') + code);
}

QString TLangFileTools::GetModuleFileName(const QString &module, const QString &code, const QString &folder)
{
    // Module Stock in FRA gives Stock_FRA.LNG; ListModules cuts off the same ending, so the two
    // must change together.
    return langfiles_cpp::folderOr(folder) + module + QLatin1Char('_') + code + QStringLiteral(".LNG");
}

QStringList TLangFileTools::ListModules(const QString &code, const QString &folder)
{
    QStringList out;
    const QString dir = langfiles_cpp::folderOr(folder);
    const QString suffix = QLatin1Char('_') + code + QStringLiteral(".LNG");
    // Windows clients write these files: the name is matched without
    // regard to case.
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The name must be longer than the ending, so a file called just _FRA.LNG names no module. The
    // module name keeps the spelling on disk.
    for (const QString &name : names)
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            out.append(name.left(name.size() - suffix.size()));
    return out;
}

QString TLangFileTools::GetDictionaryFileName(const QString &code, const QString &folder)
{
    return langfiles_cpp::folderOr(folder) + QStringLiteral("Dictionary.") + code;
}

QString TLangFileTools::GetExcludedFileName(const QString &folder)
{
    // Carries no language code: one list serves all languages.
    return langfiles_cpp::folderOr(folder) + QStringLiteral("excluded.lng");
}

bool TLangFileTools::ParseLine(const QString &line, QString &formClass, QString &itemKey, QString &text)
{
    // Cleared first, so nothing from the caller's previous line remains when this one fails or has
    // no "=".
    formClass.clear();
    itemKey.clear();
    text.clear();
    if (line.startsWith(QStringLiteral("if (F="), Qt::CaseInsensitive))
        return langfiles_cpp::parseOldForm(line, formClass, itemKey, text);
    // The class ends at the first dot and the key at the first "=" after it.
    // "TMain.Button1.Caption=A=B" gives TMain, Button1.Caption and A=B, so keys may hold dots and
    // texts may hold "=".
    const int dot = int(line.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return false;
    formClass = line.left(dot);
    const int eq = int(line.indexOf(QLatin1Char('='), dot + 1));
    if (eq >= 0) {
        itemKey = line.mid(dot + 1, eq - dot - 1);
        text = line.mid(eq + 1);
    }
    // A line without "=" is accepted with empty key and text; only a missing dot or an empty class
    // fails.
    return !formClass.isEmpty();
}

// This and the next functions are short ways to the tool class, leaving its folder argument at the
// default.
QString GetMainLangFileName(const QString &code) { return TLangFileTools::GetLangFileName(code); }
QString GetModuleLangFileName(const QString &module, const QString &code)
{
    return TLangFileTools::GetModuleFileName(module, code);
}
QStringList ListLangModules(const QString &code) { return TLangFileTools::ListModules(code); }
QString GetDictionaryFileName(const QString &code) { return TLangFileTools::GetDictionaryFileName(code); }
QString GetExcludedFileName() { return TLangFileTools::GetExcludedFileName(); }
bool ParseLangLine(const QString &line, QString &formClass, QString &itemKey, QString &text)
{
    return TLangFileTools::ParseLine(line, formClass, itemKey, text);
}

// ---------------------------------------------------------- excluded list

void LoadExcludedListFile(TQStringList *list)
{
    const QString name = GetExcludedFileName();
    // Adds to what the list already holds. The page is fixed at 1251, as in SaveExcludedList,
    // because the file belongs to no language.
    if (QFileInfo::exists(name))
        list->AddStrings(ReadLangFileLines(name, 1251));
}

void SaveExcludedList()
{
    TQStringList *list = GetExcludedList();
    const QString name = GetExcludedFileName();
    // An empty list does not create a file, but it does empty an existing one, so removed entries
    // do not return.
    if (list->Count() == 0 && !QFileInfo::exists(name))
        return;
    TMultyFileWriter w(1251);
    // Opens the file even when no line follows, which is what empties it.
    w.Touch(name);
    for (int i = 0; i < list->Count(); ++i)
        w.WriteLine(name, list->Get(i));
}

// -------------------------------------------------------- TMultyFileWriter

TMultyFileWriter::~TMultyFileWriter() { CloseAll(); }

// The first use of a name creates or truncates the file, later uses go on writing to it. Names are
// compared exactly, so a file must be spelled the same way each time.
QFile *TMultyFileWriter::fileOf(const QString &fileName)
{
    for (QFile *f : files_)
        if (f->fileName() == fileName)
            return f;
    auto *f = new QFile(fileName);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The text of the error lives in the file object, so it is fetched before the object is
        // deleted.
        const QString err = f->errorString();
        delete f;
        throw EFileStreamError(Format(QStringLiteral("Cannot create file \"%s\". %s"), fileName, err));
    }
    // From here the writer owns the file; CloseAll deletes it.
    files_.append(f);
    return f;
}

void TMultyFileWriter::WriteLine(const QString &fileName, const QString &line)
{
    QFile *f = fileOf(fileName);
    // The code page is the writer's, one for all its files.
    const QByteArray bytes = EncodeLangText(line, codePage_) + QByteArrayLiteral("\r\n");
    if (f->write(bytes) != bytes.size())
        throw EWriteError(Format(QStringLiteral("Cannot write file \"%s\". %s"), fileName, f->errorString()));
}

// Makes the file exist and be empty if it was not open yet; lines already written to it stay.
void TMultyFileWriter::Touch(const QString &fileName) { fileOf(fileName); }

bool TMultyFileWriter::HasFile(const QString &fileName) const
{
    for (QFile *f : files_)
        if (f->fileName() == fileName)
            return true;
    return false;
}

// Also forgets the names: writing to one of them afterwards would start that file anew.
void TMultyFileWriter::CloseAll()
{
    for (QFile *f : files_) {
        f->close();
        delete f;
    }
    files_.clear();
}

// ------------------------------------------------------------ TKeyLanguage

TKeyLanguage::TKeyLanguage(const QString &code, TLangFormList *forms) : forms_(forms)
{
    if (Trim(code).isEmpty() || AnsiSameText(code, QStringLiteral("???")))
        throw Exception(QStringLiteral("Invalid language code: ") + code);
    // Stored in upper case, so the comparisons with "RUS", "FRA" and "ENG" below can be exact.
    code_ = AnsiUpperCase(code);
    // Set while the list is still empty, so that lines added later are sorted in and repeated ones
    // dropped.
    dictionary_.SetSorted(true);
    dictionary_.SetDuplicates(dupIgnore);
    SetDefaults();
}

TKeyLanguage::~TKeyLanguage() = default;

void TKeyLanguage::EnsureLoaded()
{
    // Load sets the flag as its first step, so a call arriving during loading returns at once.
    if (!Loaded)
        Load();
}

void TKeyLanguage::SetDefaultValue(const QString &name, const QString &value)
{
    // Fills gaps only: a value that is already there wins, and an empty one counts as missing.
    if (systemValues_.Values(name).isEmpty())
        systemValues_.SetValue(name, value);
}

QString TKeyLanguage::SystemValue(const QString &name)
{
    EnsureLoaded();
    return systemValues_.Values(name);
}

void TKeyLanguage::SetDefaults()
{
    SetDefaultValue(QStringLiteral("LangCode"), QStringLiteral("ENG"));
    SetDefaultValue(QStringLiteral("LangName"), QStringLiteral("English"));
    SetDefaultValue(QStringLiteral("LocaleId"), QStringLiteral("$409"));
    // Not 0, so CodePage answers 1251, in line with the XML encoding below.
    SetDefaultValue(QStringLiteral("Charset"), QStringLiteral("204"));
    SetDefaultValue(QStringLiteral("SqlCollation"), QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
    SetDefaultValue(QStringLiteral("BdeLangDriver"), QStringLiteral("ANCYRR"));
    SetDefaultValue(QStringLiteral("Alphabet"), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    SetDefaultValue(QStringLiteral("Transliteration"),
                    QStringLiteral("a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z"));
    SetDefaultValue(QStringLiteral("XmlEncoding"), QStringLiteral("Windows-1251"));
}

// Must run after the files are read: whatever their system section states stays, and only the rest
// is filled in.
void TKeyLanguage::SetLanguageDefaults()
{
    if (code_ == QLatin1String("RUS")) {
        SetDefaultValue(QStringLiteral("LangCode"), QStringLiteral("RUS"));
        SetDefaultValue(QStringLiteral("LangName"), QStringLiteral("Russian"));
        SetDefaultValue(QStringLiteral("LocaleId"), QStringLiteral("$419"));
        SetDefaultValue(QStringLiteral("Charset"), QStringLiteral("204"));
        SetDefaultValue(QStringLiteral("SqlCollation"), QStringLiteral("Cyrillic_General_CI_AS"));
        SetDefaultValue(QStringLiteral("BdeLangDriver"), QStringLiteral("ANCYRR"));
        SetDefaultValue(QStringLiteral("Alphabet"), QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя"));
        // Paired with the alphabet by position, 33 letters and 33 entries: the eighth letter, ж,
        // gives gh. Adding a letter to one list only makes GetTransliterationChar raise for every
        // letter.
        SetDefaultValue(QStringLiteral("Transliteration"),
                        QStringLiteral("a,b,v,g,d,e,e,gh,z,i,i,k,l,m,n,o,p,r,s,t,u,f,h,c,ch,sh,sch,_,_,_,e,y,ya"));
        SetDefaultValue(QStringLiteral("XmlEncoding"), QStringLiteral("Windows-1251"));
    } else if (code_ == QLatin1String("FRA")) {
        SetDefaultValue(QStringLiteral("LangCode"), QStringLiteral("FRA"));
        SetDefaultValue(QStringLiteral("LangName"), QStringLiteral("French"));
        SetDefaultValue(QStringLiteral("LocaleId"), QStringLiteral("$40C"));
        // 0 makes CodePage answer 1252, which agrees with the XML encoding given for French.
        SetDefaultValue(QStringLiteral("Charset"), QStringLiteral("0"));
        SetDefaultValue(QStringLiteral("SqlCollation"), QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
        SetDefaultValue(QStringLiteral("BdeLangDriver"), QStringLiteral("BLLT1FR0"));
        SetDefaultValue(QStringLiteral("Alphabet"), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        SetDefaultValue(QStringLiteral("Transliteration"),
                        QStringLiteral("a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z"));
        SetDefaultValue(QStringLiteral("XmlEncoding"), QStringLiteral("Windows-1252"));
    } else {
        SetDefaults();
    }
}

// Lower-cased because GetTransliterationChar looks up the lower-case form of its letter.
QString TKeyLanguage::GetAlphabet() { return Cp1251::lower(SystemValue(QStringLiteral("Alphabet"))); }
QString TKeyLanguage::GetBdeLangDriver() { return SystemValue(QStringLiteral("BdeLangDriver")); }
QString TKeyLanguage::GetLangName() { return SystemValue(QStringLiteral("LangName")); }
QString TKeyLanguage::GetSqlCollation() { return SystemValue(QStringLiteral("SqlCollation")); }
QString TKeyLanguage::GetTransliteration() { return Cp1251::lower(SystemValue(QStringLiteral("Transliteration"))); }

int TKeyLanguage::GetCharset()
{
    EnsureLoaded();
    if (!charsetCached_) {
        int v = 0;
        // Text that is no number or lies outside 0..255 counts as 1.
        charset_ = TryStrToInt(Trim(systemValues_.Values(QStringLiteral("Charset"))), v) && v >= 0 && v <= 255 ? v : 1;
        charsetCached_ = true;
    }
    return charset_;
}

int TKeyLanguage::GetLocaleId()
{
    QString s = Trim(SystemValue(QStringLiteral("LocaleId")));
    bool ok = false;
    // A leading "$" means hexadecimal: "$40C" and "1036" give the same id.
    int v = s.startsWith(QLatin1Char('$')) ? s.mid(1).toInt(&ok, 16) : s.toInt(&ok, 10);
    if (ok)
        return v;
    // Not a number: the locale in use.
    const QLocale::Language l = QLocale().language();
    return l == QLocale::Russian ? 0x419 : l == QLocale::French ? 0x40C : 0x409;
}

QString TKeyLanguage::GetDisplayName()
{
    const QString name = GetLangName();
    // For example "Russian (RUS)", or the bare code when the name is empty.
    return name.isEmpty() ? code_ : name + QStringLiteral(" (") + code_ + QLatin1Char(')');
}

QString TKeyLanguage::GetTransliterationChar(QChar ch)
{
    EnsureLoaded();
    const QString alphabet = GetAlphabet();
    const QChar low = Cp1251::lower(ch);
    const qsizetype p = alphabet.indexOf(low);
    // Digits, signs and letters of other alphabets raise, so a caller with free text has to sort
    // them out beforehand.
    if (p < 0)
        throw Exception(Format(QStringLiteral("lcGetTransliterationChar: unknown alpabet char [%s]"), QString(ch)));
    TStringList list;
    list.SetCommaText(GetTransliteration());
    // The lists are matched by position only; with unequal lengths the entry at p could belong to
    // another letter.
    if (list.Count() != alphabet.size())
        throw Exception(Format(
            QStringLiteral("lcGetTransliterationChar: Transliteration table does not match Alpabet table [%s]"),
            list.CommaText()));
    const QString entry = list[int(p)];
    // The case of the letter applies to the whole entry: ж gives gh and Ж gives GH.
    return ch != low ? Cp1251::upper(entry) : Cp1251::lower(entry);
}

int TKeyLanguage::CodePage()
{
    // Charset 0 (Western) and the French language write Windows-1252.
    int v = -1;
    // Reads the value without starting a load, as LoadFile asks for the page while the language is
    // still being loaded.
    if (!TryStrToInt(Trim(systemValues_.Values(QStringLiteral("Charset"))), v))
        v = -1;
    // A stated character set outranks the code: FRA with 204 is written in 1251. The code decides
    // only when no usable number is there.
    if (v == 0 || (v < 0 && code_ == QLatin1String("FRA")))
        return 1252;
    return 1251;
}

void TKeyLanguage::addForeignLine(const QString &module, const QString &cls, const QString &key, const QString &text,
                                  const QString &line)
{
    QList<TForeignLangLine> &lines = foreign_[langfiles_cpp::moduleKey(module)];
    // A repeated class and key replaces the text in place, so the line keeps its first position
    // when saved.
    for (TForeignLangLine &l : lines)
        if (AnsiSameText(l.FormClass, cls) && AnsiSameText(l.Key, key)) {
            l.Text = text; // the later line wins
            l.Line = line;
            return;
        }
    lines.append(TForeignLangLine{cls, key, text, line});
}

const QList<TForeignLangLine> &TKeyLanguage::ForeignLines(const QString &module) const
{
    // A shared empty list, so a reference can be answered for a module without foreign lines.
    static const QList<TForeignLangLine> none;
    auto it = foreign_.constFind(langfiles_cpp::moduleKey(module));
    return it == foreign_.constEnd() ? none : it.value();
}

void TKeyLanguage::Load()
{
    // Set before anything is read, so that getters used meanwhile do not start a second load
    // through EnsureLoaded.
    Loaded = true;
    charsetCached_ = false;
    systemValues_.Clear();
    dictionary_.Clear();
    foreign_.clear();
    loadedModules_.clear();
    forms_->ResetLanguage(this);
    // First, because the character set found here decides how the module files are decoded.
    LoadFile(GetMainLangFileName(code_), QString());
    for (const QString &m : ListLangModules(code_)) {
        // Remembers the spelling on disk; Save uses it for foreign lines and to find module files
        // that no longer get a line.
        loadedModules_.insert(langfiles_cpp::moduleKey(m), m);
        LoadFile(GetModuleLangFileName(m, code_), m);
    }
    // The character set may have been read since the first reset, so a number cached in between
    // would be stale.
    charsetCached_ = false;
    // After the files, so their values win over the defaults.
    SetLanguageDefaults();
    // Last, because it needs the final code page and all items that the files brought in.
    LoadDictionary();
    Modified = false;
}

void TKeyLanguage::LoadFile(const QString &fileName, const QString &module)
{
    if (!QFileInfo::exists(fileName))
        return;
    // The system section is plain ASCII; the character set it states picks
    // the code page of the rest.
    QStringList lines = ReadLangFileLines(fileName, 1251);
    if (module.isEmpty()) {
        // Only a system section states the character set: a file without
        // one is read in the code page it will be saved in.
        const bool hasSystem = !lines.isEmpty() && AnsiSameText(lines.first(), TLangFileTools::SystemBeginMarker());
        for (const QString &l : hasSystem ? lines : QStringList()) {
            // "Charset=" has 8 characters, so the value starts at index 8. Only this one entry is
            // taken in the first pass.
            if (l.startsWith(QLatin1String("Charset="), Qt::CaseInsensitive)) {
                systemValues_.SetValue(QStringLiteral("Charset"), l.mid(8));
                break;
            }
            if (AnsiSameText(l, TLangFileTools::SystemEndMarker()))
                break;
        }
        const int page = CodePage();
        // The full pass below adds the whole section again, this entry included; without clearing,
        // the character set would be held twice.
        systemValues_.Clear();
        if (page != 1251)
            lines = ReadLangFileLines(fileName, page);
    } else if (CodePage() != 1251) {
        lines = ReadLangFileLines(fileName, CodePage());
    }
    // Starts at the first line, enters the system section only through its begin marker, and never
    // returns from the items.
    enum { stFirst, stSystem, stItems } state = stFirst;
    TLangFormStore *store = nullptr;
    QString cls, key, text;
    for (const QString &line : lines) {
        if (state == stFirst) {
            if (AnsiSameText(line, TLangFileTools::SystemBeginMarker())) {
                state = stSystem;
                continue;
            }
            state = stItems;
        } else if (state == stSystem) {
            // "begin" or "if " ends a section that lacks its end marker, and the line is still
            // parsed below, so a translation in the older form is kept.
            if (AnsiSameText(line, TLangFileTools::SystemEndMarker()) ||
                line.startsWith(QLatin1String("begin"), Qt::CaseInsensitive) ||
                line.startsWith(QLatin1String("if "), Qt::CaseInsensitive)) {
                state = stItems;
            } else {
                systemValues_.Add(line);
                continue;
            }
        }
        if (!ParseLangLine(line, cls, key, text))
            continue;
        // Lines of one form usually follow each other, so the class is looked up only when the
        // name changes. After an unknown class store is null and every line looks again.
        if (!store || !AnsiSameText(store->ClassNameText(), cls)) {
            TOrvClass formClass = GetTranslator()->FindClass(cls);
            if (!formClass) {
                // A form of another program sharing the file: kept for saving.
                store = nullptr;
                addForeignLine(module, cls, key, text, line);
                continue;
            }
            store = forms_->FindOrAdd(formClass);
            // The module goes with the form, not the line: if several files hold lines of one
            // form, the file read last decides where Save puts all of them.
            store->AssignModule(module);
        }
        if (!TLangItemList::CanHoldKey(key)) {
            // The older quoted form can hold a key with "=", which no item
            // line can: the line is kept as it was read.
            addForeignLine(module, cls, key, text, line);
            continue;
        }
        // An item named twice takes the later line, since each field below is overwritten.
        TLangValue *v = store->RawItems()->FindOrAdd(key)->ValueOf(this);
        // Line and text are kept together so that Save can tell an unchanged text and write the
        // line back as it was.
        v->LineAsRead = line;
        v->TextAsRead = text;
        v->SavedValue = text;
        v->Normalized = false;
        v->Loaded = true;
        v->Modified = false;
    }
}

void TKeyLanguage::LoadDictionary()
{
    const QString name = GetDictionaryFileName(code_);
    if (QFileInfo::exists(name))
        dictionary_.AddStrings(ReadLangFileLines(name, CodePage()));
    // After the file, so that its own translations take precedence over the built-in ones.
    AddDictionaryDefaults();
    // Runs once the dictionary is complete, since each value takes its dictionary text from it.
    for (int f = 0; f < forms_->Count(); ++f) {
        TLangItemList *items = forms_->GetStore(f)->RawItems();
        for (int i = 0; i < items->Count(); ++i)
            items->GetItem(i)->ValueOf(this)->UpdateDictionaryText();
    }
}

void TKeyLanguage::AddDictionaryDefaults()
{
    struct Pair {
        const char *source;
        const char *translation;
    };
    // The source texts are French, which is why no pairs exist for FRA. The bytes are UTF-8 and
    // are converted as such below.
    static const Pair rus[] = {{"Valider", "OK"},
                               {"Annuler", "Отмена"},
                               {"Fermer", "Закрыть"},
                               {"Imprimer", "Печать"},
                               {"Visualiser", "Просмотр"},
                               {"Coller", "Вставить из буфера"},
                               {"Couper", "Удалить в буфер"},
                               {"Copier", "Копировать в буфер"},
                               {"Glossaire", "Справочник"}};
    static const Pair eng[] = {{"Valider", "OK"},          {"Annuler", "Cancel"},  {"Fermer", "Close"},
                               {"Imprimer", "Print"},      {"Visualiser", "Viev"}, {"Coller", "Paste"},
                               {"Couper", "Cut"},          {"Copier", "Copy"},     {"Glossaire", "Reference book"},
                               {"Ajouter", "Add"},         {"Supprimer", "Delete"}, {"Importer", "Import"}};
    if (code_ == QLatin1String("RUS"))
        for (const Pair &p : rus)
            AddDictionaryDefault(QString::fromUtf8(p.source), QString::fromUtf8(p.translation));
    else if (code_ == QLatin1String("ENG"))
        for (const Pair &p : eng)
            AddDictionaryDefault(QString::fromUtf8(p.source), QString::fromUtf8(p.translation));
}

void TKeyLanguage::AddDictionaryDefault(const QString &source, const QString &translation)
{
    const int i = dictionary_.IndexOfName(source);
    if (i >= 0) {
        if (!dictionary_.ValueFromIndex(i).isEmpty())
            return;
        // An empty entry is removed first; "Valider=" and "Valider=OK" are different lines, so the
        // sorted list would otherwise hold both.
        dictionary_.Delete(i);
    }
    dictionary_.Add(source + QLatin1Char('=') + translation);
}

QString TKeyLanguage::TranslateByDictionary(const QString &text)
{
    EnsureLoaded();
    if (text.isEmpty())
        return QString();
    QString t = text;
    // Only the first "&" is removed, and it is not put back into the answer.
    const qsizetype amp = t.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        t.remove(amp, 1);
    QString suffix;
    // The dots are set aside and added again: "&Imprimer..." is looked up as "Imprimer" and with
    // the built-in Russian entry gives "Печать...".
    while (t.endsWith(QLatin1Char('.'))) {
        t.chop(1);
        suffix += QLatin1Char('.');
    }
    const int i = dictionary_.IndexOfName(t);
    // An unknown text gives an empty answer, not the source text.
    if (i < 0)
        return QString();
    return dictionary_.ValueFromIndex(i) + suffix;
}

void TKeyLanguage::Save()
{
    // The files are rewritten from memory, so saving a language that was not loaded would wipe its
    // translations.
    EnsureLoaded();
    const int page = CodePage();
    const QString mainFile = GetMainLangFileName(code_);
    TMultyFileWriter writer(page);
    writer.WriteLine(mainFile, TLangFileTools::SystemBeginMarker());
    for (int i = 0; i < systemValues_.Count(); ++i)
        writer.WriteLine(mainFile, systemValues_.Get(i));
    // The section is written between both markers, which is how LoadFile recognizes it again.
    writer.WriteLine(mainFile, TLangFileTools::SystemEndMarker());
    writer.WriteLine(mainFile, QStringLiteral("begin"));

    // Forms in class-name order; the lines of forms this program does not
    // know are merged in at their place.
    struct Group {
        // A group with a store is a known form; one without stands for the foreign lines of one
        // class in one module.
        QString className;
        TLangFormStore *store = nullptr;
        QString module;
        const TForeignLangLine *firstForeign = nullptr;
    };
    QList<Group> groups;
    for (int f = 0; f < forms_->Count(); ++f) {
        TLangFormStore *s = forms_->GetStore(f);
        groups.append(Group{s->ClassNameText(), s, s->ModuleName(), nullptr});
    }
    // Holds pointers into foreign_, which must stay unchanged until the lines are written.
    QMap<QString, QList<const TForeignLangLine *>> foreignByGroup; // module key + "\n" + class
    for (auto it = foreign_.constBegin(); it != foreign_.constEnd(); ++it)
        for (const TForeignLangLine &l : it.value()) {
            const QString groupKey = it.key() + QLatin1Char('\n') + AnsiUpperCase(l.FormClass);
            // The group is made at the first line of its class; later lines join it in the order
            // they were read.
            if (!foreignByGroup.contains(groupKey)) {
                // An empty key means the main file. Otherwise the upper-cased key is turned back
                // into the name as found on disk.
                const QString module = it.key().isEmpty() ? QString() : loadedModules_.value(it.key(), it.key());
                groups.append(Group{l.FormClass, nullptr, module, &l});
            }
            foreignByGroup[groupKey].append(&l);
        }
    // Known forms were added first, so where class names compare equal their lines come before the
    // foreign ones.
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        return langfiles_cpp::compareClassNames(a.className, b.className) < 0;
    });

    QMap<QString, QString> moduleFiles; // module key -> module name
    for (const Group &g : groups) {
        const QString target = g.module.isEmpty() ? mainFile : GetModuleLangFileName(g.module, code_);
        if (!g.module.isEmpty())
            moduleFiles.insert(langfiles_cpp::moduleKey(g.module), g.module);
        if (!g.store) {
            // Has to be built exactly as above, upper-cased class included, or the lines would not
            // be found and would drop out of the file.
            const QString groupKey = langfiles_cpp::moduleKey(g.module) + QLatin1Char('\n') + AnsiUpperCase(g.className);
            for (const TForeignLangLine *l : foreignByGroup.value(groupKey))
                writer.WriteLine(target, l->Line);
            continue;
        }
        TLangItemList *items = g.store->GetItems();
        for (int i = 0; i < items->Count(); ++i) {
            TLangItem *item = items->GetItem(i);
            TLangValue *v = item->ValueOf(this);
            // A value equal to the default gets no line at all.
            if (!v->IsSameAsDefault()) {
                QString t = v->GetValue();
                // The mark itself is not written; the line carries the design text, and the
                // presence of such a line says that it was kept on purpose.
                if (t == LangAsIsValue())
                    t = item->DesignText();
                // A line whose text did not change goes back as it was read
                // (the older quoted form included), while it still names
                // this item (a key renamed since gets a line of its own).
                if (v->LineAsRead.isEmpty() || v->TextAsRead != t ||
                    !langfiles_cpp::lineNamesItem(v->LineAsRead, g.className, item->Key())) {
                    // The new line replaces the kept one, so the next save finds it unchanged and
                    // reuses it.
                    v->LineAsRead = g.className + QLatin1Char('.') + item->Key() + QLatin1Char('=') + t;
                    v->TextAsRead = t;
                }
                writer.WriteLine(target, v->LineAsRead);
                v->SavedValue = t;
            } else {
                // Forgets the old line, so a translation set later does not revive it.
                v->SavedValue.clear();
                v->LineAsRead.clear();
                v->TextAsRead.clear();
            }
            v->Modified = false;
        }
    }
    // Goes last into the main file, after all groups, because it closes the "begin" written above.
    writer.WriteLine(mainFile, QStringLiteral("end; {TRANSLATE}"));
    // A module file that gets no line now is emptied, so that translations
    // reset in it do not come back at the next start.
    for (auto it = loadedModules_.constBegin(); it != loadedModules_.constEnd(); ++it)
        moduleFiles.insert(it.key(), it.value());
    for (const QString &m : moduleFiles) {
        const QString file = GetModuleLangFileName(m, code_);
        // Only files on disk that got no line are emptied; no new module file appears here.
        if (!writer.HasFile(file) && QFileInfo::exists(file))
            writer.Touch(file);
    }
    writer.CloseAll();
    // Reached only when no write has raised, so after a failure the language still counts as
    // modified.
    Modified = false;

    // A second writer in the same code page, because LoadDictionary reads this file with the
    // language's page.
    TMultyFileWriter dict(page);
    const QString dictFile = GetDictionaryFileName(code_);
    // An emptied dictionary still replaces the old file.
    dict.Touch(dictFile);
    for (int i = 0; i < dictionary_.Count(); ++i)
        dict.WriteLine(dictFile, dictionary_.Get(i));
}

// -------------------------------------------------------------- TLangStore

void TLangStore::SaveAll()
{
    for (int i = 0; i < languages_->Count(); ++i) {
        TKeyLanguage *l = languages_->GetLanguage(i);
        // Unmodified languages are skipped, so their files are not rewritten.
        if (l->Modified)
            l->Save();
    }
    // The excluded list and the help contexts belong to no language and are saved even when no
    // language changed.
    SaveExcludedList();
    TLangFormList *forms = GetForms();
    // Hands over the context of each form first; the map is then saved once, after the loop.
    for (int i = 0; i < forms->Count(); ++i)
        SetHelpContextForClass(forms->GetStore(i)->ClassNameText(), forms->GetStore(i)->HelpContext, false);
    SaveHelpContextMap();
}
