/*
 * Holds the parts of the cloud interface that need no provider: the process-wide Cloud, the
 * server-time marker, the sign-in age by the local clock, the document id rules and the masking of
 * secrets. idProblem decides about an id, idRefusal puts its answer into a sentence and
 * requireValidId throws that sentence, so the three cannot disagree.
 */
#include "services/cloud/cloud_service.h"

#include "core/clock.h"
#include "services/cloud/no_cloud.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Returned by reference so that setInstance can assign through it. Being local to the function,
// the pointer is ready even for a call during static initialisation.
Cloud *&installed()
{
    static Cloud *cloud = nullptr;
    return cloud;
}

// The store reserves field names of the form __name__, so no stored document can hold the marker.
constexpr const char *ServerTimestampKey = "__serverTimestamp__";

} // namespace

Cloud &Cloud::instance()
{
    if (Cloud *cloud = installed())
        return *cloud;
    static NoCloud none;
    return none;
}

void Cloud::setInstance(Cloud *cloud)
{
    installed() = cloud;
}

Json CloudDocuments::serverTimestamp()
{
    return Json{{ServerTimestampKey, true}};
}

bool CloudDocuments::isServerTimestamp(const Json &value)
{
    // The marker must be the only member: an object with a second field is ordinary data and is
    // stored as such.
    return value.is_object() && value.size() == 1 && value.contains(ServerTimestampKey)
        && value[ServerTimestampKey] == true;
}

QCoro::Task<std::optional<qint64>> CloudAuth::signInAge()
{
    const std::optional<QDateTime> last = lastSignInTime();
    if (!last)
        co_return std::nullopt;
    co_return last->secsTo(Clock::instance().now());
}

namespace CloudIds {

QString idProblem(const QString &id)
{
    if (id.isEmpty())
        return QStringLiteral("it is empty");
    // Tested before the conversion below, because toUtf8 replaces a lone surrogate and two
    // different ids could then become the same bytes.
    if (!QStringView(id).isValidUtf16())
        return QStringLiteral("it is not valid UTF-8");
    // The limit counts bytes: 600 characters of three bytes each make 1,800 and are refused.
    if (id.toUtf8().size() > 1500)
        return QStringLiteral("it is longer than 1,500 bytes");
    if (id.contains(QLatin1Char('/')))
        return QStringLiteral("it holds the character /");
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("it names a directory");
    // The length test lets "__" and "___" through, where the prefix and the suffix overlap; "____"
    // is refused.
    if (id.size() >= 4 && id.startsWith(QLatin1String("__")) && id.endsWith(QLatin1String("__")))
        return QStringLiteral("the form __name__ is reserved");
    return {};
}

QString idRefusal(const QString &id)
{
    const QString problem = idProblem(id);
    if (problem.isEmpty())
        return {};
    return QStringLiteral("\"%1\" cannot be a document id: %2").arg(id, problem);
}

void requireValidId(const QString &id)
{
    const QString refusal = idRefusal(id);
    if (!refusal.isEmpty())
        throw CloudError(QStringLiteral("invalid-argument"), refusal);
}

QString requestPath(const QStringList &segments)
{
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const QString &segment : segments)
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return encoded.join(QLatin1Char('/'));
}

} // namespace CloudIds

QString redactSecrets(QString text)
{
    static const QRegularExpression parameter(
        QStringLiteral("((?:key|token|id_token|access_token|refresh_token|idToken|refreshToken|password)[\"']?[=:]\\s*["
                       "\"']?)[^\\s&\"',}]+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]*"));
    static const QRegularExpression opaque(QStringLiteral("[A-Za-z0-9_-]{40,}"));
    // Parameters keep their name through \1, so "key=abc" becomes "key=<redacted>". JWTs go before
    // the long-text rule, which cannot match across their dots.
    text.replace(parameter, QStringLiteral("\\1<redacted>"));
    text.replace(jwt, QStringLiteral("<redacted>"));
    text.replace(opaque, QStringLiteral("<redacted>"));
    return text;
}
