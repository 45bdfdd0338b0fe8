#pragma once
// A small RTF tree: an RTF text parsed into groups, control words and text
// runs, its plain text and its RTF source, and new documents built from
// texts, paragraphs and hyperlinks.  This is the project's one RTF reader:
// the plain text of grid cells (TConverterRtfToText) reads through it too.

#include "orv_lib/platform/rtf/quickstring.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

// Errors of RTF texts the tree cannot read.
ORV_DECLARE_EXCEPTION(ERtfError, Exception);

// True when the text, leading blanks skipped, begins with "{\rtf1".
bool IsRtfText(const QString &text);

class TRtfElement
{
public:
    TRtfElement() = default;
    TRtfElement(const TRtfElement &) = delete;
    TRtfElement &operator=(const TRtfElement &) = delete;
    virtual ~TRtfElement() = default;

    // A short text for debugging.
    virtual QString Describe() const = 0;
    // The RTF source of the element.
    virtual QString RtfText() const = 0;
    // The element's plain text.
    virtual QString PlainText() const { return QString(); }
};

class TRtfText final : public TRtfElement
{
public:
    TRtfText() = default;
    explicit TRtfText(const QString &text) : text_(text) {}

    IFxQuickString &Text() { return text_; }
    QString GetText() const { return text_.GetText(); }

    // The text, characters below 32 as "#" and their hexadecimal code.
    QString Describe() const override;
    // The text with "\", "{" and "}" escaped, characters below 32 (other
    // than the tab) as "\'hh" and characters beyond ASCII as "\uN ?", so
    // that the source reads back to the same text in any code page.
    QString RtfText() const override;
    QString PlainText() const override { return text_.GetText(); }

private:
    friend class TRtfGroup;
    TFxQuickString text_;
};

class TRtfControlWord final : public TRtfElement
{
public:
    // From a token such as "\fs20": letters ("A" to "Z", "a" to "z", "*",
    // and "-" while there is no parameter yet) form the word, digits and
    // "-" the parameter; other characters are ignored.  A letter after the
    // parameter raises ERtfError "Invalid control word "<token>""; a digit
    // before any letter raises ERtfError "Parameter without control word".
    explicit TRtfControlWord(const QString &token);
    TRtfControlWord(const QString &word, const QString &param);

    IFxQuickString &Word() { return word_; }
    IFxQuickString &Param() { return param_; }
    QString GetWord() const { return word_.GetText(); }
    QString GetParam() const { return param_.GetText(); }
    // The parameter as a number (a word ending in "-" makes it negative,
    // as in "\u-3913"); def when there is none or it does not fit.
    qint64 ParamValue(qint64 def = 0) const;
    // The word without the sign that belongs to the parameter.
    QString Name() const;
    // The character of "\uN": N as a signed 16-bit number (or up to 65535),
    // the replacement character for a number beyond.
    QChar UnicodeChar() const;
    // The bytes that follow "\binN".
    QString Data;

    QString Describe() const override;
    // "\" + word + parameter (and a blank and the data of "\bin"), then CR LF
    // after "par".
    QString RtfText() const override;
    // CR LF for "par" and "line"; the characters that other words and
    // control symbols stand for ("tab", "cell", "emdash", "~" ...).
    QString PlainText() const override;

private:
    TFxQuickString word_;
    TFxQuickString param_;
};

class TRtfGroup : public TRtfElement
{
public:
    TRtfGroup() = default;
    ~TRtfGroup() override;

    int Count() const { return int(children_.size()); }
    TRtfElement *Child(int index) const { return children_.at(size_t(index)).get(); }
    void Add(std::unique_ptr<TRtfElement> element);
    // Inserts before the child at index (0 to Count()).
    void Insert(int index, std::unique_ptr<TRtfElement> element);
    // EListError "Index %d out of range." for an index outside the list.
    void Delete(int index);
    void Clear();

    bool HasPicture = false;
    bool HasTableRow = false;
    bool HasLastRow = false;

    // Appends to the last child when it is a text run, else adds a run.
    void AddText(const QString &text);
    void AddParagraph();
    // A field group: {\field{\*\fldinst HYPERLINK "target" \o "hint"}
    // {\fldrslt\plain\ul\chcbpat8 visibleText}}, then two blanks.
    void AddHyperlink(const QString &target, const QString &visibleText, const QString &hint);
    // The first child group whose first child is the control word name.
    TRtfGroup *FindGroup(const QString &name) const;

    // Parses a group's text, braces included.  Errors raise ERtfError (and
    // leave the group as it was): a control word above (see the
    // constructor; longer than 32 letters or 32 digits too), a "\" or
    // "\'h" cut off by the end of the text ("Unexpected end of line"), a
    // "\'" not followed by two hexadecimal digits, unbalanced braces and
    // groups nested deeper than MaxDepth.
    void Parse(const QString &text);
    // Reads what it can and never raises: a damaged text gives the tree read
    // up to the damage, groups deeper than MaxDepth are read into the
    // deepest group allowed, and a letter after a control word's parameter
    // ends the word.
    void ParseTolerant(const QString &text);

    static constexpr int MaxDepth = 1000;
    static constexpr int MaxWordLength = 32;

    QString Describe() const override;
    QString RtfText() const override;
    // Empty for the font, colour and style tables, document information,
    // pictures and "\*" destinations (and other destinations whose text is
    // not the document's); else the children's plain text, where "\uN"
    // gives its character and skips the fallback characters after it
    // ("\ucN").
    QString PlainText() const override;

private:
    void plainText(int uc, QString &out) const;
    void rtfText(QString &out) const;

    std::vector<std::unique_ptr<TRtfElement>> children_;
};

// The root of a document: "\rtf1" and a font table with Arial as font 0.
class TRootRtfGroup : public TRtfGroup
{
public:
    TRootRtfGroup();
};

class TConvertedDocument
{
public:
    TConvertedDocument() = default;
    TConvertedDocument(const TConvertedDocument &) = delete;
    TConvertedDocument &operator=(const TConvertedDocument &) = delete;
    virtual ~TConvertedDocument() = default;
};

class TRtfDocument final : public TConvertedDocument
{
public:
    TRtfDocument() = default;

    // "#RRGGBB" entries of the colour table, empty for the automatic colour.
    QStringList Colors;
    // "number=name" entries of the font table (the name with its ";").
    QStringList Fonts;
    TRootRtfGroup &Root() { return root_; }
    const TRootRtfGroup &Root() const { return root_; }

    // Parses the text into Root and reads the colour and font tables.
    void Parse(const QString &text);
    void ParseTolerant(const QString &text);

private:
    void readTables();

    TRootRtfGroup root_;
};

// The plain text of an RTF text; raises the parser's errors.
QString RtfToPlainText(const QString &text);
