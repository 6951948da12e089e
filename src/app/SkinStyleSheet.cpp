#include "app/SkinStyleSheet.h"

#include "app/SkinTable.h"

#include <algorithm>

namespace {

QString Hex(QRgb c)
{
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
    text.replace(QLatin1String("%FILL"), Fill(s));
    text.replace(QLatin1String("%HOVER"), Fill(hover, hover2));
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

// Containers: their own background, and the text of the labels and boxes inside them. Later
// rules win between equally specific ones, so the innermost kind (PANEL) comes last.
QString Containers(const TSkin& skin)
{
    QString out;
    for (const char* name : {"FORM", "CHECKBOX", "PANEL"}) {
        const QString sel = QStringLiteral("*[skinSection=\"%1\"]").arg(QLatin1String(name));
        QString rule = sel + QStringLiteral(" { background: %FILL; color: %F; border: 1px solid %B; }\n");
        rule += sel + QStringLiteral(" QLabel, ") + sel + QStringLiteral(" QCheckBox, ") + sel
            + QStringLiteral(" QRadioButton { color: %F; background: transparent; border: none; }\n");
        rule += sel + QStringLiteral(" QLabel:disabled { color: %DIS; }\n");
        out += Expand(rule, skin.Section(QLatin1String(name)), skin.Radius);
    }
    return out;
}

QString Buttons(const TSkin& skin)
{
    QString out = Expand(QStringLiteral(
        "QPushButton, *[skinSection=\"BUTTON\"] { background: %FILL; color: %F; border: 1px solid %B;"
        " border-radius: %Rpx; padding: 0px; }\n"
        "QPushButton { padding: 2px 8px; }\n"
        "QPushButton:hover, *[skinSection=\"BUTTON\"]:hover { background: %H; color: %HF; }\n"
        "QPushButton:pressed, *[skinSection=\"BUTTON\"]:pressed { background: %PRESS; }\n"
        "QPushButton:disabled, *[skinSection=\"BUTTON\"]:disabled { color: %DIS; }\n"),
        skin.Section(QStringLiteral("BUTTON")), skin.Radius);
    out += Expand(QStringLiteral(
        "*[skinSection=\"SPEEDBUTTON\"] { background: %FILL; color: %F; border: 1px solid %B;"
        " border-radius: %Rpx; padding: 0px; }\n"
        "*[skinSection=\"SPEEDBUTTON\"]:hover { background: %HOVER; }\n"
        "*[skinSection=\"SPEEDBUTTON\"]:pressed, *[skinSection=\"SPEEDBUTTON\"]:checked"
        " { background: %H; color: %HF; }\n"
        "*[skinSection=\"SPEEDBUTTON\"]:disabled { color: %DIS; }\n"),
        skin.Section(QStringLiteral("SPEEDBUTTON")), skin.Radius);
    out += Expand(QStringLiteral(
        "*[skinSection=\"SPEEDBUTTON_SMALL\"] { background: transparent; color: %F;"
        " border: 1px solid transparent; border-radius: %Rpx; padding: 0px; }\n"
        "*[skinSection=\"SPEEDBUTTON_SMALL\"]:hover { background: %H; color: %HF; border-color: %B; }\n"
        "*[skinSection=\"SPEEDBUTTON_SMALL\"]:pressed { background: %PRESS; border-color: %B; }\n"),
        skin.Section(QStringLiteral("SPEEDBUTTON_SMALL")), qMin(skin.Radius, 3));
    return out;
}

QString TitleBar(const TSkin& skin)
{
    return Expand(QStringLiteral(
        "*[skinSection=\"TITLEBAR\"] { background: %FILL; color: %F; border-bottom: 1px solid %B; }\n"
        "*[skinSection=\"TITLEBAR\"] QToolButton { background: transparent; color: %F;"
        " border: 1px solid transparent; border-radius: 2px; padding: 0px; }\n"
        "*[skinSection=\"TITLEBAR\"] QToolButton:hover { background: %H; color: %HF; border-color: %B; }\n"
        "*[skinSection=\"TITLEBAR\"] QToolButton:pressed, *[skinSection=\"TITLEBAR\"] QToolButton:checked"
        " { background: %PRESS; border-color: %B; }\n"
        "*[skinSection=\"TITLEBAR\"] QToolButton::menu-indicator { image: none; width: 0px; }\n"),
        skin.Section(QStringLiteral("TITLEBAR")), skin.Radius);
}

QString Sliders(const TSkin& skin)
{
    // The thumb is 15 px long across the groove, as the track bars of the window want.
    return Expand(QStringLiteral(
        "QSlider { background: transparent; border: none; }\n"
        "QSlider::groove:horizontal { height: 5px; background: %C; border: none; border-radius: 2px; }\n"
        "QSlider::sub-page:horizontal { height: 5px; background: %H; border-radius: 2px; }\n"
        "QSlider::add-page:horizontal { height: 5px; background: %C; border-radius: 2px; }\n"
        "QSlider::handle:horizontal { width: 7px; margin: -5px 0px; background: %F;"
        " border: 1px solid %B; border-radius: 2px; }\n"
        "QSlider::handle:horizontal:hover { background: %HF; }\n"
        "QSlider::sub-page:horizontal:disabled { background: %C; }\n"),
        skin.Section(QStringLiteral("TRACKBAR")), skin.Radius);
}

QString Edits(const TSkin& skin)
{
    QString out = Expand(QStringLiteral(
        "QAbstractItemView, QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox,"
        " *[skinSection=\"EDIT\"] { background: %C; color: %F; border: 1px solid %B;"
        " selection-background-color: %H; selection-color: %HF; }\n"
        "QAbstractItemView { alternate-background-color: %C; outline: none; }\n"
        "QAbstractItemView::item:selected { background: %H; color: %HF; }\n"
        "QLineEdit:disabled, QTextEdit:disabled, QAbstractItemView:disabled { color: %DIS; }\n"
        "QLineEdit[placeholder=\"true\"] { color: %PH; }\n"
        "QLabel[skinSection=\"EDIT\"] { border: none; }\n"),
        skin.Section(QStringLiteral("EDIT")), skin.Radius);
    out += Expand(QStringLiteral(
        "QHeaderView { background: %C; border: none; }\n"
        "QHeaderView::section { background: %FILL; color: %F; border: none; border-right: 1px solid %B;"
        " border-bottom: 1px solid %B; padding: 0px 4px; }\n"),
        skin.Section(QStringLiteral("COLHEADER")), skin.Radius);
    out += Expand(QStringLiteral(
        "QProgressBar, *[skinSection=\"GAUGE\"] { background: %C; color: %F; border: 1px solid %B;"
        " border-radius: 2px; text-align: center; }\n"
        "QProgressBar::chunk { background: %H; }\n"),
        skin.Section(QStringLiteral("GAUGE")), skin.Radius);
    out += Expand(QStringLiteral(
        "QScrollBar:vertical { background: %C; width: 12px; margin: 0px; border: none; }\n"
        "QScrollBar:horizontal { background: %C; height: 12px; margin: 0px; border: none; }\n"
        "QScrollBar::handle { background: %F; border: 1px solid %B; border-radius: 3px; margin: 1px; }\n"
        "QScrollBar::handle:vertical { min-height: 20px; }\n"
        "QScrollBar::handle:horizontal { min-width: 20px; }\n"
        "QScrollBar::handle:hover { background: %H; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"),
        skin.Section(QStringLiteral("SCROLLBAR")), skin.Radius);
    return out;
}

QString Menus(const TSkin& skin)
{
    // The icon strip is the wide left border of each item: the items touch, so it runs down the
    // whole menu.
    QString rule = QStringLiteral(
        "QMenu { background: %C; color: %F; border: 1px solid %B; padding: 1px; }\n"
        "QMenu::item { background: transparent; color: %F; padding: 4px 22px 4px 6px;"
        " border-left: 22px solid %STRIP; }\n"
        "QMenu::item:selected { background: %H; color: %HF; border-left-color: %H; }\n"
        "QMenu::item:disabled { color: %DIS; }\n"
        "QMenu::separator { height: 1px; background: %B; margin: 2px 2px 2px 26px; }\n"
        "QMenu::indicator { width: 13px; height: 13px; left: 4px; }\n"
        "QToolTip { background: %TIPC; color: %TIPF; border: 1px solid %TIPB; padding: 1px 3px; }\n");
    const TSkinSection& tip = skin.Section(QStringLiteral("HINT"));
    rule.replace(QLatin1String("%STRIP"), Hex(skin.Section(QStringLiteral("ICOLINE")).Color));
    rule.replace(QLatin1String("%TIPC"), Hex(tip.Color));
    rule.replace(QLatin1String("%TIPF"), Hex(tip.FontColor));
    rule.replace(QLatin1String("%TIPB"), Hex(tip.Border));
    return Expand(rule, skin.Section(QStringLiteral("MENU")), skin.Radius);
}

// The keyboard focus: a ring in the highlight colour of what lies around the control, made to
// stand out from it. It comes last so that it wins over the hover and pressed looks.
QString FocusRing(const TSkin& skin)
{
    auto ring = [&skin](const char* section) {
        const TSkinSection& s = skin.Section(QLatin1String(section));
        return Hex(SkinLegible(s.HotColor, s.Color));
    };
    // Only where the keyboard put the focus (TFocusVisible marks it).
    return QStringLiteral(
        "*[skinSection=\"BUTTON\"][keyFocus=\"true\"]:focus,"
        " *[skinSection=\"SPEEDBUTTON\"][keyFocus=\"true\"]:focus,"
        " *[skinSection=\"SPEEDBUTTON_SMALL\"][keyFocus=\"true\"]:focus,"
        " QLabel[keyFocus=\"true\"]:focus { border: 2px solid %1; }\n"
        "QSlider[keyFocus=\"true\"]:focus { border: 1px solid %1; border-radius: 2px; }\n"
        "*[skinSection=\"TITLEBAR\"] QToolButton[keyFocus=\"true\"]:focus { border: 2px solid %2; }\n"
        "QAbstractItemView[keyFocus=\"true\"]:focus { border: 1px solid %3; }\n")
        .arg(ring("PANEL"), ring("TITLEBAR"), ring("EDIT"));
}

} // namespace

QRgb SkinMix(QRgb a, QRgb b, double t)
{
    auto m = [t](int x, int y) { return qBound(0, int(x + (y - x) * t + 0.5), 255); };
    return qRgb(m(qRed(a), qRed(b)), m(qGreen(a), qGreen(b)), m(qBlue(a), qBlue(b)));
}

QRgb SkinLegible(QRgb fg, QRgb bg)
{
    const QRgb target = SkinContrast(qRgb(0, 0, 0), bg) > SkinContrast(qRgb(255, 255, 255), bg)
        ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    for (int step = 0; step <= 10; ++step) {
        const QRgb c = SkinMix(fg, target, step / 10.0);
        if (SkinContrast(c, bg) >= 4.5)
            return c;
    }
    return target;
}

QRgb SkinPlaceholder(QRgb fg, QRgb bg)
{
    for (int step = 10; step > 0; --step) {
        const QRgb c = SkinMix(fg, bg, step / 20.0);
        if (SkinContrast(c, bg) >= 4.5)
            return c;
    }
    return fg;
}

QString SkinStyleSheet(const TSkin& skin)
{
    return Containers(skin) + TitleBar(skin) + Buttons(skin) + Sliders(skin) + Edits(skin) + Menus(skin)
        + FocusRing(skin);
}

QPalette SkinPalette(const TSkin& skin)
{
    const TSkinSection& form = skin.Section(QStringLiteral("FORM"));
    const TSkinSection& edit = skin.Section(QStringLiteral("EDIT"));
    const TSkinSection& button = skin.Section(QStringLiteral("BUTTON"));
    const TSkinSection& hint = skin.Section(QStringLiteral("HINT"));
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
    p.setColor(QPalette::Disabled, QPalette::WindowText, SkinMix(form.FontColor, form.Color, 0.5));
    p.setColor(QPalette::Disabled, QPalette::Text, SkinMix(edit.FontColor, edit.Color, 0.5));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, SkinMix(button.FontColor, button.Color, 0.5));
    return p;
}
