#pragma once
// The kinds of edit properties a node's Define... calls create: string,
// integer, Boolean, group, dynamic group and user button.  A dynamic group
// makes its children from a template node: every child is a clone of the
// template, added by the user (State New until Apply) or created when a
// file names it.

#include "orv_lib/proto/cfgtree.h"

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
    // "Item_" and N, N from the count of children + 1 up while taken.
    static QString NewChildName(TCfgNode *Parent);
    // BaseCaption, "_" and N, N as above.
    static QString NewChildCaption(TCfgNode *Parent, const QString &BaseCaption);

private:
    TCfgNode *template_ = nullptr;
};

// "1" (button shown) or "0"; toggled by Click.
class TUserButtonEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TUserButtonEditProps)
    using TEditProps::TEditProps;
    bool CanEditInPlace(TCfgNode *) const override { return false; }
    void Click(TCfgLink *Link) override;
    bool IsUserButtonKind() const override { return true; }
};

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
