/*
 * Remembers the answers a user gave to dialogs, keyed by dialog type, button captions and a key.
 * The filer, one per process, builds a parameter holding the stored or default answer and later
 * stores or deletes it through its current configuration. The XML configuration keeps a tree of
 * nodes, root, type, buttons, key, with the answer as the text of the last one, and a cache of
 * found values in front of it. A small reader and writer turn that tree into the file and back.
 * Changes are saved at once, and the filer cannot be used after its finalization.
 */
#include "orv_lib/common/app/userdialogs.h"

#include "orv_lib/common/app/appfactory.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>

#include <algorithm>

namespace userdialogs_cpp {

// ------------------------------------------------------------- the reader

class Reader
{
public:
    explicit Reader(const QString &text) : s_(text) {}

    // Returns the root element, or null when the text holds nothing but blanks, comments and
    // declarations. Any damage raises EReadError through fail.
    std::unique_ptr<TUserDialogsNode> Parse()
    {
        std::unique_ptr<TUserDialogsNode> root;
        while (true) {
            skipMisc();
            if (atEnd())
                break;
            if (s_[p_] != u'<')
                fail(QStringLiteral("text outside the root element"));
            if (root)
                fail(QStringLiteral("a second root element"));
            root = element(nullptr, 0);
        }
        return root;
    }

private:
    bool atEnd() const { return p_ >= s_.size(); }

    [[noreturn]] void fail(const QString &what) const
    {
        int line = 1 + int(std::count(s_.begin(), s_.begin() + std::min<qsizetype>(p_, s_.size()), u'\n'));
        throw EReadError(Format(QStringLiteral("UserDialogs.cfg: %s at line %d"), what, line));
    }

    bool startsWith(const char *lit) const { return QStringView(s_).mid(p_).startsWith(QLatin1String(lit)); }

    // Skips up to and past the terminator; damaged when it is missing.
    void skipPast(const char *terminator, const QString &what)
    {
        qsizetype e = s_.indexOf(QLatin1String(terminator), p_);
        if (e < 0)
            fail(what);
        p_ = e + qsizetype(qstrlen(terminator));
    }

    // Blanks, declarations, comments and document types between elements.
    void skipMisc()
    {
        while (!atEnd()) {
            // The comment test must come before the general "<!" test, or a comment containing ">"
            // would end at that character.
            if (s_[p_].isSpace())
                ++p_;
            else if (startsWith("<?"))
                skipPast("?>", QStringLiteral("unterminated declaration"));
            else if (startsWith("<!--"))
                skipPast("-->", QStringLiteral("unterminated comment"));
            else if (startsWith("<!"))
                skipPast(">", QStringLiteral("unterminated document type"));
            else
                break;
        }
    }

    // The text between '<' (at p_) and the next '>'; p_ moves past it.
    QString tagText()
    {
        // The first ">" ends the tag, so one inside a name must be written as a reference, as
        // escapeText does. "<Yes-No>" gives "Yes-No".
        qsizetype e = s_.indexOf(u'>', p_);
        if (e < 0)
            fail(QStringLiteral("unterminated tag"));
        QString t = s_.mid(p_ + 1, e - p_ - 1);
        p_ = e + 1;
        return t;
    }

    // The store is four levels deep; a deeper document is damaged, and
    // reading it by recursion must not run out of stack.
    static constexpr int MaxDepth = 256;

    std::unique_ptr<TUserDialogsNode> element(TUserDialogsNode *parent, int depth)
    {
        // The root has depth 0, so depth 255 is the last one accepted.
        if (depth >= MaxDepth)
            fail(QStringLiteral("elements nested deeper than %1").arg(MaxDepth));
        // The whole tag text is the name, blanks included, because captions and keys serve as
        // names. Attributes are not split off. A closing slash marks an element without content.
        QString tag = tagText();
        bool empty = tag.endsWith(u'/');
        if (empty)
            tag.chop(1);
        if (tag.isEmpty())
            fail(QStringLiteral("an element without a name"));
        auto node = std::make_unique<TUserDialogsNode>(decode(tag));
        node->Parent = parent;
        if (empty)
            return node;
        QString text;
        while (true) {
            if (atEnd())
                fail(QStringLiteral("element <%1> is not closed").arg(node->Name));
            if (s_[p_] != u'<') {
                // Plain text runs to the next "<". Without one it runs to the end, and the next
                // pass of the loop reports the element as not closed.
                qsizetype e = s_.indexOf(u'<', p_);
                if (e < 0)
                    e = s_.size();
                text += decode(s_.mid(p_, e - p_));
                p_ = e;
            } else if (startsWith("</")) {
                // Moves onto the slash, since tagText skips one character at the current position:
                // "</Yes>" then gives "Yes".
                ++p_;
                // Both names are compared after decoding, so they may be written with different
                // references and still match.
                QString closing = decode(tagText());
                if (closing != node->Name)
                    fail(QStringLiteral("</%1> closes <%2>").arg(closing, node->Name));
                break;
            } else if (startsWith("<![CDATA[")) {
                qsizetype e = s_.indexOf(QLatin1String("]]>"), p_);
                if (e < 0)
                    fail(QStringLiteral("unterminated character data"));
                // Character data is taken as written, without decoding; 9 is the length of its
                // opening mark and 3 that of its end mark.
                text += s_.mid(p_ + 9, e - p_ - 9);
                p_ = e + 3;
            } else if (startsWith("<!--")) {
                skipPast("-->", QStringLiteral("unterminated comment"));
            } else if (startsWith("<?")) {
                skipPast("?>", QStringLiteral("unterminated declaration"));
            } else {
                node->Children.push_back(element(node.get(), depth + 1));
            }
        }
        // Text counts only in an element without children; between child elements it is just the
        // indentation the writer put there.
        node->Text = node->Children.empty() ? text.trimmed() : QString();
        return node;
    }

    // Character and entity references back to characters; an unknown
    // reference stays as written.
    static QString decode(const QString &raw)
    {
        if (!raw.contains(u'&'))
            return raw;
        QString out;
        qsizetype i = 0;
        while (i < raw.size()) {
            if (raw[i] != u'&') {
                out += raw[i++];
                continue;
            }
            // The reference runs to the next semicolon, however far. In "a & b &lt; c" the first
            // "&" yields " b &lt", which is unknown, so only that "&" is copied and the later
            // "&lt;" is still decoded.
            qsizetype semi = raw.indexOf(u';', i);
            QString ent = semi > i ? raw.mid(i + 1, semi - i - 1) : QString();
            QString rep;
            if (ent == QLatin1String("lt"))
                rep = QStringLiteral("<");
            else if (ent == QLatin1String("gt"))
                rep = QStringLiteral(">");
            else if (ent == QLatin1String("amp"))
                rep = QStringLiteral("&");
            else if (ent == QLatin1String("quot"))
                rep = QStringLiteral("\"");
            else if (ent == QLatin1String("apos"))
                rep = QStringLiteral("'");
            else if (ent.startsWith(u'#') && ent.size() > 1) {
                bool ok = false;
                // Both number forms are read: "#47" is decimal and gives "/", "#x41" is
                // hexadecimal and gives "A". Zero and values above the Unicode range stay as
                // written.
                uint code = ent.startsWith(QLatin1String("#x")) ? ent.mid(2).toUInt(&ok, 16) : ent.mid(1).toUInt(&ok);
                if (ok && code > 0 && code <= 0x10FFFF)
                    rep = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            }
            if (rep.isEmpty()) {
                out += raw[i++];
                continue;
            }
            out += rep;
            i = semi + 1;
        }
        return out;
    }

    QString s_;
    qsizetype p_ = 0;
};

// Picks the encoding: a UTF-8 byte order mark decides first, then a declaration at the very start
// naming windows-1251, otherwise UTF-8. Text that fails to decode in that last case raises
// EReadError, which the store treats as a damaged file.
QString bytesToText(const QByteArray &data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    // The declaration's encoding, when one is given.
    qsizetype end = data.startsWith("<?") ? data.indexOf("?>") : -1;
    if (end > 0) {
        QByteArray decl = data.left(end).toLower();
        if (decl.contains("windows-1251") || decl.contains("cp1251"))
            return Cp1251::decode(data);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        throw EReadError(QStringLiteral("UserDialogs.cfg: the text is not UTF-8"));
    return text;
}

// ------------------------------------------------------------- the writer

QString escapeText(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

// Makes a name safe to stand as a whole tag. escapeText must run first, or the "&" of the
// references added here would itself be escaped. The reader's decode turns them back.
QString escapeName(const QString &s)
{
    QString out = escapeText(s);
    // A trailing slash would read as an element without content, so "Yes/" is written as
    // "Yes&#47;".
    if (out.endsWith(u'/'))
        out = out.left(out.size() - 1) + QLatin1String("&#47;");
    // A leading "?" or "!" would make the reader take the tag for a declaration or a comment.
    if (out.startsWith(u'?'))
        out = QLatin1String("&#63;") + out.mid(1);
    else if (out.startsWith(u'!'))
        out = QLatin1String("&#33;") + out.mid(1);
    return out;
}

// Appends one node and its children, two blanks of indentation per level, so a node at depth 2
// starts after four. A node with children is written without its own text, matching what the
// reader keeps.
void writeNode(const TUserDialogsNode &n, int depth, QString &out)
{
    QString indent(depth * 2, u' ');
    QString name = escapeName(n.Name);
    if (n.Children.empty()) {
        if (n.Text.isEmpty())
            out += indent + u'<' + name + QLatin1String("/>\r\n");
        else
            out += indent + u'<' + name + u'>' + escapeText(n.Text) + QLatin1String("</") + name +
                   QLatin1String(">\r\n");
        return;
    }
    out += indent + u'<' + name + QLatin1String(">\r\n");
    for (const auto &c : n.Children)
        writeNode(*c, depth + 1, out);
    out += indent + QLatin1String("</") + name + QLatin1String(">\r\n");
}

// A text that is an integer, else -1 (as the stored index).
int textValue(const QString &text)
{
    // "3" gives 3; an empty text or "abc" gives -1, which Exists takes as nothing stored.
    bool ok = false;
    int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

// Lets no exception out, because the XML store calls it while it is already handling a damaged
// file.
void writeLog(const QString &line)
{
    try {
        TOrvAppComponentFactory::Instance().GetAppEvent()->WriteLog(line);
    } catch (...) {
        // No event sink any more (end of the process): the line is dropped.
    }
}

TOrvMsgDlgUserChoiceParamFiler *filerInstance = nullptr;
// Stays true once set, so Instance raises instead of creating a second filer during shutdown.
bool filerDestroyed = false;

TConfigBoolReader &boolReader()
{
    // A local static is created on first call, so a reader can be registered from another unit's
    // static initialization, whatever the order.
    static TConfigBoolReader reader;
    return reader;
}

// Its destructor runs with those of the static objects at the end of the process and ends the
// filer there.
struct FilerFinalizer {
    ~FilerFinalizer() { TOrvMsgDlgUserChoiceParamFiler::FinalizeInstance(); }
};
FilerFinalizer filerFinalizer;

} // namespace userdialogs_cpp

// ------------------------------------------------------------ parameters

TOrvMsgDlgUserChoiceParamFilerKey::TOrvMsgDlgUserChoiceParamFilerKey(unsigned char DlgType, const QString &Key,
                                                                     const QString &ButtonsText)
    : ButtonsText(ButtonsText), Key(Key), DlgType(DlgType)
{
}

// Answers for its own interface and leaves other identifiers to the base class; the Supports
// methods below work the same way.
bool TOrvMsgDlgUserChoiceParamFilerKey::Supports(const TIID &iid) const
{
    return iid == IOrvMsgDlgUserChoiceParamFilerKey::IID || TOrvInterfacedObject::Supports(iid);
}

TOrvMsgDlgUserChoiceParam::TOrvMsgDlgUserChoiceParam(const IOrvMsgDlgUserChoiceParamFilerKeyPtr &Key, int Value,
                                                     bool Remember)
    : Key(Key), Value(Value), Remember(Remember)
{
}

bool TOrvMsgDlgUserChoiceParam::Supports(const TIID &iid) const
{
    return iid == IOrvMsgDlgUserChoiceParam::IID || TOrvInterfacedObject::Supports(iid);
}

TOrvMsgDlgUserChoiceParamNull::TOrvMsgDlgUserChoiceParamNull(const IOrvMsgDlgUserChoiceParamFilerKeyPtr &Key)
    : Key(Key)
{
}

bool TOrvMsgDlgUserChoiceParamNull::Supports(const TIID &iid) const
{
    return iid == IOrvMsgDlgUserChoiceParam::IID || TOrvInterfacedObject::Supports(iid);
}

bool TMsgDlgUserChoiceParamFilerConfigDef::Supports(const TIID &iid) const
{
    return iid == IOrvMsgDlgUserChoiceParamFilerConfig::IID || TOrvInterfacedObject::Supports(iid);
}

// ---------------------------------------------------------------- document

TUserDialogsNode *TUserDialogsNode::Child(const QString &name) const
{
    for (const auto &c : Children)
        if (c->Name == name)
            return c.get();
    return nullptr;
}

// Searches the whole subtree depth first: a child's descendants are tried before its next sibling,
// and the first match wins.
TUserDialogsNode *TUserDialogsNode::Find(const QString &name) const
{
    for (const auto &c : Children) {
        if (c->Name == name)
            return c.get();
        if (TUserDialogsNode *n = c->Find(name))
            return n;
    }
    return nullptr;
}

// Does not check for a node of the same name; Write looks with Child first. The parent owns the
// new node, and the returned pointer stays valid while siblings are added, because each node is
// allocated on its own.
TUserDialogsNode *TUserDialogsNode::Append(const QString &name)
{
    Children.push_back(std::make_unique<TUserDialogsNode>(name));
    Children.back()->Parent = this;
    return Children.back().get();
}

// Destroys the child with its subtree, so pointers into it are invalid afterwards. A node that is
// not a direct child is ignored.
void TUserDialogsNode::Remove(TUserDialogsNode *child)
{
    auto it = std::find_if(Children.begin(), Children.end(), [child](const auto &c) { return c.get() == child; });
    if (it != Children.end())
        Children.erase(it);
}

std::unique_ptr<TUserDialogsNode> ReadUserDialogsDocument(const QByteArray &Data)
{
    userdialogs_cpp::Reader reader(userdialogs_cpp::bytesToText(Data));
    return reader.Parse();
}

QByteArray WriteUserDialogsDocument(const TUserDialogsNode &Root)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    userdialogs_cpp::writeNode(Root, 0, out);
    return out.toUtf8();
}

// ------------------------------------------------------------- XML store

QString TMsgDlgUserChoiceParamFilerConfigXMLCashe::CacheKey(const IOrvMsgDlgUserChoiceParamFilerKey &Key)
{
    QString type, buttons, key;
    Key.GetDlgTypeText(type);
    Key.GetButtonsText(buttons);
    Key.GetKey(key);
    // The separator keeps the parts apart: without it "ab" and "c" would give the same cache key
    // as "a" and "bc".
    return type + QLatin1String("%5C%") + buttons + QLatin1String("%5C%") + key;
}

bool TMsgDlgUserChoiceParamFilerConfigXMLCashe::Find(const QString &CacheKey, int &Value) const
{
    auto it = values_.constFind(CacheKey);
    if (it == values_.constEnd())
        return false;
    Value = it.value();
    return true;
}

// Loads the store and always ends with a root node, so the other methods can use root_ without a
// null test.
TMsgDlgUserChoiceParamFilerConfigXML::TMsgDlgUserChoiceParamFilerConfigXML(const QString &FileName)
    : fileName_(FileName)
{
    QFile f(FileName);
    if (f.exists()) {
        try {
            if (!f.open(QIODevice::ReadOnly))
                throw EReadError(Format(QStringLiteral("UserDialogs.cfg: cannot read the file (%s)"), f.errorString()));
            root_ = ReadUserDialogsDocument(f.readAll());
            // An empty document of another root would be replaced by a new
            // one at the first change: it goes aside like a damaged file.
            if (root_ && root_->Children.empty() && root_->Text.isEmpty() && !Valid())
                throw EReadError(Format(QStringLiteral("UserDialogs.cfg: the root element is <%s>, not <%s>"),
                                        root_->Name, QString::fromLatin1(RootName)));
        } catch (const Exception &e) {
            // Closed before the rename, since Windows does not rename a file that is held open
            // this way.
            f.close();
            // A damaged store must not stop the program: keep the file aside
            // for the user and start with nothing remembered.
            QString bad = FileName + QLatin1String(".bad");
            // QFile::rename does not overwrite, so an earlier .bad file has to go first; only the
            // latest damaged file is kept.
            QFile::remove(bad);
            bool moved = QFile::rename(FileName, bad);
            if (moved)
                userdialogs_cpp::writeLog(Format(QStringLiteral("Remembered dialog choices: %s; the file %s is moved to %s"),
                                                 e.Message(), FileName, bad));
            else
                userdialogs_cpp::writeLog(Format(
                    QStringLiteral("Remembered dialog choices: %s; the file %s cannot be moved aside and is left unchanged"),
                    e.Message(), FileName));
            // When the file could not be moved, saving is switched off, so the user's file is not
            // overwritten. Choices then last only as long as this object.
            writable_ = moved;
            root_.reset();
        }
    }
    // Covers a missing, empty or damaged file as well as a bare root element; each starts with a
    // fresh root under the expected name.
    if (!root_ || (root_->Children.empty() && root_->Text.isEmpty()))
        root_ = std::make_unique<TUserDialogsNode>(QString::fromLatin1(RootName));
}

TMsgDlgUserChoiceParamFilerConfigXML::~TMsgDlgUserChoiceParamFilerConfigXML() = default;

bool TMsgDlgUserChoiceParamFilerConfigXML::Supports(const TIID &iid) const
{
    return iid == IOrvMsgDlgUserChoiceParamFilerConfig::IID || TOrvInterfacedObject::Supports(iid);
}

// False for a document with content under another root name. Exists then finds nothing and Write
// and Delete do nothing, so such a file stays as it is.
bool TMsgDlgUserChoiceParamFilerConfigXML::Valid() const
{
    return root_ && root_->Name.compare(QLatin1String(RootName), Qt::CaseInsensitive) == 0;
}

TUserDialogsNode *TMsgDlgUserChoiceParamFilerConfigXML::findKeyNode(const IOrvMsgDlgUserChoiceParamFilerKey &Key,
                                                                   bool *pathFound) const
{
    // pathFound tells whether the type and buttons nodes exist even when the key node does not;
    // Delete uses it to decide about saving.
    if (pathFound)
        *pathFound = false;
    QString type, buttons, key;
    Key.GetDlgTypeText(type);
    Key.GetButtonsText(buttons);
    Key.GetKey(key);
    TUserDialogsNode *t = root_->Find(type);
    TUserDialogsNode *b = t ? t->Find(buttons) : nullptr;
    if (!b)
        return nullptr;
    if (pathFound)
        *pathFound = true;
    return b->Find(key);
}

bool TMsgDlgUserChoiceParamFilerConfigXML::Exists(const IOrvMsgDlgUserChoiceParamFilerKey &Key)
{
    int v;
    QString ck = TMsgDlgUserChoiceParamFilerConfigXMLCashe::CacheKey(Key);
    // Only found values are cached, so a missing key is looked up in the tree again on each call.
    if (cache_.Find(ck, v))
        return true;
    if (!Valid())
        return false;
    TUserDialogsNode *n = findKeyNode(Key, nullptr);
    if (!n)
        return false;
    // A text that is no number or is negative counts as nothing stored, and the dialog is asked as
    // usual.
    v = userdialogs_cpp::textValue(n->Text);
    if (v < 0)
        return false;
    cache_.Put(ck, v);
    return true;
}

int TMsgDlgUserChoiceParamFilerConfigXML::Read(const IOrvMsgDlgUserChoiceParamFilerKey &Key)
{
    int v = -1;
    // Exists puts a found value into the cache, so the lookup after it succeeds; otherwise -1 is
    // returned.
    if (Exists(Key))
        cache_.Find(TMsgDlgUserChoiceParamFilerConfigXMLCashe::CacheKey(Key), v);
    return v;
}

void TMsgDlgUserChoiceParamFilerConfigXML::Write(const IOrvMsgDlgUserChoiceParamFilerKey &Key, int Value)
{
    // Negative values are refused because -1 means nothing stored. An unchanged value returns
    // early and spares rewriting the file.
    if (!Valid() || Value < 0 || Value == Read(Key))
        return;
    QString type, buttons, key;
    Key.GetDlgTypeText(type);
    Key.GetButtonsText(buttons);
    Key.GetKey(key);
    // Walks down type, buttons and key, creating each missing level. The answer 1 to a Yes-No
    // dialog ends as the text "1" of the key node.
    TUserDialogsNode *t = root_->Child(type);
    if (!t)
        t = root_->Append(type);
    TUserDialogsNode *b = t->Child(buttons);
    if (!b)
        b = t->Append(buttons);
    TUserDialogsNode *k = b->Child(key);
    if (!k)
        k = b->Append(key);
    k->Text = QString::number(Value);
    save();
    // The cache is updated after the save, so when saving raises, a value cached earlier stays as
    // it was.
    cache_.Put(TMsgDlgUserChoiceParamFilerConfigXMLCashe::CacheKey(Key), Value);
}

void TMsgDlgUserChoiceParamFilerConfigXML::Delete(const IOrvMsgDlgUserChoiceParamFilerKey &Key)
{
    if (!Exists(Key))
        return;
    // The value must leave the cache as well as the tree, or Exists would go on reporting it. The
    // emptied type and buttons nodes stay.
    cache_.Remove(TMsgDlgUserChoiceParamFilerConfigXMLCashe::CacheKey(Key));
    bool pathFound = false;
    TUserDialogsNode *k = findKeyNode(Key, &pathFound);
    if (k)
        k->Parent->Remove(k);
    if (pathFound)
        save();
}

void TMsgDlgUserChoiceParamFilerConfigXML::save()
{
    if (!writable_)
        return;
    // QSaveFile writes to a temporary file and replaces the real one on commit. The commit is
    // reached only after a complete write, so a failure leaves the old file in place and raises
    // EWriteError.
    QSaveFile f(fileName_);
    QByteArray data = WriteUserDialogsDocument(*root_);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw EWriteError(Format(QStringLiteral("Cannot write the file %s: %s"), fileName_, f.errorString()));
}

// ------------------------------------------------------------------- filer

TOrvMsgDlgUserChoiceParamFiler &TOrvMsgDlgUserChoiceParamFiler::Instance()
{
    // Tested before creation, so a call after finalization raises. Creation takes no lock.
    if (userdialogs_cpp::filerDestroyed)
        throw EAssertionFailed(QStringLiteral("TOrvMsgDlgUserChoiceParamFiler.Instance was destroyed"));
    if (!userdialogs_cpp::filerInstance)
        userdialogs_cpp::filerInstance = new TOrvMsgDlgUserChoiceParamFiler();
    return *userdialogs_cpp::filerInstance;
}

void TOrvMsgDlgUserChoiceParamFiler::FinalizeInstance()
{
    delete userdialogs_cpp::filerInstance;
    userdialogs_cpp::filerInstance = nullptr;
    userdialogs_cpp::filerDestroyed = true;
}

TOrvMsgDlgUserChoiceParamFiler::TOrvMsgDlgUserChoiceParamFiler()
    : config_(std::make_shared<TMsgDlgUserChoiceParamFilerConfigDef>())
{
}

bool TOrvMsgDlgUserChoiceParamFiler::Supports(const TIID &iid) const
{
    return iid == IOrvMsgDlgUserChoiceParamFilerSetup::IID || TOrvInterfacedWithoutRefCountObject::Supports(iid);
}

// Null brings back the default configuration, so CreateParam and StoreParam can use config_
// without testing it.
void TOrvMsgDlgUserChoiceParamFiler::SetConfig(const IOrvMsgDlgUserChoiceParamFilerConfigPtr &Config)
{
    if (!Config)
        config_ = std::make_shared<TMsgDlgUserChoiceParamFilerConfigDef>();
    else if (Config != config_)
        config_ = Config;
}

// Builds the buttons part of the key: "Yes" and " No " give "Yes-No". A blank caption becomes
// "Unknow"; that word is part of stored names, so changing it would lose the choices saved under
// it.
QString TOrvMsgDlgUserChoiceParamFiler::JoinButtonCaptions(const QStringList &Buttons)
{
    QStringList parts;
    for (const QString &b : Buttons) {
        QString t = b.trimmed();
        parts << (t.isEmpty() ? QStringLiteral("Unknow") : t);
    }
    return parts.join(u'-');
}

IOrvMsgDlgUserChoiceParamPtr TOrvMsgDlgUserChoiceParamFiler::CreateParam(unsigned char DlgType, const QString &Key,
                                                                         const QStringList &Buttons, int Default)
{
    auto key = std::make_shared<TOrvMsgDlgUserChoiceParamFilerKey>(DlgType, Key, JoinButtonCaptions(Buttons));
    // Without a key nothing can be remembered, so the configuration is not asked and a null
    // parameter is returned.
    if (Key.isEmpty())
        return std::make_shared<TOrvMsgDlgUserChoiceParamNull>(key);
    bool exists = config_->Exists(*key);
    // A stored answer replaces Default and switches Remember on; otherwise the parameter carries
    // Default with Remember off.
    return std::make_shared<TOrvMsgDlgUserChoiceParam>(key, exists ? config_->Read(*key) : Default, exists);
}

void TOrvMsgDlgUserChoiceParamFiler::StoreParam(const IOrvMsgDlgUserChoiceParam &Param)
{
    if (!Param.IsActive())
        return;
    QString key, buttons;
    Param.GetKey(key);
    Param.GetButtonsText(buttons);
    // Rebuilds the key from the parameter's own type, key and joined captions, so it addresses the
    // entry CreateParam looked up.
    TOrvMsgDlgUserChoiceParamFilerKey k(Param.GetDlgType(), key, buttons);
    // With Remember off an earlier stored answer is deleted, so the next CreateParam gets the
    // default again.
    if (Param.GetRemember())
        config_->Write(k, Param.GetValue());
    else
        config_->Delete(k);
}

// ------------------------------------------------------- user switches

void SetConfigBoolReader(const TConfigBoolReader &Reader)
{
    userdialogs_cpp::boolReader() = Reader;
}

bool ReadConfigBool(const QString &Path)
{
    const auto &r = userdialogs_cpp::boolReader();
    // False until a reader is registered.
    return r ? r(Path) : false;
}
