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
    int b = 0, e = int(text.size());
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

QString indexKey(const QString &name) { return name.toLower(); }

TXMLConfigEngine *&engineVar()
{
    static TXMLConfigEngine *engine = nullptr;
    return engine;
}

// One node of the parsed document, before the loading rules apply.
struct XNode {
    enum Kind { Element, Text, CData, Comment, Other } kind = Element;
    QString name;
    QString text;
    QList<QPair<QString, QString>> attributes;
    std::vector<XNode> kids;
};

bool parse(QXmlStreamReader &r, XNode &root, QString &error)
{
    std::vector<XNode *> stack;
    bool haveRoot = false;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        switch (t) {
        case QXmlStreamReader::DTD:
            error = QStringLiteral("document type declarations are not accepted");
            return false;
        case QXmlStreamReader::EntityReference:
            error = QStringLiteral("entity \"%1\" is not defined").arg(r.name().toString());
            return false;
        case QXmlStreamReader::StartElement: {
            if (int(stack.size()) >= TStreamXMLConfigEngine::MaxDepth) {
                error = QStringLiteral("elements nested deeper than %1 levels")
                            .arg(TStreamXMLConfigEngine::MaxDepth);
                return false;
            }
            XNode *n;
            if (stack.empty()) {
                n = &root;
                haveRoot = true;
            } else {
                stack.back()->kids.emplace_back();
                n = &stack.back()->kids.back();
            }
            n->kind = XNode::Element;
            n->name = r.qualifiedName().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                n->attributes.append({a.qualifiedName().toString(), a.value().toString()});
            stack.push_back(n);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!stack.empty())
                stack.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            if (stack.empty())
                break;
            XNode *p = stack.back();
            if (r.isCDATA()) {
                // Sections side by side are one value (a writer splits
                // a value holding "]]>" into two).
                if (!p->kids.empty() && p->kids.back().kind == XNode::CData) {
                    p->kids.back().text += r.text();
                    break;
                }
                p->kids.emplace_back();
                p->kids.back().kind = XNode::CData;
                p->kids.back().text = r.text().toString();
            } else if (!p->kids.empty() && p->kids.back().kind == XNode::Text) {
                p->kids.back().text += r.text();
            } else if (!r.isWhitespace()) {
                p->kids.emplace_back();
                p->kids.back().kind = XNode::Text;
                p->kids.back().text = r.text().toString();
            }
            break;
        }
        case QXmlStreamReader::Comment:
            if (!stack.empty()) {
                stack.back()->kids.emplace_back();
                stack.back()->kids.back().kind = XNode::Comment;
            }
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (!stack.empty()) {
                stack.back()->kids.emplace_back();
                stack.back()->kids.back().kind = XNode::Other;
            }
            break;
        default:
            break;
        }
    }
    if (r.hasError()) {
        error = QStringLiteral("%1 (line %2, column %3)")
                    .arg(r.errorString(), QString::number(r.lineNumber()), QString::number(r.columnNumber()));
        return false;
    }
    if (!haveRoot) {
        error = QStringLiteral("no root element");
        return false;
    }
    return true;
}

void allText(const XNode &x, QString &out)
{
    for (const XNode &k : x.kids) {
        if (k.kind == XNode::Text || k.kind == XNode::CData)
            out += k.text;
        else if (k.kind == XNode::Element)
            allText(k, out);
    }
}

void applyAttributes(const XNode &x, TPRConfigNode *n)
{
    for (const auto &a : x.attributes)
        n->SetAttribute(a.first, a.second);
}

void readChildren(const XNode &x, TPRConfigNode *n)
{
    for (const XNode &k : x.kids) {
        if (k.kind == XNode::Comment)
            continue;
        const bool leaf = k.kids.empty() || k.kids.front().kind == XNode::Text;
        if (leaf) {
            switch (k.kind) {
            case XNode::Element: {
                TPRConfigNode *e = n->Node(k.name)->AddInstance();
                QString t;
                allText(k, t);
                e->SetValue(trimValue(t));
                applyAttributes(k, e);
                break;
            }
            case XNode::Text:
                n->SetValue(trimValue(k.text));
                break;
            case XNode::CData:
                n->SetCData(k.text);
                break;
            default:
                break;
            }
        } else {
            TPRConfigNode *e = n->Node(k.name)->AddInstance();
            applyAttributes(k, e);
            readChildren(k, e);
        }
    }
}

void writeNode(QXmlStreamWriter &w, const TPRConfigNode *n)
{
    for (int i = 0; i < n->AttributeCount(); ++i)
        w.writeAttribute(n->AttributeName(i), n->AttributeValue(i));
    const QString v = n->GetValue();
    const bool cdata = n->ValueType() == prvtCData;
    // A text value before child elements would make the node read back as
    // a leaf and lose its children: it then follows them.
    const bool textFirst = !cdata && n->ChildCount() == 0;
    if (!v.isEmpty()) {
        if (cdata)
            w.writeCDATA(v);
        else if (textFirst)
            w.writeCharacters(v);
    }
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

TPRConfigNode::~TPRConfigNode() = default;

int TPRConfigNode::AsInteger() const
{
    bool ok = false;
    const int v = value_.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

void TPRConfigNode::SetValue(const QString &text)
{
    value_ = text;
    if (valueType_ == prvtUnset || typeFromMaster_) {
        valueType_ = prvtText;
        typeFromMaster_ = false;
    }
}

void TPRConfigNode::SetInteger(int value)
{
    value_ = QString::number(value);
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
    if (!attributes_)
        attributes_ = std::make_unique<QList<QPair<QString, QString>>>();
    for (qsizetype i = 0; i < attributes_->size(); ++i)
        if ((*attributes_)[i].first.compare(name, Qt::CaseInsensitive) == 0) {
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
    if (source.attributes_)
        attributes_ = std::make_unique<QList<QPair<QString, QString>>>(*source.attributes_);
    else if (attributes_)
        attributes_->clear();
}

TPRConfigNode *TPRConfigNode::FindChild(const QString &name) const
{
    return childIndex_.value(prconfig_cpp::indexKey(name), nullptr);
}

TPRConfigNode *TPRConfigNode::AddChild(const QString &name)
{
    children_.push_back(std::make_unique<TPRConfigNode>(this, name));
    TPRConfigNode *n = children_.back().get();
    const QString key = prconfig_cpp::indexKey(name);
    if (!childIndex_.contains(key))
        childIndex_.insert(key, n);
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
    return index >= 0 && index < int(children_.size()) ? children_[size_t(index)].get() : nullptr;
}

int TPRConfigNode::InstanceCount() const
{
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
    if (index < 0 || index > int(instances_.size()))
        return nullptr;
    return instances_[size_t(index - 1)].get();
}

TPRConfigNode *TPRConfigNode::AddInstance()
{
    if (Master)
        return Master->AddInstance();
    if (value_.isEmpty() && children_.empty() && instances_.empty() && !attributes_) {
        attributes_ = std::make_unique<QList<QPair<QString, QString>>>();
        return this;
    }
    auto n = std::make_unique<TPRConfigNode>(Parent, Name);
    n->Master = this;
    n->Alias = Alias;
    n->valueType_ = valueType_;
    n->typeFromMaster_ = valueType_ != prvtUnset;
    instances_.push_back(std::move(n));
    return instances_.back().get();
}

void TPRConfigNode::Clear()
{
    value_.clear();
    valueType_ = prvtUnset;
    typeFromMaster_ = false;
    attributes_.reset();
    childIndex_.clear();
    children_.clear();
}

void TPRConfigNode::ClearAll()
{
    Clear();
    instances_.clear();
}

void TPRConfigNode::CopyFrom(const TPRConfigNode &source)
{
    Clear();
    value_ = source.value_;
    Alias = source.GetAlias();
    valueType_ = source.valueType_;
    typeFromMaster_ = false;
    AssignAttributes(source);
    for (const auto &c : source.children_)
        AddChild(c->Name)->CopyInstances(*c);
}

void TPRConfigNode::CopyInstances(const TPRConfigNode &source)
{
    if (Master)
        return;
    for (int i = 0; i < source.InstanceCount(); ++i)
        AddInstance()->CopyFrom(*source.Instance(i));
}

// ------------------------------------------------------------ TPRConfigInfo

TPRConfigInfo::TPRConfigInfo() : root_(std::make_unique<TPRConfigNode>(nullptr, QString())) {}

TPRConfigInfo::~TPRConfigInfo() = default;

void TPRConfigInfo::Clear()
{
    root_->ClearAll();
    root_->Name.clear();
}

bool TPRConfigInfo::LoadFromFile(const QString &fileName)
{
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
    r.setNamespaceProcessing(false);
    prconfig_cpp::XNode root;
    if (!prconfig_cpp::parse(r, root, info->LastError))
        return false;
    info->SetRootName(root.name);
    if (withRootAttributes)
        prconfig_cpp::applyAttributes(root, info->Root());
    prconfig_cpp::readChildren(root, info->Root());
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
    if (qint64(text.size()) * 2 > MaxDocumentSize) {
        info->LastError = QStringLiteral("document larger than %1 bytes").arg(MaxDocumentSize);
        return false;
    }
    QXmlStreamReader r(text);
    r.setNamespaceProcessing(false);
    prconfig_cpp::XNode root;
    if (!prconfig_cpp::parse(r, root, info->LastError))
        return false;
    info->SetRootName(root.name);
    prconfig_cpp::readChildren(root, info->Root());
    return true;
}

QByteArray TStreamXMLConfigEngine::SaveToBytes(TPRConfigInfo *info)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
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
    const QByteArray bytes = SaveToBytes(info);
    QSaveFile f(local);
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
    static TStreamXMLConfigEngine engine;
    SetConfigEngine(&engine);
}
