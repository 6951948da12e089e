#pragma once
// The seven skins built into the program, in their stored order.
#include "app/SkinSection.h"

// All internal skins, in stored order: "TV-b (internal)", "Ubuntu (internal)", "WOT (internal)",
// "Android OS (internal)", "iOS4 (internal)", "XPSilver (internal)", "Snow Leopard (internal)".
// Every skin has the same sections, in the same order (FORM, TITLEBAR, PANEL, CHECKBOX, BUTTON,
// SPEEDBUTTON, SPEEDBUTTON_SMALL, TRACKBAR, EDIT, COLHEADER, GAUGE, SCROLLBAR, MENU, ICOLINE, HINT).
const QVector<TSkin>& InternalSkins();

// WCAG contrast ratio of two colours, 1 to 21.
double SkinContrast(QRgb a, QRgb b);
