#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QDomDocument;
class QDomElement;

// Converts the XML form of a tree into the BXML format: one pass measures,
// a second writes into a buffer of exactly that size. Messages go to
// standard error, not to the log sink (the host tool uses it too).
// Any failed check fails the whole build: no buffer, size 0.
class BxmlBuilder
{
public:
    explicit BxmlBuilder(const QString& file);
    explicit BxmlBuilder(const QDomDocument& document);
    ~BxmlBuilder();
    BxmlBuilder(const BxmlBuilder&) = delete;
    BxmlBuilder& operator=(const BxmlBuilder&) = delete;

    bool build(const QDomDocument& document);

    // The built tree (4-aligned), or null.
    const char* buffer() const { return reinterpret_cast<const char*>(_buffer.get()); }
    int size() const { return _size; }
    QByteArray bytes() const { return QByteArray(buffer(), _size); }
    // Hands the tree over; free it with `delete[]` as a quint32 array.
    quint32* release();

private:
    quint32 writeTag(quint32 pos, const QDomElement& element, bool write);
    quint32 writeChildren(quint32 pos, quint32 parent, const QDomElement& element, bool write);
    quint32 writeAttributes(quint32 pos, quint32 tag, const QDomElement& element, bool write);
    quint32 writeAttribute(quint32 pos, const QString& name, const QString& value, bool write);
    quint32 writeRecord(quint32 pos, unsigned head, const QString& name, const QByteArray& text, bool write);
    void link(quint32 field, quint32 record, quint32 target, const char* check);
    void fail(const char* expression);

    std::unique_ptr<quint32[]> _buffer;
    int _size = 0;
    quint64 capacity = 0;
    bool ok = true;
};
