#pragma once
// The radio schedule (radio.xml), kept column by column: row h is the station of hour h.
#include <QString>
#include <QStringList>
#include <array>

class TRadioPlayList {
public:
    enum TTitle { ttURL, ttTitle, ttGenre, ttHour };
    static constexpr int ColumnCount = 4;
    using TTrack = std::array<QStringList, ColumnCount>;

    TRadioPlayList() = default;
    // Loads `xmlFile`; throws AppError when it cannot be read.
    explicit TRadioPlayList(const QString& xmlFile);

    QStringList& Column(TTitle title) { return FTracks[title]; }
    const QStringList& Column(TTitle title) const { return FTracks[title]; }
    int Count() const { return int(FTracks[ttURL].size()); }
    void ResetColumns();
    void LoadXml(const QString& xmlFile);
    void LoadXmlData(const QByteArray& data);

private:
    void Assign(std::vector<QStringList>&& columns);
    TTrack FTracks;
};
