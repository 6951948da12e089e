#pragma once
// Turns a skin into what Qt draws with: a palette (the defaults of every window, also those
// that mark none of their controls) and a style sheet over the Fusion style. Controls name
// their section with the dynamic property "skinSection" ("PANEL", "BUTTON", ...); common kinds
// of control without it get their natural section (a push button "BUTTON", a list "EDIT", ...).
#include "app/SkinSection.h"

#include <QPalette>

QString SkinStyleSheet(const TSkin& skin);
QPalette SkinPalette(const TSkin& skin);

// `a` moved towards `b` by `t` (0 to 1).
QRgb SkinMix(QRgb a, QRgb b, double t);
// `fg`, or `fg` moved towards black or white just far enough to read on `bg` (contrast 4.5:1).
QRgb SkinLegible(QRgb fg, QRgb bg);
// Greyed text for a placeholder: `fg` moved towards `bg` by at most half, as far as it stays
// readable (contrast 4.5:1); `fg` itself when no step is.
QRgb SkinPlaceholder(QRgb fg, QRgb bg);
