#pragma once
// SQL text macros: a table of %name=body lines and the expansion of
// "%name" and "%name(arg, ...)" calls in a text, where "%n" in a body
// stands for argument n.  The expansion is token based (TFFParser): quoted
// texts and SQL comments hide what they hold, quoted names ([...], "...")
// keep the scanner in step (an apostrophe in one starts no quoted text; the
// calls they hold expand), nested brackets hide their commas, replacements
// are never scanned again.  Also the category-mask routine.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>


class TMacroInfo : public TObject
{
public:
    static constexpr int MaxMacroDepth = 64;
    // How much longer than its text (in characters) an expansion may get:
    // macros whose bodies call others several times grow exponentially
    // with the depth.
    static constexpr int MaxExpansionGrowth = 4 * 1024 * 1024;
    // How much work one expansion may do: macro calls made (a call already
    // made with the same arguments is answered from the first one, but
    // counts), and characters built or compared for that reuse, beyond the
    // text's own length.  Bodies that call others with ever new arguments
    // would otherwise run for hours within the bounds above.
    static constexpr int MaxMacroCalls = 100000;
    static constexpr qint64 MaxExpansionWork = qint64(16) * MaxExpansionGrowth;

    TMacroInfo();
    ~TMacroInfo() override;

    void Clear();
    // Lines "%name=body": leading blanks ignored; the name is the text
    // between the first character (the percent sign) and the first "=",
    // the body everything after it.  Existing macros stay.
    void AddMacros(const QString &text);
    // Expands the known macro calls of text; arguments (none: std::nullopt)
    // are what "%1", "%2", ... stand for.  Unknown names stay as they are.
    // A placeholder that is not a number raises EConvertError, "%0" or a
    // negative one EStringListError.  A macro that calls itself (directly
    // or through others), and calls nested deeper than MaxMacroDepth, raise
    // EParserError naming the macros; so does an expansion that grows by
    // more than MaxExpansionGrowth, or that takes more than MaxMacroCalls
    // calls or MaxExpansionWork characters of work.
    void Expand(const QString &text, const std::optional<QStringList> &arguments, QString &result) const;
    QString Expand(const QString &text) const
    {
        QString r;
        Expand(text, std::nullopt, r);
        return r;
    }

    int Count() const { return int(names_.size()); }
    const QStringList &Names() const { return names_; }
    const QStringList &Bodies() const { return bodies_; }
    // Index of a name (case ignored), -1 when absent.
    int IndexOf(const QString &name) const;

private:
    struct TExpansion;
    void expand(const QString &text, const std::optional<QStringList> &arguments, TExpansion &state, int depth,
                QString &result) const;

    QStringList names_;
    QStringList bodies_;
    // The row numbers by upper-case name (code-page case folding); built at
    // the first lookup after a change.
    mutable std::unique_ptr<QHash<QString, int>> index_;
};

// A comma list of category numbers 1..32 as a mask: bit n-1 for number n;
// 0 for an empty text.  Items that are not such numbers are ignored.
quint32 CategoriesToMask(const QString &commaText);
