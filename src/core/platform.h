#pragma once

#include <QString>

#include <optional>

// Which device's behaviour the application carries. The build decides; --platform overrides it so
// that the phone behaviour can run and be tested on a desktop.
enum class PlatformProfile { Desktop, Android, Ios };

namespace Platform {
PlatformProfile current();
void setCurrent(PlatformProfile profile);
bool isMobile(); // Android or iOS
QString name(PlatformProfile profile);
std::optional<PlatformProfile> fromName(const QString &name);
} // namespace Platform
