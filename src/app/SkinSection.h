#pragma once
// The data of the skin engine: a skin is a named table of sections, one per kind of control,
// each with its colours. Plain values, no widgets; the style sheet is made from them elsewhere.
#include <QColor>
#include <QString>
#include <QVector>

// The colours of one kind of control. `Color` is the section's general colour (its background);
// a background is a vertical gradient from `Color` at the top to `Color2` at the bottom, flat
// when both are equal. The hot pair is used under the mouse, when pressed, checked or selected.
struct TSkinSection {
    QString Name;
    QRgb Color = 0;
    QRgb Color2 = 0;
    QRgb FontColor = 0;
    QRgb Border = 0;
    QRgb HotColor = 0;
    QRgb HotFontColor = 0;
};

struct TSkin {
    QString Name;              // "TV-b (internal)" and so on
    int Radius = 0;            // corner radius of buttons, px
    QVector<TSkinSection> Sections;

    // Index of the section called `name`, or -1 when the skin has none.
    int IndexOf(const QString& name) const
    {
        for (int i = 0; i < Sections.size(); ++i)
            if (Sections[i].Name == name)
                return i;
        return -1;
    }
    // The section called `name`; a skin without it gives an all-black placeholder.
    const TSkinSection& Section(const QString& name) const
    {
        static const TSkinSection none;
        const int i = IndexOf(name);
        return i < 0 ? none : Sections[i];
    }
};
