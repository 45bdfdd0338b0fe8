/*
 * Keeps the formulas of one form and runs them when its cached data sets raise events. Before a
 * post they run at once through Fire; new records and field changes go through Schedule into a
 * queue that a one-shot timer drains. Fire converts a formula on its first run, executes it and
 * hands results of kinds 4 to 6 to writeResult, which sets a field's read-only state or its value;
 * firing_ stops such writes from starting formulas again. Nothing fires until an executor is set.
 * For storage the list becomes a four-column client data set, kept as a file or as base64 text.
 */
#include "orv_lib/expr/exprcontent.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

namespace exprcontent_cpp {

bool isIntegerField(const TField *f)
{
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// Makes every field of a data set writable again after kind 4 formulas
// made some read-only.
void allWritable(TExprDataset *entry)
{
    // The flag spares the walk over the fields on every field change; writeResult sets it when a
    // kind 4 formula locks a field.
    if (!entry->HasReadOnly || !entry->DataSet)
        return;
    for (int i = 0; i < entry->DataSet->FieldCount(); ++i) {
        TField *f = entry->DataSet->Fields()[i];
        if (f->ReadOnly()) {
            f->SetReadOnly(false);
            if (const auto &sw = FieldReadOnlySwitch())
                sw(f, false);
        }
    }
    entry->HasReadOnly = false;
}

} // namespace exprcontent_cpp

TFormulaErrorHook &FormulaErrorHook()
{
    static TFormulaErrorHook h;
    return h;
}

TFieldReadOnlySwitch &FieldReadOnlySwitch()
{
    static TFieldReadOnlySwitch s;
    return s;
}

TExprsOfContent::TExprsOfContent() = default;

TExprsOfContent::~TExprsOfContent()
{
    // The event handlers call Schedule on this object, so they go before the timer that Schedule
    // uses.
    handlers_.clear();
    timer_.reset();
}

void TExprsOfContent::SetExecutor(TExprExecutor *executor)
{
    // The old handlers hold entries of the former executor's data sets, so they are dropped before
    // the pointer changes. A null executor leaves the object unhooked.
    handlers_.clear();
    executor_ = executor;
    if (!executor_)
        return;
    TExprDatasets &sets = executor_->Datasets();
    for (int i = 0; i < sets.Count(); ++i)
        hook(sets.Item(i));
}

void TExprsOfContent::hook(TExprDataset *entry)
{
    // Only a TDBCache raises these events; other data sets and passive entries can still be read
    // by formulas but trigger none.
    auto *cache = qobject_cast<TDBCache *>(entry->DataSet.data());
    if (!cache || entry->Passive)
        return;
    const QString name = entry->Name;
    auto events = std::make_unique<TDbEvents>();
    events->OnNewRecord = [this, name](TDataSet *) { Schedule(6, name); };
    events->BeforePost = [this, name](TDataSet *) { Fire(7, name); };
    events->OnFieldChange = [this, name, entry, cache](TDataSet *) {
        // A change made by writeResult itself, or made while the owner suppresses formulas, must
        // not start another round.
        if (firing_ || Suppress)
            return;
        // Fields are unlocked at once and the queued kind 4 formulas lock them again, so a field
        // whose condition no longer holds becomes editable.
        exprcontent_cpp::allWritable(entry);
        Schedule(4, name);
        // During a bulk update only availability is recalculated; the value formulas of kind 5 are
        // left out.
        if (!cache->InBulkUpdate())
            Schedule(5, name);
    };
    events->BeforeCancel = [entry](TDataSet *) { exprcontent_cpp::allWritable(entry); };
    events->SetDBCache(cache);
    handlers_[name] = std::move(events);
}

void TExprsOfContent::Assign(const TExprsOfContent &other)
{
    // Name and class are taken over only where this object has none, while the formulas are always
    // replaced. Conversions are not copied: each copy makes its own on first run.
    if (Name.isEmpty())
        Name = other.Name;
    if (OwnerClass.isEmpty())
        OwnerClass = other.OwnerClass;
    if (!executor_ && other.executor_)
        SetExecutor(other.executor_);
    Clear();
    for (const auto &f : other.formulas_)
        AddFormula(f->Text, f->EventKind, f->ResField, f->CacheName);
}

void TExprsOfContent::AddFormula(const QString &text, int kind, const QString &resField, const QString &cacheName)
{
    if (text.isEmpty())
        return;
    auto info = std::make_unique<TExprInfo>();
    info->Text = text;
    info->EventKind = kind;
    info->ResField = resField;
    info->CacheName = cacheName;
    formulas_.push_back(std::move(info));
}

void TExprsOfContent::Delete(int i) { formulas_.erase(formulas_.begin() + i); }

void TExprsOfContent::Clear() { formulas_.clear(); }

void TExprsOfContent::SetFormulaText(int i, const QString &text)
{
    formulas_[size_t(i)]->Text = text;
    // The conversion belongs to the old text; without it Fire converts the new text at the next
    // run.
    formulas_[size_t(i)]->Conv.reset();
}

QList<int> TExprsOfContent::FindIndexes(const QString &cacheName, int kind, const QString &resField) const
{
    // An empty name, a negative kind and an empty field each match everything, so ("", -1, "")
    // returns all indexes. Cache names are compared by letter case, result fields are not.
    QList<int> r;
    for (size_t i = 0; i < formulas_.size(); ++i) {
        const TExprInfo *f = formulas_[i].get();
        if ((cacheName.isEmpty() || f->CacheName == cacheName) && (kind < 0 || f->EventKind == kind) &&
            (resField.isEmpty() || f->ResField.compare(resField, Qt::CaseInsensitive) == 0))
            r << int(i);
    }
    return r;
}

void TExprsOfContent::Schedule(int kind, const QString &cacheName)
{
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        timer_->setInterval(50);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { runQueue(); });
    }
    const QPair<QString, int> item{cacheName, kind};
    // A pair waits in the queue once: three field changes within 50 ms give one run of kind 4.
    // Later items do not restart the timer, so the delay counts from the first.
    if (queue_.contains(item))
        return;
    queue_.append(item);
    if (!timer_->isActive())
        timer_->start();
}

void TExprsOfContent::runQueue()
{
    timer_->stop();
    // The queue is copied and emptied before anything runs, so formulas can schedule new items for
    // the next timer run without disturbing this loop.
    const QList<QPair<QString, int>> items = queue_;
    queue_.clear();
    // Called from the event loop: an error ends here (a refusal has shown
    // its message; others go to the error hook).
    for (const auto &item : items) {
        // Each item has its own try block, so a refusal or error in one does not keep the rest
        // from running.
        try {
            Fire(item.second, item.first);
        } catch (const EAbort &) {
        } catch (const EDBKernelUserAbort &) {
        } catch (const std::exception &e) {
            if (const auto &h = FormulaErrorHook())
                h(QString::fromUtf8(e.what()), QString(), EventKindCaption(item.second), QString(), item.first);
        }
    }
}

void TExprsOfContent::Fire(int kind, const QString &cacheName)
{
    // firing_ is true only while a result is being written; events raised by that write end here.
    if (firing_ || !executor_)
        return;
    if (OnBeforeFire) {
        bool skip = false;
        OnBeforeFire(kind, executor_->GetDataSetByName(cacheName), skip);
        if (skip)
            return;
    }
    bool ran = false;
    for (size_t i = 0; i < formulas_.size(); ++i) {
        TExprInfo *info = formulas_[i].get();
        // An empty cache name runs the formulas of this kind for all data sets.
        if (info->EventKind != kind || (!cacheName.isEmpty() && info->CacheName != cacheName))
            continue;
        ran = true;
        QVariant value;
        try {
            // The conversion is kept for later runs. If Convert throws, Conv stays empty and the
            // next run tries again.
            if (!info->Conv)
                info->Conv.reset(executor_->Convert(info->Text));
            executor_->Execute(info->Conv.get(), value);
        } catch (const EMsgError &e) {
            // A message raised by the formula reaches the caller as a user abort. It leaves the
            // loop at once, so the remaining formulas and OnAfterFire are skipped.
            throw EDBKernelUserAbort(e.Message());
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &e) {
            if (const auto &h = FormulaErrorHook())
                h(e.Message(), info->Text, EventKindCaption(kind), info->ResField, info->CacheName);
            // Other errors are reported and the loop goes on; the emptied value makes sure nothing
            // is written for the failed formula.
            value = QVariant();
        }
        // Other kinds, such as the check before a post (7), run for their effect and their result
        // is dropped.
        if (!value.isValid() || kind < 4 || kind > 6)
            continue;
        writeResult(info, value);
    }
    if (ran && OnAfterFire)
        OnAfterFire(kind);
}

void TExprsOfContent::writeResult(TExprInfo *info, const QVariant &value)
{
    TExprDataset *entry = executor_->Datasets().FindByName(info->CacheName);
    if (!entry || !entry->DataSet || info->ResField.isEmpty())
        return;
    TField *field = entry->DataSet->FindField(info->ResField);
    if (!field)
        return;
    firing_ = true;
    // The flag is reset even when setting the field throws; otherwise no formula would run again.
    const auto restore = OnScopeExit([&] { firing_ = false; });
    if (info->EventKind == 4) {
        bool readOnly = false;
        try {
            // Only a result that reads as "0" locks the field; 1, any other text or a value
            // without a text form leaves it editable.
            readOnly = VariantToStr(value) == QLatin1String("0");
        } catch (const Exception &) {
        }
        field->SetReadOnly(readOnly);
        if (const auto &sw = FieldReadOnlySwitch())
            sw(field, readOnly);
        // Not cleared for an unlocked field, since another field may still be locked; allWritable
        // clears it.
        if (readOnly)
            entry->HasReadOnly = true;
    } else if (!field->ReadOnly() && entry->DataSet->CanModify()) {
        QVariant v = value;
        // An integer field cannot take an empty text, so such a result is stored as 0.
        if (exprcontent_cpp::isIntegerField(field) && v.typeId() == QMetaType::QString && v.toString().isEmpty())
            v = 0;
        const TDataSetState st = entry->DataSet->State();
        // The value goes only into a record already being edited or inserted; a formula does not
        // open one by itself.
        if (st == dsEdit || st == dsInsert)
            field->SetValue(v);
    }
}

// ------------------------------------------------------------ storage

void TExprsOfContent::SaveToDataSet(TClientDataSet *dataSet)
{
    dataSet->Close();
    dataSet->FieldDefs().Clear();
    dataSet->FieldDefs().Add(QStringLiteral("sExpr"), ftMemo);
    dataSet->FieldDefs().Add(QStringLiteral("iExprEvent"), ftInteger);
    dataSet->FieldDefs().Add(QStringLiteral("CacheName"), ftString, 150);
    dataSet->FieldDefs().Add(QStringLiteral("ResField"), ftString, 150);
    dataSet->CreateDataSet();
    for (const auto &f : formulas_)
        dataSet->AppendRecord({f->Text, f->EventKind, f->CacheName, f->ResField});
}

void TExprsOfContent::LoadFromDataSet(TDataSet *dataSet)
{
    TField *text = dataSet->FieldByName(QStringLiteral("sExpr"));
    TField *kind = dataSet->FieldByName(QStringLiteral("iExprEvent"));
    TField *cache = dataSet->FieldByName(QStringLiteral("CacheName"));
    TField *res = dataSet->FieldByName(QStringLiteral("ResField"));
    // Rows are added to the formulas already present, so a caller that wants to replace them
    // clears first, as LoadFromFile does.
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
        AddFormula(text->AsString(), kind->AsInteger(), res->AsString(), cache->AsString());
}

bool TExprsOfContent::LoadFromFile(const QString &path)
{
    // Formulas from a file belong to no stored parameter; with id 0, SaveToRtParam saves them as a
    // new value. The old formulas go even when the file is missing.
    ParamId = 0;
    Clear();
    if (!QFileInfo::exists(path))
        return false;
    TClientDataSet ds;
    ds.LoadFromFile(path);
    LoadFromDataSet(&ds);
    return true;
}

void TExprsOfContent::SaveToFile(const QString &path)
{
    TClientDataSet ds;
    SaveToDataSet(&ds);
    ds.SaveToFile(path);
}

// The client data set's file, as base64 text (a settings parameter holds
// text).
QString TExprsOfContent::dataText()
{
    // The data set is written to and read from files, so the text takes a detour through a
    // temporary directory, which is removed on return or on an error.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formulas.cds"));
    SaveToFile(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileStreamError(QStringLiteral("Cannot read ") + path);
    return QString::fromLatin1(f.readAll().toBase64());
}

bool TExprsOfContent::loadDataText(const QString &text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formulas.cds"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EFileStreamError(QStringLiteral("Cannot write ") + path);
    f.write(QByteArray::fromBase64(text.toLatin1()));
    // Closing writes out the buffered bytes before LoadFromFile opens the same path.
    f.close();
    // LoadFromFile sets the id to 0, but LoadFromRtParam has just stored the parameter's id, so it
    // is put back.
    const int id = ParamId;
    const bool ok = LoadFromFile(path);
    ParamId = id;
    return ok;
}

bool TExprsOfContent::LoadFromRtParam()
{
    Clear();
    int id = 0;
    QString text;
    RtParamVals().GetExpression(ParamName(), id, text);
    // The id is kept even when the text is empty, so a later save goes to the same parameter.
    ParamId = id;
    if (text.isEmpty())
        return false;
    return loadDataText(text);
}

void TExprsOfContent::SaveToRtParam()
{
    TRtParamVals &vals = RtParamVals();
    if (!vals.HasLoader())
        return;
    // An empty list is saved as an empty text, for which LoadFromRtParam returns false.
    const QString text = formulas_.empty() ? QString() : dataText();
    vals.Invalidate(ParamName(), QString());
    vals.Invalidate(ParamName(), QStringLiteral("EXPRESSION"));
    // A known id gets its text replaced. Otherwise a value is created and its id kept, so the next
    // save takes the first branch.
    if (ParamId != 0)
        vals.Loader()->SetExpressionText(ParamId, text);
    else
        ParamId = vals.Loader()->SaveValue(ParamName(), QString(), 0, true, text, 7,
                                           GetEvalExprConst()->LC1->GetConstByName(QStringLiteral("PrmFrml")));
}
