#pragma once
// Metadata label translators: the captions of tables, fields and links are
// multi-language texts that often hold only the database's own language; a
// text file shipped beside the language file (its name with "_MetaInfo"
// before the extension) supplies the session language's part where it is
// missing, while the metadata is loaded.

#include "orv_lib/common/lists/lists.h"

class TFieldTranslator : public TObject
{
public:
    QString Label;
    TQStringList LookupValues; // key=value
};

class TTableTranslator : public TObject
{
public:
    TTableTranslator();
    TQStringList Fields{true}; // sorted, field name -> TFieldTranslator (owned)
    TQStringList Links;        // referencing fields=link label
    QString Label, MultiLabel;

    TFieldTranslator *FindField(const QString &name) const;
    TFieldTranslator *EnsureField(const QString &name);
    void SetFieldLabel(const QString &field, const QString &label);
    void SetLinkLabel(const QString &refFields, const QString &label);
};

class TMetaInfoTranslator : public TObject
{
public:
    TMetaInfoTranslator();
    TQStringList Tables{true}; // sorted, table name -> TTableTranslator (owned)

    void Clear() { Tables.Clear(); }
    // Frees what is held, then reads the file (nothing more when it does
    // not exist).  The file is Windows-1251 text.
    void LoadFromFile(const QString &fileName);
    void LoadFromLines(const QStringList &lines);

    TTableTranslator *FindTable(const QString &name) const;
    TTableTranslator *EnsureTable(const QString &name);
    QString GetTableLabel(const QString &table) const;
    QString GetTableMultiLabel(const QString &table) const;
    QString GetFieldLabel(const QString &table, const QString &field) const;
    QString GetLookupValue(const QString &table, const QString &field, const QString &key) const;
    QString GetLinkLabel(const QString &table, const QString &refFields) const;
    void SetTableLabel(const QString &table, const QString &label);
    void SetTableMultiLabel(const QString &table, const QString &label);
};

// The process-wide translator (nullptr until loaded).
TMetaInfoTranslator *MetaInfoTranslator();
void LoadMetaInfoTranslations(const QString &fileName);
void FreeMetaInfoTranslations();
// The translation file of a language file: "_MetaInfo" before its extension.
QString MetaInfoFileNameFor(const QString &langFileName);

// Called by the metadata load for each table, field and link; Props is the
// object's custom list.  Nothing happens without a translator or without
// the default access.
void TranslateTableLabels(const QString &tableName, TStrings *props);
void TranslateFieldLabels(const QString &tableName, const QString &fieldName, TStrings *props);
void TranslateLinkLabel(const QString &childTable, const QString &refFields, TStrings *props);
