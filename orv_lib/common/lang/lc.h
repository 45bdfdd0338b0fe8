#pragma once
// TLC: the component through which forms, frames and data modules hold the
// texts they show in code.  Each line is name=text; code asks by number or
// by name and never fails on a missing text (it gets the key back).  The
// form translator rewrites the text part of each line when the form loads;
// loading a TLC is also what translates its owner and gives it its help
// context.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/lang/interlang.h"

using TGetConstProc =
    std::function<void(TObject *sender, TInternationalLang cntLang, int index, const QVariantList &args, QString &lcString)>;

class TLC : public TComponent
{
    ORV_ROOT_COMPONENT_CLASS(TLC)
public:
    explicit TLC(QObject *owner = nullptr);
    ~TLC() override;

    TQStringList *Consts() const { return consts_; }
    // Copies the lines (and their objects) and empties the name index.
    void SetConsts(const TStrings &value);
    void SetConsts(const QStringList &lines);

    bool PredCreate = false;
    bool Translate = true;
    TGetConstProc OnGetConst;
    TNotifyEvent BeforeTranslate;
    TNotifyEvent GlobalTranslate;

    // The text of line name with its {sb:...} references expanded; the name
    // itself when there is no such line.
    QString GetConstByName(const QString &name) const;
    QString GetConst(int index) const;
    // The text of line index formatted with args, then passed to OnGetConst.
    // A bad format raises "Translate error: invalid format string [%s(%d)]"
    // followed by CR and the line's text.
    QString FormatConstArgs(int index, const QVariantList &args) const;
    template <typename... Args>
    QString FormatConst(int index, const Args &...args) const
    {
        return FormatConstArgs(index, QVariantList{rtl_detail::toFormatArg(args)...});
    }
    QString GetFullName() const;

    bool Translated() const { return translated_; }
    void SetTranslated(bool b) { translated_ = b; }

    void Loaded() override;

private:
    void buildNameIndex() const;
    QString lookup(const QString &name, int depth, int &budget) const;
    QString expandReferences(QString text, int depth, int &budget) const;

    TQStringList *consts_;
    mutable TQStringList *nameIndex_;
    bool translated_ = false;
};
