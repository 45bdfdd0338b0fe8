/*
 * Turns XML into a tree of TPRConfigNode objects and back, in one forward pass each way. A load or
 * save called on TPRConfigInfo goes to the registered engine, so InitXmlConfigEngine or
 * SetConfigEngine has to run first. The stream engine empties the tree, and TStreamLoader then
 * fills it through Node, AddInstance and the setters as tokens arrive. Saving walks the same tree
 * with writeNode, whose order of output is chosen to suit the loader's leaf rule. The reason for a
 * failure travels in LastError, which the loader writes to directly, and a failed load leaves an
 * empty tree.
 */
#include "orv_lib/proto/grid/prconfig.h"

#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace prconfig_cpp {

// Blanks and control characters off both ends, as the clients trim.
QString trimValue(const QString &text)
{
    // Works on UTF-16 units, so only codes up to 0x20 go; a no-break space (0xA0) stays, though
    // QString::trimmed would remove it. Text of blanks alone ends with b == e and gives an empty
    // string. Text with nothing to trim is returned as it is, without a new copy of its
    // characters.
    const ushort *p = text.utf16();
    int b = 0, e = int(text.size());
    while (b < e && p[b] <= 0x20)
        ++b;
    while (e > b && p[e - 1] <= 0x20)
        --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

// Index keys are lower case so that the hash finds names without case, as the plain scan in
// FindChild does. Lookups and inserts must both go through here.
QString indexKey(const QString &name) { return name.toLower(); }

// Up to 8 children are searched one by one; the ninth makes AddChild build the hash.
constexpr size_t ScanLimit = 8;

// Returns a reference to the pointer itself, so SetConfigEngine and ConfigEngine share this one
// slot. It stays null until an engine is registered.
TXMLConfigEngine *&engineVar()
{
    static TXMLConfigEngine *engine = nullptr;
    return engine;
}

// Reads a document into a configuration as it streams by.  The loading
// rules need one look ahead: an element is a leaf when its first child
// (white space alone is none) is text or when it has none.
class TStreamLoader
{
public:
    // Both references must outlive the loader. The engine passes the info's LastError as error, so
    // a message set here is already in its final place.
    TStreamLoader(QXmlStreamReader &r, QString &error) : r_(r), error_(error) {}

    // Up to and with the root element; the root's children go into root.
    bool load(TPRConfigNode *root, bool withRootAttributes)
    {
        bool haveRoot = false;
        while (!r_.atEnd()) {
            const QXmlStreamReader::TokenType t = next();
            if (t == QXmlStreamReader::Invalid)
                break;
            if (t == QXmlStreamReader::StartElement) {
                root->Name = r_.qualifiedName().toString();
                if (withRootAttributes)
                    applyAttributes(root);
                // The root skips the leaf test of readElement: text before its first child becomes
                // its value and the children are still loaded. It counts as level 1 for the depth
                // limit.
                if (!readChildren(root, 1))
                    return readerError();
                haveRoot = true;
            }
        }
        // The loop above runs on past the root's end tag, so an error in what follows the root
        // also fails the load.
        if (r_.hasError() || !error_.isEmpty())
            return readerError();
        if (!haveRoot) {
            error_ = QStringLiteral("no root element");
            return false;
        }
        return true;
    }

private:
    // A message set by the loader itself wins; otherwise the reader's own error is reported with
    // its position. Returns false so that callers can return it directly.
    bool readerError()
    {
        if (error_.isEmpty())
            error_ = QStringLiteral("%1 (line %2, column %3)")
                         .arg(r_.errorString(), QString::number(r_.lineNumber()), QString::number(r_.columnNumber()));
        return false;
    }

    // The next token; DTDs and undefined entities are refused.
    QXmlStreamReader::TokenType next()
    {
        const QXmlStreamReader::TokenType t = r_.readNext();
        if (t == QXmlStreamReader::DTD) {
            error_ = QStringLiteral("document type declarations are not accepted");
            // Raising the error also puts the reader in its error state, so atEnd becomes true and
            // no further token is delivered.
            r_.raiseError(error_);
            return QXmlStreamReader::Invalid;
        }
        if (t == QXmlStreamReader::EntityReference) {
            error_ = QStringLiteral("entity \"%1\" is not defined").arg(r_.name().toString());
            r_.raiseError(error_);
            return QXmlStreamReader::Invalid;
        }
        return t;
    }

    // Leaves error_ empty when the reader has an error of its own, so that readerError can later
    // add the line and column to it.
    bool fail()
    {
        if (error_.isEmpty() && !r_.hasError())
            error_ = QStringLiteral("unexpected end of document");
        return false;
    }

    // SetAttribute compares names without case, so of two attributes differing only in case the
    // later one takes the place of the earlier.
    void applyAttributes(TPRConfigNode *n)
    {
        for (const QXmlStreamAttribute &a : r_.attributes())
            n->SetAttribute(a.qualifiedName().toString(), a.value().toString());
    }

    // The tokens up to the end of the current element, as children of n.
    // With first set, that token was read already.
    bool readChildren(TPRConfigNode *n, int depth, bool haveFirst = false)
    {
        QString text;         // text nodes side by side are one
        bool inText = false;  // the last token was text
        bool inCData = false; // the last section was CDATA (white space between kept)
        // Each run of text replaces the node's value, so with several runs between child elements
        // the last one stands. Without pending text the value is left alone.
        const auto flushText = [&] {
            if (inText)
                n->SetValue(trimValue(text));
            inText = false;
            text.clear();
        };
        bool useCurrent = haveFirst;
        for (;;) {
            // readElement has already taken the first token while deciding on the leaf; calling
            // next() for it again would lose that token.
            const QXmlStreamReader::TokenType t = useCurrent ? r_.tokenType() : next();
            useCurrent = false;
            switch (t) {
            case QXmlStreamReader::StartElement:
                flushText();
                inCData = false;
                if (!readElement(n, depth + 1))
                    return false;
                break;
            case QXmlStreamReader::EndElement:
                flushText();
                return true;
            case QXmlStreamReader::Characters:
                if (r_.isCDATA()) {
                    flushText();
                    // Sections that follow each other are joined: CDATA "a", a blank, CDATA "b"
                    // gives "ab", the blank itself being dropped. This also restores a value
                    // containing "]]>", which QXmlStreamWriter splits over two sections. After an
                    // element, text or comment, a new section replaces the value instead.
                    n->SetCData(inCData ? n->GetValue() + r_.text().toString() : r_.text().toString());
                    inCData = true;
                } else if (inText) {
                    text += r_.text();
                } else if (!r_.isWhitespace()) {
                    // White space reaches this chain's end without effect when no text is pending,
                    // so indentation between elements neither sets a value nor parts two CDATA
                    // sections.
                    text = r_.text().toString();
                    inText = true;
                    inCData = false;
                }
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                // A comment ends the run of text here: "a", a comment, then "b" leaves "b" as the
                // value. In a leaf, collectText joins them to "ab".
                flushText();
                inCData = false;
                break;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                return fail();
            default:
                break;
            }
        }
    }

    // An element whose start was just read, under parent.
    bool readElement(TPRConfigNode *parent, int depth)
    {
        // readElement and readChildren call each other once per level, so this limit also bounds
        // the stack. Level 256 is still accepted, level 257 is refused.
        if (depth > TStreamXMLConfigEngine::MaxDepth) {
            error_ = QStringLiteral("elements nested deeper than %1 levels").arg(TStreamXMLConfigEngine::MaxDepth);
            return false;
        }
        // Name and attributes are taken before the look ahead, because next() moves the reader on
        // and its current values are then gone.
        const QString name = elementName();
        const QXmlStreamAttributes attributes = r_.attributes();
        QXmlStreamReader::TokenType t;
        do {
            t = next();
        } while (t == QXmlStreamReader::Characters && !r_.isCDATA() && r_.isWhitespace());
        if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument)
            return fail();
        // Node finds or makes the first element of this name, and AddInstance returns it on its
        // first use and a new instance afterwards. Two empty elements of one name therefore still
        // give two instances.
        TPRConfigNode *e = parent->Node(name)->AddInstance();
        const bool leaf = t == QXmlStreamReader::EndElement || (t == QXmlStreamReader::Characters && !r_.isCDATA());
        // With x<b>y</b> inside an element, the first token is text: the value becomes "xy" and no
        // child b is made. With <b>y</b> alone the first token is a start tag, and b becomes a
        // child with the value "y".
        if (leaf) {
            QString all;
            if (t == QXmlStreamReader::Characters && !collectText(all, depth))
                return false;
            e->SetValue(trimValue(all));
            for (const QXmlStreamAttribute &a : attributes)
                e->SetAttribute(a.qualifiedName().toString(), a.value().toString());
            return true;
        }
        for (const QXmlStreamAttribute &a : attributes)
            e->SetAttribute(a.qualifiedName().toString(), a.value().toString());
        return readChildren(e, depth, true);
    }

    // The whole text of a leaf, from its current text token to its end.
    bool collectText(QString &all, int depth)
    {
        all = r_.text().toString();
        bool afterText = true;
        // Counts the elements open inside the leaf. Their tags are dropped and only their text is
        // gathered; the end tag met at level 0 is the leaf's own.
        int level = 0;
        for (;;) {
            const QXmlStreamReader::TokenType t = next();
            switch (t) {
            case QXmlStreamReader::StartElement:
                if (depth + level + 1 > TStreamXMLConfigEngine::MaxDepth) {
                    error_ = QStringLiteral("elements nested deeper than %1 levels")
                                 .arg(TStreamXMLConfigEngine::MaxDepth);
                    return false;
                }
                ++level;
                afterText = false;
                break;
            case QXmlStreamReader::EndElement:
                if (level == 0)
                    return true;
                --level;
                afterText = false;
                break;
            case QXmlStreamReader::Characters:
                // White space alone counts only when it continues a text token. In x<b>y</b>
                // <c>z</c> the blank follows an end tag and is dropped, giving "xyz". CDATA is
                // taken whole, blanks included.
                if (r_.isCDATA() || !r_.isWhitespace() || afterText)
                    all += r_.text();
                afterText = !r_.isCDATA();
                break;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                return fail();
            default:
                afterText = false;
                break;
            }
        }
    }

    // The current element's name; a document repeats a few names many
    // times, so the names met last are shared instead of copied again.
    QString elementName()
    {
        // The table fills with the first 16 different names and no entry is replaced after that; a
        // further name is copied each time it occurs. Hits return a QString that shares its data
        // with the table entry.
        const QStringView n = r_.qualifiedName();
        for (int i = 0; i < nameCount_; ++i)
            if (QtPrivate::equalStrings(QStringView(names_[i]), n))
                return names_[i];
        QString s = n.toString();
        if (nameCount_ < MaxNames)
            names_[nameCount_++] = s;
        return s;
    }

    static constexpr int MaxNames = 16;
    QXmlStreamReader &r_;
    QString &error_;
    QString names_[MaxNames];
    int nameCount_ = 0;
};

void writeNode(QXmlStreamWriter &w, const TPRConfigNode *n)
{
    // Attributes have to come first: the writer accepts them only directly after the start
    // element.
    for (int i = 0; i < n->AttributeCount(); ++i)
        w.writeAttribute(n->AttributeName(i), n->AttributeValue(i));
    const QString v = n->GetValue();
    const bool cdata = n->ValueType() == prvtCData;
    // A text value before child elements would make the node read back as
    // a leaf and lose its children: it then follows them.
    const bool textFirst = !cdata && n->ChildCount() == 0;
    // An empty value writes nothing, so an empty CDATA value reads back as an empty text value.
    if (!v.isEmpty()) {
        if (cdata)
            w.writeCDATA(v);
        else if (textFirst)
            w.writeCharacters(v);
    }
    // All instances of a name are written together at the place of the first one. Elements read in
    // the order a, b, a are therefore saved as a, a, b.
    for (int c = 0; c < n->ChildCount(); ++c) {
        const TPRConfigNode *child = n->Child(c);
        for (int i = 0; i < child->InstanceCount(); ++i) {
            const TPRConfigNode *inst = child->Instance(i);
            w.writeStartElement(inst->Name);
            writeNode(w, inst);
            w.writeEndElement();
        }
    }
    if (!v.isEmpty() && !cdata && !textFirst)
        w.writeCharacters(v);
}

} // namespace prconfig_cpp

// ------------------------------------------------------------ TPRConfigNode

TPRConfigNode::TPRConfigNode(TPRConfigNode *parent, const QString &name) : Parent(parent), Name(name) {}

// A node owns its children and its further instances, so deleting it frees the whole branch.
// Parent and Master only point back and are not freed.
TPRConfigNode::~TPRConfigNode()
{
    freeChildren();
    freeInstances();
}

void TPRConfigNode::freeChildren()
{
    TPRConfigNode *const *p = children_.data();
    for (size_t i = 0, n = children_.size(); i < n; ++i)
        delete p[i];
    children_.clear();
    // The index holds plain pointers to the children just deleted, so it has to go with them.
    childIndex_.reset();
}

void TPRConfigNode::freeInstances()
{
    TPRConfigNode *const *p = instances_.data();
    for (size_t i = 0, n = instances_.size(); i < n; ++i)
        delete p[i];
    instances_.clear();
}

// Text that is no decimal number or does not fit an int gives 0: " 12 " gives 12, while "1.5" and
// "2147483648" give 0.
int TPRConfigNode::AsInteger() const
{
    bool ok = false;
    const int v = value_.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

void TPRConfigNode::SetValue(const QString &text)
{
    value_ = text;
    // A type the node got for itself is kept: SetValue on a CDATA node changes the text but the
    // node is still written as CDATA. A type inherited from the master is replaced once, and
    // clearing the flag then fixes the new one.
    if (valueType_ == prvtUnset || typeFromMaster_) {
        valueType_ = prvtText;
        typeFromMaster_ = false;
    }
}

void TPRConfigNode::SetInteger(int value)
{
    value_ = QString::number(value);
    // On a node that is already text the number is stored but the type stays prvtText.
    if (valueType_ == prvtUnset || typeFromMaster_) {
        valueType_ = prvtInteger;
        typeFromMaster_ = false;
    }
}

void TPRConfigNode::SetCData(const QString &text)
{
    value_ = text;
    if (valueType_ == prvtUnset || typeFromMaster_) {
        valueType_ = prvtCData;
        typeFromMaster_ = false;
    }
}

QString TPRConfigNode::AttributeName(int index) const
{
    return attributes_ && index >= 0 && index < attributes_->size() ? attributes_->at(index).first : QString();
}

QString TPRConfigNode::AttributeValue(int index) const
{
    return attributes_ && index >= 0 && index < attributes_->size() ? attributes_->at(index).second : QString();
}

QString TPRConfigNode::Attribute(const QString &name) const
{
    if (attributes_)
        for (const auto &a : *attributes_)
            if (a.first.compare(name, Qt::CaseInsensitive) == 0)
                return a.second;
    return QString();
}

void TPRConfigNode::SetAttribute(const QString &name, const QString &value)
{
    // The list is made even when the value is empty and nothing gets stored. HasAttributeList is
    // true from then on, so AddInstance treats the node as used.
    if (!attributes_)
        attributes_ = std::make_unique<QList<QPair<QString, QString>>>();
    for (qsizetype i = 0; i < attributes_->size(); ++i)
        if ((*attributes_)[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            // A replaced entry keeps its position but takes the new spelling of the name: "Width"
            // set again as "WIDTH" is stored as "WIDTH".
            if (value.isEmpty())
                attributes_->removeAt(i);
            else
                (*attributes_)[i] = {name, value};
            return;
        }
    if (!value.isEmpty())
        attributes_->append({name, value});
}

void TPRConfigNode::AssignAttributes(const TPRConfigNode &source)
{
    // Replaces the whole list rather than merging; names found only in this node are lost.
    if (source.attributes_)
        attributes_ = std::make_unique<QList<QPair<QString, QString>>>(*source.attributes_);
    else if (attributes_)
        attributes_->clear();
}

TPRConfigNode *TPRConfigNode::FindChild(const QString &name) const
{
    // A few children are scanned; the index is made once there are more.
    if (!childIndex_) {
        TPRConfigNode *const *p = children_.data();
        for (size_t i = 0, n = children_.size(); i < n; ++i)
            if (p[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
                return p[i];
        return nullptr;
    }
    return childIndex_->value(prconfig_cpp::indexKey(name), nullptr);
}

// Adds a child even when the name exists already; Node is the call that reuses one. A second child
// of the same name is reached only through Child, since FindChild returns the first.
TPRConfigNode *TPRConfigNode::AddChild(const QString &name)
{
    auto *n = new TPRConfigNode(this, name);
    children_.push_back(n);
    if (children_.size() == prconfig_cpp::ScanLimit + 1) {
        // The first of a name is the one found.
        childIndex_ = std::make_unique<QHash<QString, TPRConfigNode *>>();
        // Going backwards lets an earlier child overwrite a later one of the same key, so the
        // index finds the same node as the scan did.
        for (auto it = children_.rbegin(); it != children_.rend(); ++it)
            childIndex_->insert(prconfig_cpp::indexKey((*it)->Name), *it);
    } else if (childIndex_) {
        // The key is taken from the name at this moment; changing a child's Name once the index
        // exists does not move its entry.
        const QString key = prconfig_cpp::indexKey(name);
        if (!childIndex_->contains(key))
            childIndex_->insert(key, n);
    }
    return n;
}

TPRConfigNode *TPRConfigNode::Node(const QString &name)
{
    if (TPRConfigNode *n = FindChild(name))
        return n;
    return AddChild(name);
}

TPRConfigNode *TPRConfigNode::Child(int index) const
{
    return index >= 0 && index < int(children_.size()) ? children_[size_t(index)] : nullptr;
}

int TPRConfigNode::InstanceCount() const
{
    // An instance keeps no list of its own, so any member of the group gives the same count. The 1
    // stands for the master itself.
    if (Master)
        return Master->InstanceCount();
    return int(instances_.size()) + 1;
}

TPRConfigNode *TPRConfigNode::Instance(int index) const
{
    if (Master)
        return Master->Instance(index);
    if (index == 0)
        return const_cast<TPRConfigNode *>(this);
    // Index 0 is the master, so with two further instances the valid indexes are 0 to 2, and index
    // 2 reads instances_[1].
    if (index < 0 || index > int(instances_.size()))
        return nullptr;
    return instances_[size_t(index - 1)];
}

TPRConfigNode *TPRConfigNode::AddInstance()
{
    if (Master)
        return Master->AddInstance();
    // An untouched node becomes its own first instance. Setting reused_ makes this happen once:
    // without it, a first element with no content would be handed out again for the second.
    if (value_.isEmpty() && children_.empty() && instances_.empty() && !HasAttributeList()) {
        reused_ = true;
        return this;
    }
    // The new node gets the master's Parent but is not added to the parent's children; it is
    // reached and freed through the master.
    auto *n = new TPRConfigNode(Parent, Name);
    n->Master = this;
    n->Alias = Alias;
    n->valueType_ = valueType_;
    // Marks the copied type as provisional, so the first setter called on the instance decides its
    // type.
    n->typeFromMaster_ = valueType_ != prvtUnset;
    instances_.push_back(n);
    return n;
}

// Leaves Name, Alias and reused_ as they are, so AddInstance on a cleared but once used node still
// makes a new instance.
void TPRConfigNode::Clear()
{
    value_.clear();
    valueType_ = prvtUnset;
    typeFromMaster_ = false;
    attributes_.reset();
    freeChildren();
}

void TPRConfigNode::ClearAll()
{
    Clear();
    freeInstances();
    // With the flag reset, the next AddInstance returns this node itself again, as for a new one.
    reused_ = false;
}

// Copies the content of one instance only; the node keeps its Name, and Alias takes the source's
// name when the source has no alias. Pointers to its former children are no longer valid
// afterwards.
void TPRConfigNode::CopyFrom(const TPRConfigNode &source)
{
    Clear();
    value_ = source.value_;
    Alias = source.GetAlias();
    valueType_ = source.valueType_;
    typeFromMaster_ = false;
    AssignAttributes(source);
    // Children were just cleared, so the first AddInstance in CopyInstances fills the new child
    // itself and later ones add instances to it.
    for (const TPRConfigNode *c : source.children_)
        AddChild(c->Name)->CopyInstances(*c);
}

void TPRConfigNode::CopyInstances(const TPRConfigNode &source)
{
    // An instance cannot hold further instances, so the call does nothing on one.
    if (Master)
        return;
    for (int i = 0; i < source.InstanceCount(); ++i)
        AddInstance()->CopyFrom(*source.Instance(i));
}

// ------------------------------------------------------------ TPRConfigInfo

TPRConfigInfo::TPRConfigInfo() : root_(std::make_unique<TPRConfigNode>(nullptr, QString())) {}

TPRConfigInfo::~TPRConfigInfo() = default;

// The root object stays, so a pointer from Root() remains valid, while pointers to nodes below it
// do not. LastError is not touched.
void TPRConfigInfo::Clear()
{
    root_->ClearAll();
    root_->Name.clear();
}

bool TPRConfigInfo::LoadFromFile(const QString &fileName)
{
    // Looked up at each call, so a change of engine takes effect from the next load or save.
    // Without one the tree keeps its content.
    TXMLConfigEngine *e = ConfigEngine();
    if (!e) {
        LastError = QStringLiteral("no XML engine");
        return false;
    }
    return e->LoadFromFile(this, fileName);
}

bool TPRConfigInfo::SaveToFile(const QString &fileName)
{
    TXMLConfigEngine *e = ConfigEngine();
    if (!e) {
        LastError = QStringLiteral("no XML engine");
        return false;
    }
    return e->SaveToFile(this, fileName);
}

bool TPRConfigInfo::LoadFromXML(const QString &text)
{
    TXMLConfigEngine *e = ConfigEngine();
    if (!e) {
        LastError = QStringLiteral("no XML engine");
        return false;
    }
    return e->LoadFromXML(this, text);
}

bool TPRConfigInfo::SaveToXML(QString &text)
{
    TXMLConfigEngine *e = ConfigEngine();
    if (!e) {
        LastError = QStringLiteral("no XML engine");
        return false;
    }
    return e->SaveToXML(this, text);
}

void SetConfigEngine(TXMLConfigEngine *engine) { prconfig_cpp::engineVar() = engine; }
TXMLConfigEngine *ConfigEngine() { return prconfig_cpp::engineVar(); }

// --------------------------------------------------- TStreamXMLConfigEngine

bool TStreamXMLConfigEngine::LoadFromBytes(TPRConfigInfo *info, const QByteArray &bytes, bool withRootAttributes)
{
    info->Clear();
    info->LastError.clear();
    if (bytes.size() > MaxDocumentSize) {
        info->LastError = QStringLiteral("document larger than %1 bytes").arg(MaxDocumentSize);
        return false;
    }
    QXmlStreamReader r(bytes);
    // Prefixes stay part of the name, as in "a:b", and need no declaration; xmlns entries are
    // loaded as ordinary attributes.
    r.setNamespaceProcessing(false);
    prconfig_cpp::TStreamLoader loader(r, info->LastError);
    if (!loader.load(info->Root(), withRootAttributes)) {
        // What was read before the error is thrown away, so callers get either the whole document
        // or an empty tree.
        const QString error = info->LastError;
        info->Clear();
        info->LastError = error;
        return false;
    }
    return true;
}

bool TStreamXMLConfigEngine::LoadFromFile(TPRConfigInfo *info, const QString &fileName)
{
    info->Clear();
    QFile f(orvwin::LocalPath(fileName));
    if (!f.open(QIODevice::ReadOnly)) {
        info->LastError = f.errorString();
        return false;
    }
    // Checked before readAll so that an oversized file is not brought into memory first.
    if (f.size() > MaxDocumentSize) {
        info->LastError = QStringLiteral("document larger than %1 bytes").arg(MaxDocumentSize);
        return false;
    }
    return LoadFromBytes(info, f.readAll(), true);
}

bool TStreamXMLConfigEngine::LoadFromXML(TPRConfigInfo *info, const QString &text)
{
    info->Clear();
    info->LastError.clear();
    // A QString holds two bytes per unit, so the limit is 33554432 units here.
    if (qint64(text.size()) * 2 > MaxDocumentSize) {
        info->LastError = QStringLiteral("document larger than %1 bytes").arg(MaxDocumentSize);
        return false;
    }
    QXmlStreamReader r(text);
    r.setNamespaceProcessing(false);
    prconfig_cpp::TStreamLoader loader(r, info->LastError);
    // The root's attributes are left out, though SaveToXML writes them; a tree passed on as text
    // arrives without them.
    if (!loader.load(info->Root(), false)) {
        const QString error = info->LastError;
        info->Clear();
        info->LastError = error;
        return false;
    }
    return true;
}

QByteArray TStreamXMLConfigEngine::SaveToBytes(TPRConfigInfo *info)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    // The writer needs an element name, and the root has none until a load or SetRootName gives it
    // one.
    const QString rootName = info->Root()->Name.isEmpty() ? QStringLiteral("config") : info->Root()->Name;
    w.writeStartElement(rootName);
    prconfig_cpp::writeNode(w, info->Root());
    w.writeEndElement();
    return out;
}

bool TStreamXMLConfigEngine::SaveToFile(TPRConfigInfo *info, const QString &fileName)
{
    info->LastError.clear();
    const QString local = orvwin::LocalPath(fileName);
    const QFileInfo fi(local);
    if (!QDir().mkpath(fi.absolutePath())) {
        info->LastError = QStringLiteral("cannot create the folder %1").arg(fi.absolutePath());
        return false;
    }
    // The document is complete in memory before the file is opened.
    const QByteArray bytes = SaveToBytes(info);
    QSaveFile f(local);
    // The steps run in order and stop at the first failure. Only commit replaces the old file; if
    // it is not reached, QSaveFile discards its temporary file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        info->LastError = f.errorString();
        return false;
    }
    return true;
}

bool TStreamXMLConfigEngine::SaveToXML(TPRConfigInfo *info, QString &text)
{
    info->LastError.clear();
    text = QString::fromUtf8(SaveToBytes(info)).trimmed();
    return true;
}

void InitXmlConfigEngine()
{
    // Being static, the engine lives until the program ends, so the registered pointer stays
    // valid; a repeated call registers the same object again.
    static TStreamXMLConfigEngine engine;
    SetConfigEngine(&engine);
}
