#pragma once
// The code-key handlers: objects that an application adds for a table and
// its code fields, through which the search edits of a list and the code
// box of the lookup control let it rewrite a key, the typed text and the
// caret.  The list owns its handlers and lives until FreeCodeKeyHandlerList
// (at the end of the program); nothing of the framework adds one, so a
// lookup finds nothing unless the application has.
//
// A caller fills the parameter record from its edit, calls KeyPress (a
// character) or KeyDown (a key), takes the key back (0 swallows it), puts a
// changed text into the edit through its own text-setting path and applies
// a changed caret (and, for KeyDown, selection length).

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <utility>

struct TKeyPressParams {
    QChar Key; // a null character swallows the key
    QString Text;
    int SelStart = 0;
};

struct TKeyDownParams {
    int Key = 0; // the Qt key code; 0 swallows the key
    QString Text;
    int SelStart = 0;
    int SelLength = 0;
};

class TCodeKeyHandler
{
public:
    virtual ~TCodeKeyHandler() = default;
    // The table (or search table) the handler serves.
    virtual void GetTableName(QString &Name) = 0;
    // The code field name(s) within that table.
    virtual void GetCodeFields(QString &Names) = 0;
    virtual void KeyPress(TKeyPressParams &Params) = 0;
    virtual void KeyDown(TKeyDownParams &Params) = 0;
};

// The handlers in the order they were added; owns them.
class TCodeKeyHandlerList
{
public:
    TCodeKeyHandlerList();
    ~TCodeKeyHandlerList();
    TCodeKeyHandlerList(const TCodeKeyHandlerList &) = delete;
    TCodeKeyHandlerList &operator=(const TCodeKeyHandlerList &) = delete;

    // Takes the handler over; returns it.
    TCodeKeyHandler *Add(std::unique_ptr<TCodeKeyHandler> Handler);
    // Frees the handler when it is in the list.
    void Remove(TCodeKeyHandler *Handler);
    void Clear();
    int Count() const { return int(items_.size()); }
    TCodeKeyHandler *Items(int Index) const { return items_.at(Index); }

private:
    QList<TCodeKeyHandler *> items_;
};

// The process-wide list, made on first use.
TCodeKeyHandlerList &EnsureCodeKeyHandlerList();
void FreeCodeKeyHandlerList();

// The first handler (in the order they were added) whose table name and
// then code field names equal the two names, letters compared without
// regard to case; nullptr when there is none.
TCodeKeyHandler *FindRegisteredObject(const QString &TableName, const QString &CodeFields);
