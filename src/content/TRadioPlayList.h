#pragma once
// The radio schedule (radio.xml): row h is the station of hour h.
#include "TColumnList.h"

#include <QString>

struct TRadioPlayListTitles {
    enum TTitle { ttURL, ttTitle, ttGenre, ttHour };
};

class TRadioPlayList : public TRadioPlayListTitles, public TColumnList<TRadioPlayListTitles::TTitle, 4> {
public:
    TRadioPlayList() = default;
    // Loads `xmlFile`; throws AppError when it cannot be read.
    explicit TRadioPlayList(const QString& xmlFile);
    void LoadXml(const QString& xmlFile);
    void LoadXmlData(const QByteArray& data);
};
