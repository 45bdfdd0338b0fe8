#pragma once
// What the formula language asks of the report generator that runs it; the
// report generator implements it.

#include <QtCore/QVariant>

class TDataSet;
class TField;

class IRptGenerator
{
public:
    virtual ~IRptGenerator() = default;
    // The generator's field-value event: true when it gave the value.
    virtual bool GetFieldValue(TDataSet *dataSet, TField *field, QVariant &value) = 0;
    // For a negative level, the group id that many steps up from groupId;
    // -1 when an id is missing.
    virtual int GetAncestorGroupId(int groupId, int level) = 0;
};
