/*
 * Reads OFX/QFX and QIF bank statements into dated, signed amounts and adds those not yet held to
 * the cash book. read picks the reader by suffix and size. readOfx lets libofx parse the file and
 * collects its transactions in a callback, with the dates taken from the file's own text; readQif
 * first gathers raw records, then settles date order and number style from all of them before
 * converting any. Both give a Statement of good transactions, bad rows with reasons and an error
 * for the whole file. preview shows that Statement, while importStatement also compares it with
 * the held entries and saves; both use storedOf for the form an entry is kept in.
 */
#include "services/bank_statement.h"

#include "books/cash_book.h"
#include "core/amounts.h"
#include "core/clock.h"
#include "core/csv.h"
#include "core/csv_values.h"
#include "core/error_text.h"
#include "core/lazy_library.h"
#include "core/records.h"
#include "services/data_service.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <libofx/libofx.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>

namespace BankStatement {

namespace {

// The largest statement read: far beyond any bank's, well short of exhausting memory.
constexpr qint64 MaxStatementBytes = qint64(256) * 1024 * 1024;
// libofx's reading time grows with the square of the file's size: a second for 1 MB, four for 2 MB,
// minutes for 10 MB. A month's statement is a few kilobytes, years of one well under 1 MB.
constexpr qint64 MaxOfxBytes = qint64(1024) * 1024;

QString quoted(const QString &text)
{
    return quotedValue(text);
}

// The payee and the memo, once each.
QString remarkOf(QString payee, QString memo)
{
    // Both are trimmed before they are compared, so padding alone does not double the text: "Rent
    // " and "Rent" give "Rent". When both are empty the remark stays empty, and storedOf puts a
    // default in its place.
    payee = payee.trimmed();
    memo = memo.trimmed();
    if (memo.isEmpty() || memo == payee)
        return payee;
    if (payee.isEmpty())
        return memo;
    return payee + QStringLiteral(" - ") + memo;
}

// A transaction as the file writes it: libofx turns a posting date into a moment, read in a zone
// of its own choosing (20250112220000[-5:EST] becomes 13 January in UTC) and with impossible dates
// carried over (20251340 becomes 9 February 2026). The date is taken from the text instead.
struct WrittenTransaction {
    // In upper case, as it is cut from the upper-cased file; writtenFor brings libofx's id to the
    // same form before comparing.
    QString fitId;
    QString posted; // the DTPOSTED value as written; empty when the transaction has none
    // Set once a transaction from libofx has claimed this entry, so that two transactions with the
    // same id take two entries, in file order.
    bool used = false;
};

// The OFX element's value: the text after the tag up to the next tag or the line's end (SGML
// leaves elements unclosed; XML closes them).
QString elementValue(const QByteArray &block, const QByteArray &tag)
{
    // The search is exact: the tag must come with its brackets and in the case of the block. A
    // missing element and an empty one both give empty text.
    const qsizetype at = block.indexOf(tag);
    if (at < 0)
        return {};
    qsizetype end = at + tag.size();
    // Either ending works: "<DTPOSTED>20250112<TRNAMT>-5" and a value alone on its line both give
    // "20250112".
    while (end < block.size() && block.at(end) != '<' && block.at(end) != '\n' && block.at(end) != '\r')
        ++end;
    return QString::fromLatin1(block.mid(at + tag.size(), end - at - tag.size())).trimmed();
}

// One entry for each <STMTTRN>, in file order, which is what lets writtenFor fall back on a
// transaction's place. The text must already be in upper case.
std::vector<WrittenTransaction> writtenTransactions(const QByteArray &upper)
{
    std::vector<WrittenTransaction> out;
    static const QByteArray open = "<STMTTRN>";
    for (qsizetype at = upper.indexOf(open); at >= 0;) {
        const qsizetype next = upper.indexOf(open, at + open.size());
        qsizetype end = upper.indexOf("</STMTTRN>", at);
        // When the closing tag is missing, or the next transaction opens before it, the block ends
        // at that next opening or at the end of the file. Otherwise an element absent here would
        // be taken from the transaction after it.
        if (end < 0 || (next >= 0 && next < end))
            end = next >= 0 ? next : upper.size();
        const QByteArray block = upper.mid(at, end - at);
        out.push_back({elementValue(block, "<FITID>"), elementValue(block, "<DTPOSTED>")});
        // After the last transaction this is -1, which ends the loop.
        at = next;
    }
    return out;
}

// The calendar date an OFX date-time names, as written: YYYYMMDD, then optionally HHMMSS[.XXX]
// and a zone in brackets. Nothing for a date or time that cannot be.
std::optional<QDate> writtenDate(const QString &text)
{
    // Hours and minutes come together or not at all; seconds and their fraction are optional. The
    // zone is accepted but not applied, so 20250112220000[-5:EST] stays 12 January 2025.
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(?:(\d{2})(\d{2})(?:(\d{2})(?:\.\d{1,3})?)?)?(?:\[[^\]]*\])?$)"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // QDate does the calendar check: month 13 in 20251340 makes it invalid instead of carrying
    // over into the next year.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    // Second 60 is let through for leap seconds. Seconds that were left out are captured as empty
    // text, which toInt turns into 0.
    if (m.hasCaptured(4) && (m.captured(4).toInt() > 23 || m.captured(5).toInt() > 59 || m.captured(6).toInt() > 60))
        return std::nullopt;
    return date;
}

// Whether the file's statement and OFX elements close: a file cut short (a download broken off)
// would otherwise import the part it holds as if it were the whole statement.
QString unclosedElement(const QByteArray &upper)
{
    // Openings and closings are only counted, not matched in pairs. Because the opening bracket is
    // part of the search text, <STMTRS> is not found inside <CCSTMTRS>, and the two kinds are
    // counted apart.
    for (const char *name : {"STMTRS", "CCSTMTRS", "BANKTRANLIST"}) {
        const QByteArray openTag = QByteArray("<") + name + ">";
        const QByteArray closeTag = QByteArray("</") + name + ">";
        if (upper.count(openTag) != upper.count(closeTag))
            return QString::fromLatin1(closeTag);
    }
    if (upper.contains("<OFX>") && !upper.contains("</OFX>"))
        return QStringLiteral("</OFX>");
    return {};
}

// libofx hands each transaction to a C callback.
struct OfxRead {
    // What the callback fills and consults during one run of libofx; readOfx owns it and passes
    // its address as the context.
    Statement statement;
    // Must be filled before libofx runs, as the callback looks its dates up here.
    std::vector<WrittenTransaction> written;
    // Transactions handed over so far, the refused ones included. The callback raises it first, so
    // it counts from 1 there; 0 after the run means that none came.
    int index = 0;
};

// The written form of the callback's transaction: by its id, else by its place in the file.
const WrittenTransaction *writtenFor(OfxRead &read, const OfxTransactionData &data)
{
    // The id goes first because it holds even if libofx's order differs from the file's. Both
    // sides are trimmed and in upper case.
    if (data.fi_id_valid) {
        const QString id = QString::fromLatin1(QByteArray(data.fi_id).trimmed().toUpper());
        for (WrittenTransaction &w : read.written)
            if (!w.used && w.fitId == id) {
                w.used = true;
                return &w;
            }
    }
    // No unclaimed entry has this id, or there is no id: the place decides. The index counts from
    // 1, so the third transaction looks at entry 2. An entry already claimed is not given out
    // again; the caller then gets null and reports a missing date.
    const auto at = std::size_t(read.index - 1);
    if (at < read.written.size() && !read.written[at].used) {
        read.written[at].used = true;
        return &read.written[at];
    }
    return nullptr;
}

int onOfxTransaction(const OfxTransactionData data, void *context)
{
    auto *read = static_cast<OfxRead *>(context);
    ++read->index;
    Transaction t;
    const QString name = data.name_valid ? QString::fromUtf8(data.name) : QString();
    const QString memo = data.memo_valid ? QString::fromUtf8(data.memo) : QString();
    t.remark = remarkOf(name, memo);
    const QString which
        = QStringLiteral("transaction %1%2")
              .arg(read->index)
              .arg(data.fi_id_valid ? QStringLiteral(" (FITID %1)").arg(QString::fromUtf8(data.fi_id)) : QString());
    // Claimed before the checks below, so that a refused transaction still uses up its entry and a
    // later one with the same id does not receive its date.
    const WrittenTransaction *written = writtenFor(*read, data);
    if (!data.date_posted_valid || !written || written->posted.isEmpty()) {
        read->statement.badRows.push_back({0, which + QStringLiteral(": no posting date")});
        return 0;
    }
    const auto date = writtenDate(written->posted);
    if (!date) {
        read->statement.badRows.push_back(
            {0, which + QStringLiteral(": posting date %1 is not a date").arg(quoted(written->posted))});
        return 0;
    }
    t.date = *date;
    // Zero is refused because the sign of the amount decides between credit and debit. The
    // finiteness test is needed as well, since NaN does not compare equal to 0.
    if (!data.amount_valid || !std::isfinite(data.amount) || data.amount == 0) {
        read->statement.badRows.push_back({0, which + QStringLiteral(": no amount other than 0")});
        return 0;
    }
    if (const QString tooLarge = Amounts::tooLarge(data.amount); !tooLarge.isEmpty()) {
        read->statement.badRows.push_back(
            {0, which + QStringLiteral(": amount %1: %2").arg(Amounts::storedText(data.amount), tooLarge)});
        return 0;
    }
    t.amount = data.amount;
    // Without an id fitId stays empty, and importStatement then compares the transaction by its
    // values.
    if (data.fi_id_valid && data.fi_id[0] != '\0') {
        // libofx joins the bank id and the account id with spaces.
        const QString account = data.account_id_valid ? QString::fromUtf8(data.account_id).simplified() : QString();
        // The account is put in front because banks keep FITIDs unique only within an account: id
        // 7 of account "123 456" becomes "123 456/7". This text is saved with the entry and
        // compared on later imports, so changing its form would make transactions already held
        // look new.
        t.fitId = account.isEmpty() ? QString::fromUtf8(data.fi_id)
                                    : account + QLatin1Char('/') + QString::fromUtf8(data.fi_id);
    }
    read->statement.transactions.push_back(std::move(t));
    return 0;
}

// Two-digit years are read as spreadsheets read them, in a window around today: the year ending in
// those digits among the eighty years before this one and the nineteen after (in 2027: 1947 to
// 2046). A bank statement's dates lie well inside it.
constexpr int YearsBack = 80;

// Worked out from the clock at each call, so the window moves on with the year.
int windowStart()
{
    return Clock::instance().now().date().year() - YearsBack;
}

int yearInWindow(int twoDigits)
{
    const int start = windowStart();
    // The remainder of a negative number is negative in C++, hence the added 100 and the second
    // remainder. In 2027 the start is 1947: 46 gives (46 - 1947) % 100 = -1, then 99, so 2046; 47
    // gives 0, so 1947.
    return start + ((twoDigits - start) % 100 + 100) % 100;
}

// A QIF date as the numeric form CsvValues reads: "3/15'25" (an apostrophe is Quicken's mark for
// 2000 onwards, padded with spaces: "3/15' 5") and "3/15/25" or "15.03.25" (a two-digit year, read
// in the window) become four-digit years. `windowed` tells whether the window was used.
QString qifDate(QString text, bool *windowed = nullptr)
{
    // Drops the padding, so "3/15' 5" becomes "3/15'5" and matches the apostrophe form below,
    // which makes it 3/15/2005.
    text.remove(u' ');
    static const QRegularExpression quicken(QStringLiteral(R"(^(\d{1,2})[/.-](\d{1,2})'(\d{1,2})$)"));
    // The \2 demands the same separator twice, so a mixed date such as "15.03/25" is not taken for
    // a short year.
    static const QRegularExpression shortYear(QStringLiteral(R"(^(\d{1,2})([/.-])(\d{1,2})\2(\d{2})$)"));
    if (const auto m = quicken.match(text); m.hasMatch())
        return QStringLiteral("%1/%2/%3").arg(m.captured(1), m.captured(2)).arg(2000 + m.captured(3).toInt());
    // Only the separators and the year change; the first two numbers keep their order, as day and
    // month are told apart later from all dates together. In 2027 "15.03.25" becomes "15/03/2025".
    if (const auto m = shortYear.match(text); m.hasMatch()) {
        if (windowed)
            *windowed = true;
        return QStringLiteral("%1/%2/%3").arg(m.captured(1), m.captured(3)).arg(yearInWindow(m.captured(4).toInt()));
    }
    // What is left may still hold an apostrophe before a four-digit year: "3/15'2025" becomes
    // "3/15/2025". Other text passes through for parseDate to judge.
    text.replace(u'\'', u'/');
    return text;
}

// One record's raw text, kept unconverted until the whole file has been seen.
struct QifRecord {
    // The record's first line; 0 means that none has begun.
    int line = 0;
    // Where the date and the amount stood, for messages; 0 when the record has none, and the
    // record's first line is named instead.
    int dateLine = 0, amountLine = 0;
    QString date, amount, payee, memo;
};

// The shortest text that reads back as the same double, such as "0.1". Equal amounts therefore
// give equal keys, and the locale plays no part.
QString numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A held or new transaction's values for QIF duplicates: the day, type, amount and remark.
QString sameDayKey(const QDate &date, bool credit, double amount, const QString &remark)
{
    // The control character that joins the parts keeps them from running into each other, as they
    // could if simply put end to end. Both sides of the comparison in importStatement must build
    // their keys here.
    return QStringList{date.toString(Qt::ISODate), credit ? QStringLiteral("credit") : QStringLiteral("debit"),
                       numberText(amount), remark}
        .join(QChar(0x1F));
}

// libofx, opened when a statement is first read: most starts never read one.
struct LibOfx {
    // The types come from the libofx header, while the addresses are looked up by name at run
    // time. A changed signature therefore shows up when compiling, a missing symbol only through
    // problem.
    decltype(&libofx_get_new_context) getNewContext = nullptr;
    decltype(&libofx_free_context) freeContext = nullptr;
    decltype(&ofx_set_transaction_cb) setTransactionCallback = nullptr;
    decltype(&libofx_proc_file) processFile = nullptr;
    std::array<int *, 11> messages{}; // the switches of its console messages
    QString problem;                  // empty once everything is there
};

const LibOfx &libofx()
{
    // Built once, at the first call, and guarded by the language against two threads doing so
    // together. A failed load is kept too: the next statement gets the same problem without
    // another try.
    static const LibOfx lib = [] {
        LibOfx ofx;
        LazyLibrary library(QStringLiteral(TALLOVAN_LIBOFX_SONAME));
        library.bind(ofx.getNewContext, "libofx_get_new_context");
        library.bind(ofx.freeContext, "libofx_free_context");
        library.bind(ofx.setTransactionCallback, "ofx_set_transaction_cb");
        library.bind(ofx.processFile, "libofx_proc_file");
        // The length must equal that of messages, as each name is bound to the pointer at the same
        // index.
        const std::array<const char *, 11> switches{
            "ofx_PARSER_msg", "ofx_DEBUG_msg",  "ofx_DEBUG1_msg", "ofx_DEBUG2_msg",  "ofx_DEBUG3_msg", "ofx_DEBUG4_msg",
            "ofx_DEBUG5_msg", "ofx_STATUS_msg", "ofx_INFO_msg",   "ofx_WARNING_msg", "ofx_ERROR_msg"};
        for (size_t i = 0; i < switches.size(); ++i)
            library.bind(ofx.messages[i], switches[i]);
        ofx.problem = library.problem();
        return ofx;
    }();
    return lib;
}

} // namespace

// Goes by the last suffix alone, in any case: "march.QFX" is Ofx. The content is not looked at, so
// a wrongly named file fails later, in its reader.
std::optional<Format> formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"ofx" || suffix == u"qfx")
        return Format::Ofx;
    if (suffix == u"qif")
        return Format::Qif;
    return std::nullopt;
}

Statement readOfx(const QString &path)
{
    const LibOfx &ofx = libofx();
    // Comes before any use of the library, as its pointers may be null when there is a problem.
    if (!ofx.problem.isEmpty()) {
        Statement refused;
        refused.fileError
            = QStringLiteral("OFX statements cannot be read here: the OFX library could not be loaded (%1)")
                  .arg(ofx.problem);
        return refused;
    }
    // libofx prints its parser's messages on the console unless told not to.
    for (int *shown : ofx.messages)
        *shown = 0;
    // Has to live until processFile returns, since the callback writes into it.
    OfxRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.statement.fileError = file.errorString();
        return std::move(read.statement);
    }
    // This copy serves only to find tags, ids and dates. libofx opens the file again by its path,
    // so payees and memos keep their own case.
    const QByteArray upper = file.readAll().toUpper();
    file.close();
    // Checked before libofx sees the file, so a file cut short yields no transactions at all
    // instead of the first part of them.
    if (const QString unclosed = unclosedElement(upper); !unclosed.isEmpty()) {
        read.statement.fileError
            = QStringLiteral("the file ends before %1 closes its statement: it looks cut short").arg(unclosed);
        return std::move(read.statement);
    }
    read.written = writtenTransactions(upper);
    // Frees the context on every way out, also when something below throws.
    const std::unique_ptr<void, int (*)(LibofxContextPtr)> context(ofx.getNewContext(), ofx.freeContext);
    ofx.setTransactionCallback(context.get(), onOfxTransaction, &read);
    const QByteArray name = QFile::encodeName(path);
    // Works synchronously: by the time it returns, the callback has run for every transaction
    // libofx found.
    ofx.processFile(context.get(), name.constData(), AUTODETECT);
    // The index is tested rather than the transactions, so that a file with nothing but bad rows
    // reports those rows and not a wrong file type.
    if (read.index == 0)
        read.statement.fileError
            = QStringLiteral("no bank transactions were found in the file (is it an OFX statement?)");
    // The move is written out because a member of a local variable, unlike the variable itself,
    // would be copied on return.
    return std::move(read.statement);
}

// Works in two passes: the lines are gathered into records, then the records are converted with
// one date order and one number style for the whole file. An error for the whole file returns at
// once, without transactions.
Statement readQif(const QByteArray &bytes, const CsvExchange::ReadOptions &options)
{
    Statement statement;
    const Csv::Decoded decoded = Csv::decode(bytes, options.encoding);
    statement.encoding = decoded.encoding;
    if (!decoded.ok()) {
        statement.fileError = QStringLiteral("line %1: %2").arg(decoded.errorLine).arg(decoded.error);
        return statement;
    }
    std::vector<QifRecord> records;
    QifRecord current;
    // inTransactions is on while the lines belong to an account whose cash moves; any remembers
    // that such a section was seen at all, which tells an empty statement from a file that is not
    // QIF.
    bool inTransactions = false, skipping = false, any = false;
    const QStringList lines = decoded.text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(u'!')) {
            const QString header = line.trimmed().toLower();
            if (header.startsWith(u"!type:")) {
                const QString type = header.mid(6).trimmed();
                if (type == u"bank" || type == u"cash" || type == u"ccard" || type == u"oth a" || type == u"oth l") {
                    // The only place that turns reading on. After an account list or a category
                    // list, lines are passed over until another header of these types comes.
                    inTransactions = true;
                    skipping = false;
                    any = true;
                } else if (type.startsWith(u"invst")) {
                    // Refuses the whole file, even when a bank section was already read before
                    // this one.
                    statement.fileError = QStringLiteral("line %1: an investment account is not a cash book (!Type:%2)")
                                              .arg(lineNo)
                                              .arg(line.mid(6).trimmed());
                    return statement;
                } else {
                    // Categories, classes, memorised transactions: no cash moves.
                    inTransactions = false;
                    skipping = true;
                }
            } else if (header.startsWith(u"!account")) {
                inTransactions = false;
                skipping = true;
            } else if (header.startsWith(u"!clear:autoswitch")) {
                skipping = false;
            }
            continue;
        }
        if (skipping || !inTransactions) {
            if (line.startsWith(u'^'))
                skipping = skipping && !inTransactions;
            continue;
        }
        if (current.line == 0)
            current.line = lineNo;
        // The first character says what the line holds and the rest is its value: "T-12.50" is the
        // amount -12.50. Codes without a branch below are ignored.
        const QChar code = line.front();
        const QString value = line.mid(1);
        if (code == u'^') {
            // The exchange also resets the line numbers, so the next line begins a new record.
            records.push_back(std::exchange(current, {}));
        } else if (code == u'D') {
            current.date = value.trimmed();
            // T wins over U in either order: U is taken only while there is no amount, and a later
            // T replaces it.
            current.dateLine = lineNo;
        } else if (code == u'T' || (code == u'U' && current.amount.isEmpty())) {
            current.amount = value.trimmed();
            current.amountLine = lineNo;
        } else if (code == u'P') {
            current.payee = value;
        } else if (code == u'M') {
            current.memo = value;
        }
    }
    // The last record may lack its closing ^. It is kept if it has a date or an amount; anything
    // less is dropped as trailing text.
    if (current.line != 0 && (!current.date.isEmpty() || !current.amount.isEmpty()))
        records.push_back(current);
    if (!any) {
        statement.fileError = QStringLiteral("no !Type:Bank, !Type:Cash or !Type:CCard section (is it a QIF file?)");
        return statement;
    }

    // The whole file's dates and amounts decide its day/month order and its decimal mark.
    QStringList dates, amounts;
    // The first date whose year was read in the window, as written; it is the example in the note
    // to the user.
    QString windowedExample;
    for (const QifRecord &r : records) {
        bool windowed = false;
        dates << qifDate(r.date, &windowed);
        amounts << r.amount;
        if (windowed && windowedExample.isEmpty())
            windowedExample = r.date.trimmed();
    }
    // In 2027, "3/15/25" gives "Two-digit years were read as years from 1947 to 2046", with the
    // third part of "3/15/2025" as the year read.
    if (!windowedExample.isEmpty()) {
        const int start = windowStart();
        const QString example = qifDate(windowedExample);
        statement.yearsNote = QStringLiteral("Two-digit years were read as years from %1 to %2: %3 as %4")
                                  .arg(start)
                                  .arg(start + 99)
                                  .arg(quoted(windowedExample), example.section(u'/', 2));
    }
    CsvValues::DateOrder order = options.dateOrder;
    // A style chosen by the caller wins; only Auto looks at the amounts.
    const CsvValues::NumberStyle style = options.numberStyle == CsvValues::NumberStyle::Auto
        ? CsvValues::findNumberStyle(amounts)
        : options.numberStyle;
    statement.numberStyle = style;
    // One unclear date order stops the whole file, as guessing could swap day and month without
    // notice. dateOrderAsked tells the caller to ask for the order and read again; with an order
    // given, this search is skipped.
    if (order == CsvValues::DateOrder::Auto) {
        const CsvValues::OrderFinding finding = CsvValues::findDateOrder(dates);
        order = finding.order;
        if (finding.conflicting || finding.ambiguous) {
            statement.dateOrderAsked = true;
            statement.fileError = finding.conflicting
                ? QStringLiteral("the dates mix day/month orders (%1): choose the date order").arg(finding.example)
                : QStringLiteral("a date such as %1 can be DD/MM/YYYY or MM/DD/YYYY: choose the date order")
                      .arg(finding.example);
            return statement;
        }
    }
    statement.dateOrder = order;
    for (const QifRecord &r : records) {
        // Goes through qifDate again, so the text parsed has the same form as the one the date
        // order was found from.
        const auto date = CsvValues::parseDate(qifDate(r.date), order);
        if (!date) {
            statement.badRows.push_back({r.dateLine > 0 ? r.dateLine : r.line,
                                         r.date.isEmpty()
                                             ? QStringLiteral("the transaction has no date (D)")
                                             : QStringLiteral("date %1 is not a date").arg(quoted(r.date))});
            continue;
        }
        const auto amount = CsvValues::parseNumber(r.amount, style);
        if (!amount || *amount == 0) {
            statement.badRows.push_back(
                {r.amountLine > 0 ? r.amountLine : r.line,
                 r.amount.isEmpty() ? QStringLiteral("the transaction has no amount (T)")
                                    : QStringLiteral("amount %1 is not a number other than 0").arg(quoted(r.amount))});
            continue;
        }
        if (const QString tooLarge = Amounts::tooLarge(*amount); !tooLarge.isEmpty()) {
            statement.badRows.push_back({r.amountLine > 0 ? r.amountLine : r.line,
                                         QStringLiteral("amount %1: %2").arg(quoted(r.amount), tooLarge)});
            continue;
        }
        Transaction t;
        t.line = r.line;
        t.date = *date;
        t.amount = *amount;
        t.remark = remarkOf(r.payee, r.memo);
        // Tested on the joined text, as a payee and a memo that each fit can be too long together.
        if (const QString tooLong = Records::nameTooLong(t.remark); !tooLong.isEmpty()) {
            statement.badRows.push_back({r.line, QStringLiteral("remark: ") + tooLong});
            continue;
        }
        statement.transactions.push_back(std::move(t));
    }
    return statement;
}

// Refusals come back as fileError, and the size limits are applied before any content is read. The
// tests run in order, so a file meets the general limit first and then the one for its format.
Statement read(const QString &path, const CsvExchange::ReadOptions &options)
{
    Statement statement;
    const auto format = formatOf(path);
    QFile file(path);
    if (!format) {
        statement.fileError = QStringLiteral("not a bank statement (.ofx, .qfx or .qif)");
    } else if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        statement.fileError = QFileInfo::exists(path)
            ? (QFileInfo(path).isFile() ? file.errorString() : QStringLiteral("not a regular file"))
            : QStringLiteral("no such file");
    } else if (file.size() > MaxStatementBytes) {
        statement.fileError = QStringLiteral("the file is larger than 256 MB");
    } else if (*format == Format::Qif && file.size() > MaxRecordBytes) {
        // Each transaction takes more room in the cash book than in the file: one this large
        // would make a cash book beyond what can be read back, after taking gigabytes to read.
        statement.fileError = QStringLiteral("the QIF file is larger than %1 MB, more than the cash book can hold "
                                             "(a cash book beyond %1 MB cannot be read back)")
                                  .arg(MaxRecordBytes >> 20);
    } else if (*format == Format::Ofx && file.size() > MaxOfxBytes) {
        statement.fileError = QStringLiteral("the OFX file is larger than 1 MB, which would take minutes to read (the "
                                             "time grows with the square of the size): export a shorter period");
    } else if (*format == Format::Ofx) {
        // readOfx opens the file by its path itself, so this handle is no longer needed.
        file.close();
        statement = readOfx(path);
    } else {
        statement = readQif(file.readAll(), options);
    }
    return statement;
}

// Reads the statement but not the cash book, so transactions already held are not marked here.
CsvExchange::Preview preview(const QString &path, const CsvExchange::ReadOptions &options, int maxRows)
{
    const Statement statement = read(path, options);
    CsvExchange::Preview preview;
    CsvExchange::FileLayout &layout = preview.layout;
    layout.fileError = statement.fileError;
    layout.dateOrderAsked = statement.dateOrderAsked;
    layout.encoding = statement.encoding;
    layout.dateOrder = statement.dateOrder;
    layout.numberStyle = statement.numberStyle;
    // Counts all rows, also those beyond maxRows. Good rows are listed first and bad ones take the
    // room left: 18 good and 5 bad with maxRows 20 show 18 and 2, with a total of 23.
    preview.totalRows = int(statement.transactions.size() + statement.badRows.size());
    for (const Transaction &t : statement.transactions) {
        if (int(preview.rows.size()) >= maxRows)
            break;
        // Shown in the form an import would save, so the default remark and the type are the same
        // in both.
        const Json stored = storedOf(t);
        preview.rows.push_back({t.line,
                                t.date.toString(Qt::ISODate),
                                {},
                                fromStd(stored["remark"].get<std::string>()),
                                numberText(std::abs(t.amount)),
                                fromStd(stored["type"].get<std::string>()),
                                {}});
    }
    for (const CsvExchange::BadRow &bad : statement.badRows) {
        if (int(preview.rows.size()) >= maxRows)
            break;
        preview.rows.push_back({bad.line, {}, {}, {}, {}, {}, bad.reason});
    }
    return preview;
}

// Moves the sign into the type: -12.5 becomes amount 12.5 with type "debit". Both readers have
// refused zero before this point.
Json storedOf(const Transaction &transaction)
{
    const bool credit = transaction.amount > 0;
    const QString remark = !transaction.remark.isEmpty() ? transaction.remark
        : credit                                         ? QStringLiteral("Cash In")
                                                         : QStringLiteral("Cash Out");
    const Records::LocalDateTime date{QDateTime(transaction.date, QTime(0, 0)), 0};
    Json stored{{"date", toStd(date.toIsoText())},
                {"remark", toStd(remark)},
                {"amount", std::abs(transaction.amount)},
                {"type", credit ? "credit" : "debit"}};
    // Written only when there is one; importStatement looks for this key to recognise the
    // transaction in a later statement.
    if (!transaction.fitId.isEmpty())
        stored["fitId"] = toStd(transaction.fitId);
    return stored;
}

// The path and the options are taken by value, as the coroutine can go on after the caller's own
// objects are gone. Nothing is written unless it reaches saveCashbookEntries near the end; each
// earlier return leaves the cash book as it was.
QCoro::Task<CsvExchange::Summary> importStatement(QString path, CsvExchange::Options options)
{
    CsvExchange::Summary summary;
    summary.kind = CsvExchange::Kind::Cashbook;
    summary.dryRun = options.dryRun;
    summary.goodRowsOnly = options.goodRowsOnly;
    Statement statement = read(path, options.read);
    summary.fileError = statement.fileError;
    summary.dateOrderAsked = statement.dateOrderAsked;
    if (!statement.yearsNote.isEmpty())
        summary.notices << statement.yearsNote;
    summary.badRows = std::move(statement.badRows);
    // The bad rows were moved into the summary just above, so they are counted there and not in
    // the statement.
    summary.rows = int(statement.transactions.size() + summary.badRows.size());
    // A single bad row holds back the whole statement unless the caller asked for the good rows
    // only.
    if (!summary.fileError.isEmpty() || (!summary.badRows.empty() && !options.goodRowsOnly))
        co_return summary;
    try {
        DataService service;
        Json entries;
        try {
            entries = co_await service.readCashbookEntries();
        } catch (const std::exception &e) {
            summary.error = QStringLiteral("could not read the cash book: ") + errorText(e);
            co_return summary;
        }
        // Two ways to know a transaction again: by its id, or by its values when it has none. Held
        // entries with an id are counted by value too, so a QIF transaction can match one that
        // came from an OFX file.
        QSet<QString> heldIds;
        QHash<QString, int> heldValues;
        for (const Json &entry : entries) {
            if (const auto id = entry.find("fitId"); id != entry.end() && id->is_string())
                heldIds.insert(fromStd(id->get<std::string>()));
            const CashTransactionPtr held = CashTransaction::fromStored(entry);
            // Counted rather than merely noted, because equal payments on one day are real: with
            // one such entry held and three in the file, one is skipped and two are added.
            if (held->dated)
                ++heldValues[sameDayKey(held->date.date(), held->credit, held->amount, held->remark)];
        }
        // Newest first, as the cash book runs; the statement's order among equal dates.
        std::stable_sort(statement.transactions.begin(), statement.transactions.end(),
                         [](const Transaction &a, const Transaction &b) { return a.date > b.date; });
        // Filled with the new transactions first; the held ones follow below.
        Json added = Json::array();
        for (const Transaction &t : statement.transactions) {
            bool held = false;
            if (!t.fitId.isEmpty()) {
                held = heldIds.contains(t.fitId);
                // Noted at once, so that an id repeated within the same file is added only once.
                heldIds.insert(t.fitId);
            } else {
                // Taken through the stored form and back, as the held entries were, so both keys
                // are built alike. An empty remark, for instance, is compared as "Cash In" or
                // "Cash Out".
                const Json stored = storedOf(t);
                const CashTransactionPtr parsed = CashTransaction::fromStored(stored);
                auto it = heldValues.find(sameDayKey(t.date, parsed->credit, parsed->amount, parsed->remark));
                held = it != heldValues.end() && *it > 0;
                // Each match uses up one held entry. New transactions are not counted in, so equal
                // rows within one file do not hide each other.
                if (held)
                    --*it;
            }
            if (held) {
                ++summary.skipped;
                continue;
            }
            ++summary.added;
            added.push_back(storedOf(t));
        }
        // The held entries are moved, not copied, so entries must not be used after this.
        if (summary.added > 0) {
            for (Json &entry : entries)
                added.push_back(std::move(entry));
            // Checked before the dry run returns, so that a dry run reports the same refusal as a
            // real import.
            summary.error = CsvExchange::cashbookSizeRefusal(added, service.isLoggedIn());
        }
        if (summary.dryRun || summary.added == 0 || !summary.error.isEmpty()) {
            CsvExchange::finishImport(summary);
            co_return summary;
        }
        // Runs only when something is about to be written. If it throws, the outer catch takes its
        // text as the error and nothing is saved.
        co_await CsvExchange::beforeImportWrite(CsvExchange::Kind::Cashbook);
        try {
            summary.notices << co_await service.saveCashbookEntries(std::move(added));
            // Set only after the save has returned, so a failed save leaves it unset and reports
            // the error instead.
            summary.written = true;
        } catch (const std::exception &e) {
            summary.error = QStringLiteral("could not save the cash book: ") + errorText(e);
        }
    } catch (const std::exception &e) {
        // The hook refused.
        summary.error = errorText(e);
    }
    // Reached after a save, a failed save and a refusal by the hook alike.
    CsvExchange::finishImport(summary);
    co_return summary;
}

} // namespace BankStatement
