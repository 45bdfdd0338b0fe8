#pragma once
// Letter fields: placeholders in a rich-text template that a host program
// fills when the letter is produced.  A field is one text item whose tag is
//   "##Field##::" + worker name + "##Data##::" + comma text of its parameters
// (a text is a field tag when it starts with "##Field##::", case-sensitive).
// Field kinds come from host programs as workers in the registry
// LetterFieldWorkers(); nothing in the system registers one.
//
// A tag without "##Data##::" names the worker by all of its text after the
// field marker and has no parameters.  A field whose worker is not
// registered keeps its tag, is not re-edited (Edit answers false), and
// renders as its tag in braces in both modes.
//
// Main thread only.

#include "orv_lib/platform/rtl/classes.h"

#include <memory>
#include <vector>

inline const QString LetterFieldMarker = QStringLiteral("##Field##::");
inline const QString LetterDataMarker = QStringLiteral("##Data##::");

bool IsLetterFieldTag(const QString &Text);
// The tag of a field of the worker name with the parameters.
QString BuildLetterFieldTag(const QString &WorkerName, const TStrings &Data);

class TLetterFieldWorker
{
public:
    virtual ~TLetterFieldWorker() = default;
    // Asks the user for the field's parameters; false: cancelled.
    virtual bool Edit(TStrings &Data) = 0;
    // The menu caption of the field kind.
    virtual QString GetCaption() = 0;
    // The name written into tags.
    virtual QString GetName() = 0;
    // The text shown in template mode.
    virtual QString GetDisplayText(const TStrings &Data) = 0;
    // The value in letter mode.
    virtual QString GetValue(int Context, const TStrings &Data) = 0;
};

// The registry: owns its workers.
class TLetterFieldWork
{
public:
    void Add(std::unique_ptr<TLetterFieldWorker> Worker);
    int Count() const { return int(workers_.size()); }
    TLetterFieldWorker *Items(int Index) const { return workers_.at(size_t(Index)).get(); }
    void Clear() { workers_.clear(); }

private:
    std::vector<std::unique_ptr<TLetterFieldWorker>> workers_;
};

// The registry, made on first use, freed when the program ends.
TLetterFieldWork &LetterFieldWorkers();
// The first registered worker whose name equals Name ignoring case.
TLetterFieldWorker *FindLetterFieldWorker(const QString &Name);

// One field's tag read for one operation; the worker is looked up on every
// call.
class TLetterFieldParser
{
public:
    TLetterFieldParser(int Context, const QString &Tag);

    TStringList Data;
    QString WorkerName;
    int Context = 0;

    TLetterFieldWorker *Worker() const { return FindLetterFieldWorker(WorkerName); }
    // The worker's Edit of the data; false without a worker.
    bool Edit();
    // "{" + the worker's display text + "}".
    QString GetDisplayText();
    // The worker's value.
    QString GetValue();
    QString BuildTag() const;
};
