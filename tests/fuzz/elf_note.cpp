// The ELF version note reader on any file contents.
#include "Fuzz.h"

#include "update/ElfVersionNote.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
QString FileName()
{
    // Static, so one temporary directory serves every run, and each input overwrites the same
    // file.
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("input.elf"));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = FileName();
    {
        // Closed at the end of this block, before the reader opens the file.
        QFile f(name);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    // The result is ignored; only a crash or hang matters.
    ReadElfVersionNote(name);
    return 0;
}
