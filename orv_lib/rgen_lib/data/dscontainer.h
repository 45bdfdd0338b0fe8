#pragma once
// The temporary data set in which the template generator sorts and groups
// a report's rows before the band processor writes them (a container), and
// the container of every run: an in-memory client data set.

#include "orv_lib/platform/data/fields.h"

#include <memory>

class TDataSet;
class TOrvClientDataSet;

class TAbstractDSContainer : public TObject
{
public:
    virtual TDataSet *GetDataSet() = 0;
    virtual TFieldDefs &GetFieldDefs() = 0;
    virtual TIndexDefs &GetIndexDefs() = 0;
    virtual QString GetIndexName() = 0;
    virtual void SetIndexName(const QString &name) = 0;
    // Makes a new (closed, empty) data set object.
    virtual void CreateDataSet() = 0;
    virtual void ApplyRange() = 0;
    virtual void SetRangeStart() = 0;
    virtual void SetRangeEnd() = 0;
    virtual void SetRange(const QVariantList &startValues, const QVariantList &endValues) = 0;
    virtual void EditKey() = 0;
    virtual bool GotoKey() = 0;
    // Creates the rows from the field and index definitions when closed.
    virtual void Open() = 0;
    // Where a container on disk keeps its file.
    virtual void SetFolder(const QString &folder) = 0;
};

// Rows in memory, without change log.
class TClientDSContainer : public TAbstractDSContainer
{
public:
    TClientDSContainer();
    ~TClientDSContainer() override;

    TDataSet *GetDataSet() override;
    TOrvClientDataSet *ClientDataSet() const { return dataSet_.get(); }
    TFieldDefs &GetFieldDefs() override;
    TIndexDefs &GetIndexDefs() override;
    QString GetIndexName() override;
    void SetIndexName(const QString &name) override;
    void CreateDataSet() override;
    void ApplyRange() override;
    void SetRangeStart() override;
    void SetRangeEnd() override;
    void SetRange(const QVariantList &startValues, const QVariantList &endValues) override;
    void EditKey() override;
    bool GotoKey() override;
    void Open() override;
    void SetFolder(const QString &folder) override;

private:
    std::unique_ptr<TOrvClientDataSet> dataSet_;
};

// The container for a generator: the in-memory container whether or not
// the generator asks for its rows on disk (there is no table engine for
// files of that kind here; memory serves every run).
std::unique_ptr<TAbstractDSContainer> NewDSContainer(bool onDisk);
