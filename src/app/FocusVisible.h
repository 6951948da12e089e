#pragma once
// The focus ring shows only where the keyboard put the focus, as desktops do: a widget that
// takes the focus by Tab, Shift+Tab or a shortcut carries the property `keyFocus` = true, one
// that takes it any other way (a click, a window coming back, the focused widget hidden) false.
// The skins' style sheet draws the ring on `[keyFocus="true"]:focus` only.
#include <QObject>

class TFocusVisible : public QObject
{
public:
    static constexpr const char* Property = "keyFocus";

    // Installs one filter on the application (once; later calls do nothing).
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    bool LeftHidden = false;
};
