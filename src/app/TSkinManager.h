#pragma once
// The skin manager `smMain`: holds the current skin (one of the seven internal ones) and puts it
// on the whole application: the Fusion style, the skin's palette and its style sheet, so every
// window of the program, also those opened later, takes the current skin. UI thread only.
#include "app/SkinSection.h"

#include <QColor>
#include <QObject>
#include <QStringList>

class TSkinManager : public QObject {
    Q_OBJECT
public:
    // Starts with "TV-b (internal)"; applies it when `apply` is true and a QApplication runs.
    explicit TSkinManager(QObject* parent = nullptr, bool apply = true);

    // Makes the program's pictures (":/img/...") available; creating a manager does it too.
    static void RegisterResources();

    // The names of the internal skins in stored order.
    static QStringList SkinNames();

    QString SkinName() const;
    // Makes the named skin current and applies it. An unknown name changes nothing; returns
    // whether the skin is now `name`.
    bool SetSkinName(const QString& name);

    // Index of the skin section `section` in the current skin, -1 when it has none.
    int GetSkinIndex(const QString& section) const;
    // The general colour of the section at `index` of the current skin; invalid for a bad index.
    QColor SectionColor(int index) const;
    // The whole section called `section` of the current skin (a black placeholder if absent).
    const TSkinSection& Section(const QString& section) const;
    const TSkin& CurrentSkin() const;

    // Repaints every window of the program; tells custom-drawn parts that the skin changed.
    void RepaintForms(bool updateAll = true);

    // Puts the current skin on the running QApplication (style, palette, style sheet).
    void Apply() const;

signals:
    void SkinChanged();

private:
    int Current = 0;
    bool Applies = true;
};
