/*
 * Keeps the panel layout configurations of a form: reads them from XML or from an older INI form,
 * writes them back, and picks the one for a user's role. A document is parsed into a small element
 * tree, and ReadPanelConfigurations copies the matching part into a TConfigList, adding a default
 * where the tree has none. WritePanelConfigurations puts the list back into the same tree, so the
 * other contexts survive a save. The file functions only touch the disk; the read and write
 * functions work on the tree in memory. Other helpers choose the file and swap field names with
 * labels.
 */
#include "orv_lib/proto/lists/panelconfig.h"

#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/panellayout.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

const char *const DefaultPanelConfigCode = "0";
const char *const DefaultPanelConfigCaption = "Default configuration";

namespace panelconfig_cpp {

// The limit on open elements while parsing. It also bounds the recursion in writeElement for a
// tree that was loaded from XML.
constexpr int MaxDepth = 64;
// 16777216 bytes; a file of exactly this size is still accepted.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

const QString Configurations = QStringLiteral("Configurations");
const QString DefaultContext = QStringLiteral("DefaultLinkContextCode");
const QString LinkContext = QStringLiteral("LinkContextCode");
const QString Config = QStringLiteral("Config");

QString code0()
{
    return QString::fromLatin1(DefaultPanelConfigCode);
}

// Declared noreturn, so callers can use it in the middle of a switch or a check without a return
// after it.
[[noreturn]] void notLoaded(const QString &file, const QString &reason)
{
    throw Exception(QStringLiteral("TFormDsgnControl: xml config file isn't loaded [%1]: %2").arg(file, reason));
}

// A <Config> element of the default configuration holding Layout.
void addDefaultConfig(TPanelXmlElement *parent, const QStringList &layout)
{
    // The lines are joined through TStringList, the same class that splits the Text attribute
    // again in readConfig.
    TStringList text;
    for (const QString &l : layout)
        text.Add(l);
    TPanelXmlElement *c = parent->AddChild(Config);
    c->SetAttribute(QStringLiteral("Code"), code0());
    c->SetAttribute(QStringLiteral("Caption"), QString::fromLatin1(DefaultPanelConfigCaption));
    c->SetAttribute(QStringLiteral("RoleType"), QStringLiteral("0"));
    c->SetAttribute(QStringLiteral("Roles"), QString());
    c->SetAttribute(QStringLiteral("Text"), text.Text());
}

// Adds or updates the configuration of one <Config>; with onlyNew an
// existing code (and the code "0") is left alone.
void readConfig(const TPanelXmlElement &e, TConfigList &list, bool onlyNew)
{
    const QString code = e.Attribute(QStringLiteral("Code"));
    // Codes are compared without case, so "a" updates an existing "A".
    int i = list.IndexOfCode(code);
    if (onlyNew && (i >= 0 || code == code0()))
        return;
    // The caption is used only when the configuration is new; an update replaces roles, role type
    // and layout but keeps the caption.
    if (i < 0)
        i = list.AddConfig(code, e.Attribute(QStringLiteral("Caption")));
    TRolesList *r = list.GetRoles(i);
    r->Code = code;
    r->SetCommaText(e.Attribute(QStringLiteral("Roles")));
    // Anything other than "1", a missing attribute included, gives false.
    r->RoleType = e.Attribute(QStringLiteral("RoleType")) == QLatin1String("1");
    r->Layout.SetText(e.Attribute(QStringLiteral("Text")));
}

void readConfigs(const TPanelXmlElement &parent, TConfigList &list, bool onlyNew)
{
    for (const auto &c : parent.Children)
        if (c->Name == Config)
            readConfig(*c, list, onlyNew);
}

void checkRoot(const TPanelConfigDocument &doc)
{
    // Element names are compared with case, here and in the other searches of the tree.
    if (!doc.Root || doc.Root->Name != Configurations)
        throw Exception(
            QStringLiteral("TFormDsgnControl: <Configurations> node is not found in xml config file [%1]")
                .arg(doc.FileName));
}

// ---- the older INI form

struct TLegacySection {
    QString Name;
    QStringList Lines;
};

// Sections with their lines as written (blank lines dropped): layout lines
// need not hold "=", so they are kept whole.  Lines before the first
// section belong to no section.
QList<TLegacySection> legacySections(const QStringList &lines)
{
    QList<TLegacySection> out;
    bool inSection = false;
    for (const QString &l : lines) {
        const QString t = l.trimmed();
        if (t.isEmpty())
            continue;
        // "[r0]" opens the section "r0". A line that starts with "[" but has no "]" is treated as
        // an ordinary line, since a layout line may look like that.
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            if (close > 0) {
                out.append({t.mid(1, close - 1), {}});
                inSection = true;
                continue;
            }
        }
        // The untrimmed line is kept, so the leading spaces of a layout line survive.
        if (inSection)
            out.last().Lines << l;
    }
    return out;
}

// The integer value of a key of the section (the first section of the
// name, without case), or -1 when it is missing or no number.
int legacyInteger(const QList<TLegacySection> &sections, const QString &section, const QString &key)
{
    for (const TLegacySection &s : sections) {
        if (s.Name.trimmed().compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &l : s.Lines) {
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            if (eq < 0 || l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const int v = l.mid(eq + 1).trimmed().toInt(&ok);
            // The first line with the key decides, even if its value is no number.
            return ok ? v : -1;
        }
        // Later sections of the same name are not searched.
        return -1;
    }
    return -1;
}

void setLines(TStringList &target, const QStringList &lines)
{
    target.Clear();
    for (const QString &l : lines)
        target.Add(l);
}

} // namespace panelconfig_cpp

// ---------------------------------------------------------------- TConfigList

TRolesList *TConfigList::GetRoles(int Index) const
{
    // The cast is unchecked, so the list may hold only items added with a TRolesList, as AddConfig
    // and AssignConfigs do.
    return static_cast<TRolesList *>(GetObject(Index));
}

int TConfigList::AddConfig(const QString &Code, const QString &Caption)
{
    auto *r = new TRolesList;
    r->Code = Code;
    // The item text is "Code=Caption", from which Names gives the code and ValueFromIndex the
    // caption. No check for duplicates is made here; a caller that needs one asks IndexOfCode
    // first.
    return AddObject(Code + QLatin1Char('=') + Caption, r);
}

int TConfigList::IndexOfCode(const QString &Code) const
{
    for (int i = 0; i < Count(); ++i)
        if (Names(i).compare(Code, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns the code of the configuration whose role list holds the role, compared without case. An
// empty role finds nothing.
QString TConfigList::FindCodeByRole(const QString &Role) const
{
    if (Role.isEmpty())
        return QString();
    QString found;
    for (int i = 0; i < Count(); ++i) {
        const TRolesList *r = GetRoles(i);
        for (int k = 0; k < r->Count(); ++k)
            if (r->Get(k).compare(Role, Qt::CaseInsensitive) == 0) {
                found = Names(i);
                // Leaves only the inner loop. The outer one goes on, so when several
                // configurations list the role the last of them is returned.
                break;
            }
    }
    return found;
}

// Makes a deep copy: each item gets a new TRolesList, so changing one list doesn't change the
// other. Source must be another list, because this one is cleared first.
void TConfigList::AssignConfigs(const TConfigList &Source)
{
    Clear();
    for (int i = 0; i < Source.Count(); ++i) {
        const TRolesList *s = Source.GetRoles(i);
        auto *r = new TRolesList;
        r->Assign(*s);
        // The layout, the code and the role type are separate members beside the role lines, so
        // each is copied by its own statement.
        r->Layout.Assign(s->Layout);
        r->Code = s->Code;
        r->RoleType = s->RoleType;
        AddObject(Source.Get(i), r);
    }
}

// Fills the list from the older INI form. The default configuration is added first, so the list
// has the code "0" even when the file name is empty or the file can't be opened.
void TConfigList::LoadLegacy(const QString &FileName, const TRoleCodeOfId &RoleCodeOf)
{
    Clear();
    const int def = AddConfig(panelconfig_cpp::code0(), QString::fromLatin1(DefaultPanelConfigCaption));
    if (FileName.isEmpty())
        return;
    QFile f(orvwin::LocalPath(FileName));
    if (!QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly))
        return;
    // Checked before the read, so that an oversized file isn't loaded into memory.
    if (f.size() > panelconfig_cpp::MaxFileSize)
        throw Exception(QStringLiteral("TFormDsgnControl: legacy config file is too large [%1]").arg(FileName));
    TStringList all;
    // The older files are in code page 1251, unlike the XML form.
    all.SetText(Cp1251::decode(f.readAll()));
    const QStringList lines = all.ToStringList();
    const QList<panelconfig_cpp::TLegacySection> sections = panelconfig_cpp::legacySections(lines);
    // -1 also stands for a missing section, a missing key or a value that is no number.
    if (panelconfig_cpp::legacyInteger(sections, QStringLiteral("Convert"), QStringLiteral("ConfigConverted")) == -1) {
        // Older still: the whole file is the default layout.
        GetRoles(def)->Layout.Assign(all);
        return;
    }
    for (const panelconfig_cpp::TLegacySection &s : sections) {
        const QString name = s.Name.trimmed();
        if (name.compare(QLatin1String("Convert"), Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare(QLatin1String("r0"), Qt::CaseInsensitive) == 0) {
            // The section "r0" fills the default configuration made above and doesn't add a second
            // one.
            panelconfig_cpp::setLines(GetRoles(def)->Layout, s.Lines);
            continue;
        }
        bool ok = false;
        // The first letter is dropped and the rest must be a number: "r12" gives the id 12.
        // Sections whose names don't fit this are passed over.
        const int id = name.mid(1).toInt(&ok);
        if (!ok)
            continue;
        const QString code = RoleCodeOf ? RoleCodeOf(id) : QString();
        // The role code serves as code, caption and only role of the new configuration.
        TRolesList *r = GetRoles(AddConfig(code, code));
        r->RoleType = false;
        r->Add(code);
        panelconfig_cpp::setLines(r->Layout, s.Lines);
    }
}

// ------------------------------------------------------------ the element tree

QString TPanelXmlElement::Attribute(const QString &AttrName) const
{
    // A missing attribute and an empty one both read as an empty string.
    for (const auto &a : Attributes)
        if (a.first == AttrName)
            return a.second;
    return QString();
}

// Replaces the value in place when the attribute exists, so the attributes keep their order in the
// written file.
void TPanelXmlElement::SetAttribute(const QString &AttrName, const QString &Value)
{
    for (auto &a : Attributes)
        if (a.first == AttrName) {
            a.second = Value;
            return;
        }
    Attributes.append({AttrName, Value});
}

TPanelXmlElement *TPanelXmlElement::AddChild(const QString &ChildName)
{
    Children.push_back(std::make_unique<TPanelXmlElement>());
    Children.back()->Name = ChildName;
    // The element stays owned by this parent. The pointer remains valid when more children are
    // added, because the container holds pointers, but not after the children are cleared.
    return Children.back().get();
}

TPanelXmlElement *TPanelXmlElement::FindChild(const QString &ChildName) const
{
    for (const auto &c : Children)
        if (c->Name == ChildName)
            return c.get();
    return nullptr;
}

void TPanelConfigDocument::LoadFromFile(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        panelconfig_cpp::notLoaded(Path, f.errorString());
    // The size is tested here before reading, and again in LoadFromXml, which can also be called
    // directly with bytes.
    if (f.size() > panelconfig_cpp::MaxFileSize)
        panelconfig_cpp::notLoaded(Path, QStringLiteral("the file is too large"));
    LoadFromXml(f.readAll(), Path);
}

// Builds the tree aside and moves it into Root only at the end, so a failed load leaves the
// document's earlier tree and file name as they were.
void TPanelConfigDocument::LoadFromXml(const QByteArray &Xml, const QString &Source)
{
    if (Xml.size() > panelconfig_cpp::MaxFileSize)
        panelconfig_cpp::notLoaded(Source, QStringLiteral("the file is too large"));
    QXmlStreamReader r(Xml);
    std::unique_ptr<TPanelXmlElement> root;
    // The elements that are started but not yet ended, outermost first; the last one is the parent
    // of the next element. The pointers don't own anything.
    QList<TPanelXmlElement *> open;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::DTD:
            // Refusing the declaration also keeps out entities defined in the document, which
            // could expand to far more text than the file holds. notLoaded throws, so control
            // doesn't run into the next case.
            panelconfig_cpp::notLoaded(Source, QStringLiteral("a document type declaration is not accepted"));
        case QXmlStreamReader::StartElement: {
            // 64 nested elements are accepted, the 65th is refused.
            if (open.size() >= panelconfig_cpp::MaxDepth)
                panelconfig_cpp::notLoaded(Source, QStringLiteral("elements nested too deep"));
            TPanelXmlElement *e;
            if (open.isEmpty()) {
                root = std::make_unique<TPanelXmlElement>();
                root->Name = r.name().toString();
                e = root.get();
            } else {
                e = open.last()->AddChild(r.name().toString());
            }
            for (const QXmlStreamAttribute &a : r.attributes())
                e->Attributes.append({a.qualifiedName().toString(), a.value().toString()});
            open.append(e);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        default:
            // Text, comments and other items are ignored; all data is held in attributes.
            break;
        }
    }
    // The reader also stops at an error, so the end of the loop alone doesn't mean that the
    // document was complete.
    if (r.hasError())
        panelconfig_cpp::notLoaded(
            Source, QStringLiteral("%1 (line %2)").arg(r.errorString(), QString::number(r.lineNumber())));
    if (!root)
        panelconfig_cpp::notLoaded(Source, QStringLiteral("the document has no element"));
    Root = std::move(root);
    FileName = Source;
}

namespace panelconfig_cpp {

// XML 1.0 has no form for the control characters other than tab, line feed
// and carriage return, nor for unpaired surrogates: they are left out, so
// that the file reads again (a layout converted from an INI file may hold
// them).
QString xmlText(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A proper pair is copied as two units, and the increment skips the second, which would
        // otherwise be dropped as unpaired.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            out += s.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 9 && u != 10 && u != 13))
            continue;
        out += c;
    }
    return out;
}

void writeElement(QXmlStreamWriter &w, const TPanelXmlElement &e)
{
    w.writeStartElement(e.Name);
    // A layout with several lines is stored in one attribute. The Qt writer puts line breaks there
    // as character references, so they are not turned into spaces on reading.
    for (const auto &a : e.Attributes)
        w.writeAttribute(a.first, xmlText(a.second));
    for (const auto &c : e.Children)
        writeElement(w, *c);
    w.writeEndElement();
}

} // namespace panelconfig_cpp

QByteArray TPanelConfigDocument::SaveToXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    // Without a root only the XML declaration is written, which LoadFromXml would refuse.
    if (Root)
        panelconfig_cpp::writeElement(w, *Root);
    w.writeEndDocument();
    return out;
}

void TPanelConfigDocument::SaveToFile(const QString &Path) const
{
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed write
    // leaves the old file in place.
    QSaveFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(SaveToXml()) < 0 || !f.commit())
        throw Exception(QStringLiteral("TFormDsgnControl: can not save xml config file [%1]: %2")
                            .arg(Path, f.errorString()));
}

// ------------------------------------------------------------ reading, writing

void ReadPanelConfigurations(TPanelConfigDocument &Doc, const QString &LinkCode, QString &LinkCaption,
                             const QStringList &DefaultLayout, TConfigList &List)
{
    // The root is checked before the list is cleared, so an unsuitable document leaves List
    // unchanged.
    panelconfig_cpp::checkRoot(Doc);
    List.Clear();
    TPanelXmlElement *root = Doc.Root.get();
    // With a link code the matching contexts are read first, then the default context adds the
    // codes still missing. If the link has 0 and A, and the default context has 0, A and B, the
    // list gets the link's 0 and A and the shared B.
    if (!LinkCode.isEmpty()) {
        bool matched = false;
        for (const auto &c : root->Children) {
            if (c->Name != panelconfig_cpp::LinkContext || c->Attribute(QStringLiteral("Value")) != LinkCode)
                continue;
            // A caption given by the caller wins; otherwise the first matching context that has
            // one supplies it.
            if (LinkCaption.isEmpty())
                LinkCaption = c->Attribute(QStringLiteral("Caption"));
            panelconfig_cpp::readConfigs(*c, List, false);
            // The loop goes on after a match: a further context with the same code adds its
            // configurations or updates those already read.
            matched = true;
        }
        if (!matched) {
            // The new context is added to the tree in memory only; it reaches the file when the
            // caller saves the document.
            TPanelXmlElement *e = root->AddChild(panelconfig_cpp::LinkContext);
            e->SetAttribute(QStringLiteral("Value"), LinkCode);
            e->SetAttribute(QStringLiteral("Caption"), LinkCaption);
            panelconfig_cpp::addDefaultConfig(e, DefaultLayout);
            // Read back through the same path as stored contexts, so the list looks the same
            // whether the context was found or just made.
            panelconfig_cpp::readConfigs(*e, List, false);
        }
        // Role configurations are shared by every link context.
        if (const TPanelXmlElement *d = root->FindChild(panelconfig_cpp::DefaultContext))
            panelconfig_cpp::readConfigs(*d, List, true);
        return;
    }
    TPanelXmlElement *d = root->FindChild(panelconfig_cpp::DefaultContext);
    // Only a missing context gets the default layout. One that exists without any configuration
    // leaves the list empty.
    if (!d) {
        d = root->AddChild(panelconfig_cpp::DefaultContext);
        panelconfig_cpp::addDefaultConfig(d, DefaultLayout);
    }
    panelconfig_cpp::readConfigs(*d, List, false);
}

void WritePanelConfigurations(TPanelConfigDocument &Doc, const QString &LinkCode, const QString &LinkCaption,
                              const TConfigList &List)
{
    // A document that was never loaded can be written too: it gets its root element here.
    if (!Doc.Root) {
        Doc.Root = std::make_unique<TPanelXmlElement>();
        Doc.Root->Name = panelconfig_cpp::Configurations;
    }
    TPanelXmlElement *root = Doc.Root.get();
    TPanelXmlElement *target = nullptr;
    if (!LinkCode.isEmpty()) {
        for (const auto &c : root->Children)
            if (c->Name == panelconfig_cpp::LinkContext && c->Attribute(QStringLiteral("Value")) == LinkCode) {
                target = c.get();
                break;
            }
        if (target) {
            // An empty caption from the caller keeps the stored one.
            if (!LinkCaption.isEmpty() && target->Attribute(QStringLiteral("Caption")) != LinkCaption)
                target->SetAttribute(QStringLiteral("Caption"), LinkCaption);
        } else {
            target = root->AddChild(panelconfig_cpp::LinkContext);
            target->SetAttribute(QStringLiteral("Value"), LinkCode);
            target->SetAttribute(QStringLiteral("Caption"), LinkCaption);
        }
    } else {
        target = root->FindChild(panelconfig_cpp::DefaultContext);
        if (!target)
            target = root->AddChild(panelconfig_cpp::DefaultContext);
    }
    // The old configurations are replaced as a whole, so one deleted from List disappears from the
    // document too. The context's own attributes stay, and so do the other contexts.
    target->Children.clear();
    for (int i = 0; i < List.Count(); ++i) {
        const TRolesList *r = List.GetRoles(i);
        TPanelXmlElement *c = target->AddChild(panelconfig_cpp::Config);
        // Code and caption come from the item text of the list, not from the Code member of
        // TRolesList.
        c->SetAttribute(QStringLiteral("Code"), List.Names(i));
        c->SetAttribute(QStringLiteral("Caption"), List.ValueFromIndex(i));
        c->SetAttribute(QStringLiteral("RoleType"), r->RoleType ? QStringLiteral("1") : QStringLiteral("0"));
        c->SetAttribute(QStringLiteral("Roles"), r->CommaText());
        c->SetAttribute(QStringLiteral("Text"), r->Layout.Text());
    }
}

// ------------------------------------------------------------ file names

TPanelConfigFileNames PanelConfigFileNames(const QString &ConfigFileName, const QString &ConfigFilePath,
                                           const QString &ConfigFolder)
{
    QString base = ConfigFileName;
    // Backslashes are turned first, so a Windows path is split the same way on every platform.
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.mid(base.lastIndexOf(QLatin1Char('/')) + 1);
    // Only the last extension is cut: "docs\Invoice.v2.frm" gives "Invoice.v2".
    if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot >= 0)
        base.truncate(dot);
    const QString userExt =
        IncludeTrailingPathDelimiter(orvwin::LocalPath(IncludeTrailingPathDelimiter(ConfigFolder) +
                                                       QStringLiteral("UserExtFields")));
    // The given path applies only to the ".fields" name. The ".xml" name is placed in
    // UserExtFields in either case.
    const QString first =
        ConfigFilePath.isEmpty() ? userExt : IncludeTrailingPathDelimiter(orvwin::LocalPath(ConfigFilePath));
    return {QDir::cleanPath(first + base + QStringLiteral(".fields")),
            QDir::cleanPath(userExt + base + QStringLiteral(".xml"))};
}

QString ChoosePanelConfigFile(const TPanelConfigFileNames &Names)
{
    // The folder of the ".fields" name is created when it is missing, even if the ".xml" name is
    // the one returned.
    const QString folder = QFileInfo(Names.Fields).absolutePath();
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    // An existing ".fields" file is preferred. The ".xml" name is returned without a check that
    // the file exists.
    return QFileInfo(Names.Fields).isFile() ? Names.Fields : Names.Xml;
}

// ------------------------------------------------------------ names and labels

namespace panelconfig_cpp {

// Replaces, token by token, the first occurrence of the token's name and
// delimiter by the name Map gives (empty: no change).
void swapNames(QStringList &layout, QChar delimiter, const std::function<QString(const QString &)> &map)
{
    for (QString &line : layout) {
        // Tokens are read from a copy, so replacements in the line don't disturb the parsing.
        // ParseLayoutToken takes each token off the front of rest, and an empty token ends the
        // line.
        QString rest = line;
        for (;;) {
            TFieldAttribRec attrib;
            QString token;
            ParseLayoutToken(rest, attrib, token, delimiter);
            if (token.isEmpty())
                break;
            const QString name = LayoutTokenName(token);
            const QString to = map(name);
            if (to.isEmpty())
                continue;
            // The delimiter is part of the searched text, so "Sum;" is not found in "SumTotal;". A
            // name that isn't followed by the delimiter in the line is left as it is.
            const qsizetype at = line.indexOf(name + delimiter);
            if (at >= 0)
                line.replace(at, name.size() + 1, to + delimiter);
        }
    }
}

} // namespace panelconfig_cpp

// A field without a label gives an empty result, which swapNames takes as no change, so its name
// stays in the layout.
void LabelsFromFieldNames(QStringList &Layout, const TPanelFieldNames &Fields, QChar Delimiter)
{
    panelconfig_cpp::swapNames(Layout, Delimiter, [&Fields](const QString &name) {
        for (const auto &f : Fields)
            if (f.first.compare(name, Qt::CaseInsensitive) == 0)
                return f.second;
        return QString();
    });
}

// The reverse of LabelsFromFieldNames. The first field with the label is taken, so labels must be
// unique for a layout to come back with the same names.
void FieldNamesFromLabels(QStringList &Layout, const TPanelFieldNames &Fields, QChar Delimiter)
{
    panelconfig_cpp::swapNames(Layout, Delimiter, [&Fields](const QString &name) {
        for (const auto &f : Fields)
            if (!f.second.isEmpty() && f.second.compare(name, Qt::CaseInsensitive) == 0)
                return f.first;
        return QString();
    });
}

// ------------------------------------------------------------ the choice

QString ChoosePanelConfigCode(const TConfigList &List, const QString &TypicalUser, const QString &TypicalUsersFile,
                              const QString &RoleCode)
{
    QString code;
    // The typical user is looked up among the roles of the configurations, and only when a typical
    // users file is set as well.
    if (!TypicalUser.isEmpty() && !TypicalUsersFile.isEmpty())
        code = List.FindCodeByRole(TypicalUser);
    if (code.isEmpty())
        code = List.FindCodeByRole(RoleCode);
    // The fallback is the code "0" itself; whether List holds it is not checked.
    return code.isEmpty() ? panelconfig_cpp::code0() : code;
}

QString &TypicalUserCode()
{
    // One value for the whole program, empty until someone assigns to the returned reference.
    static QString value;
    return value;
}

QString &TypicalUsersLookupFile()
{
    static QString value;
    return value;
}
