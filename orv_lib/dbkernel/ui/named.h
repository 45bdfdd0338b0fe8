#pragma once
// A widget (or any object) built in code gets its component name where it
// is created:
//
//     bOK = Named(new QPushButton(QStringLiteral("OK"), this), "bOK");

#include <QtCore/QString>

template <class W>
W *Named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
