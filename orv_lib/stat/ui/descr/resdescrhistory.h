#pragma once
// The history of a resource's descriptions: for each type its current text
// with its last change, then the replaced texts, each shown with the date
// and the user that wrote it (the oldest with the creation of the
// description, each later one with the change that replaced the one before
// it), newest first.  It shows the current type's rows or all of them; in a
// database that is not the maker's, types 0 and 1 are left out.  The rows
// are read once, at the first ShowFor.

#include "orv_lib/proto/ui/forms/customform.h"

#include <functional>

class QRadioButton;
class QSplitter;
class TClientDataSet;
class TDataSource;
class TDBAccess;
class TDBRichEdit2;
class TPowerDBGrid;

class TfResDescrHistory : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfResDescrHistory, TorvCustomForm)
public:
    using TUserNameFunc = std::function<QString(int UserId)>;

    explicit TfResDescrHistory(QWidget *Owner = nullptr);
    ~TfResDescrHistory() override;
    // The editor's values: the names of users, the resource and whether the
    // maker's types are shown.
    void Init(TDBAccess *Access, const TUserNameFunc &UserName, int ResourceId, bool Maker);

    QWidget *pType;
    QRadioButton *rbCurrentTab, *rbAll;
    TPowerDBGrid *Grid;
    TDataSource *DS;
    QSplitter *Splitter;
    TDBRichEdit2 *fDescription;
    TClientDataSet *CHist;

    // Sets the type and the all-types flag, reads the rows the first time,
    // filters and shows the window (not modal).
    void ShowFor(int Type, bool All);
    // The editor's active tab changed.
    void SetDescriptionType(int Type);
    int DescriptionType() const { return type_; }
    bool ShowsAll() const { return all_; }
    bool Loaded() const { return loaded_; }
    // The statement of the rows.
    QString HistorySql() const;

    void rbAllClick();
    void rbCurrentTabClick();

private:
    void load();
    void applyFilter();
    void setButtons();

    TDBAccess *access_ = nullptr;
    TUserNameFunc userName_;
    int resourceId_ = 0;
    bool maker_ = false;
    int type_ = 2;
    bool all_ = false;
    bool loaded_ = false;
    bool settingButtons_ = false;
};
