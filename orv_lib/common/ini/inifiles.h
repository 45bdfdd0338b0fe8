#pragma once
// The INI engine: every settings file is read and written through
// TIniFileFake, a facade that holds only the file's name.  The content lives
// in one parsed image per file (TIFile) in a process-wide cache (TIFileCash)
// keyed by the upper-cased name, so all facades of one file share one image.
// Changes reach the disk when a facade is destroyed, on UpdateFile or on
// Commit, and only when the content really changed.  Files are Windows-1251
// bytes with CR LF line ends; shared files (see iniexchange.h) are also
// exchanged with the client's cache service.

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/platform/win/sharemode.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

class TIniFileFake;
class TIFile;

// One value of a section: its text and its insertion number.
class TIParamValue : public TObject
{
public:
    TIParamValue(const QString &value, qint32 id) : Value(value), Id(id) {}
    QString Value;
    qint32 Id;
};

// One section: keys sorted for lookup (ignoring letter case), each owning
// its value; the insertion order follows from the values' Ids.
class TIParams : public TObject
{
public:
    explicit TIParams(const QString &name);
    ~TIParams() override;

    QString Name;
    TQStringList Keys;
    qint32 NextId = 0;

    // An empty value removes the key; a present key keeps its Id.
    void SetValue(const QString &key, const QString &value);
    // nullptr when the key is missing.
    TIParamValue *Find(const QString &key) const;
    // Key indexes in insertion order.
    QList<int> InsertionOrder() const;
};

using TIFileFactory = std::function<TIFile *(const QString &fileName)>;

// The image of one file.
class TIFile : public TObject
{
public:
    // fileName as the caller spelled it; FileName() is its upper-cased form,
    // the cache key.  The disk is accessed by the spelling.
    explicit TIFile(const QString &fileName);
    ~TIFile() override;

    QString FileName() const { return fileName_; }
    QString DiskName() const { return diskName_; }
    bool IsLocal() const { return isLocal_; }
    bool Exists() const { return exists_; }
    quint32 FileDate() const { return stamp_.DosDate; }
    const orvwin::TFileStamp &FileStamp() const { return stamp_; }
    quint32 ContentHash() const { return contentHash_; }
    bool Modified() const { return modified_; }
    void SetModified(bool m) { modified_ = m; }
    // A scratch image never touches the disk or the service.
    bool IsScratch() const { return scratch_; }
    void SetScratch(bool s) { scratch_ = s; }

    const TQStringList &Sections() const { return sections_; }
    int SectionCount() const { return sections_.Count(); }
    TIParams *SectionAt(int index) const;

    virtual TIParams *GetSection(const QString &name);
    // The canonical text: every section's keys in sorted order; serves the
    // change test alone.
    virtual QByteArray GetRawText() const;
    virtual QByteArray ReadText();
    virtual void WriteText(const QString &name, const QByteArray &text);
    virtual QString ReadString(const QString &section, const QString &ident, const QString &def);
    virtual void WriteString(const QString &section, const QString &ident, const QString &value);

    // The text written to disk: sections in sorted order, keys in insertion
    // order.
    QByteArray GetText() const;
    // Parses the text into the image (adding to what is there).
    void Parse(const QByteArray &text);

    void Load();
    void Flush();
    void Save(const QString &name);
    // Writes the image under name (always; the image keeps its own state
    // and pending changes), then the cache forgets any image of name.
    void SaveAs(const QString &name);
    bool IsChangedOnDisk() const;

    TIParams *FindSection(const QString &name);
    TIParams *SelectOrAddSection(const QString &name);
    void DeleteKey(const QString &section, const QString &ident);
    void EraseSection(const QString &section);
    bool RenameSection(const QString &oldName, const QString &newName);
    void Clear();

    static quint32 Hash(const QByteArray &text);

protected:
    QString fileName_;
    QString diskName_;
    bool isLocal_ = true;
    bool exists_ = false;
    orvwin::TFileStamp stamp_;
    quint32 contentHash_ = 0;
    bool modified_ = false;
    bool scratch_ = false;
    TQStringList sections_;
    TIParams *currentSection_ = nullptr;

private:
    QByteArray writeFile(const QString &name, const QByteArray &text);
};

// The process's images, keyed by upper-cased file name.
class TIFileCash : public TObject
{
public:
    TIFileCash();
    ~TIFileCash() override;

    TIFile *FindFile(const QString &name) const;
    void AddFile(TIFile *file);
    void RemoveFile(const QString &name);
    void Clear();
    int Count() const { return files_.Count(); }
    QString GetName(int index) const { return files_.Get(index); }
    TIFile *LastAdded() const { return lastAdded_; }

    // Deletes (renames) the file on disk, returning the system's result;
    // when the cache exists, its images of the names are forgotten.  Neither
    // creates the cache.
    static bool DeleteFile(const QString &fileName);
    static bool RenameFile(const QString &oldName, const QString &newName);

private:
    TQStringList files_;
    TIFile *lastAdded_ = nullptr;
};

TIFileCash *GetIniFileCash();
// Frees the cache (without flushing) at once; the next use makes a new one.
void FreeIniFileCash();
bool IsIniFileCached(const QString &fileName);
// The cache (when it exists) forgets the image of the file.
void IniFileForget(const QString &fileName);
bool IniFileExists(const QString &fileName);
// The first call for a folder name in the process creates the folder with
// its parents; later calls for that name do nothing.  False when the folder
// cannot be created (the name is then tried again by the next call).
bool ForceDirectoriesCached(const QString &folder);

// The facade.  Not a TObject: its destructor may raise (a failed flush).
class TIniFileFake
{
public:
    TIniFileFake(const TIniFileFake &) = delete;
    TIniFileFake &operator=(const TIniFileFake &) = delete;
    explicit TIniFileFake(const QString &fileName, bool reloadIfChanged = false);
    // Flushes (or rolls back an open transaction) when the image is still
    // cached.  Errors pass to the caller unless an exception is already on
    // its way.
    virtual ~TIniFileFake() noexcept(false);

    QString GetFileName() const { return fileName_; }
    QString FileName() const { return fileName_; }
    // The name as the caller spelled it (FileName is its upper-cased form).
    QString Spelling() const { return spelling_; }
    bool InTransaction() const { return inTransaction_; }
    TIFile *GetIFile();

    QString ReadString(const QString &section, const QString &ident, const QString &def);
    int ReadInteger(const QString &section, const QString &ident, int def);
    bool ReadBool(const QString &section, const QString &ident, bool def);
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);
    void DeleteKey(const QString &section, const QString &ident);
    void EraseSection(const QString &section);
    bool ValueExists(const QString &section, const QString &ident);
    bool SectionExists(const QString &section);
    bool RenameSection(const QString &oldName, const QString &newName);
    void ReadSections(TStrings *strings);
    void ReadSection(const QString &section, TStrings *strings);
    void ReadSectionValues(const QString &section, TStrings *strings);
    void UpdateFile();
    void Reload();
    void SaveAs(const QString &fileName);
    TIniFileFake &StartTransaction();
    void Commit();
    void Rollback();
    void DeleteEmptyValues(const QString &section);
    bool IsSectionEmpty(const QString &section);
    void DeleteEmptySections(bool deleteValuesFirst);
    bool SameContent(TIniFileFake &other);

protected:
    // For facades whose images are of another TIFile class.
    TIniFileFake(const QString &fileName, bool reloadIfChanged, TIFileFactory fileClass);
    void CheckWrite(const QString &section, const QString &ident);

private:
    void init(bool reloadIfChanged);
    QString fileName_;
    QString spelling_;
    bool inTransaction_ = false;
    TIFileFactory fileClass_;
};

using TIniOperation = std::function<void(TIniFileFake *ini)>;
using TIniCompare = std::function<void(TIniFileFake *a, TIniFileFake *b)>;

// One scratch run calling each operation in order with one scratch facade.
void RunIniOperations(const QList<TIniOperation> &ops);
// A scratch run A calls firstOp(A); inside it a scratch run B calls
// secondOp(B) and then compare(A, B) when given.
void RunIniOperation(const TIniCompare &compare, const TIniOperation &secondOp, const TIniOperation &firstOp);
