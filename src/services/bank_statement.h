#pragma once

#include "services/csv_exchange.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// Bank statements into the cash book: OFX and QFX (1.x SGML and 2.x XML, read by libofx) and QIF
// (plain text, read here). Credits become "credit" transactions (Cash IN), debits "debit" (Cash
// OUT), dated at the posting date, with the payee and the memo as the remark.
namespace BankStatement {

enum class Format { Ofx, Qif };
// By the file's extension: .ofx and .qfx, or .qif (any case).
std::optional<Format> formatOf(const QString &path);

struct Transaction {
    int line = 0;      // QIF: where the transaction begins; OFX: 0 (libofx gives no lines)
    QDate date;        // the posting date
    double amount = 0; // signed: above 0 a credit, below 0 a debit
    QString remark;    // payee and memo; empty when the bank gave neither
    // OFX: the account and the bank's transaction id ("ACCTID/FITID"), which a later statement
    // repeats for the same transaction; empty for QIF.
    QString fitId;
};

struct Statement {
    QString fileError; // the file cannot be read as a statement at all
    bool dateOrderAsked = false;
    std::vector<Transaction> transactions;
    std::vector<CsvExchange::BadRow> badRows; // transactions that cannot be taken, with their line
    // QIF: how the text was read (decided for the whole file, or chosen).
    Csv::Encoding encoding = Csv::Encoding::Utf8;
    CsvValues::DateOrder dateOrder = CsvValues::DateOrder::Auto;
    CsvValues::NumberStyle numberStyle = CsvValues::NumberStyle::Point;
    // QIF: how two-digit years were read, for the summary; empty when the file has none.
    QString yearsNote;
};

// An OFX or QFX file. Reads the file at `path` (libofx reads files only).
Statement readOfx(const QString &path);
// QIF text of a bank, cash or credit-card account. The encoding, the date order and the decimal
// mark are decided for the whole file, or taken from `options`; the separator and columns play
// no part.
Statement readQif(const QByteArray &bytes, const CsvExchange::ReadOptions &options);
// Either, by the file's format. A file that cannot be opened is a fileError.
Statement read(const QString &path, const CsvExchange::ReadOptions &options);

// The statement as the import screen previews it: its first `maxRows` transactions (date, remark,
// amount, "credit" or "debit"), then its bad ones.
CsvExchange::Preview preview(const QString &path, const CsvExchange::ReadOptions &options, int maxRows);

// The stored cash-book transaction of a statement's transaction (the date at midnight; an OFX
// transaction keeps its id in "fitId", a field the other readers of the cash book pass over).
Json storedOf(const Transaction &transaction);

// Reads the statement and adds what the cash book does not hold yet, newest first, in front of
// the held transactions. Already held: an OFX transaction whose "fitId" is stored; a QIF one with a
// held transaction of the same date, type, amount and remark (each held one takes up one). Checks
// everything before it writes; calls the before-import hook as a CSV import does. Never raises.
QCoro::Task<CsvExchange::Summary> importStatement(QString path, CsvExchange::Options options);

} // namespace BankStatement
