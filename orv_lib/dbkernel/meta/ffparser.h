#pragma once
// The token scanner of the SQL text macros: cuts a text into identifiers,
// quoted texts ('...' and #nn runs), numbers and single characters, and
// knows where each token starts in the whole source.  Optionally it keeps
// track of quoted names ([...] and "..."), so that an apostrophe in a name
// does not start a quoted text.  The source is a text
// held in memory (SetText) or a device read as Windows-1251 bytes
// (SetSource); it is scanned through a buffer that always holds whole lines.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

class QIODevice;
class TIdxStringList;

// Token kinds; any other value is a one-character token whose kind is the
// character's code.
enum TFFTokenKind : int { fftEnd = 0, fftIdent = 1, fftString = 2, fftInteger = 3, fftFloat = 4 };

class TFFCustomParser : public TComponent
{
    Q_OBJECT
public:
    explicit TFFCustomParser(QObject *owner = nullptr);
    ~TFFCustomParser() override;

    // Attaches a device (not owned) read from its current position as
    // Windows-1251 bytes, through a buffer of bufferSize characters
    // (65536 when bufferSize <= 0).
    void SetSource(QIODevice *stream, int bufferSize);
    // Scans text; the whole text fits in the buffer at once.
    void SetText(const QString &text);
    // Back to the start of the source and the first token.
    void Reset();

    int ReadToken(bool advance) { return advance ? NextToken() : token_; }
    int NextToken();
    int Token() const { return token_; }
    QString TokenString() const;
    // Index of TokenString in KeywordList (letter case ignored), -1 if absent.
    int TokenKeywordIndex() const;
    // Position of the current token's first character in the whole source
    // (from 0), and the position just after the token.
    qint64 SourcePos() const { return origin_ + tokenStart_; }
    qint64 TokenEndPos() const { return origin_ + sourcePtr_; }
    int Line() const { return line_; }
    // Type letter after a float (C, D or S in either case), else NUL.
    QChar FloatType() const { return floatType_; }
    // Raises EParserError "Parse error on line N:" LF CR message.
    [[noreturn]] void Error(const QString &message) const;

    TIdxStringList *KeywordList() const;
    void SetKeywordList(const TStrings &list);
    // Quoted texts keep their quote characters (the token equals the source).
    bool EncloseStrings = false;
    // "--" to the end of the line and "/* ... */" are passed over like blanks.
    bool SkipComments = false;
    // "[...]" (with "]]" for a "]") and "\"...\"" (with "\"\"") are quoted
    // names: inside one, "'" and "#" are one-character tokens and no comment
    // starts; what a name holds is scanned into tokens as usual (InName).
    bool QuotedNames = false;
    // The current token lies inside a quoted name (the opening and the
    // closing character are not inside; a doubled closing character is).
    bool InName() const { return inName_; }
    // Fired for every line feed passed over.
    TNotifyEvent OnNextLine;

protected:
    virtual void ReadBuffer();
    virtual void StartScan();

private:
    class TSource;
    class TTextSource;
    class TDeviceSource;

    void attach(TSource *source, bool owned, int bufferSize);
    void release();
    // Skips blanks (and comments when asked); false at the end of the text.
    bool skipBlanks();
    bool atRegionEnd() { return sourcePtr_ >= sourceEnd_ && (refill(), sourcePtr_ >= sourceEnd_); }
    void refill();
    void newLine();
    void scanQuoted();

    TSource *source_ = nullptr;
    std::unique_ptr<TSource> owned_;
    std::vector<QChar> buffer_; // for a device source
    const QChar *buf_ = nullptr; // what is scanned: buffer_ or the text itself
    qsizetype fillEnd_ = 0;
    qsizetype sourcePtr_ = 0;
    qsizetype sourceEnd_ = 0;
    qsizetype tokenStart_ = 0;
    qint64 origin_ = 0;
    bool eof_ = false;
    int line_ = 1;
    int token_ = fftEnd;
    QChar floatType_;
    QChar nameCloser_; // the character that ends the quoted name being scanned
    bool inName_ = false;
    QString string_; // text of the current quoted-text token
    mutable TIdxStringList *keywords_ = nullptr; // made on first use
};

class TFFParser : public TFFCustomParser
{
    Q_OBJECT
public:
    using TFFCustomParser::TFFCustomParser;
};
