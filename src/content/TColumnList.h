#pragma once
// A list document kept column by column: one string list per column, all of equal length,
// entry i of every column belonging to the i-th entry of the document.
#include "XmlListReader.h"

#include <QStringList>
#include <array>
#include <vector>

template <class Title, int N> class TColumnList {
public:
    static constexpr int ColumnCount = N;
    using TTrack = std::array<QStringList, N>;

    // The column's entries. Callers may replace an entry in place, never add or remove one.
    QStringList& Column(Title title) { return FTracks[title]; }
    const QStringList& Column(Title title) const { return FTracks[title]; }
    int Count() const { return int(FTracks[0].size()); }
    // Every column, in order: what a reader may share strings with.
    XmlColumns Columns() const
    {
        XmlColumns c;
        for (const QStringList& t : FTracks)
            c.push_back(&t);
        return c;
    }
    void ResetColumns()
    {
        for (QStringList& c : FTracks)
            c.clear();
    }

protected:
    // Takes the columns a reader produced; the reader throws before anything is replaced.
    void Assign(std::vector<QStringList>&& columns)
    {
        ResetColumns();
        for (int i = 0; i < N; ++i)
            FTracks[i] = std::move(columns[i]);
    }
    TTrack FTracks;
};
