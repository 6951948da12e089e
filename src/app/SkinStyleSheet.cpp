/*
 * Builds Qt's palette and style sheet from a skin. SkinStyleSheet takes the template read once
 * from the resource and fills the skin-wide placeholders: the strip, the tooltip and the focus
 * rings. It then splits the template at "@section NAME [RADIUS]" headings and expands each block
 * with its section's colours through Expand. SkinPalette maps fixed sections onto palette roles.
 * SkinMix, SkinLegible and SkinPlaceholder lean on SkinContrast to keep text at 4.5:1 or better.
 */
#include "app/SkinStyleSheet.h"

#include "app/SkinTable.h"
#include "app/TSkinManager.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {

QString Hex(QRgb c)
{
    // Six hex digits, "#rrggbb"; the alpha byte is dropped.
    return QColor(c).name(QColor::HexRgb);
}

// A vertical gradient from `top` to `bottom`, or a flat colour when both are the same.
QString Fill(QRgb top, QRgb bottom)
{
    if (top == bottom)
        return Hex(top);
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(Hex(top), Hex(bottom));
}

QString Fill(const TSkinSection& s)
{
    return Fill(s.Color, s.Color2);
}

// How far the face moves towards the text colour under the mouse: 15 %, less where the text
// would then read below 6:1 (small captions drawn with smoothed edges need that margin to
// keep 4.5:1 in their strokes).
double HoverTint(const TSkinSection& s)
{
    double t = 0.15;
    // Steps down by 0.01 from 0.15 while either end of the tinted gradient reads below 6:1,
    // stopping near 0.04 even if that still reads below.
    while (t > 0.04
           && std::min(SkinContrast(s.FontColor, SkinMix(s.Color, s.FontColor, t)),
                       SkinContrast(s.FontColor, SkinMix(s.Color2, s.FontColor, t))) < 6.0)
        t -= 0.01;
    return t;
}

// Fills `text` with the colours of `s`: %C %C2 %F %B %H %HF %FILL %HOVER %DIS %R.
QString Expand(QString text, const TSkinSection& s, int radius)
{
    const double tint = HoverTint(s);
    const QRgb hover = SkinMix(s.Color, s.FontColor, tint);
    const QRgb hover2 = SkinMix(s.Color2, s.FontColor, tint);
    // Longer tokens must be replaced before their prefixes: "%FILL" before "%F", "%HOVER" and
    // "%HF" before "%H", "%C2" before "%C". Otherwise "%C2" would turn into the colour of "%C"
    // followed by a stray "2".
    text.replace(QLatin1String("%FILL"), Fill(s));
    text.replace(QLatin1String("%HOVER"), Fill(hover, hover2));
    // The pressed face is the normal gradient turned upside down.
    text.replace(QLatin1String("%PRESS"), Fill(s.Color2, s.Color));
    text.replace(QLatin1String("%DIS"), Hex(SkinMix(s.FontColor, s.Color2, 0.5)));
    text.replace(QLatin1String("%PH"), Hex(SkinPlaceholder(s.FontColor, s.Color)));
    text.replace(QLatin1String("%HF"), Hex(s.HotFontColor));
    text.replace(QLatin1String("%H"), Hex(s.HotColor));
    text.replace(QLatin1String("%C2"), Hex(s.Color2));
    text.replace(QLatin1String("%C"), Hex(s.Color));
    text.replace(QLatin1String("%F"), Hex(s.FontColor));
    text.replace(QLatin1String("%B"), Hex(s.Border));
    text.replace(QLatin1String("%R"), QString::number(radius));
    return text;
}

// The template of the style sheet (resources/skin.qss): its lines without the comments.
const QString& Template()
{
    // Built once, on the first call. The resources are registered first so that the ":/" path
    // opens. If the file cannot be opened, the template stays empty for the rest of the run.
    static const QString text = [] {
        TSkinManager::RegisterResources();
        QFile file(QStringLiteral(":/skin.qss"));
        QString out;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
                out += line + QLatin1Char('\n');
        return out;
    }();
    return text;
}

// The keyboard focus ring over a section: its highlight colour, made to stand out from it.
QString Ring(const TSkin& skin, const char* section)
{
    const TSkinSection& s = skin.Section(QLatin1String(section));
    // The ring is the section's hot colour, pushed towards black or white until it reads on the
    // face.
    return Hex(SkinLegible(s.HotColor, s.Color));
}

} // namespace

QRgb SkinMix(QRgb a, QRgb b, double t)
{
    // Each channel is interpolated, rounded and clamped. For example, 0 and 255 at t = 0.5 give
    // 127.5 + 0.5, which is 128.
    auto m = [t](int x, int y) { return qBound(0, int(x + (y - x) * t + 0.5), 255); };
    return qRgb(m(qRed(a), qRed(b)), m(qGreen(a), qGreen(b)), m(qBlue(a), qBlue(b)));
}

QRgb SkinLegible(QRgb fg, QRgb bg)
{
    // The target is whichever of black or white contrasts more with the background.
    const QRgb target = SkinContrast(qRgb(0, 0, 0), bg) > SkinContrast(qRgb(255, 255, 255), bg)
        ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    // Step 0 is `fg` itself, so a colour that already reads comes back unchanged. If even step 10
    // (pure target) falls short, the target is returned anyway.
    for (int step = 0; step <= 10; ++step) {
        const QRgb c = SkinMix(fg, target, step / 10.0);
        if (SkinContrast(c, bg) >= 4.5)
            return c;
    }
    return target;
}

QRgb SkinPlaceholder(QRgb fg, QRgb bg)
{
    // Tries from halfway (10/20) back towards `fg` in twentieths and takes the greyest mix that
    // still reads. `fg` itself is not tested.
    for (int step = 10; step > 0; --step) {
        const QRgb c = SkinMix(fg, bg, step / 20.0);
        if (SkinContrast(c, bg) >= 4.5)
            return c;
    }
    return fg;
}

QString SkinStyleSheet(const TSkin& skin)
{
    QString text = Template();
    const TSkinSection& tip = skin.Section(QStringLiteral("HINT"));
    text.replace(QLatin1String("%STRIP"), Hex(skin.Section(QStringLiteral("ICOLINE")).Color));
    text.replace(QLatin1String("%TIPC"), Hex(tip.Color));
    text.replace(QLatin1String("%TIPF"), Hex(tip.FontColor));
    text.replace(QLatin1String("%TIPB"), Hex(tip.Border));
    text.replace(QLatin1String("%RING_PANEL"), Ring(skin, "PANEL"));
    text.replace(QLatin1String("%RING_TITLEBAR"), Ring(skin, "TITLEBAR"));
    text.replace(QLatin1String("%RING_EDIT"), Ring(skin, "EDIT"));
    // Each block in the colours of its section.
    const QLatin1String marker("@section ");
    QString out;
    // Only the blocks after headings are copied into the result: text before the first heading is
    // left out.
    qsizetype at = text.indexOf(marker);
    while (at >= 0) {
        const qsizetype bodyAt = text.indexOf(QLatin1Char('\n'), at) + 1;
        // indexOf returned -1, so the +1 gave 0: the heading has no line end.
        if (bodyAt == 0)
            break;  // a heading with nothing under it
        const QStringList head = text.mid(at + marker.size(), bodyAt - 1 - at - marker.size()).split(QLatin1Char(' '));
        const qsizetype next = text.indexOf(marker, bodyAt);
        const QString body = text.mid(bodyAt, next < 0 ? -1 : next - bodyAt);
        // A heading naming a section this skin lacks keeps its block with the placeholders
        // unexpanded.
        const int index = skin.IndexOf(head[0]);
        if (index < 0) {
            out += body;
        } else {
            // The heading's number caps the radius: skin radius 6 under "@section BUTTON 3" gives
            // 3. A number that does not parse gives 0.
            const int radius = head.size() > 1 ? qMin(skin.Radius, head[1].toInt()) : skin.Radius;
            out += Expand(body, skin.Sections[index], radius);
        }
        at = next;
    }
    return out;
}

QPalette SkinPalette(const TSkin& skin)
{
    const TSkinSection& form = skin.Section(QStringLiteral("FORM"));
    const TSkinSection& edit = skin.Section(QStringLiteral("EDIT"));
    const TSkinSection& button = skin.Section(QStringLiteral("BUTTON"));
    const TSkinSection& hint = skin.Section(QStringLiteral("HINT"));
    // The two-colour constructor derives the remaining roles from the button and window colours;
    // the lines below override most of them.
    QPalette p(QColor(button.Color), QColor(form.Color));
    p.setColor(QPalette::WindowText, form.FontColor);
    p.setColor(QPalette::Base, edit.Color);
    p.setColor(QPalette::AlternateBase, edit.Color);
    p.setColor(QPalette::Text, edit.FontColor);
    p.setColor(QPalette::ButtonText, button.FontColor);
    p.setColor(QPalette::Highlight, edit.HotColor);
    p.setColor(QPalette::HighlightedText, edit.HotFontColor);
    p.setColor(QPalette::ToolTipBase, hint.Color);
    p.setColor(QPalette::ToolTipText, hint.FontColor);
    p.setColor(QPalette::PlaceholderText, SkinPlaceholder(edit.FontColor, edit.Color));
    p.setColor(QPalette::Link, SkinLegible(form.HotColor, form.Color));
    p.setColor(QPalette::LinkVisited, SkinLegible(form.HotColor, form.Color));
    p.setColor(QPalette::BrightText, SkinLegible(qRgb(255, 80, 80), form.Color));
    // Disabled text is the active text colour halfway towards its own background.
    p.setColor(QPalette::Disabled, QPalette::WindowText, SkinMix(form.FontColor, form.Color, 0.5));
    p.setColor(QPalette::Disabled, QPalette::Text, SkinMix(edit.FontColor, edit.Color, 0.5));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, SkinMix(button.FontColor, button.Color, 0.5));
    return p;
}
