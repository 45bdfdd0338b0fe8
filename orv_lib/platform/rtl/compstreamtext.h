#pragma once
// The text form of the component stream: the readable form in which the
// class library shows a stored component ("object Name: TClass", one
// "Name = value" line per property, nested objects, "end"), written from a
// component tree and read back into one.
//
// Values: integers; floats with a suffix s (single), c (currency, written
// as its scaled integer) or d (date), none for extended and double;
// strings as quoted runs ('' for a quote) and #n codes, broken after 64
// characters into runs joined by " +"; identifiers (True, False, nil and
// Null stand for their value kinds); sets in [...]; lists in (...); binary
// data as hexadecimal in {...}; collections in <...> of "item [n]" blocks
// ended by "end".  Lines end with CR LF and nest by two blanks.

#include "compstream.h"

#include <QtCore/QString>

// The text form of a component tree.  A value the text cannot hold (a
// property without name, a float that is not finite) raises EWriteError.
QString ComponentStreamToText(const TStreamComponent &component);
// Reads one component from its text form.  Anything else (a broken token,
// a missing "end", nesting deeper than 32 levels, text after the component)
// raises EReadError "Error reading <source>: <what> at line <n>.".
TStreamComponent ComponentStreamFromText(const QString &text, const QString &source);
