#pragma once
// A growable string that keeps spare room: appending grows the buffer by a
// fixed step, so that texts built piece by piece are not copied on every
// piece.

#include <QtCore/QString>

class IFxQuickString
{
public:
    virtual ~IFxQuickString() = default;
    virtual QString GetText() const = 0;
    virtual void SetText(const QString &text) = 0;
    virtual int GetDelta() const = 0;
    virtual void SetDelta(int delta) = 0;
    virtual qsizetype GetLength() const = 0;
    virtual void Append(const QString &text) = 0;
    virtual void Append(QChar c) = 0;
    // Frees the spare room.
    virtual void Pack() = 0;
    // Empties the text; the room is kept.
    virtual void Clear() = 0;
};

class TFxQuickString final : public IFxQuickString
{
public:
    TFxQuickString() = default;
    explicit TFxQuickString(const QString &text) { SetText(text); }

    QString GetText() const override;
    void SetText(const QString &text) override;
    int GetDelta() const override { return delta_; }
    // The step is at least one character.
    void SetDelta(int delta) override { delta_ = delta < 1 ? 1 : delta; }
    qsizetype GetLength() const override { return length_; }
    void Append(const QString &text) override;
    void Append(QChar c) override;
    void Pack() override;
    void Clear() override { length_ = 0; }

    qsizetype Capacity() const { return buffer_.size(); }
    bool IsEmpty() const { return length_ == 0; }
    QChar At(qsizetype i) const { return buffer_.at(i); }
    // Drops the first count characters.
    void Remove(qsizetype count);

private:
    void reserveFor(qsizetype length);

    QString buffer_;
    qsizetype length_ = 0;
    int delta_ = 1024;
};
