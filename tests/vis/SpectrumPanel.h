#pragma once
// The main window's spectrum panel over a real player (SDL dummy output), in a shown window,
// set up as the main window sets it up; and a grab of the panel as it is on the screen.
#include "audio/TBassSimple.h"
#include "vis/TSpectrum.h"

#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

struct SpectrumPanel : ::testing::Test
{
    QWidget window;
    QLabel* panel = nullptr;
    std::unique_ptr<TBassSimple> player;
    std::unique_ptr<TSpectrum> sp;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        panel = new QLabel(QStringLiteral("Выберите трек"));
        panel->setFixedSize(115, 68);
        layout->addWidget(panel);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        player = std::make_unique<TBassSimple>(nullptr);
        sp = std::make_unique<TSpectrum>(player.get(), panel, 30);
        sp->SetMainWindowLook(panel->width());
    }

    void TearDown() override
    {
        sp.reset();
        if (player)
            player->Stop();
    }

    // The panel's pixels as the screen shows them.
    QImage Grab() const
    {
        const QPoint at = panel->mapTo(panel->window(), QPoint(0, 0));
        return panel->screen()
            ->grabWindow(panel->window()->winId(), at.x(), at.y(), panel->width(), panel->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};
