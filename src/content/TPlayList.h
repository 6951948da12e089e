#pragma once
// The label's track list (playlist.xml): entry i of every column is the i-th "item".
#include "TColumnList.h"

#include <QString>

struct TPlayListTitles {
    enum TTitle { ttSrc, ttTrack, ttDuration, ttArtist, ttAlbum, ttLink };
};

class TPlayList : public TPlayListTitles, public TColumnList<TPlayListTitles::TTitle, 6> {
public:
    // An empty list.
    TPlayList() = default;
    // Loads `xmlFile`; throws AppError when it cannot be read (see LoadXml).
    explicit TPlayList(const QString& xmlFile);
    // Loads `xmlFile` as a newer version of `previous`: entries that did not change share their
    // strings with it (see ReadXmlList). `previous` is only read, and only during the call.
    TPlayList(const QString& xmlFile, const TPlayList& previous);
    // Reads the document. On failure the columns are left as they were and AppError is thrown.
    void LoadXml(const QString& xmlFile);
    // The same from bytes already in memory; with `previous`, as a newer version of that list.
    void LoadXmlData(const QByteArray& data, const TPlayList* previous = nullptr);
};
