#pragma once
// An X server of the test's own (Xvfb on a display number it picks itself), stopped by its
// process when the test ends.
#include <QProcess>
#include <QString>

class PrivateX {
public:
    PrivateX() = default;
    PrivateX(const PrivateX&) = delete;
    PrivateX& operator=(const PrivateX&) = delete;
    ~PrivateX();

    // Starts a `width` x `height` 24-bit screen and waits until the server says which display
    // it took; false when it does not within ten seconds.
    bool Start(int width, int height);
    // ":N" once started, else "".
    QString Display() const { return FDisplay; }

private:
    QProcess FServer;
    QString FDisplay;
};
