#pragma once
// An INI file that keeps what it does not understand: other sections, comments, blank lines,
// key order and backslashes stay as they are. Saving replaces the file atomically.
#include <QString>
#include <QStringList>
#include <memory>

class TIniFile {
public:
    explicit TIniFile(QString fileName);

    // Reads the file; a missing or unreadable file gives an empty document. Lines that are
    // neither sections, keys nor comments are kept as they are and otherwise ignored.
    void Load();
    // Writes the document to a temporary file beside the target and renames it over the target.
    // Returns false (and leaves the old file untouched) when it cannot be written.
    bool Save() const;

    QString FileName() const { return FFileName; }
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A value that is not a whole number in [min, max] gives `def`.
    int ReadInteger(const QString& section, const QString& key, int def,
                    int min = INT_MIN, int max = INT_MAX) const;
    // "1", "true", "yes", "on" (any case) are true; "0", "false", "no", "off" false; else `def`.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // Sets a key, appending the key (and the section) at the end when absent.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // The document's text, as Save would write it.
    QString Text() const;
    void SetText(const QString& text);

private:
    int FindSection(const QString& section) const;            // line index or -1
    int FindKey(int sectionLine, const QString& key) const;   // line index or -1
    int SectionEnd(int sectionLine) const;

    QString FFileName;
    QStringList FLines;
};

// Sets keys of one INI file away from the caller's thread: a worker loads the file, sets the keys
// and replaces the file atomically (with its wait for the disk). Writes land in the order asked;
// a value still waiting when a newer one for the same key comes is replaced by it. Flush and the
// destructor wait for what has been asked, so nothing asked for is lost when the owner ends.
class TIniWriter {
public:
    explicit TIniWriter(QString fileName);
    ~TIniWriter();
    TIniWriter(const TIniWriter&) = delete;
    TIniWriter& operator=(const TIniWriter&) = delete;

    void WriteString(const QString& section, const QString& key, const QString& value);
    // Returns once every value asked for so far has been written (or could not be).
    void Flush();

private:
    struct TWorker;
    std::unique_ptr<TWorker> FWorker;
};
