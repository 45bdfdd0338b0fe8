/*
 * Packs a worker name and its parameters into one tag string, reads such a tag back, and passes
 * edit, display and value requests to the worker registered under that name.
 */
#include "orv_lib/messaging/letters/letterfields.h"

bool IsLetterFieldTag(const QString &Text) { return Text.startsWith(LetterFieldMarker); }

QString BuildLetterFieldTag(const QString &WorkerName, const TStrings &Data)
{
    return LetterFieldMarker + WorkerName + LetterDataMarker + Data.CommaText();
}

// Names are not compared here; of two workers with the same name, the lookup finds the one added
// first.
void TLetterFieldWork::Add(std::unique_ptr<TLetterFieldWorker> Worker) { workers_.push_back(std::move(Worker)); }

TLetterFieldWork &LetterFieldWorkers()
{
    static TLetterFieldWork registry;
    return registry;
}

TLetterFieldWorker *FindLetterFieldWorker(const QString &Name)
{
    TLetterFieldWork &r = LetterFieldWorkers();
    for (int i = 0; i < r.Count(); ++i)
        if (r.Items(i)->GetName().compare(Name, Qt::CaseInsensitive) == 0)
            return r.Items(i);
    return nullptr;
}

TLetterFieldParser::TLetterFieldParser(int Context_, const QString &Tag) : Context(Context_)
{
    if (!IsLetterFieldTag(Tag))
        return;
    const QString rest = Tag.mid(LetterFieldMarker.size());
    // The first data marker ends the name: "##Field##::Date##Data##::a,b" gives WorkerName "Date"
    // and Data with a and b.
    const qsizetype data = rest.indexOf(LetterDataMarker);
    if (data < 0) {
        WorkerName = rest;
        return;
    }
    WorkerName = rest.left(data);
    Data.SetCommaText(rest.mid(data + LetterDataMarker.size()));
}

bool TLetterFieldParser::Edit()
{
    TLetterFieldWorker *w = Worker();
    return w && w->Edit(Data);
}

QString TLetterFieldParser::GetDisplayText()
{
    TLetterFieldWorker *w = Worker();
    return QLatin1Char('{') + (w ? w->GetDisplayText(Data) : BuildTag()) + QLatin1Char('}');
}

QString TLetterFieldParser::GetValue()
{
    // A worker's value goes into the letter bare; the braces mark a field that no worker could
    // fill.
    TLetterFieldWorker *w = Worker();
    return w ? w->GetValue(Context, Data) : QLatin1Char('{') + BuildTag() + QLatin1Char('}');
}

QString TLetterFieldParser::BuildTag() const { return BuildLetterFieldTag(WorkerName, Data); }
