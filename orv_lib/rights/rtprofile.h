#pragma once
// Rights profiles and their stored text.
//
// A profile holds one value for every right of a schema on behalf of one
// owner: a role (RT_ROLE), a user (RT_USER, layered over the user's role)
// or the whole installation (the global restriction profile, RT_GLOB).  It
// is kept as one protected text in the column DATA of the owner's row.
//
// The stored text.  A word is a 2-byte little-endian length and that many
// bytes (at most 65535).  From the outside in:
//   " =$_^4" word, then the scrambled body: byte k is the nibble-swapped
//     plain byte k exclusive-or the plain byte before it (0x5A before the
//     first byte);
//   the body enciphered with EncryptStr (the installation's cipher key);
//   " =$_^2" word and a 4-byte checksum word over the covered part (byte k,
//     counted from 1, added modulo 256 to cell k mod 4);
//   the covered part: " =$_^3" word and a 4-byte id word, then, when the
//     profile has a name, " =$_^1" word and the name word, then one pair of
//     words per stored right: its code and its value's stored bytes.
// Older texts without the outer word, the checksum, the id or the name are
// still read.  A text that carries the outer word must carry its checksum;
// a text cut short or changed is refused with "Corrupted rigths data (<profile
// class> class).".

#include "orv_lib/rights/rttree.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <memory>

class TDBAccess;
class TDBCache;

// ------------------------------------------------------------ stored text

struct TRTStoredRight {
    QByteArray Name;
    QByteArray Data;
};

struct TRTProfileText {
    QString Name;
    QList<TRTStoredRight> Rights;
};

// The protected text of an id, a name (none when empty) and rights.  A
// part longer than 65535 bytes raises ERTError.
QByteArray RTWriteProfileText(qint32 id, const QString &name, const QList<TRTStoredRight> &rights);
// Reads a protected text for a profile of the class (named in the errors)
// whose id is profileId (-1: none yet).
TRTProfileText RTReadProfileText(const QByteArray &text, const QString &className, qint32 profileId);

// ---------------------------------------------------------------- profiles

class TRTProfile : public TObject
{
    friend class TRTUserProfile;

public:
    // On a registered schema; "Value "<name>" is not found in class
    // "TRTSchema"" for an unknown one.  Id -1, no values until a load or
    // ResetToDefaults.
    explicit TRTProfile(const QString &schemaName);
    ~TRTProfile() override;
    QString ClassName() const override { return QStringLiteral("TRTProfile"); }

    TRTSchema *Schema() const { return schema_; }
    qint32 Id() const { return id_; }
    void SetId(qint32 id) { id_ = id; }
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    bool OwnOnly() const { return ownOnly_; }
    // The name kept in the stored text (empty when none).
    const QString &ProfileName() const { return name_; }
    void SetProfileName(const QString &name) { name_ = name; }
    // The name last given to GetValue.
    const QString &LastAsked() const { return lastAsked_; }
    // Called with every value changed through the profile.
    std::function<void(const IRTValuePtr &value)> OnChange;

    // The change handler of every value the profile makes.
    virtual void SetValue(const IRTValuePtr &value, int position);
    // The schema's name (a user's role code; "RT_GLOB").
    virtual QString GetName();
    virtual IRTValuePtr MakeValue(const IRTItemPtr &item);
    // A stored right the schema lacks; nothing here.
    virtual void HandleUnknownRight(const QString &name, const QByteArray &data);
    // Puts a right back to its inherited value (the default; a user's
    // role value); groups and unknown names: nothing.
    virtual void ResetValue(const QString &name);
    virtual QByteArray SaveToText();
    // roleText is read by user profiles only.
    virtual void LoadFromText(const QByteArray &text, const QByteArray &roleText = QByteArray());

    // Every position gets its node's default (groups: no value).
    void ResetToDefaults();
    // A null value for an unknown name or a group; position 0 for an empty
    // name.
    IRTValuePtr GetValue(const QString &name);
    IRTValuePtr GetValueByIndex(int position);
    int ValueCount() const { return int(values_.size()); }

protected:
    enum TMark : qint8 { mkGroup = -1, mkInherited = 0, mkOwn = 1 };
    struct TValueEntry {
        QByteArray Data;
        qint8 Mark = mkInherited;
    };
    // On a schema the profile does not find by name (the global profile's
    // own schema).
    TRTProfile(TRTSchema *schema, bool ownOnly);
    void SetSchema(TRTSchema *schema) { schema_ = schema; }
    // Reads the rights of a text over the values as they are.
    void loadRights(const QByteArray &text);
    const TValueEntry &entryAt(int position) const;

    QList<TValueEntry> values_;
    bool ownOnly_ = false;

private:
    TRTSchema *schema_;
    qint32 id_ = -1;
    bool modified_ = false;
    QString name_;
    QString lastAsked_;
};

// A user's profile: the role's values with the user's own over them; only
// the user's own values are saved.
class TRTUserProfile : public TRTProfile
{
public:
    explicit TRTUserProfile(const QString &schemaName);
    ~TRTUserProfile() override;
    QString ClassName() const override { return QStringLiteral("TRTUserProfile"); }

    // The code of the user's role ("select CODE from RT_ROLE where
    // RT_ROLE_ID = :ID" on the profile's access, kept once a row came
    // back); empty without an access.
    QString GetName() override;
    void ResetValue(const QString &name) override;
    void LoadFromText(const QByteArray &text, const QByteArray &roleText = QByteArray()) override;

    qint32 GetRoleId() const { return role_->Id(); }
    // Also forgets the role code read before.
    void SetRoleId(qint32 id);
    qint32 GetUserId() const { return userId_; }
    void SetUserId(qint32 id) { userId_ = id; }
    TRTProfile *RoleProfile() const { return role_.get(); }
    // The access the profile's rows are read from (LoadCurrentUserRights
    // sets it); none once that access is gone.
    TDBAccess *Access() const;
    void SetAccess(TDBAccess *access);

    // The users' table (empty until set; the setup program sets MEDECINS)
    // and its key field (the name followed by "_ID").
    static void SetUserTableName(const QString &name);
    static QString GetUserTableName();
    static QString GetUserKeyField();

private:
    QString roleCode_;
    qint32 userId_ = 0;
    QPointer<TDBAccess> access_;
    std::unique_ptr<TRTProfile> role_;
};

// The global restriction profile: per-computer limits (TRTCompListVal) of
// every right of the schema, on a schema of its own that mirrors the named
// one; id 1.
class TRTGlobProfile : public TRTProfile
{
public:
    explicit TRTGlobProfile(const QString &schemaName);
    ~TRTGlobProfile() override;
    QString ClassName() const override { return QStringLiteral("TRTGlobProfile"); }

    QString GetName() override { return QStringLiteral("RT_GLOB"); }
    // A composite value's item is the right of the same name in the named
    // schema.
    IRTValuePtr MakeValue(const IRTItemPtr &item) override;
    TRTSchema *NamedSchema() const { return named_; }

private:
    TRTSchema *named_;
    std::unique_ptr<TRTSchema> own_;
};

// ------------------------------------------------------------ rights rows

// Opens the row of table whose keyField equals id on the cached data set
// through a request made for the purpose (freed once the data set is open).
void OpenRightsRow(TDBAccess *access, const QString &table, TDBCache *cache, qint32 id, const QString &keyField);
// The DATA bytes of that row (empty when there is none).
QByteArray ReadRightsData(TDBAccess *access, const QString &table, qint32 id, const QString &keyField);
