/*
 * Loads and saves a node's subtree as a tagged text file in code page 1251. Loading reads the
 * whole file into a TElem tree first and applies it to the nodes afterwards, so a file found
 * damaged while being read has changed no node. Saving builds the complete text in memory and then
 * replaces the file while holding a write lock. The local storer adds a version number to this:
 * when the number in the user's file is below the published one, the shared copy is read over the
 * local values, and publishing raises both numbers.
 */
#include "cfgxml.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/logfile.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/text/orvstrutils.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/platform/win/sharemode.h"
#include "orv_lib/proto/config/cfgroots.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <vector>

namespace cfgxml_cpp {

// Serves both as the retry count for opening a busy file and as the bound on reopening in
// lockForWrite.
constexpr int kRetries = 100;
constexpr int kRetryDelayMs = 50;
// Deeper nesting is taken for a damaged file (and keeps the stack bounded).
constexpr int kMaxDepth = 200;

QString local(const QString &fileName) { return orvwin::LocalPath(fileName); }

// One element of a file, read before anything is applied.
struct TElem {
    QString name;
    // Attribute lines in the form name="value", with the value still encoded; decoding waits until
    // the line is used.
    QStringList lines;
    // True for an element with a body, even an empty one; false for a leaf closed by "/>". Only a
    // group can have kids.
    bool group = false;
    std::vector<TElem> kids;
};

[[noreturn]] void damaged(const QString &why) { throw ECfgFileDamaged(why); }

// The reading machine of the dialect, one level per call.  The characters
// "<", ">", "=", "/" and the double quote steer it; a value's text is kept
// between its double quotes and decoded when applied.
class TReader
{
public:
    explicit TReader(const QString &text) : s_(text), n_(int(text.size())) {}

    // The root's children.  Empty for a file without a root group.
    std::vector<TElem> ReadRoot()
    {
        std::vector<TElem> out;
        // True means that the root group was opened and closed, after which only blanks and
        // control characters may follow. On false there was no root group and the list stays
        // empty.
        if (readLevel(QString(), true, 0, out))
            for (int i = pos_; i < n_; ++i)
                if (s_[i] > QLatin1Char(' '))
                    damaged(QStringLiteral("text after the closing tag of the root"));
        return out;
    }

private:
    // Tag collects a name after "<", Value the text after "=", and Attrs the attribute names.
    // Outside lies between tags but still collects characters, which is how the name in a closing
    // tag is gathered.
    enum State { Outside, Tag, Value, Attrs };

    // Creating a node under an invalid name raises an exception. Checking while reading reports
    // such a name as file damage before the first node is touched.
    static void checkName(const QString &name)
    {
        if (!IsValidCfgNodeName(name))
            damaged(QStringLiteral("the element name \"%1\" is not a node name").arg(name));
    }

    // Reads up to the closing tag of the level named levelName (the root's
    // name once its opening tag is read); false at the end of the text.
    bool readLevel(QString levelName, bool root, int depth, std::vector<TElem> &out)
    {
        // The root's tag and its children are handled by the same call, at depth 0; each nested
        // group adds one. For <A><B V="1"/></A> the single call takes A as its level name, stores
        // B as a leaf with the line V="1", and returns true at </A>.
        if (depth > kMaxDepth)
            damaged(QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth));
        State st = Outside;
        QString tag, attr, val;
        QStringList lines;
        int quotes = 0;
        bool first = root;
        while (pos_ < n_) {
            const QChar c = s_[pos_++];
            switch (c.unicode()) {
            case '<':
                tag.clear();
                lines.clear();
                st = Tag;
                break;
            case '/':
                // A slash right after "<" starts a closing tag: the state goes back to Outside,
                // the name collects in tag, and the next ">" compares it with the level's name. In
                // Value or Attrs a slash ends the element instead, even between quotes, which is
                // why EncodeCfgValue has to escape it.
                if (st == Tag) {
                    tag.clear();
                    st = Outside;
                } else if (st == Value || st == Attrs) {
                    // The end of a leaf element ("/>").
                    if (!first) {
                        checkName(tag);
                        out.push_back(TElem{tag, lines, false, {}});
                    }
                    // Skips the ">" after the slash. Left in place, it would be taken in state
                    // Outside for the end of a closing tag.
                    ++pos_;
                    st = Outside;
                }
                break;
            case '=':
                val.clear();
                quotes = 0;
                st = Value;
                break;
            case '>':
                if (st == Outside) {
                    // The comparison is exact, including case. A closing tag with another name is
                    // passed over, so the level stays open and may end in the "not closed" error.
                    if (!first && tag == levelName)
                        return true;
                    break;
                }
                if (first) {
                    // The root's own tag: its attributes are not read.
                    first = false;
                    // The root's name is taken from the file and is neither checked nor compared
                    // with the bound node's name.
                    levelName = tag;
                } else {
                    checkName(tag);
                    TElem e{tag, lines, true, {}};
                    // The nested call goes on from the shared position and returns just behind the
                    // child's closing tag, so this level resumes with the next sibling.
                    if (!readLevel(tag, false, depth + 1, e.kids))
                        damaged(QStringLiteral("the element \"%1\" is not closed").arg(tag));
                    out.push_back(std::move(e));
                }
                st = Outside;
                break;
            case '"':
                // The first quote only counts; the second completes the attribute. The line is put
                // together again with its quotes because DecodeCfgValue is given the quoted form.
                if (++quotes == 2) {
                    lines << attr + QStringLiteral("=\"") + val + QLatin1Char('"');
                    attr.clear();
                    val.clear();
                    quotes = 0;
                    st = Attrs;
                }
                break;
            default:
                // Blanks and control characters are kept only inside a value. After a tag name
                // they switch to the attributes, and elsewhere they are dropped, so indentation
                // and line ends have no effect.
                if (c > QLatin1Char(' ')) {
                    if (st == Tag || st == Outside)
                        tag += c;
                    else if (st == Value)
                        val += c;
                    else
                        attr += c;
                } else if (st == Tag) {
                    attr.clear();
                    st = Attrs;
                } else if (st == Value) {
                    val += c;
                }
            }
        }
        if (root && first) {
            // No root group: a root written as a leaf, or nothing.  A tag
            // cut short, or text without any tag, is damage.
            if (st != Outside)
                damaged(QStringLiteral("the file ends inside a tag"));
            // A text without any visible character passes both loops and counts as a valid file
            // without settings. LoadFromFile relies on this, since it creates an empty file where
            // none exists.
            for (const QChar ch : s_)
                if (ch == QLatin1Char('<'))
                    return false;
            for (const QChar ch : s_)
                if (ch > QLatin1Char(' '))
                    damaged(QStringLiteral("no element in the file"));
            return false;
        }
        if (root)
            damaged(QStringLiteral("the root element is not closed"));
        // A nested level that runs out of text only answers false; the caller raises the error
        // because it knows the element's name.
        return false;
    }

    const QString s_;
    const int n_;
    // One position for all levels of the recursion. It may end up one past the text when a slash
    // is the last character, so loops must test it with "<".
    int pos_ = 0;
};

// Writes one node and its subtree; false when nothing was written for it.
bool writeNode(TCfgStorer *storer, TCfgNode *node, int depth, QString &out)
{
    const QStringList attrs = storer->GetAttributes(node);
    if (!storer->ShouldStore(node, attrs))
        return false;
    // Remembers where this element starts, so that the opening tag can be cut off again if the
    // group turns out to hold nothing.
    const qsizetype mark = out.size();
    for (int i = 0; i < depth; ++i)
        out += QLatin1Char('\t');
    out += QLatin1Char('<');
    out += node->Name();
    for (const QString &a : attrs) {
        out += QLatin1Char(' ');
        out += a;
    }
    if (!node->IsGroup()) {
        out += QLatin1String("/>\r\n");
        return true;
    }
    out += QLatin1String(">\r\n");
    bool any = false;
    // The call stands before "|| any" on purpose: the other way round, the first child written
    // would keep all later siblings from being written.
    for (TCfgNode *c : node->Children())
        any = writeNode(storer, c, depth + 1, out) || any;
    // An empty group without attributes is dropped, unless its parent is a dynamic group, where
    // the mere existence of a child is part of the settings. At depth 0 this leaves the whole
    // output empty.
    if (!any && !node->ParentIsDynamicGroup() && attrs.isEmpty()) {
        out.truncate(mark);
        return false;
    }
    for (int i = 0; i < depth; ++i)
        out += QLatin1Char('\t');
    out += QLatin1String("</");
    out += node->Name();
    out += QLatin1String(">\r\n");
    return true;
}

// The first line with that name wins, without regard to case. The found flag tells a missing
// attribute from one whose value is empty.
QString attributeValue(const QStringList &lines, const QString &name, bool *found)
{
    for (const QString &l : lines) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq >= 0 && l.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            *found = true;
            return TCfgStorer::DecodeCfgValue(l.mid(eq + 1));
        }
    }
    *found = false;
    return QString();
}

QByteArray readAll(orvwin::TShareFile &f)
{
    const qint64 size = f.Size();
    return size > 0 ? f.Read(size) : QByteArray();
}

// A free name for a damaged file: name.bad, name.2.bad, ...
QString badName(const QString &path)
{
    QString target = path + QStringLiteral(".bad");
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = path + QLatin1Char('.') + QString::number(i) + QStringLiteral(".bad");
    return target;
}

// Renames the file instead of deleting it, so its contents are kept. A failed rename is only
// logged; in both cases the caller goes on and the load counts as done.
void setAside(const QString &path, const QString &why)
{
    const QString target = badName(path);
    const bool moved = QFile::rename(path, target);
    const QString folder = QFileInfo(path).absolutePath();
    WriteLogLine(folder + QStringLiteral("/CfgErrors.log"),
                 moved ? QStringLiteral("Damaged settings file %1 (%2) moved to %3; its settings start from the "
                                        "defaults")
                             .arg(path, why, target)
                       : QStringLiteral("Damaged settings file %1 (%2) could not be moved aside; its settings start "
                                        "from the defaults")
                             .arg(path, why),
                 1000000);
}

// Holds the write lock of the file as it is on disk now: an open of a file
// that another writer has just replaced is taken again.
std::unique_ptr<orvwin::TShareFile> lockForWrite(const QString &path)
{
    // A writer commits by putting a new file in place of the old one, so a lock may be held on a
    // file that is no longer the one at this path. Comparing inodes detects that and opens again;
    // after attempt 100 the lock just taken is returned as it is.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<orvwin::TShareFile> f =
            OpenFileStreamWithRetry(path, fmOpenWriteDenyAll, kRetryDelayMs, kRetries);
        if (f->Stamp().Inode == orvwin::StatStamp(path).Inode || attempt >= kRetries)
            return f;
    }
}

} // namespace cfgxml_cpp

// ------------------------------------------------------------ file storer

TCfgFileStorer::TCfgFileStorer(const QString &FileName, const QString &SaveFileName)
    : FileName(FileName), SaveFileName(SaveFileName)
{
}

TCfgFileStorer::TCfgFileStorer(const TCfgFileNameFunc &FileNameFunc) : FileNameFunc(FileNameFunc) {}

// The name function is asked on first use and its answer kept, so later changes in what it would
// answer are not noticed. An empty answer is not kept and is asked for again.
QString TCfgFileStorer::GetFileName()
{
    if (FileName.isEmpty() && FileNameFunc)
        FileName = FileNameFunc();
    return FileName;
}

QString TCfgFileStorer::GetSaveFileName() { return SaveFileName.isEmpty() ? GetFileName() : SaveFileName; }

void TCfgFileStorer::Load(bool Force)
{
    // Runs on every call, even when LoadFromFile then returns at once because the file was read
    // before.
    BeforeLoad();
    LoadFromFile(GetFileName(), Force);
}

void TCfgFileStorer::Save() { SaveToFile(GetSaveFileName()); }

void TCfgFileStorer::LoadFromFile(const QString &FileName, bool Force)
{
    // Zero means not read yet. The time is set only at the end, so a load that raised is tried
    // again next time, while a damaged file that was set aside is not.
    if (LastLoadTime != 0 && !Force)
        return;
    const QString path = cfgxml_cpp::local(FileName);
    const auto readWith = [&](int retries) {
        std::unique_ptr<orvwin::TShareFile> f =
            OpenFileStreamWithRetry(path, fmOpenReadDenyWrite, cfgxml_cpp::kRetryDelayMs, retries);
        const QByteArray bytes = cfgxml_cpp::readAll(*f);
        // Closes the file before parsing, which ends the block on writers and lets setAside rename
        // a file that is no longer open here.
        f.reset();
        try {
            LoadFromStream(bytes);
        } catch (const ECfgFileDamaged &e) {
            cfgxml_cpp::setAside(path, e.Message());
        }
    };
    try {
        // The first try does not wait, so a missing file costs no delay. If it fails although the
        // file exists, another process may be holding it, and the full number of retries follows.
        // If there is no file, an empty one is created along with its folder.
        readWith(0);
    } catch (const Exception &) {
        if (QFileInfo::exists(path)) {
            readWith(cfgxml_cpp::kRetries);
        } else {
            const QString folder = QFileInfo(path).absolutePath();
            QFile empty(path);
            if (!QDir().mkpath(folder) || !empty.open(QIODevice::WriteOnly))
                throw EFCreateError(Format(QStringLiteral("TCfgFileStorer.LoadFromFile - %s"),
                                           Format(QStringLiteral("Cannot create file \"%s\". %s"), path,
                                                  empty.errorString())));
        }
    }
    LastLoadTime = Now();
}

void TCfgFileStorer::SaveToFile(const QString &FileName)
{
    // The text is built before any file is touched. When there is nothing to store, the file on
    // disk stays as it is.
    const QByteArray bytes = SaveToStream();
    if (bytes.isEmpty())
        return;
    IniFileForget(FileName);
    const QString path = cfgxml_cpp::local(FileName);
    const auto fail = [](const QString &why) {
        throw EFCreateError(Format(QStringLiteral("TCfgFileStorer.SaveToFile - %s"), why));
    };
    // Held until the method returns, past the commit below, so writers that take this lock follow
    // one another. It only guards; the bytes go through QSaveFile.
    std::unique_ptr<orvwin::TShareFile> lock;
    try {
        lock = cfgxml_cpp::lockForWrite(path);
    } catch (const Exception &e) {
        fail(e.Message());
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed or short
    // write leaves the old settings intact.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        fail(Format(QStringLiteral("Cannot create file \"%s\". %s"), path, out.errorString()));
}

// ------------------------------------------------------------- XML storer

TCfgXmlStorer::TCfgXmlStorer(const QString &FileName, const QString &SaveFileName)
    : TCfgFileStorer(FileName, SaveFileName), CreateUnknownNodes(true)
{
}

// Unlike the constructor taking file names, this one does not set CreateUnknownNodes to true.
TCfgXmlStorer::TCfgXmlStorer(const TCfgFileNameFunc &FileNameFunc) : TCfgFileStorer(FileNameFunc) {}

QStringList TCfgXmlStorer::GetAttributes(TCfgNode *Node)
{
    QStringList lines = TCfgStorer::GetAttributes(Node);
    // A time of zero means none and is not written. A time stamp also counts as an attribute, so
    // it keeps an otherwise empty group from being cut off in writeNode.
    if (StoreModificationTimes) {
        if (Node->UserModified != 0)
            lines << QStringLiteral("UserModified=") + EncodeCfgValue(DateTimeToStrDotted(Node->UserModified));
        if (Node->AdminModified != 0)
            lines << QStringLiteral("AdminModified=") + EncodeCfgValue(DateTimeToStrDotted(Node->AdminModified));
    }
    return lines;
}

void TCfgXmlStorer::ApplyAttributes(TCfgNode *Node, const QStringList &Attributes)
{
    TCfgStorer::ApplyAttributes(Node, Attributes);
    // A time stamp that does not read leaves the node's as it was.
    const auto stamp = [&Attributes](const char *name, TDateTime &target) {
        bool found = false;
        const QString text = cfgxml_cpp::attributeValue(Attributes, QLatin1String(name), &found);
        if (!found)
            return;
        try {
            target = StrToDateTimeDotted(text);
        } catch (const EConvertError &) {
        }
    };
    // Time stamps found in a file are read whatever StoreModificationTimes says; that setting
    // governs writing only.
    stamp("UserModified", Node->UserModified);
    stamp("AdminModified", Node->AdminModified);
}

namespace cfgxml_cpp {
// The child of that name.  Files list the children in the tree's order,
// so the one after the last found is tried first.
TCfgNode *findChild(TCfgNode *node, const QString &name, size_t &hint)
{
    const std::vector<TCfgNode *> &kids = node->Children();
    // With children A, B, C, D and a file listing A, C, D, A matches at 0, C misses at 1 and is
    // searched for, which moves the hint to 3, and D matches there directly.
    if (hint < kids.size() && kids[hint]->Name().compare(name, Qt::CaseInsensitive) == 0)
        return kids[hint++];
    const int i = node->IndexOfChildName(name);
    if (i < 0)
        return nullptr;
    hint = size_t(i) + 1;
    return kids[size_t(i)];
}

void apply(TCfgXmlStorer *storer, TCfgNode *node, const std::vector<TElem> &elems)
{
    size_t hint = 0;
    for (const TElem &e : elems) {
        TCfgNode *child = findChild(node, e.name, hint);
        if (!e.group) {
            // A leaf unknown to the tree is skipped unless CreateUnknownNodes is set. Unknown
            // groups are created below in either case.
            if (child || storer->CreateUnknownNodes)
                storer->ApplyAttributes(child ? child : node->GetNode(e.name), e.lines);
            continue;
        }
        // Must come before the recursion, since it may empty the child, and would otherwise throw
        // away what was just read.
        storer->PrepareChild(node, e.name);
        if (!child)
            child = node->GetNode(e.name);
        apply(storer, child, e.kids);
        storer->ApplyAttributes(child, e.lines);
    }
}
} // namespace cfgxml_cpp

void TCfgXmlStorer::LoadFromStream(const QByteArray &Bytes)
{
    // ReadRoot finishes or raises before apply starts; the values take effect only for a file that
    // was read through to its end.
    cfgxml_cpp::TReader reader(Cp1251::decode(Bytes));
    const std::vector<cfgxml_cpp::TElem> elems = reader.ReadRoot();
    cfgxml_cpp::apply(this, Node, elems);
}

QByteArray TCfgXmlStorer::SaveToStream()
{
    QString out;
    cfgxml_cpp::writeNode(this, Node, 0, out);
    return Cp1251::encode(out);
}

// ------------------------------------------------------------ shared copies

namespace cfgxml_cpp {
const QString kServerFileVersion = QStringLiteral("ServerFileVersion");

// The number is an ordinary child of the bound node, so it travels inside the settings file. The
// default of -1 stands for no number: two files without one compare as equal, and the first
// published number, 0, is already newer.
TCfgNode *serverFileVersion(TCfgNode *root)
{
    TCfgNode *n = root->GetNode(kServerFileVersion);
    // Setting a default again would put a node that is being loaded back
    // to it.
    if (!n->HasDefault() || n->DefaultText() != QLatin1String("-1"))
        n->SetDefaultInteger(-1);
    return n;
}
} // namespace cfgxml_cpp

TCfgLocalXmlStorer::TCfgLocalXmlStorer(const QString &FileName, const QString &SaveFileName)
    : TCfgXmlStorer(FileName, SaveFileName)
{
}

void TCfgLocalXmlStorer::Load(bool Force)
{
    // Reading a node's value can itself trigger a load, which may lead back here while the first
    // load is still running.
    if (Reloading)
        return;
    Reloading = true;
    const auto reloaded = OnScopeExit([this] { Reloading = false; });
    // Created with its default before the file is read, because reading a value without a default
    // raises.
    TCfgNode *version = cfgxml_cpp::serverFileVersion(Node);
    TCfgXmlStorer::Load(Force);
    // With 3 here and 5 published the shared copy is read; with equal numbers the local values
    // stand. LoadServerCopy calls LoadFromFile directly, so the Reloading flag does not stop it.
    if (version->GetAsInteger() < GetServerVersion(Force))
        LoadServerCopy(false);
}

QString TCfgLocalXmlStorer::GetServerFileName()
{
    const QString folder = GetUserXmlSettingsFolder();
    const QString file = GetFileName();
    // The file must lie below the user's settings folder, because its path relative to that folder
    // is reused below LocalUpdates.
    if (!file.startsWith(folder, Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Cannot get the ServerFileName for storer with FileName placed not in ") +
                        folder + QStringLiteral("\r\n\r\nFileName: ") + file);
    // With the settings folder /u/x/, the file /u/x/a/b.xml and the configuration folder /c the
    // result is /c/LocalUpdates/a/b.xml. This needs the settings folder to end with its delimiter.
    const QString config = GetConfigFolder();
    const QChar delim = config.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    // The rest from the folder's final delimiter on.
    return config + delim + QStringLiteral("LocalUpdates") + file.mid(folder.size() - 1);
}

int TCfgLocalXmlStorer::GetServerVersion(bool Force)
{
    TCfgNode *versions = VersionsConfig();
    // Entries are keyed by the bare file name, without its folder. The default set before loading
    // makes a file without an entry answer -1.
    TCfgNode *entry = versions->GetNode(ExtractFileName(GetFileName()));
    entry->SetDefaultInteger(-1);
    versions->Load(Force);
    return entry->GetAsInteger();
}

void TCfgLocalXmlStorer::LoadServerCopy(bool ApplyAfter)
{
    // The copy carries the publisher's number; this file's own number
    // stays committed and takes the published one as an edit, so that
    // applying writes the local file.
    TCfgNode *version = cfgxml_cpp::serverFileVersion(Node);
    const QString own = version->ValueText();
    // Forced, because the local file has usually been read already and LoadFromFile would
    // otherwise return without reading.
    LoadFromFile(GetServerFileName(), true);
    version->SetValueText(own);
    version->SetAsInteger(GetServerVersion(true));
    if (ApplyAfter)
        Node->Apply(false);
}

void TCfgLocalXmlStorer::CheckServerUpdate()
{
    TCfgNode *version = cfgxml_cpp::serverFileVersion(Node);
    if (version->GetAsInteger() < GetServerVersion(false)) {
        // Marks the subtree as loading while the copy is read into it; the scope guard marks it
        // loaded again even when reading raises.
        BeginLoadOf(Node);
        {
            const auto cleanUp = OnScopeExit([&] { SetLoadedOf(Node); });
            LoadServerCopy(false);
        }
    }
}

void TCfgLocalXmlStorer::PublishToServer()
{
    const QString server = GetServerFileName();
    ForceDirectories(cfgxml_cpp::local(ExtractFilePath(server)));
    // Read afresh, so the new number builds on the latest one published: 5 becomes 6, and a first
    // publication turns -1 into 0.
    const int v = GetServerVersion(true);
    cfgxml_cpp::serverFileVersion(Node)->SetAsInteger(v + 1);
    // Commits the new number and the pending edits before the shared copy is written, so that both
    // files carry the same values and number.
    Node->Apply(false);
    SaveToFile(server);
    // The published number is raised last. Other users look at it to decide whether to read the
    // copy, so it must not announce a version before the copy is in place; if writing the copy
    // raises, the old number stands.
    TCfgNode *entry = VersionsConfig()->GetNode(ExtractFileName(GetFileName()));
    entry->SetAsInteger(v + 1);
    entry->Apply(false);
}
