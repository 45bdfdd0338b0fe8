/*
 * Builds the store of localized constant sets and uses one of them to caption the configuration
 * tree. The first GetLcForm call creates the form, whose constructor reads an embedded text
 * resource split into [section] blocks and gives each set the lines of the section with its name.
 * GetLcForm then walks the tree and sets captions from UserCfgLc. The form is held in one
 * function-local static pointer that GetLcForm and FreeLcForm share, so pointers to the form or
 * its sets must not be kept past FreeLcForm.
 */
#include "tools/vx_setup/modules/lcform.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"

#include <QtCore/QFile>
#include <QtCore/QHash>

// The resources live in this static library: registered on first use,
// outside any namespace as the resource compiler asks.
static void initLcFormResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(lcform);
        done = true;
    }
}

namespace lcform_cpp {

// The order here is the order of SetNames, and each name must equal a section name in the
// resource, or that set stays empty.
const char *const kSets[] = {"GlossLc",      "UserCfgLc",      "LcMsgCategories",    "Sound",
                             "Config",       "PrLc",           "MsgLC",              "Messaging",
                             "lcPrescr",     "lcVxUser",       "DlgLc",              "DbLc",
                             "lcPatXMLImport", "lcExtDrugs",   "lcReserve",          "PlanLC",
                             "lcOrg",        "lcPrintBillOptions", "lcStatQuery",    "lcMeds",
                             "lcScan",       "lcPrTemplateErrors", "lcPatInfoBtn",   "Common",
                             "lcGetServEx",  "lcReserveStatuses", "lcActiveDirectory", "lcResFinder",
                             "lcTemplGroups", "lcBill",        "lcInvoice",          "lcDigitalSignature",
                             "LabConst"};

// The constants of the resource, by set name.
QHash<QString, QStringList> readSets()
{
    initLcFormResources();
    QHash<QString, QStringList> sets;
    QFile f(QStringLiteral(":/vx_setup/lcform.txt"));
    // Without the resource the result is empty, so every set is still created, but with no
    // constants.
    if (!f.open(QIODevice::ReadOnly))
        return sets;
    QString current;
    for (const QString &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2);
            sets[current];
            continue;
        }
        // Lines ahead of the first section header belong to no set and are dropped.
        if (!current.isEmpty())
            sets[current] << line;
    }
    return sets;
}

void captionNodes(TCfgNode *node, TLC *captions)
{
    if (!node)
        return;
    if (TEditProps *props = node->EditProps()) {
        // The name is looked up first, so that GetConstByName is asked only for constants that
        // exist.
        if (captions->Consts()->IndexOfName(node->Name()) >= 0) {
            const QString text = captions->GetConstByName(node->Name());
            if (!text.isEmpty())
                props->SetCaption(text);
        }
    }
    const int n = node->GetCount();
    for (int i = 0; i < n; ++i)
        captionNodes(node->GetChild(i), captions);
}

TLcForm *&instance()
{
    static TLcForm *form = nullptr;
    return form;
}

} // namespace lcform_cpp

TLcForm::TLcForm(QObject *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("LcForm"));
    const QHash<QString, QStringList> sets = lcform_cpp::readSets();
    for (const char *name : lcform_cpp::kSets) {
        auto *lc = new TLC(this);
        lc->SetName(QString::fromLatin1(name));
        lc->SetConsts(sets.value(lc->Name()));
    }
    // Set searches the children of the form, so these pointers can be filled only after the loop
    // has created the sets.
    GlossLc = Set(QStringLiteral("GlossLc"));
    UserCfgLc = Set(QStringLiteral("UserCfgLc"));
    Common = Set(QStringLiteral("Common"));
}

TLcForm::~TLcForm() = default;

TLC *TLcForm::Set(const QString &Name) const
{
    for (QObject *child : children())
        if (auto *lc = dynamic_cast<TLC *>(child); lc && lc->Name() == Name)
            return lc;
    return nullptr;
}

QStringList TLcForm::SetNames()
{
    QStringList names;
    for (const char *name : lcform_cpp::kSets)
        names << QString::fromLatin1(name);
    return names;
}

TLcForm *GetLcForm()
{
    TLcForm *&form = lcform_cpp::instance();
    if (!form) {
        // The pointer is stored before the captions are set, so a GetLcForm call made during the
        // walk gets this form and does not build a second one.
        form = CreateDataModule<TLcForm>();
        lcform_cpp::captionNodes(AllConfigRoot(), form->UserCfgLc);
    }
    return form;
}

void FreeLcForm()
{
    TLcForm *&form = lcform_cpp::instance();
    delete form;
    // With the pointer reset, a later GetLcForm builds a new form and captions the tree again.
    form = nullptr;
}
