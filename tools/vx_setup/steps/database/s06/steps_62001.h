#pragma once
// The routines of the DATABASE steps from 62001 on that the tests call.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace steps_62001_cpp {

// The trigger body an HL7 event block goes into.
enum class THl7Body { Insert, Update, Delete };

// One HL7 event block: for every record the statement touched, the rows of
// HL7_EVENTS that the exchange program sends.
struct THl7Block
{
    // PATIENTS, PLANNING or DATA_HL7: the table whose rows are queued (its
    // cursor select).
    QString Table;
    THl7Body Body = THl7Body::Insert;
    // Whether the block runs only when the triggering statement touched
    // rows.  The trigger frame keeps that count in @numrows as its first
    // statement; @@ROWCOUNT at the block would be the count of whatever
    // statement ran just before it.
    bool RowCount = true;
    // The columns whose change queues an event (insert and update bodies);
    // none: every change.
    QStringList Columns;
    // The record type of each event a fetched row queues, in order ("S",
    // or "SR" for an examination and its protocol).
    QString RecordTypes;
    // Lines inside the block's outer begin and end, after the column test.
    QStringList Inside;
    // The cursor's second column, the external code of a record; empty:
    // the table's own (N_OMON, HL7_ACCESSION_NUMBER).  Schedule blocks only.
    QString ExternalCode;
};

// The action letter of a body: C, U or D.
QChar Hl7Action(THl7Body body);
// The block's lines.
QStringList Hl7EventBlock(const THl7Block &block);
// The protocol block of the examinations: when HL7_PROTOCOL changes, one
// event of record type R per qualifying row (the variables of the event
// block are declared already).
QStringList Hl7ProtocolBlock(THl7Body body);

} // namespace steps_62001_cpp
