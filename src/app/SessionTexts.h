#pragma once
// The texts the playback session puts on the status line and the spectrum panel.
#include <QString>

namespace SessionTexts {
inline const QString OfflineText = QStringLiteral("Отсутствует соединение с Интернетом");
inline const QString OnlineText = QStringLiteral("Есть соединение с Интернетом");
inline const QString ChooseTrack = QStringLiteral("Выберите трек");
inline const QString NoConnectionMark = QStringLiteral("₪");
inline const QString Loading = QStringLiteral("Loading ...");
inline const QString PauseCaption = QStringLiteral("Pause");
inline const QString Jingle = QStringLiteral("Автопереключение радио");
inline const QString NoStation = QStringLiteral("Нет станции для этого часа");

// A dropped station is being tried again: try `attempt` of `tries`.
inline QString ReconnectText(int attempt, int tries)
{
    return QStringLiteral("Переподключение к станции: %1 из %2…").arg(attempt).arg(tries);
}

// No source of the list opened: the next pass starts in `seconds` seconds.
inline QString WaitingText(int seconds)
{
    return QStringLiteral("Источники недоступны, новая попытка через %1 с").arg(seconds);
}
}
