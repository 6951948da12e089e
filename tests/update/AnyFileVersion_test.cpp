/*
 * Checks the reading of the version note in ELF files. The built program and the running process
 * must report the version named in the project's CMakeLists.txt. ElfBuilder writes small synthetic
 * ELF images in each combination of word size, byte order and table kind, and each must decode to
 * the same dotted version. Truncated, misnamed, undersized and out-of-range inputs, a missing path
 * and a folder must all yield an empty string. The fixture writes each image to its own numbered
 * temporary file.
 */
#include "update/AnyFileVersion.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The version the build was configured with, read from the project's CMakeLists.txt.
QString ProjectVersion()
{
    // Returns an empty string when the file cannot be opened or the pattern does not match, and
    // the first test asserts non-empty so that it cannot pass by comparing two empty strings.
    QFile f(TestEnv::SourceDir() + "/CMakeLists.txt");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const auto m = QRegularExpression(R"(project\s*\(\s*Orvanta\s+VERSION\s+([0-9.]+))")
                       .match(QString::fromUtf8(f.readAll()));
    return m.captured(1);
}

// Builds small ELF files in memory: a header, a block of notes and either a section table or a
// program header table that points at the notes.
struct ElfBuilder {
    bool Is64 = true;
    bool BigEndian = false;
    bool Sections = true;  // false: only a program header table

    // Appends the low n bytes of v in the chosen byte order: Put(d, 0x0102, 2) adds 02 01 for
    // little-endian and 01 02 for big-endian.
    void Put(QByteArray& d, quint64 v, int n) const
    {
        for (int i = 0; i < n; ++i)
            d.append(char(v >> (8 * (BigEndian ? n - 1 - i : i))));
    }

    // Lays out one note: name size counting the terminating zero, descriptor size of four bytes
    // per word, and type, then the name padded to a multiple of four, then the words. "GNU" takes
    // 4 name bytes and "Orvanta" takes 8, so neither needs padding.
    QByteArray Note(const QByteArray& name, quint32 type, const QList<quint32>& words) const
    {
        QByteArray d;
        Put(d, name.size() + 1, 4);
        Put(d, words.size() * 4, 4);
        Put(d, type, 4);
        d += name + '\0';
        while (d.size() % 4)
            d += '\0';
        for (quint32 w : words)
            Put(d, w, 4);
        return d;
    }

    // Places the notes straight after the header at offset `header`, and the section or program
    // header table straight after the notes. The header fields that point at a table are zero for
    // the kind that is not built.
    QByteArray Build(const QByteArray& notes) const
    {
        const int w = Is64 ? 8 : 4, header = Is64 ? 64 : 52;
        const quint64 table = header + notes.size();
        // The 16 identification bytes are the magic, the class byte, the byte-order byte and ten
        // zeros.
        QByteArray d("\x7f" "ELF", 4);
        d += char(Is64 ? 2 : 1);
        d += char(BigEndian ? 2 : 1);
        d += QByteArray(10, '\0');
        Put(d, 2, 2); Put(d, 62, 2); Put(d, 1, 4); Put(d, 0, w);  // type, machine, version, entry
        Put(d, Sections ? 0 : table, w);                          // program headers
        Put(d, Sections ? table : 0, w);                          // sections
        // Header flags and header size, then entry size and count of the program header table,
        // then of the section table, then the string-table index.
        Put(d, 0, 4); Put(d, header, 2);
        Put(d, Is64 ? 56 : 32, 2); Put(d, Sections ? 0 : 1, 2);
        Put(d, Is64 ? 64 : 40, 2); Put(d, Sections ? 2 : 0, 2); Put(d, 0, 2);
        d += notes;
        if (Sections) {
            // The note section, the second entry, points at offset `header` with the notes' size.
            d += QByteArray(Is64 ? 64 : 40, '\0');  // the null section
            Put(d, 0, 4); Put(d, 7, 4); Put(d, 2, w); Put(d, 0, w);      // name, SHT_NOTE, flags, addr
            Put(d, header, w); Put(d, notes.size(), w); Put(d, 0, 4); Put(d, 0, 4);
            Put(d, 4, w); Put(d, 0, w);                                  // align, entsize
        } else if (Is64) {
            // Fields in 64-bit program header order, where the flags follow the type; the 32-bit
            // branch puts the flags after the two sizes.
            Put(d, 4, 4); Put(d, 4, 4); Put(d, header, 8); Put(d, 0, 8); Put(d, 0, 8);
            Put(d, notes.size(), 8); Put(d, notes.size(), 8); Put(d, 4, 8);
        } else {
            Put(d, 4, 4); Put(d, header, 4); Put(d, 0, 4); Put(d, 0, 4);
            Put(d, notes.size(), 4); Put(d, notes.size(), 4); Put(d, 4, 4); Put(d, 4, 4);
        }
        return d;
    }

    // A file with a GNU note before the version note of major.minor.release.build.
    QByteArray WithVersion(quint16 a, quint16 b, quint16 c, quint16 e) const
    {
        // The four parts are packed two per word, high part first: 65535, 0, 7, 113 become
        // 0xFFFF0000 and 0x00070071.
        return Build(Note("GNU", 3, { 1, 2, 3, 4, 5 })
                     + Note("Orvanta", 0x4f56, { quint32(a) << 16 | b, quint32(c) << 16 | e }));
    }
};

class AnyFileVersion : public ::testing::Test {
protected:
    QString Write(const QByteArray& data)
    {
        // The counter gives every written case a fresh file name.
        const QString name = Dir.filePath(QString::number(++Count));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return name;
    }

    QTemporaryDir Dir;
    int Count = 0;
};

TEST_F(AnyFileVersion, TheProgramCarriesTheVersionOfTheBuild)
{
    const QString expected = ProjectVersion();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(VersionOfFile(TestEnv::ProgramDir() + "/orvanta"), expected);
    EXPECT_EQ(RunningVersion(), expected);
}

TEST_F(AnyFileVersion, ReadsTheNoteOfEveryElfKind)
{
    const struct {
        bool Is64, BigEndian, Sections;
    } kinds[] = { { true, false, true }, { true, true, true }, { false, false, true },
                  { false, true, true }, { true, false, false }, { false, true, false } };
    for (const auto& k : kinds) {
        const ElfBuilder b { k.Is64, k.BigEndian, k.Sections };
        // 65535 checks that a part at the top of its 16 bits is not read as signed.
        EXPECT_EQ(VersionOfFile(Write(b.WithVersion(65535, 0, 7, 113))), "65535.0.7.113")
            << k.Is64 << k.BigEndian << k.Sections;
    }
}

TEST_F(AnyFileVersion, FilesWithoutTheNoteHaveNoVersion)
{
    const ElfBuilder b;
    const QByteArray good = b.WithVersion(1, 2, 4, 113);
    QByteArray wrongName = good;
    // The replacement has the same length, so every offset and size stays valid and only the name
    // differs.
    wrongName.replace("Orvanta", "Orvantb");
    QByteArray hugeOffset = good;
    // Offset 40 in the 64-bit header follows 16 identification bytes, 2+2+4 bytes of type, machine
    // and version, 8 of entry and 8 of program-header offset, so it is the section-table offset.
    hugeOffset.replace(40, 8, QByteArray("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));  // section table
    QByteArray hugeNote = b.Build(b.Note("GNU", 3, {}) + QByteArray("\xff\xff\xff\x7f\x08\0\0\0\x56\x4f\0\0", 12));
    const struct {
        QByteArray Data;
        const char* What;
    } cases[] = {
        { QByteArray(), "an empty file" },
        { "#!/bin/sh\necho hello\n", "a script" },
        { good.left(30), "a cut header" },
        { good.left(good.size() - 20), "a cut section table" },
        { wrongName, "another program's note" },
        { b.Build(b.Note("Orvanta", 0x4f56, { 0x10002 })), "a version of one word" },
        { b.Build(b.Note("GNU", 3, { 1 })), "only a GNU note" },
        { hugeOffset, "a section table far beyond the end" },
        { hugeNote, "a note larger than its section" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionOfFile(Write(c.Data)), "") << c.What;
    // A path that does not exist and a folder are also expected to give an empty version rather
    // than fail.
    EXPECT_EQ(VersionOfFile(Dir.filePath("missing")), "");
    EXPECT_EQ(VersionOfFile(Dir.path()), "") << "a folder";
}
}
