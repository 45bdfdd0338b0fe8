#pragma once
// Remembered dialog choices.  A question asked with a key may be answered
// once for all: the dialog offers "remember my choice", and the chosen
// button's position is stored per user and per question (dialog type,
// joined button captions, key).  The filer makes the parameter of one
// question and stores it; the store behind it is replaceable (nothing, or
// the user's file UserDialogs.cfg).  Also the hook through which the
// dialogs read boolean user switches such as "User\EmergencyExit".
//
// UserDialogs.cfg is an XML-like file:
//   <DlgUserChoiceParams>
//     <3>                  dialog type, in decimal
//       <Да-Нет>           joined button captions
//         <my key>1</my key>   the key; its text is the remembered index
// Element names are the type number, the captions and the key as they
// stand: they need not be valid XML names (digits first, blanks, Cyrillic
// letters), so the file has a small reader and writer of its own.

#include "orv_lib/common/core/orvobjects.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

// ------------------------------------------------------------- interfaces

// Identifies one question.
class IOrvMsgDlgUserChoiceParamFilerKey
{
public:
    static constexpr TIID IID{0x632701FA, 0x405F, 0x4FD0, 0x9C, 0x6D, 0x06, 0xA1, 0xA2, 0x0D, 0xF9, 0x25};
    virtual ~IOrvMsgDlgUserChoiceParamFilerKey() = default;
    virtual void GetButtonsText(QString &Value) const = 0;
    virtual void GetKey(QString &Value) const = 0;
    virtual unsigned char GetDlgType() const = 0;
    virtual void GetDlgTypeText(QString &Value) const = 0;
};
using IOrvMsgDlgUserChoiceParamFilerKeyPtr = std::shared_ptr<IOrvMsgDlgUserChoiceParamFilerKey>;

// The remembered (or just chosen) answer of one dialog.
class IOrvMsgDlgUserChoiceParam
{
public:
    static constexpr TIID IID{0x87A9F9FC, 0x1DB6, 0x4BD0, 0x89, 0x09, 0x7F, 0x31, 0x1B, 0x16, 0x4E, 0xFA};
    virtual ~IOrvMsgDlgUserChoiceParam() = default;
    virtual bool IsActive() const = 0;
    virtual void GetButtonsText(QString &Value) const = 0;
    virtual void GetKey(QString &Value) const = 0;
    // The button index, -1 for none.
    virtual int GetValue() const = 0;
    virtual unsigned char GetDlgType() const = 0;
    virtual bool GetRemember() const = 0;
    virtual void SetRemember(bool Value) = 0;
    virtual void SetValue(int Value) = 0;
};
using IOrvMsgDlgUserChoiceParamPtr = std::shared_ptr<IOrvMsgDlgUserChoiceParam>;

// The store of remembered choices.
class IOrvMsgDlgUserChoiceParamFilerConfig
{
public:
    static constexpr TIID IID{0xE1C984F3, 0x4E83, 0x46BB, 0xB6, 0x32, 0x0B, 0xE2, 0x2F, 0x65, 0xBA, 0xA7};
    virtual ~IOrvMsgDlgUserChoiceParamFilerConfig() = default;
    virtual bool Exists(const IOrvMsgDlgUserChoiceParamFilerKey &Key) = 0;
    // -1 when nothing is stored.
    virtual int Read(const IOrvMsgDlgUserChoiceParamFilerKey &Key) = 0;
    virtual void Write(const IOrvMsgDlgUserChoiceParamFilerKey &Key, int Value) = 0;
    virtual void Delete(const IOrvMsgDlgUserChoiceParamFilerKey &Key) = 0;
};
using IOrvMsgDlgUserChoiceParamFilerConfigPtr = std::shared_ptr<IOrvMsgDlgUserChoiceParamFilerConfig>;

class IOrvMsgDlgUserChoiceParamFilerSetup
{
public:
    static constexpr TIID IID{0xBF64ABF9, 0xD093, 0x4B87, 0x90, 0x4B, 0x51, 0xFB, 0x5F, 0x2F, 0xDF, 0xB2};
    virtual ~IOrvMsgDlgUserChoiceParamFilerSetup() = default;
    virtual void SetConfig(const IOrvMsgDlgUserChoiceParamFilerConfigPtr &Config) = 0;
};

// ------------------------------------------------------------ parameters

class TOrvMsgDlgUserChoiceParamFilerKey : public TOrvInterfacedObject, public IOrvMsgDlgUserChoiceParamFilerKey
{
public:
    TOrvMsgDlgUserChoiceParamFilerKey(unsigned char DlgType, const QString &Key, const QString &ButtonsText);
    bool Supports(const TIID &iid) const override;
    void GetButtonsText(QString &Value) const override { Value = ButtonsText; }
    void GetKey(QString &Value) const override { Value = Key; }
    unsigned char GetDlgType() const override { return DlgType; }
    void GetDlgTypeText(QString &Value) const override { Value = QString::number(DlgType); }

    const QString ButtonsText;
    const QString Key;
    const unsigned char DlgType;
};

class TOrvMsgDlgUserChoiceParam : public TOrvInterfacedObject, public IOrvMsgDlgUserChoiceParam
{
public:
    TOrvMsgDlgUserChoiceParam(const IOrvMsgDlgUserChoiceParamFilerKeyPtr &Key, int Value, bool Remember);
    bool Supports(const TIID &iid) const override;
    bool IsActive() const override { return true; }
    void GetButtonsText(QString &Value) const override { Key->GetButtonsText(Value); }
    void GetKey(QString &Value) const override { Key->GetKey(Value); }
    int GetValue() const override { return Value; }
    unsigned char GetDlgType() const override { return Key->GetDlgType(); }
    bool GetRemember() const override { return Remember; }
    void SetRemember(bool V) override { Remember = V; }
    void SetValue(int V) override { Value = V; }

    IOrvMsgDlgUserChoiceParamFilerKeyPtr Key;
    int Value;
    bool Remember;
};

// The parameter of a question without a key: nothing is remembered.
class TOrvMsgDlgUserChoiceParamNull : public TOrvInterfacedObject, public IOrvMsgDlgUserChoiceParam
{
public:
    explicit TOrvMsgDlgUserChoiceParamNull(const IOrvMsgDlgUserChoiceParamFilerKeyPtr &Key);
    bool Supports(const TIID &iid) const override;
    bool IsActive() const override { return false; }
    void GetButtonsText(QString &Value) const override { Key->GetButtonsText(Value); }
    void GetKey(QString &Value) const override { Key->GetKey(Value); }
    int GetValue() const override { return -1; }
    unsigned char GetDlgType() const override { return Key->GetDlgType(); }
    bool GetRemember() const override { return false; }
    void SetRemember(bool) override {}
    void SetValue(int) override {}

    IOrvMsgDlgUserChoiceParamFilerKeyPtr Key;
};

// ------------------------------------------------------------------ stores

// Stores that hold nothing.  The first is the filer's default; the second is
// what the program environment binds when the user has no usable folder.
class TMsgDlgUserChoiceParamFilerConfigDef : public TOrvInterfacedObject,
                                             public IOrvMsgDlgUserChoiceParamFilerConfig
{
public:
    bool Supports(const TIID &iid) const override;
    bool Exists(const IOrvMsgDlgUserChoiceParamFilerKey &) override { return false; }
    int Read(const IOrvMsgDlgUserChoiceParamFilerKey &) override { return -1; }
    void Write(const IOrvMsgDlgUserChoiceParamFilerKey &, int) override {}
    void Delete(const IOrvMsgDlgUserChoiceParamFilerKey &) override {}
};

class TMsgDlgUserChoiceParamFilerConfigNull : public TMsgDlgUserChoiceParamFilerConfigDef
{
};

// One element of the choices document.
struct TUserDialogsNode {
    QString Name;
    QString Text;
    std::vector<std::unique_ptr<TUserDialogsNode>> Children;
    TUserDialogsNode *Parent = nullptr;

    explicit TUserDialogsNode(const QString &name = QString()) : Name(name) {}
    // The first direct child named Name (exact comparison), or nullptr.
    TUserDialogsNode *Child(const QString &name) const;
    // The first element named Name in the subtree below this one, depth
    // first, or nullptr.
    TUserDialogsNode *Find(const QString &name) const;
    TUserDialogsNode *Append(const QString &name);
    void Remove(TUserDialogsNode *child);
};

// Reader and writer of the choices document.  The reader raises
// EReadError "UserDialogs.cfg: %s at line %d" on a damaged text; it returns
// nullptr for a text without any element.  Names keep every character;
// the writer escapes only "&", "<", ">" and a "/" that ends a name (and a
// leading "?" or "!"), which the reader turns back.  Accepts UTF-8 (with or
// without a byte-order mark) and a declared windows-1251 encoding.
std::unique_ptr<TUserDialogsNode> ReadUserDialogsDocument(const QByteArray &Data);
QByteArray WriteUserDialogsDocument(const TUserDialogsNode &Root);

// The sorted cache of values read or written by this process; keys compare
// exactly, as the file's element names do.
class TMsgDlgUserChoiceParamFilerConfigXMLCashe : public TObject
{
public:
    // Type text + "%5C%" + buttons text + "%5C%" + key.
    static QString CacheKey(const IOrvMsgDlgUserChoiceParamFilerKey &Key);
    bool Find(const QString &CacheKey, int &Value) const;
    void Put(const QString &CacheKey, int Value) { values_.insert(CacheKey, Value); }
    void Remove(const QString &CacheKey) { values_.remove(CacheKey); }

private:
    QMap<QString, int> values_;
};

// The store on the file UserDialogs.cfg.  The document is kept in memory and
// the whole file rewritten at each change.  A damaged file is moved aside
// to FileName + ".bad" (a line goes to the program's log through the
// factory's event sink) and the store starts empty; when it cannot be moved,
// the store stays empty and never writes, so the file is not lost.
class TMsgDlgUserChoiceParamFilerConfigXML : public TOrvInterfacedObject,
                                             public IOrvMsgDlgUserChoiceParamFilerConfig
{
public:
    static constexpr const char *RootName = "DlgUserChoiceParams";

    explicit TMsgDlgUserChoiceParamFilerConfigXML(const QString &FileName);
    ~TMsgDlgUserChoiceParamFilerConfigXML() override;
    bool Supports(const TIID &iid) const override;

    // The root is named DlgUserChoiceParams (ignoring case); a document with
    // another root is never read or written.
    bool Valid() const;
    bool Exists(const IOrvMsgDlgUserChoiceParamFilerKey &Key) override;
    int Read(const IOrvMsgDlgUserChoiceParamFilerKey &Key) override;
    // A failing save raises EWriteError.
    void Write(const IOrvMsgDlgUserChoiceParamFilerKey &Key, int Value) override;
    void Delete(const IOrvMsgDlgUserChoiceParamFilerKey &Key) override;

    QString FileName() const { return fileName_; }
    const TUserDialogsNode *Document() const { return root_.get(); }

private:
    // The key element of the question (type, buttons and key each searched
    // depth first below the one before); type and buttons found tell
    // whether the path exists above it.
    TUserDialogsNode *findKeyNode(const IOrvMsgDlgUserChoiceParamFilerKey &Key, bool *pathFound) const;
    void save();

    TMsgDlgUserChoiceParamFilerConfigXMLCashe cache_;
    QString fileName_;
    std::unique_ptr<TUserDialogsNode> root_;
    bool writable_ = true;
};

// ---------------------------------------------------------------- filer

class TOrvMsgDlgUserChoiceParamFiler : public TOrvInterfacedWithoutRefCountObject,
                                       public IOrvMsgDlgUserChoiceParamFilerSetup
{
public:
    // Created on first use.  After FinalizeInstance raises ESingletonException
    // "TOrvMsgDlgUserChoiceParamFiler.Instance was destroyed".
    static TOrvMsgDlgUserChoiceParamFiler &Instance();
    static void FinalizeInstance();

    TOrvMsgDlgUserChoiceParamFiler();
    bool Supports(const TIID &iid) const override;

    // An empty Config means a new default store.
    void SetConfig(const IOrvMsgDlgUserChoiceParamFilerConfigPtr &Config) override;
    IOrvMsgDlgUserChoiceParamFilerConfigPtr Config() const { return config_; }

    // Each caption trimmed, an empty one as "Unknow", joined with "-".
    static QString JoinButtonCaptions(const QStringList &Buttons);
    // The parameter of a question: inactive for an empty key; otherwise it
    // remembers the stored value, or holds Default when none is stored.
    IOrvMsgDlgUserChoiceParamPtr CreateParam(unsigned char DlgType, const QString &Key, const QStringList &Buttons,
                                             int Default);
    // Writes the value of a remembered parameter, deletes the stored one of
    // a parameter no longer remembered; nothing for an inactive one.
    void StoreParam(const IOrvMsgDlgUserChoiceParam &Param);

private:
    IOrvMsgDlgUserChoiceParamFilerConfigPtr config_;
};

// ------------------------------------------------------- user switches

using TConfigBoolReader = std::function<bool(const QString &Path)>;
// Installs the process-wide reader of boolean user switches (the
// configuration tree installs one); an empty one removes it.
void SetConfigBoolReader(const TConfigBoolReader &Reader);
// The reader's answer; false without a reader.
bool ReadConfigBool(const QString &Path);
