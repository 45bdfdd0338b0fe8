#pragma once
// References from one text to a resource, and resource codes.  A reference
// is the marker "{R}", optionally the type code in square brackets, then
// the resource name: {R}[Q]REPORT1.ini, {R}ORDERS.  The name runs while its
// characters belong to the name set of the type: letters A-Z and a-z,
// digits and "_" for every type; also "@" for T; "-", "." and the Cyrillic
// letters (Windows-1251 192 to 255) for Q, QQ, QQD, VTS, F and HE_TEM; "."
// for TR.  Without a type code the base set applies.

#include "orv_lib/stat/resources/resources.h"

#include <QtCore/QString>

// Whether ch belongs to the name set of the resource type.
bool IsResourceNameChar(int Type, QChar Ch);

// The first reference of Text: its type (0 without a code; a code missing
// from the type table raises GetResType's error) and its name; false, with
// type 0 and an empty name, when there is none or its name is empty.
bool ParseResourceRef(const QString &Text, int &Type, QString &Name);
// Replaces every reference of Text by its resolution (with no registered
// storage: its plain name); true when the text changed.
bool ReplaceResourceRefs(QString &Text);
// Registers a link from Parent to every resource Text refers to (which
// registers nothing in this system).
void RegisterResourceRefs(const IParentResourceLinkPtr &Parent, const QString &Text);

// Empty when Number is below 1, else Prefix, "_" and the number.
QString MakeResourceCode(const QString &Prefix, int Number);
// A text that is no number counts as 0; else the text is the number part.
QString MakeResourceCode(const QString &Prefix, const QString &Number);
// Splits at the last "_"; true only when both parts are not empty.
bool SplitResourceCode(const QString &Code, QString &Prefix, QString &Rest);
