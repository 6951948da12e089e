/*
 * Keeps the index of the current internal skin and puts that skin on the QApplication: the Fusion
 * style, the palette from SkinPalette, then the style sheet from SkinStyleSheet. The constructor
 * and SetSkinName both go through Apply. RepaintForms is separate and emits SkinChanged first.
 */
#include "app/TSkinManager.h"

#include "app/SkinStyleSheet.h"
#include "app/SkinTable.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

// The pictures are compiled into the static app library; a static library's resources are
// registered only when something calls for them.
static void RegisterPictures()
{
    Q_INIT_RESOURCE(resources);
}

void TSkinManager::RegisterResources()
{
    // A function-local static initialiser runs once and is thread-safe, so later calls do nothing.
    static const bool once = (RegisterPictures(), true);
    (void)once;
}

TSkinManager::TSkinManager(QObject* parent, bool apply)
    : QObject(parent)
    , Applies(apply)
{
    RegisterResources();
    Apply();
}

QStringList TSkinManager::SkinNames()
{
    QStringList names;
    for (const TSkin& s : InternalSkins())
        names << s.Name;
    return names;
}

QString TSkinManager::SkinName() const
{
    return CurrentSkin().Name;
}

bool TSkinManager::SetSkinName(const QString& name)
{
    // The position in SkinNames follows the InternalSkins order, so it can be used as Current
    // directly.
    const int i = SkinNames().indexOf(name);
    if (i < 0)
        return false;
    // Choosing the current skin again returns true without applying it a second time.
    if (i != Current) {
        Current = i;
        Apply();
    }
    return true;
}

int TSkinManager::GetSkinIndex(const QString& section) const
{
    return CurrentSkin().IndexOf(section);
}

QColor TSkinManager::SectionColor(int index) const
{
    const TSkin& skin = CurrentSkin();
    // An out-of-range index gives an invalid QColor and is never used to index Sections.
    if (index < 0 || index >= skin.Sections.size())
        return QColor();
    return QColor(skin.Sections[index].Color);
}

const TSkinSection& TSkinManager::Section(const QString& section) const
{
    return CurrentSkin().Section(section);
}

const TSkin& TSkinManager::CurrentSkin() const
{
    return InternalSkins()[Current];
}

void TSkinManager::RepaintForms(bool updateAll)
{
    emit SkinChanged();
    // Under a plain QCoreApplication there are no widgets to repaint, but the signal has already
    // been sent.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (updateAll) {
            for (QWidget* child : w->findChildren<QWidget*>())
                child->update();
        }
        w->update();
    }
}

void TSkinManager::Apply() const
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!Applies || !app)
        return;
    // Once a style sheet is on, style() is the sheet's own style wrapped around Fusion.
    if (app->styleSheet().isEmpty()
        && QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(SkinPalette(CurrentSkin()));
    app->setStyleSheet(SkinStyleSheet(CurrentSkin()));
}
