#pragma once
// The configurations of a record panel and their file, free of widgets.
//
// A panel keeps several layouts ("configurations"): the default one (code
// "0") and further ones for roles or typical users.  All of them live in
// one XML file:
//
//   <Configurations>
//     <DefaultLinkContextCode>
//       <Config Code="0" Caption="Default configuration" RoleType="0"
//               Roles="" Text="NAME:&#13;&#10;BORN:&#13;&#10;"/>
//       ...
//     </DefaultLinkContextCode>
//     <LinkContextCode Value="..." Caption="..."> <Config .../> ... </LinkContextCode>
//   </Configurations>
//
// RoleType "1" means the Roles are typical-user codes, anything else role
// codes.  On disk a layout names fields by their field names, in memory by
// their display labels (LabelsFromFieldNames / FieldNamesFromLabels).
//
// The older INI form is read once when no XML file exists (LoadLegacy).
// Files are outside input: a document that is not well-formed, deeper than
// 64 elements, larger than 16 MiB or with a document type declaration is
// refused with an error naming the file, and nothing is taken from it.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

// The code and caption of the default configuration.
extern const char *const DefaultPanelConfigCode;    // "0"
extern const char *const DefaultPanelConfigCaption; // "Default configuration"

// The codes one configuration is for (role codes, or typical-user codes
// when RoleType), with its layout.
class TRolesList : public TStringList
{
public:
    TStringList Layout;
    QString Code;
    bool RoleType = false;
};

// The code of the role whose RT_ROLE_ID is the id; empty when none.
using TRoleCodeOfId = std::function<QString(int RoleId)>;

// One line per configuration, "code=caption", each owning its TRolesList.
class TConfigList : public TStringList
{
public:
    TConfigList() : TStringList(true) {}
    TRolesList *GetRoles(int Index) const;
    // Adds the line with a new TRolesList (its Code set); the index.
    int AddConfig(const QString &Code, const QString &Caption);
    // The first line whose name is the code (without case), else -1.
    int IndexOfCode(const QString &Code) const;
    // The code of the last configuration whose lines hold the role (without
    // case); empty when none, also for an empty role.
    QString FindCodeByRole(const QString &Role) const;
    // Copies every configuration (codes, captions, roles and layouts).
    void AssignConfigs(const TConfigList &Source);
    // The older INI file (see panelconfig.cpp); the default configuration
    // alone when the file does not exist.
    void LoadLegacy(const QString &FileName, const TRoleCodeOfId &RoleCodeOf);
};

// ---------------------------------------------------------------- the file

// A small element tree: names, attributes in their order, children.  Text
// content is not kept (the configuration file has none).
struct TPanelXmlElement {
    QString Name;
    QList<QPair<QString, QString>> Attributes;
    std::vector<std::unique_ptr<TPanelXmlElement>> Children;

    QString Attribute(const QString &AttrName) const;
    void SetAttribute(const QString &AttrName, const QString &Value);
    TPanelXmlElement *AddChild(const QString &ChildName);
    // The first child of the name (names compared exactly), or null.
    TPanelXmlElement *FindChild(const QString &ChildName) const;
};

class TPanelConfigDocument
{
public:
    // The document element; null when the document has none.
    std::unique_ptr<TPanelXmlElement> Root;
    QString FileName;

    // Reads the file.  A file that cannot be read or is not a well-formed
    // document raises "TFormDsgnControl: xml config file isn't loaded
    // [<file>]: <reason>" and leaves the document as it was.
    void LoadFromFile(const QString &Path);
    // The same for a text in memory (Source names it in the error).
    void LoadFromXml(const QByteArray &Xml, const QString &Source);
    // Version 1.0, standalone, UTF-8, indented by two blanks; characters
    // XML cannot hold (control characters other than tab and line breaks,
    // unpaired surrogates) are left out of attribute values.
    QByteArray SaveToXml() const;
    // Writes the text to a temporary file beside Path and renames it over
    // Path; an error raises with the file's name and leaves Path as it was.
    void SaveToFile(const QString &Path) const;
};

// Reads the configurations of one link context from the document into
// List (cleared first): the LinkContextCode elements whose Value is
// LinkCode (LinkCaption takes the first one's Caption when empty), then the
// role configurations of DefaultLinkContextCode not yet in the list; an
// empty LinkCode reads DefaultLinkContextCode.  A missing element is
// created with the default configuration holding DefaultLayout.  Raises
// "TFormDsgnControl: <Configurations> node is not found in xml config file
// [<file>]" when the document element is missing or named otherwise.
void ReadPanelConfigurations(TPanelConfigDocument &Doc, const QString &LinkCode, QString &LinkCaption,
                             const QStringList &DefaultLayout, TConfigList &List);
// Replaces the configurations of one link context in the document by
// those of List (a missing document element or context element is made).
void WritePanelConfigurations(TPanelConfigDocument &Doc, const QString &LinkCode, const QString &LinkCaption,
                              const TConfigList &List);

// ------------------------------------------------------------- file names

// The two candidates of a panel's configuration file: the file part of
// ConfigFileName without its extension, with ".fields" in ConfigFilePath
// (or UserExtFields of the configuration folder) and with ".xml" in
// UserExtFields of the configuration folder.  Both are local paths.
struct TPanelConfigFileNames {
    QString Fields;
    QString Xml;
};
TPanelConfigFileNames PanelConfigFileNames(const QString &ConfigFileName, const QString &ConfigFilePath,
                                           const QString &ConfigFolder);
// The file in use: the .fields candidate when it exists, else the .xml
// one.  The first candidate's folder is created when missing.
QString ChoosePanelConfigFile(const TPanelConfigFileNames &Names);

// ------------------------------------------------------ names and labels

// "FIELD_NAME" and "Display label" of each field of the shown data set.
using TPanelFieldNames = QList<QPair<QString, QString>>;
// Each token naming a field (by name, without case) that has a display
// label: the first "name" + delimiter of the line becomes "label" +
// delimiter.
void LabelsFromFieldNames(QStringList &Layout, const TPanelFieldNames &Fields, QChar Delimiter);
// The reverse: a token naming a display label (without case).
void FieldNamesFromLabels(QStringList &Layout, const TPanelFieldNames &Fields, QChar Delimiter);

// ------------------------------------------------------------- the choice

// The code of the configuration to show: by the typical-user code when it
// and the typical-users lookup file are both set, else by the role code,
// else "0".
QString ChoosePanelConfigCode(const TConfigList &List, const QString &TypicalUser, const QString &TypicalUsersFile,
                              const QString &RoleCode);

// Process-wide: the current user's typical-user code and the lookup file
// of typical users for the field-layout editor.  Empty unless a host sets
// them.
QString &TypicalUserCode();
QString &TypicalUsersLookupFile();
