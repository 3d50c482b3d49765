/*
 * Holds the process-wide cloud pointer, the default bodies of the optional document calls, and the
 * text rules that cloud clients share: update times, document ids, request paths and the redaction
 * of secrets. Cloud::instance() yields a NoCloud until setInstance() has installed something else.
 * An optional CloudDocuments call that a store does not override fails with "unimplemented", so
 * its caller meets an error and not an empty result. The time and id helpers keep no state beyond
 * a compiled pattern and report bad input through their return value; requireValidId() is the one
 * that throws.
 */
#include "services/cloud/cloud_service.h"

#include "core/clock.h"
#include "services/cloud/no_cloud.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// A function-local static is ready even for code that runs during static initialisation. The
// reference to the pointer lets setInstance() assign through the same function that instance()
// reads.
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

// A reference that instance() handed out earlier keeps pointing at the former cloud, so the switch
// reaches only later calls of instance().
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
    return value.is_object() && value.size() == 1 && value.contains(ServerTimestampKey)
        && value[ServerTimestampKey] == true;
}

namespace {

CloudError unimplemented()
{
    return CloudError(QStringLiteral("unimplemented"), QStringLiteral("This cloud does not offer that call."));
}

} // namespace

QCoro::Task<WriteOutcome> CloudDocuments::write(DocumentWrite)
{
    // The co_return below is not reached, but its presence makes this function a coroutine: the
    // error is kept in the task and raised where the caller awaits it, not at the call. The five
    // bodies that follow work the same way.
    throw unimplemented();
    co_return {};
}

QCoro::Task<std::vector<WriteOutcome>> CloudDocuments::writeBatch(std::vector<DocumentWrite>)
{
    throw unimplemented();
    co_return {};
}

QCoro::Task<std::optional<StoredDocument>> CloudDocuments::getStored(QStringList)
{
    throw unimplemented();
    co_return std::nullopt;
}

QCoro::Task<std::vector<StoredDocument>> CloudDocuments::getCollectionStored(QStringList)
{
    throw unimplemented();
    co_return {};
}

QCoro::Task<std::vector<StoredDocument>> CloudDocuments::changedSince(QStringList, QString)
{
    throw unimplemented();
    co_return {};
}

QCoro::Task<std::vector<DocumentVersion>> CloudDocuments::listVersions(QStringList)
{
    throw unimplemented();
    co_return {};
}

QCoro::Task<std::optional<qint64>> CloudAuth::signInAge()
{
    // This default measures with the local clock; a client that can learn the server's time
    // overrides it.
    const std::optional<QDateTime> last = lastSignInTime();
    if (!last)
        co_return std::nullopt;
    co_return last->secsTo(Clock::instance().now());
}

namespace CloudTimes {

std::optional<qint64> micros(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    const QTime time(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The clock digits are first read as if they were UTC, then the offset is taken out:
    // 14:05:09+02:00 becomes 12:05:09 UTC, and 14:05:09-02:00 becomes 16:05:09.
    qint64 secs = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const QString zone = m.captured(6);
    if (zone != QLatin1String("Z")) {
        const qint64 offset = zone.mid(1, 2).toLongLong() * 3600 + zone.mid(4, 2).toLongLong() * 60;
        secs += zone.startsWith(QLatin1Char('+')) ? -offset : offset;
    }
    // Padding on the right gives the digits their decimal place: ".5" becomes 500000000
    // nanoseconds and so 500000 microseconds, and a missing fraction becomes zero. Digits after
    // the sixth are dropped, so times that differ only there compare as equal.
    const qint64 fraction = m.captured(5).leftJustified(9, QLatin1Char('0')).toLongLong();
    return secs * 1000000 + fraction / 1000;
}

QString text(qint64 micros)
{
    // QDateTime carries milliseconds, so the last three digits are appended by hand: 1123456 gives
    // "1970-01-01T00:00:01.123" and then "456Z".
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("%1Z").arg(micros % 1000, 3, 10, QLatin1Char('0'));
}

bool isLater(const QString &a, const QString &b)
{
    const std::optional<qint64> ma = micros(a);
    const std::optional<qint64> mb = micros(b);
    if (!ma)
        return false;
    return !mb || *ma > *mb;
}

} // namespace CloudTimes

namespace CloudIds {

QString idProblem(const QString &id)
{
    if (id.isEmpty())
        return QStringLiteral("it is empty");
    // This has to come before toUtf8(), which replaces a lone surrogate and would hide the problem
    // from the checks after it.
    if (!QStringView(id).isValidUtf16())
        return QStringLiteral("it is not valid UTF-8");
    if (id.toUtf8().size() > 1500)
        return QStringLiteral("it is longer than 1,500 bytes");
    if (id.contains(QLatin1Char('/')))
        return QStringLiteral("it holds the character /");
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("it names a directory");
    // The length test keeps the two ends from overlapping: "___" both starts and ends with "__"
    // but is allowed, while "____" is refused.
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
    // Encoding comes before joining, so a "/" inside a segment turns into "%2F" and the remaining
    // slashes are separators.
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
    // The parameter's name and separator stay, so "key=abc&x=1" becomes "key=<redacted>&x=1". JWTs
    // go before the long runs, because their dots split them into parts, and a part under 40
    // characters would slip past the last pattern.
    text.replace(parameter, QStringLiteral("\\1<redacted>"));
    text.replace(jwt, QStringLiteral("<redacted>"));
    text.replace(opaque, QStringLiteral("<redacted>"));
    return text;
}
