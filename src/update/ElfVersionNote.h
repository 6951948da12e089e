#pragma once
// The program's version note in an ELF file.
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

// The two words of the "Orvanta" note (type 0x4f56) of an ELF file, in the host's byte order:
// first (major << 16 | minor), second (release << 16 | build). Empty when the file is not a
// readable ELF file or has no such note. Reads 32- and 64-bit files of either byte order; looks in
// the note sections and, when the file has no section table, in the note segments. Every offset is
// checked against the file's size. Blocks on file reading; any thread.
std::optional<std::pair<quint32, quint32>> ReadElfVersionNote(const QString& fileName);
