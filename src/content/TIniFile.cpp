/*
 * Keeps an INI file as its list of lines, so every lookup and write scans or edits those lines and
 * anything not touched is written back unchanged. A section runs from its "[name]" line to the
 * next such line or the end; section and key names match without regard to case, and the first
 * match wins. TIniWriter queues values from any thread under one mutex. A worker thread, started
 * by the first value, takes the whole queue as a batch, applies it to a freshly loaded TIniFile
 * and saves it. It then records how many requests that batch covered, so Flush and the destructor
 * can wait for them.
 */
#include "TIniFile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// The section name of a "[name]" line, or a null string for any other line.
QString SectionOf(const QString& line)
{
    // Trimming first lets indented headers count as sections, and trimming the inside turns "[ Net
    // ]" into "Net".
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool IsComment(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// Splits "key=value" at the first '='; false for lines without one.
bool SplitKey(const QString& line, QString& key, QString& value)
{
    if (IsComment(line))
        return false;
    const int eq = line.indexOf(QLatin1Char('='));
    // eq <= 0 rejects lines without '=' and also lines that start with it, which have no key; the
    // value is left untrimmed here and ReadString trims it.
    if (eq <= 0)
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1);
    return !key.isEmpty();
}

// Files larger than 1 << 20 bytes (1 MiB) are not read at all.
constexpr qint64 MaxIniSize = 1 << 20;
}

TIniFile::TIniFile(QString fileName)
    : FFileName(std::move(fileName))
{
}

void TIniFile::Load()
{
    // Cleared first, so a file that cannot be opened or is too large leaves an empty document
    // rather than the previous text.
    FLines.clear();
    QFile f(FFileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Settings files are small; anything bigger is not ours and reads as empty.
    if (f.size() > MaxIniSize)
        return;
    SetText(QString::fromUtf8(f.readAll()));
}

void TIniFile::SetText(const QString& text)
{
    QString t = text;
    // A leading byte order mark would otherwise become part of the first line, hiding a section or
    // key written there.
    if (t.startsWith(QChar(0xFEFF)))
        t.remove(0, 1);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    FLines = t.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" ends in an empty element; dropping it lets Text() give back "a\nb\n"
    // instead of adding a blank line on every save.
    if (!FLines.isEmpty() && FLines.last().isEmpty())
        FLines.removeLast();
}

QString TIniFile::Text() const
{
    QString out;
    for (const QString& l : FLines) {
        out += l;
        out += QLatin1Char('\n');
    }
    return out;
}

bool TIniFile::Save() const
{
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(Text().toUtf8());
    return f.commit();
}

int TIniFile::FindSection(const QString& section) const
{
    for (int i = 0; i < FLines.size(); ++i) {
        const QString s = SectionOf(FLines[i]);
        if (!s.isNull() && s.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TIniFile::SectionEnd(int sectionLine) const
{
    // The header line itself is skipped; the result is the next header's index, or FLines.size()
    // for the last section.
    int i = sectionLine + 1;
    while (i < FLines.size() && SectionOf(FLines[i]).isNull())
        ++i;
    return i;
}

int TIniFile::FindKey(int sectionLine, const QString& key) const
{
    const int end = SectionEnd(sectionLine);
    QString k, v;
    for (int i = sectionLine + 1; i < end; ++i)
        if (SplitKey(FLines[i], k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const int s = FindSection(section);
    if (s < 0)
        return def;
    const int k = FindKey(s, key);
    if (k < 0)
        return def;
    QString name, value;
    SplitKey(FLines[k], name, value);
    return value.trimmed();
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def, int min, int max) const
{
    bool ok = false;
    const qlonglong v = ReadString(section, key, QString()).toLongLong(&ok);
    // Parsing as 64-bit before the range test keeps a value such as 3000000000 from wrapping into
    // int; a missing key reads as empty, fails to parse and gives def.
    if (!ok || v < min || v > max)
        return def;
    return int(v);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    const QString v = ReadString(section, key, QString()).toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes")
        || v == QLatin1String("on"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no")
        || v == QLatin1String("off"))
        return false;
    return def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + QLatin1Char('=') + value;
    int s = FindSection(section);
    if (s < 0) {
        // A missing section is added at the end of the document, header first, then the key.
        FLines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        FLines.append(line);
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        FLines[k] = line;
        return;
    }
    // Append after the section's last key, before any trailing blank lines.
    int at = SectionEnd(s);
    while (at > s + 1 && FLines[at - 1].trimmed().isEmpty())
        --at;
    FLines.insert(at, line);
}

struct TIniWriter::TWorker {
    struct TValue {
        QString Section, Key, Value;
    };
    QString FileName;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TValue> Waiting;  // in the order asked, one per key
    quint64 Asked = 0;            // values asked for so far
    quint64 Written = 0;          // of these, how many the worker has dealt with
    bool Ending = false;
    std::thread Thread;

    void Run()
    {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            // Waking with the queue empty can only mean Ending, so values queued before the
            // destructor are still written before the thread returns.
            Changed.wait(lock, [this] { return Ending || !Waiting.empty(); });
            if (Waiting.empty())
                return;  // ending with nothing left to write
            // The batch and upTo are both taken under the lock, so requests arriving during the
            // disk work are not counted as written.
            std::vector<TValue> batch = std::move(Waiting);
            Waiting.clear();
            const quint64 upTo = Asked;
            // The lock is released for the load and save so that callers of WriteString and Flush
            // are not held up by disk work.
            lock.unlock();
            TIniFile ini(FileName);
            ini.Load();
            for (const TValue& v : batch)
                ini.WriteString(v.Section, v.Key, v.Value);
            // A failed save is not retried; Written still advances, so Flush returns.
            ini.Save();
            lock.lock();
            Written = upTo;
            Changed.notify_all();
        }
    }
};

TIniWriter::TIniWriter(QString fileName)
    : FWorker(std::make_unique<TWorker>())
{
    FWorker->FileName = std::move(fileName);
}

TIniWriter::~TIniWriter()
{
    {
        std::lock_guard<std::mutex> lock(FWorker->Lock);
        // Ending is set under the lock so the worker cannot miss it between its predicate check
        // and its wait.
        FWorker->Ending = true;
    }
    FWorker->Changed.notify_all();
    // A writer that never received a value never started a thread.
    if (FWorker->Thread.joinable())
        FWorker->Thread.join();
}

void TIniWriter::WriteString(const QString& section, const QString& key, const QString& value)
{
    {
        // The worker thread holds a plain TWorker pointer, which stays valid because the
        // destructor joins the thread before FWorker is destroyed.
        std::lock_guard<std::mutex> lock(FWorker->Lock);
        auto& waiting = FWorker->Waiting;
        // Only values still waiting are merged; a key already taken into a batch that is being
        // written gets a new entry for the next batch.
        const auto same = std::find_if(waiting.begin(), waiting.end(), [&](const TWorker::TValue& v) {
            return v.Section.compare(section, Qt::CaseInsensitive) == 0 && v.Key.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (same != waiting.end())
            same->Value = value;
        else
            waiting.push_back({ section, key, value });
        // Asked counts calls, merged ones included, because Written is set to a snapshot of this
        // count.
        ++FWorker->Asked;
        // The worker starts with the first value and waits for the next ones until the end.
        if (!FWorker->Thread.joinable())
            FWorker->Thread = std::thread([w = FWorker.get()] { w->Run(); });
    }
    FWorker->Changed.notify_all();
}

void TIniWriter::Flush()
{
    std::unique_lock<std::mutex> lock(FWorker->Lock);
    // Only what was asked before this call is waited for. With nothing ever asked, 0 >= 0 and it
    // returns at once.
    const quint64 asked = FWorker->Asked;
    FWorker->Changed.wait(lock, [&] { return FWorker->Written >= asked; });
}
