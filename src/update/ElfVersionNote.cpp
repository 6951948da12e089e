/*
 * Finds the program's version note in an ELF file without trusting any number in it. ElfFile reads
 * the identification and header into ElfLayout, then lists the note regions from the section
 * table, or from the program header table when that yields none, and scans each region for the
 * note named kNoteName. Every read goes through ReadAt, which refuses ranges outside the file, and
 * Block::Get, which turns any read past its data into 0 and a Bad mark; a damaged file therefore
 * yields no note.
 */
#include "ElfVersionNote.h"

#include <QByteArray>
#include <QFile>
#include <vector>

namespace {
constexpr quint32 kNoteType = 0x4f56;
constexpr char kNoteName[] = "Orvanta";  // with its terminating zero: 8 bytes
// SHT_NOTE and PT_NOTE, the ELF standard's type values for note sections and note segments.
constexpr quint32 kShtNote = 7;
constexpr quint32 kPtNote = 4;
constexpr quint64 kMaxNoteBytes = 1 << 20;  // a note table larger than this is not ours
constexpr quint64 kMaxTableEntries = 1 << 16;

// Reads integers of the file's byte order from a block; out-of-range reads give 0 and mark it bad.
struct Block {
    QByteArray Data;
    bool BigEndian = false;
    bool Bad = false;

    quint64 Get(quint64 at, int bytes)
    {
        // Checked by subtraction so that a huge `at` cannot wrap the sum: with 10 bytes of data,
        // Get(8, 4) fails because 10 - 8 < 4.
        if (at > quint64(Data.size()) || quint64(Data.size()) - at < quint64(bytes)) {
            Bad = true;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i) {
            // Bytes are assembled most significant first; in a little-endian file the field's last
            // byte leads, so bytes 34 12 read as 2 bytes give 0x1234.
            const quint64 b = quint8(Data[qsizetype(at) + (BigEndian ? i : bytes - 1 - i)]);
            v = (v << 8) | b;
        }
        return v;
    }
};

// The parts of the ELF header that locate the two tables.
struct ElfLayout {
    bool Is64 = false;
    bool BigEndian = false;
    quint64 PhOff = 0, ShOff = 0;
    quint64 PhEntSize = 0, PhNum = 0, ShEntSize = 0, ShNum = 0;
};

// A region of the file that holds notes, and the alignment of their fields.
struct NoteRegion {
    quint64 Offset = 0, Size = 0, Align = 4;
};

class ElfFile {
public:
    explicit ElfFile(const QString& name) : File(name) {}

    std::optional<std::pair<quint32, quint32>> FindNote()
    {
        if (!File.open(QIODevice::ReadOnly) || !ReadHeader())
            return std::nullopt;
        std::vector<NoteRegion> regions = SectionNotes();
        // Section notes are preferred; segments are used when the section table is absent,
        // unreadable or holds no note section.
        if (regions.empty())
            regions = SegmentNotes();
        for (const NoteRegion& r : regions) {
            if (auto found = ScanNotes(r))
                return found;
        }
        return std::nullopt;
    }

private:
    QFile File;
    ElfLayout L;

    // Reads `size` bytes at `offset`, only when they lie wholly inside the file.
    std::optional<Block> ReadAt(quint64 offset, quint64 size)
    {
        const quint64 fileSize = quint64(File.size());
        // The same subtraction guard as Block::Get, plus a cap of four times kMaxNoteBytes on any
        // read, so a table whose entry size times count exceeds 4 MiB is refused.
        if (offset > fileSize || fileSize - offset < size || size > kMaxNoteBytes * 4)
            return std::nullopt;
        if (!File.seek(qint64(offset)))
            return std::nullopt;
        Block b { File.read(qint64(size)), L.BigEndian };
        if (quint64(b.Data.size()) != size)
            return std::nullopt;
        return b;
    }

    bool ReadHeader()
    {
        const QByteArray ident = File.read(16);
        // Byte 4 is the class (1 = 32-bit, 2 = 64-bit) and byte 5 the data encoding (1 = little, 2
        // = big endian); any other value is refused.
        if (ident.size() != 16 || !ident.startsWith("\x7f" "ELF"))
            return false;
        if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
            return false;
        L.Is64 = ident[4] == 2;
        L.BigEndian = ident[5] == 2;
        auto h = ReadAt(0, L.Is64 ? 64 : 52);
        if (!h)
            return false;
        const int w = L.Is64 ? 8 : 4;  // width of an address or offset
        // e_phoff follows e_ident (16), e_type and e_machine (2 each), e_version (4) and e_entry
        // (w): 32 in a 64-bit header, 28 in a 32-bit one; e_shoff comes right after it.
        const quint64 base = L.Is64 ? 32 : 28;
        L.PhOff = h->Get(base, w);
        L.ShOff = h->Get(base + w, w);
        // In a 64-bit header this is 32 + 16 + 6 = 54, so e_phentsize is read at 54, e_phnum at
        // 56, e_shentsize at 58 and e_shnum at 60.
        const quint64 sizes = base + 2 * w + 6;  // after e_flags and e_ehsize
        L.PhEntSize = h->Get(sizes, 2);
        L.PhNum = h->Get(sizes + 2, 2);
        L.ShEntSize = h->Get(sizes + 4, 2);
        L.ShNum = h->Get(sizes + 6, 2);
        return !h->Bad;
    }

    // The table of `count` entries of `entSize` bytes at `offset`; empty when it does not fit.
    std::optional<Block> ReadTable(quint64 offset, quint64 entSize, quint64 count, quint64 minEnt)
    {
        // Offset 0 means no table. minEnt is the smallest entry that still holds every field read
        // from it later.
        if (offset == 0 || count == 0 || count > kMaxTableEntries || entSize < minEnt)
            return std::nullopt;
        return ReadAt(offset, entSize * count);
    }

    std::vector<NoteRegion> SectionNotes()
    {
        std::vector<NoteRegion> out;
        const quint64 minEnt = L.Is64 ? 64 : 40;
        quint64 count = L.ShNum;
        if (count == 0 && L.ShOff != 0) {
            // Very many sections: the real count is the size of section 0.
            auto first = ReadTable(L.ShOff, L.ShEntSize, 1, minEnt);
            if (first)
                count = first->Get(L.Is64 ? 32 : 20, L.Is64 ? 8 : 4);
        }
        auto table = ReadTable(L.ShOff, L.ShEntSize, count, minEnt);
        if (!table)
            return out;
        const int w = L.Is64 ? 8 : 4;
        for (quint64 i = 0; i < count; ++i) {
            const quint64 e = i * L.ShEntSize;
            // sh_type is the second 4-byte field of each section entry.
            if (table->Get(e + 4, 4) != kShtNote)
                continue;
            const quint64 fields = e + 8 + 2 * w;  // sh_offset, after sh_flags and sh_addr
            // In a 64-bit entry `fields` is e + 24, so the alignment is read at e + 48 (e + 32 in
            // a 32-bit one); any value other than 8 is treated as 4.
            const quint64 align = table->Get(fields + 2 * w + 8, w);  // after sh_size, link, info
            out.push_back({ table->Get(fields, w), table->Get(fields + w, w), align == 8 ? 8u : 4u });
        }
        return out;
    }

    std::vector<NoteRegion> SegmentNotes()
    {
        std::vector<NoteRegion> out;
        auto table = ReadTable(L.PhOff, L.PhEntSize, L.PhNum, L.Is64 ? 56 : 32);
        if (!table)
            return out;
        for (quint64 i = 0; i < L.PhNum; ++i) {
            const quint64 e = i * L.PhEntSize;
            if (table->Get(e, 4) != kPtNote)
                continue;
            // The program header layouts differ by class: 64-bit p_offset at 8, p_filesz at 32,
            // p_align at 48; 32-bit p_offset at 4 and p_filesz at 16, always with 4-byte alignment
            // here.
            if (L.Is64)
                out.push_back({ table->Get(e + 8, 8), table->Get(e + 32, 8),
                                table->Get(e + 48, 8) == 8 ? 8u : 4u });
            else
                out.push_back({ table->Get(e + 4, 4), table->Get(e + 16, 4), 4 });
        }
        return out;
    }

    std::optional<std::pair<quint32, quint32>> ScanNotes(const NoteRegion& r)
    {
        // A region over 1 MiB is skipped before anything is read.
        if (r.Size > kMaxNoteBytes)
            return std::nullopt;
        auto b = ReadAt(r.Offset, r.Size);
        if (!b)
            return std::nullopt;
        // Rounds up to the region's alignment: with Align 4, a size of 8 stays 8 and a size of 5
        // becomes 8.
        const auto pad = [&](quint64 n) { return (n + r.Align - 1) / r.Align * r.Align; };
        quint64 at = 0;
        // Each note starts with a 12-byte header: namesz, descsz and type.
        while (at + 12 <= r.Size) {
            const quint64 nameSize = b->Get(at, 4), descSize = b->Get(at + 4, 4);
            const quint64 type = b->Get(at + 8, 4);
            const quint64 name = at + 12, desc = name + pad(nameSize);
            const quint64 next = desc + pad(descSize);
            // A note that runs past the region ends the scan of the whole region, not just that
            // note.
            if (next > r.Size)
                return std::nullopt;
            // The name must match including its terminating zero, and the descriptor must be
            // exactly the two 4-byte words.
            if (type == kNoteType && nameSize == sizeof kNoteName && descSize == 8
                && b->Data.mid(qsizetype(name), sizeof kNoteName) == QByteArray(kNoteName, sizeof kNoteName))
                return std::make_pair(quint32(b->Get(desc, 4)), quint32(b->Get(desc + 4, 4)));
            at = next;
        }
        return std::nullopt;
    }
};
}

std::optional<std::pair<quint32, quint32>> ReadElfVersionNote(const QString& fileName)
{
    return ElfFile(fileName).FindNote();
}
