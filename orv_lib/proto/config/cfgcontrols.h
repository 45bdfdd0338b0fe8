#pragma once
// The kinds of edit properties a node's Define... calls create: string,
// integer, Boolean, combo, group, dynamic group, node chooser and user
// button (the kinds with a "..." button are in cfgextctrls.h).  A dynamic
// group makes its children from a template node: every child is a clone of
// the template, added by the user (State New until Apply) or created when a
// file names it.
//
// Font texts: eight fields joined by "#": name, size, 1 or 0 for bold,
// italic, underline and strike-out, then the colour and the character set
// as decimal integers.

#include "orv_lib/proto/config/cfgtree.h"

#define ORV_EDIT_PROPS_KIND(Name)                                                                  \
public:                                                                                            \
    QString ClassName() const override { return QStringLiteral(#Name); }                           \
                                                                                                   \
protected:                                                                                         \
    TEditProps *NewInstance(const QString &Caption) const override { return new Name(Caption); }  \
                                                                                                   \
public:

class TStringEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TStringEditProps)
    using TEditProps::TEditProps;
};

class TIntegerEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TIntegerEditProps)
    using TEditProps::TEditProps;
};

// The value is an index into Items, in decimal (-1: none).
class TComboEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TComboEditProps)
    using TEditProps::TEditProps;
    // Copies Items.
    TEditProps *Clone(const QString &NewCaption) const override;
    const QStringList &Items() const { return items_; }
    // Each change tells the nodes (their links refresh).
    void SetItems(const QStringList &Items);
    void AddItem(const QString &Item);
    // The item the value names; empty for a negative or unknown index.
    QString ItemText(const QString &Value) const;

private:
    QStringList items_;
};

// "1" or "0"; toggled by Click, never edited in place.
class TBooleanEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TBooleanEditProps)
    using TEditProps::TEditProps;
    bool CanEditInPlace(TCfgNode *) const override { return false; }
    void Click(TCfgLink *Link) override;
};

class TGroupEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TGroupEditProps)
    explicit TGroupEditProps(const QString &Caption = QString());
    TEditProps *Clone(const QString &NewCaption) const override;
    bool IsGroupKind() const override { return true; }

    bool ShowExpandButton = false;
    QString NameColumnCaption;
    QString ValueColumnCaption;
    // Children keep an order of their own, written to the file.
    bool Ordered = false;
};

class TDynamicGroupEditProps : public TGroupEditProps
{
    ORV_EDIT_PROPS_KIND(TDynamicGroupEditProps)
    // Ordered, with a new template node "Template" marked Loaded.
    explicit TDynamicGroupEditProps(const QString &Caption = QString());
    ~TDynamicGroupEditProps() override;
    // Shares the template.
    TEditProps *Clone(const QString &NewCaption) const override;
    bool IsDynamicGroupKind() const override { return true; }

    TCfgNode *Template() const { return template_; }
    // The previous template is let go (freed when no other edit properties
    // use it); Node becomes the template.
    void SetTemplate(TCfgNode *Node);

    // A clone of the template added to Parent in State New.  Empty Name:
    // NewChildName; empty Caption: NewChildCaption of the template's
    // caption.  ECfgDuplicateNodeName when the name is taken.
    TCfgNode *AddChild(TCfgNode *Parent, const QString &Name, const QString &Caption);
    // A clone of Source (with its own edit properties captioned Caption)
    // added beside it in State New.  "No parent for cfg node <name>" for a
    // root, "No EditProps for cfg node <display path>" for a node without
    // edit properties; ECfgDuplicateNodeName when the name is taken.
    TCfgNode *CloneChild(TCfgNode *Source, const QString &Name, const QString &Caption);
    // "Item_" and N, N from the count of children + 1 up while taken.
    static QString NewChildName(TCfgNode *Parent);
    // BaseCaption, "_" and N, N as above.
    static QString NewChildCaption(TCfgNode *Parent, const QString &BaseCaption);

private:
    TCfgNode *template_ = nullptr;
};

// "1" (button shown) or "0"; toggled by Click.  The button's attributes
// live in the node's attribute lines and go to the file after the Order
// line: ButtonCaption, ImageCode, Hint, Command, Params and ExecType
// always, ReportType, HideFilters, Preview, Users, Roles, AllUsers,
// RefreshData, CmdIsFrml, PrmIsFrml, WaitCmd and ExprAfterExec when not
// empty, then Order when it was not written yet.  Reading sets each of
// them that the file names and leaves the others as they were.
class TUserButtonEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TUserButtonEditProps)
    using TEditProps::TEditProps;
    bool CanEditInPlace(TCfgNode *) const override { return false; }
    void Click(TCfgLink *Link) override;
    bool IsUserButtonKind() const override { return true; }
    void WriteAttributes(TCfgNode *Node, QStringList &Lines, TCfgStorer *Storer) const override;
    void ReadAttributes(TCfgNode *Node, const QStringList &Lines, TCfgStorer *Storer) override;
};

// A font as the font text holds it.
struct TCfgFont {
    QString Name;
    int Size = 0;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    int Color = 0;
    int Charset = 0;
    bool operator==(const TCfgFont &) const = default;
};
QString FontToCfgText(const TCfgFont &Font);
// Name, size, colour and charset are set; a style field "1" adds that
// style, any other text leaves it as it was; an empty text changes
// nothing.  Exception "invalid font value : <text>" unless there are eight
// fields; EConvertError for a number that does not read.
void CfgTextToFont(const QString &Text, TCfgFont &Font);

// The value is the Name of the chosen child of SourceGroup.  SourceGroup
// may be given as a path relative to the node (SourcePath), found again
// before every use.
class TNodeChooserEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TNodeChooserEditProps)
    explicit TNodeChooserEditProps(const QString &Caption = QString(), TCfgNode *ChosenNode = nullptr,
                                   TCfgNode *SourceGroup = nullptr);
    // Copies SourceGroup and SourcePath.
    TEditProps *Clone(const QString &NewCaption) const override;
    // The caption of SourceGroup's child named by the pending text; empty
    // when there is none or it has no edit properties.
    QString DisplayText(TCfgControlContext *Context) const override;

    // SourcePath := Path, SourceGroup := nullptr.
    void SetSourcePath(const QString &Path);
    // With a SourcePath: SourceGroup := Node's GetNodeByPath(SourcePath).
    void ResolveSource(TCfgNode *Node);

    TCfgNode *ChosenNode = nullptr;
    TCfgNode *SourceGroup = nullptr;
    QString SourcePath;
};
