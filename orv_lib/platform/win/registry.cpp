/*
 * Keeps registry keys as sections of a text file and answers from a fresh read of it. TRegistry
 * holds just a root, the path of the open key and whether one is open; a key given by the caller
 * passes through resolve and normalize before a parsed Store is searched. Reading methods use load
 * alone, while changes hand a callback to modify, which writes only when the callback returns
 * true. As no Store is kept between calls, an open key that another process has removed simply
 * shows no values.
 */
#include "registry.h"

#include "machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QLockFile>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <functional>

namespace registry_cpp {

// An empty name is the key's default value, written as "@" in the file.
struct Value {
    QString name;
    QString data;
};

// The path has no leading "\", and an empty path is the root. Value names are unique regardless of
// letter case, because valueIndex is asked before one is added.
struct Key {
    QString path;
    QList<Value> values;
};

// A flat list in file order, not a tree. A parent key may have no entry of its own and exist only
// as the beginning of a deeper path.
struct Store {
    QList<Key> keys;

    int indexOf(const QString &path) const
    {
        for (int i = 0; i < keys.size(); ++i)
            if (keys[i].path.compare(path, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    bool exists(const QString &path) const
    {
        // The root exists even when there is no file.
        if (path.isEmpty())
            return true;
        // The added "\" keeps "Soft" from matching "Software\X".
        const QString prefix = path + QLatin1Char('\\');
        for (const Key &k : keys)
            if (k.path.compare(path, Qt::CaseInsensitive) == 0 || k.path.startsWith(prefix, Qt::CaseInsensitive))
                return true;
        return false;
    }
    // path in the spelling of the stored key that holds it.
    QString spelling(const QString &path) const
    {
        // Example: with "Software\Foo\Bar" stored, "SOFTWARE\foo" gives "Software\Foo".
        const QString prefix = path + QLatin1Char('\\');
        for (const Key &k : keys)
            if (k.path.compare(path, Qt::CaseInsensitive) == 0 || k.path.startsWith(prefix, Qt::CaseInsensitive))
                return k.path.left(path.size());
        return path;
    }
    // The reference points into keys and must not be used after another key is added or removed.
    Key &ensure(const QString &path)
    {
        const int i = indexOf(path);
        if (i >= 0)
            return keys[i];
        // Only the full path is added; its parents are found by prefix in exists.
        keys.append({path, {}});
        return keys.last();
    }
};

int valueIndex(const Key &k, const QString &name)
{
    for (int i = 0; i < k.values.size(); ++i)
        if (k.values[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString userFileOverride;

QString escapeQuoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        // Backslashes are doubled because readQuoted would otherwise turn the "\n" in "C:\new"
        // into a line break.
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

bool hasControl(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Tells whether parse would change the bare text: it trims outer blanks, splits at line breaks and
// takes a leading quote for a quoted token. An inner backslash needs no quotes, since unquoted
// text is never unescaped.
bool needsQuotes(const QString &s)
{
    if (s.isEmpty())
        return false;
    return hasControl(s) || s.front().isSpace() || s.back().isSpace() || s.front() == QLatin1Char('"');
}

QString encodeName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("@");
    // Each of these would make parse see something else: a name cut at "=", a section, a comment
    // or the default value.
    const QChar f = name.front();
    if (needsQuotes(name) || name.contains(QLatin1Char('=')) || f == QLatin1Char('[') || f == QLatin1Char(';') ||
        f == QLatin1Char('#') || name == QLatin1String("@"))
        return escapeQuoted(name);
    return name;
}

QString encodeValue(const QString &value) { return needsQuotes(value) ? escapeQuoted(value) : value; }

// Reads a quoted token starting at s[pos] == '"'; pos ends after the
// closing quote.  False when there is none.
bool readQuoted(const QString &s, qsizetype &pos, QString &out)
{
    out.clear();
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return true;
        }
        // The backslash takes the next character with it, so \" does not end the token. Any
        // character other than n, r and t stands for itself, which covers \" and \\.
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += n == QLatin1Char('n') ? QChar(u'\n') : n == QLatin1Char('r') ? QChar(u'\r')
                                                        : n == QLatin1Char('t') ? QChar(u'\t')
                                                                                : n;
        } else
            out += c;
    }
    return false;
}

Store parse(const QByteArray &bytes)
{
    Store st;
    Key *current = nullptr;
    const QList<QByteArray> lines = bytes.split('\n');
    for (const QByteArray &raw : lines) {
        // Trimming also removes the "\r" of files with Windows line ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            QStringList parts = line.mid(1, line.size() - 2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
            for (QString &p : parts)
                p = p.trimmed();
            // A section that appears twice continues the same key. The pointer stays valid because
            // keys grows only inside ensure, and current is set anew from each call here.
            current = &st.ensure(parts.join(QLatin1Char('\\')));
            continue;
        }
        // Values before the first section belong to the root.
        if (!current)
            current = &st.ensure(QString());
        QString name;
        qsizetype pos = 0;
        if (line.startsWith(QLatin1Char('"'))) {
            if (!readQuoted(line, pos, name))
                continue;
            // The separator is sought only after the closing quote, so a quoted name may itself
            // contain "=".
            while (pos < line.size() && line[pos].isSpace())
                ++pos;
            if (pos >= line.size() || line[pos] != QLatin1Char('='))
                continue;
        } else {
            pos = line.indexOf(QLatin1Char('='));
            // Skips lines without "=" and lines that start with it; a default value has to be
            // written with "@" or a quoted empty name.
            if (pos <= 0)
                continue;
            name = line.left(pos).trimmed();
            if (name == QLatin1String("@"))
                name.clear();
        }
        QString value = line.mid(pos + 1).trimmed();
        if (value.startsWith(QLatin1Char('"'))) {
            qsizetype vpos = 0;
            QString unq;
            // The quotes are removed only when the closing one ends the value; "a" b stays as it
            // is, quotes included.
            if (readQuoted(value, vpos, unq) && vpos == value.size())
                value = unq;
        }
        const int vi = valueIndex(*current, name);
        // For a repeated name the last value wins, under the spelling and at the place of the
        // first.
        if (vi >= 0)
            current->values[vi].data = value;
        else
            current->values.append({name, value});
    }
    return st;
}

// Writes what the Store holds and nothing more, so comments and lines that parse skipped do not
// survive a change.
QByteArray serialize(const Store &st)
{
    QString out;
    for (const Key &k : st.keys) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += QLatin1Char('[') + k.path + QStringLiteral("]\n");
        for (const Value &v : k.values)
            out += encodeName(v.name) + QLatin1Char('=') + encodeValue(v.data) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QString fileOf(TRegRoot root)
{
    return root == TRegRoot::CurrentUser ? orvwin::UserRegistryFile() : orvwin::MachineSettingsFile();
}

Store load(TRegRoot root)
{
    QFile f(fileOf(root));
    // A file that cannot be opened counts as an empty registry, which lets the first write start
    // from nothing.
    if (!f.open(QIODevice::ReadOnly))
        return Store();
    return parse(f.readAll());
}

// Re-reads the file under its lock, lets change alter it and, when it did,
// replaces the file in one step.  The machine's keys are read-only here.
bool modify(TRegRoot root, const std::function<bool(Store &)> &change)
{
    if (root != TRegRoot::CurrentUser)
        return false;
    const QString name = fileOf(root);
    const QString dir = QFileInfo(name).absolutePath();
    if (!QDir(dir).exists()) {
        if (!QDir().mkpath(dir))
            return false;
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The lock is a separate file because commit puts a new file in place of the old one, and a
    // lock on the old one would not hold back those who open the new. It is held until this
    // function returns, so it covers the read, the change and the commit.
    QLockFile lock(name + QStringLiteral(".lock"));
    if (!lock.tryLock(10000))
        return false;
    Store st = load(root);
    // Nothing to change is a success, so false always means that the change could not be stored.
    // Callers that must know whether something was found keep their own flag.
    if (!change(st))
        return true;
    const QByteArray bytes = serialize(st);
    const bool existed = QFileInfo::exists(name);
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Needed for the first file only, as QSaveFile carries over the permissions of a file it
    // replaces.
    if (!existed)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Leaving without commit discards the temporary file and keeps the old contents.
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

// "a\\b\c" -> "a\b\c"; false when a part is not a valid key name.
bool normalize(const QString &path, QString &out)
{
    // Skipping empty parts also drops the leading "\" of a path from the root. An empty path is
    // valid and means the root.
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (QString &p : parts) {
        p = p.trimmed();
        // Brackets and control characters could break the section line that serialize writes.
        if (p.isEmpty() || hasControl(p) || p.contains(QLatin1Char('[')) || p.contains(QLatin1Char(']')))
            return false;
    }
    out = parts.join(QLatin1Char('\\'));
    return true;
}

} // namespace registry_cpp

namespace orvwin {

void SetUserRegistryFile(const QString &fileName) { registry_cpp::userFileOverride = fileName; }

QString UserRegistryFile()
{
    if (!registry_cpp::userFileOverride.isEmpty())
        return registry_cpp::userFileOverride;
    const QString env = qEnvironmentVariable("ORV_USER_REGISTRY");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tessaron/registry.ini");
}

} // namespace orvwin

void TRegistry::SetRootKey(TRegRoot root)
{
    // The open path belongs to the old root.
    CloseKey();
    root_ = root;
}

QString TRegistry::resolve(const QString &key) const
{
    // Example: with "Software\A" open, "B" gives "Software\A\B", while "\B" is returned unchanged
    // and normalize makes it "B".
    if (key.startsWith(QLatin1Char('\\')) || !open_ || current_.isEmpty())
        return key;
    return current_ + QLatin1Char('\\') + key;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    QString path;
    if (!registry_cpp::normalize(resolve(key), path))
        return false;
    const registry_cpp::Store st = registry_cpp::load(root_);
    // Taking over the stored spelling keeps sub-keys created from here on in line with the file.
    if (st.exists(path))
        path = st.spelling(path);
    else {
        if (!canCreate)
            return false;
        if (!registry_cpp::modify(root_, [&](registry_cpp::Store &st) {
                // This Store was read under the lock, and another process may have created the key
                // since the check above. Then nothing is written, modify still succeeds and the
                // key is opened.
                if (st.exists(path))
                    return false;
                st.ensure(path);
                return true;
            }))
            return false;
    }
    // Set only after success, so a failed call leaves the previously open key open.
    current_ = path;
    open_ = true;
    return true;
}

void TRegistry::CloseKey()
{
    current_.clear();
    open_ = false;
}

bool TRegistry::KeyExists(const QString &key) const
{
    QString path;
    return registry_cpp::normalize(resolve(key), path) && registry_cpp::load(root_).exists(path);
}

bool TRegistry::DeleteKey(const QString &key)
{
    QString path;
    // An empty path is refused, so the root cannot be deleted.
    if (!registry_cpp::normalize(resolve(key), path) || path.isEmpty())
        return false;
    bool found = false;
    const bool written = registry_cpp::modify(root_, [&](registry_cpp::Store &st) {
        const QString prefix = path + QLatin1Char('\\');
        // Runs backwards so that a removal does not shift the entries still to be checked.
        for (qsizetype i = st.keys.size() - 1; i >= 0; --i)
            if (st.keys[i].path.compare(path, Qt::CaseInsensitive) == 0 ||
                st.keys[i].path.startsWith(prefix, Qt::CaseInsensitive)) {
                st.keys.removeAt(i);
                found = true;
            }
        return found;
    });
    // The open key is closed when it was the deleted key or lay below it.
    if (found && written && open_ &&
        (current_.compare(path, Qt::CaseInsensitive) == 0 ||
         current_.startsWith(path + QLatin1Char('\\'), Qt::CaseInsensitive)))
        CloseKey();
    return found && written;
}

bool TRegistry::ValueExists(const QString &name) const
{
    if (!open_)
        return false;
    const registry_cpp::Store st = registry_cpp::load(root_);
    // A key that exists only as a parent of others has no entry, gives -1 here and so has no
    // values.
    const int k = st.indexOf(current_);
    return k >= 0 && registry_cpp::valueIndex(st.keys[k], name) >= 0;
}

QString TRegistry::ReadString(const QString &name) const
{
    if (!open_)
        return QString();
    const registry_cpp::Store st = registry_cpp::load(root_);
    const int k = st.indexOf(current_);
    if (k < 0)
        return QString();
    const int v = registry_cpp::valueIndex(st.keys[k], name);
    return v >= 0 ? st.keys[k].values[v].data : QString();
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    // Without an open key the file is not touched. The machine root ends in the exception too,
    // because modify refuses it.
    const bool ok = open_ && registry_cpp::modify(root_, [&](registry_cpp::Store &st) {
        // Brings the key back if it was deleted after being opened.
        registry_cpp::Key &k = st.ensure(current_);
        const int v = registry_cpp::valueIndex(k, name);
        if (v >= 0) {
            // An equal value leaves the file unwritten and still counts as success.
            if (k.values[v].data == value)
                return false;
            k.values[v].data = value;
        } else
            k.values.append({name, value});
        return true;
    });
    if (!ok)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (!open_)
        return false;
    bool found = false;
    const bool written = registry_cpp::modify(root_, [&](registry_cpp::Store &st) {
        const int k = st.indexOf(current_);
        if (k < 0)
            return false;
        const int v = registry_cpp::valueIndex(st.keys[k], name);
        if (v < 0)
            return false;
        st.keys[k].values.removeAt(v);
        found = true;
        return true;
    });
    // Both are needed: modify also returns true when the value was missing, and found is set even
    // if the write then fails.
    return found && written;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList out;
    if (!open_)
        return out;
    const registry_cpp::Store st = registry_cpp::load(root_);
    const int k = st.indexOf(current_);
    // The default value appears in the list as an empty string.
    if (k >= 0)
        for (const registry_cpp::Value &v : st.keys[k].values)
            out << v.name;
    return out;
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList out;
    const registry_cpp::Store st = registry_cpp::load(root_);
    // With no key open the prefix is empty and the top-level keys are listed.
    const QString prefix = current_.isEmpty() ? QString() : current_ + QLatin1Char('\\');
    for (const registry_cpp::Key &k : st.keys) {
        if (k.path.isEmpty() || !k.path.startsWith(prefix, Qt::CaseInsensitive) || k.path.size() == prefix.size())
            continue;
        // Example: with "Software" open, the entry "Software\A\B" yields "A", even if A has no
        // entry of its own. Several entries can yield the same child, hence the check below.
        const QString child = k.path.mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
        if (!out.contains(child, Qt::CaseInsensitive))
            out << child;
    }
    return out;
}
