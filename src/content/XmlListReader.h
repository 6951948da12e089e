#pragma once
// Reads the entries of a list document (playlist.xml, radio.xml) column by column.
//
// Every element named `entry` below the root is an entry, at any depth and in document order
// (an entry nested in another counts too, after it). Each field is an attribute either of the
// entry itself (child "") or of the entry's first direct child of the given name. Names are
// compared without regard to case; a missing attribute or child reads as "". Values are stored
// with entities resolved and without trimming.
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

std::vector<QStringList> ReadXmlList(const QString& fileName, const QString& entry,
                                     const std::vector<XmlField>& fields);
std::vector<QStringList> ParseXmlList(const QByteArray& data, const QString& entry,
                                      const std::vector<XmlField>& fields);

// The message of a document without a root element.
QString EmptyXmlMessage();
// Reads a whole file of at most `maxBytes`; throws AppError naming the file when it cannot.
QByteArray ReadWholeFile(const QString& fileName, qint64 maxBytes = 256ll << 20);
