#pragma once
// The label's track list (playlist.xml), kept column by column: entry i of every column is the
// i-th "item" of the document.
#include <QString>
#include <QStringList>
#include <array>

class TPlayList {
public:
    enum TTitle { ttSrc, ttTrack, ttDuration, ttArtist, ttAlbum, ttLink };
    static constexpr int ColumnCount = 6;
    using TTrack = std::array<QStringList, ColumnCount>;

    // An empty list.
    TPlayList() = default;
    // Loads `xmlFile`; throws AppError when it cannot be read (see LoadXml).
    explicit TPlayList(const QString& xmlFile);

    // The column's entries. Callers may replace an entry in place, never add or remove one.
    QStringList& Column(TTitle title) { return FTracks[title]; }
    const QStringList& Column(TTitle title) const { return FTracks[title]; }
    int Count() const { return int(FTracks[ttSrc].size()); }
    void ResetColumns();
    // Reads the document. On failure the columns are left as they were and AppError is thrown.
    void LoadXml(const QString& xmlFile);
    // The same from bytes already in memory.
    void LoadXmlData(const QByteArray& data);

private:
    void Assign(std::vector<QStringList>&& columns);
    TTrack FTracks;
};
