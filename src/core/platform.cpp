/*
 * Holds the process's device profile in one static, set from the build's target and replaced by
 * setCurrent(). isMobile() follows that profile, not the build.
 */
#include "core/platform.h"

namespace {
PlatformProfile &profile()
{
#if defined(Q_OS_ANDROID)
    static PlatformProfile p = PlatformProfile::Android;
#elif defined(Q_OS_IOS)
    static PlatformProfile p = PlatformProfile::Ios;
#else
    static PlatformProfile p = PlatformProfile::Desktop;
#endif
    return p;
}
} // namespace

PlatformProfile Platform::current()
{
    return profile();
}

void Platform::setCurrent(PlatformProfile p)
{
    profile() = p;
}

bool Platform::isMobile()
{
    return profile() != PlatformProfile::Desktop;
}

QString Platform::name(PlatformProfile p)
{
    switch (p) {
    case PlatformProfile::Android:
        return QStringLiteral("android");
    case PlatformProfile::Ios:
        return QStringLiteral("ios");
    case PlatformProfile::Desktop:
        break;
    }
    return QStringLiteral("desktop");
}

std::optional<PlatformProfile> Platform::fromName(const QString &n)
{
    // Compares with what name() writes, so both directions agree; case counts. A new profile must
    // join this list to be found.
    for (auto p : {PlatformProfile::Desktop, PlatformProfile::Android, PlatformProfile::Ios})
        if (n == name(p))
            return p;
    return std::nullopt;
}
