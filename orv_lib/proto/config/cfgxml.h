#pragma once
// The settings files of the configuration tree.
//
// TCfgFileStorer binds a node's subtree to one file; TCfgXmlStorer reads
// and writes the framework's one storage format, a small XML dialect that
// Windows clients share with us through the configuration folder, so it is
// kept byte for byte:
//
//   - one element per stored node, named by the node's name; the storer's
//     node is the root element; no declaration, no comments, no text;
//   - each element on its own line, indented by one tab per level, lines
//     ending in CR LF; a node that is not a group is "<Name attrs/>", a
//     group "<Name attrs>", its children's lines, then "</Name>";
//   - each attribute is a blank, its name, "=" and the encoded value, in
//     the order Value, Caption, the edit properties' own (Order first),
//     UserModified, AdminModified;
//   - a value is encoded by replacing CR, LF, "=", "<", ">", '"' and "/" by
//     "&cr", "&lf", "&eq", "&lt", "&gt", "&quot" and "&fwsl" and putting it
//     in double quotes.  "&" itself is not escaped: a value that already
//     holds one of the seven sequences (say "&lt") reads back with the
//     character in its place ("<").  Peers read the format as it is, so
//     such values cannot round-trip;
//   - the text is Windows-1251 bytes; a character the code page lacks is
//     written as "?".
//
// A file that does not read as this dialect (cut short, a closing tag
// missing, an element name that is no node name) is damaged: it is moved
// aside under the same name with ".bad" added (".2.bad", ... when taken),
// a line goes to "CfgErrors.log" in its folder, and the nodes keep their
// defaults.  Nothing is applied from a damaged file.
//
// Files are opened with share modes among our processes: a read denies
// writers, a write denies everyone and goes to a temporary file that is
// renamed over the old one, so a reader sees the old or the new file
// whole.  Both retry up to 100 times, 50 ms apart.
//
// TCfgLocalXmlStorer adds the shared copies of a user's file: an
// administrator publishes his file to the configuration folder
// ("LocalUpdates" below it) and raises its number in Versions.xml; a user
// whose file carries a lower ServerFileVersion gets the shared copy read
// over his own values at the next load.
//
// File names are Windows paths as the settings give them; every file
// access goes through orvwin::LocalPath.

#include "orv_lib/proto/config/cfgtree.h"

#include <QtCore/QByteArray>

#include <functional>

// A settings file that cannot be created.
ORV_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);

using TCfgFileNameFunc = std::function<QString()>;

class TCfgFileStorer : public TCfgStorer
{
public:
    // Saves go to SaveFileName when set, else to FileName.
    explicit TCfgFileStorer(const QString &FileName, const QString &SaveFileName = QString());
    // FileNameFunc supplies the file name on first use.
    explicit TCfgFileStorer(const TCfgFileNameFunc &FileNameFunc);

    QString FileName;
    QString SaveFileName;
    TCfgFileNameFunc FileNameFunc;
    // 0: never loaded.  A file is read once unless a load is forced.
    TDateTime LastLoadTime = 0;

    void Load(bool Force) override;
    void Save() override;
    QString GetFileName();
    QString GetSaveFileName();

    // Reads the file into the nodes (once unless Force).  A file that is
    // locked is waited for; a missing one is created empty with its
    // folders (EFCreateError "TCfgFileStorer.LoadFromFile - <reason>" when
    // it cannot be); a damaged one is moved aside (see above).
    void LoadFromFile(const QString &FileName, bool Force);
    // Writes the nodes; when nothing is to be written the file is left as
    // it is.  EFCreateError "TCfgFileStorer.SaveToFile - <reason>".
    void SaveToFile(const QString &FileName);

    // The file's bytes into the nodes; ECfgFileDamaged for bytes that do
    // not read, before anything is applied.
    virtual void LoadFromStream(const QByteArray &Bytes) = 0;
    // The file's bytes; empty when nothing is to be written.
    virtual QByteArray SaveToStream() = 0;
};

// Bytes that do not read as a settings file.
ORV_DECLARE_EXCEPTION(ECfgFileDamaged, Exception);

class TCfgXmlStorer : public TCfgFileStorer
{
public:
    // CreateUnknownNodes on.
    explicit TCfgXmlStorer(const QString &FileName, const QString &SaveFileName = QString());
    // CreateUnknownNodes off.
    explicit TCfgXmlStorer(const TCfgFileNameFunc &FileNameFunc);

    // Write UserModified and AdminModified (read whenever present).
    bool StoreModificationTimes = false;
    // A leaf element whose node does not exist creates it.
    bool CreateUnknownNodes = false;

    QStringList GetAttributes(TCfgNode *Node) override;
    void ApplyAttributes(TCfgNode *Node, const QStringList &Attributes) override;
    void LoadFromStream(const QByteArray &Bytes) override;
    QByteArray SaveToStream() override;
};

class TCfgLocalXmlStorer : public TCfgXmlStorer
{
public:
    // The file must lie in the user's XML settings folder.
    explicit TCfgLocalXmlStorer(const QString &FileName, const QString &SaveFileName = QString());

    bool Reloading = false;

    // The local file, then the shared copy over it when Versions.xml names
    // a higher version than the file's ServerFileVersion.
    void Load(bool Force) override;
    // <configuration folder>\LocalUpdates\<path below the user's XML
    // settings folder>; raises for a file outside that folder.
    QString GetServerFileName();
    // The published version of this file in Versions.xml (-1: none).
    int GetServerVersion(bool Force);
    // Reads the shared copy over the nodes and takes its version as an
    // edit; with ApplyAfter applies the root (writes the local file).
    void LoadServerCopy(bool ApplyAfter);
    // Reads the shared copy when a newer one was published.
    void CheckServerUpdate();
    // Writes the tree as the shared copy under the next version number:
    // the local file, the shared copy and Versions.xml carry it.
    void PublishToServer();
};
