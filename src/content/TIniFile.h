#pragma once
// An INI file that keeps what it does not understand: other sections, comments, blank lines,
// key order and backslashes stay as they are. Saving replaces the file atomically.
#include <QString>
#include <QStringList>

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
