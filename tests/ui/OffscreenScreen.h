#pragma once

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <qpa/qplatformnativeinterface.h>

// The offscreen platform's one screen made `pixels` large, as a laptop's screen is in the window
// system's own pixels: under QT_SCALE_FACTOR the program sees that many divided by the scale.
// Offscreen, the whole screen is the work area. False where the platform cannot be told.
inline bool setScreenPixels(QSize pixels)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native || QGuiApplication::platformName() != QLatin1String("offscreen"))
        return false;
    using Get = QJsonObject (*)(QPlatformNativeInterface*);
    using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    const auto get = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
    const auto set =
        reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
    if (!get || !set)
        return false;
    QJsonObject configuration = get(native);
    QJsonArray screens = configuration[QStringLiteral("screens")].toArray();
    if (screens.isEmpty())
        return false;
    QJsonObject screen = screens[0].toObject();
    screen[QStringLiteral("width")] = pixels.width();
    screen[QStringLiteral("height")] = pixels.height();
    screens[0] = screen;
    configuration[QStringLiteral("screens")] = screens;
    set(configuration, native);
    // The change reaches QScreen through the event queue.
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QTest::qWaitFor([&] {
        const QSize seen = QGuiApplication::primaryScreen()->geometry().size() * scale;
        return std::abs(seen.width() - pixels.width()) <= 2 &&
               std::abs(seen.height() - pixels.height()) <= 2;
    });
}
