#pragma once
// Reads the entries of a list document (playlist.xml, radio.xml) column by column.
//
// Every element named `entry` below the root is an entry, at any depth and in document order
// (an entry nested in another counts too, after it). Each field is an attribute either of the
// entry itself (child "") or of the entry's first direct child of the given name. Names are
// compared without regard to case; a missing attribute or child reads as "". Values are stored
// with entities resolved and without trimming.
//
// `previous` (optional, one list per field) is an earlier reading of the same kind of document,
// usually the list a download replaces: a value equal to the one the matching earlier entry
// holds shares that entry's string instead of a new one, so an unchanged entry costs no
// allocation. Short values and values equal to the entry before also share one string. This
// never changes what is read, only how much memory it takes.
//
// Throws AppError: a file that cannot be opened (the message names the file), a document
// without a root element ("Пустой XML! Работа прервана!"), a document with a DTD (entity
// declarations are never expanded), nesting deeper than 256 elements, and any malformed
// document (the reader's message).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct XmlField {
    QString child;      // "" for an attribute of the entry element itself
    QString attribute;
};

using XmlColumns = std::vector<const QStringList*>;

std::vector<QStringList> ReadXmlList(const QString& fileName, const QString& entry,
                                     const std::vector<XmlField>& fields, const XmlColumns& previous = {});
std::vector<QStringList> ParseXmlList(const QByteArray& data, const QString& entry,
                                      const std::vector<XmlField>& fields, const XmlColumns& previous = {});

// The message of a document without a root element.
QString EmptyXmlMessage();
// Reads a whole file of at most `maxBytes`; throws AppError naming the file when it cannot.
QByteArray ReadWholeFile(const QString& fileName, qint64 maxBytes = 256ll << 20);
