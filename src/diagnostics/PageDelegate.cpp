/*
 * Loads one web page, runs a reading script on it and prints which pictures the script found.
 * After checking the address, the start makes an EngineDriver, launches work and sets a watchdog
 * over the whole run. run loads the page, lets it settle, then alternates readings and scrolls;
 * each reading goes through readPage, which adds what is new to a shared Found. The summary is
 * printed from that collection at the end, and a failed load is reported and skips straight to the
 * end of the process.
 */
#include "diagnostics/PageDelegate.h"

#include "engines/Scripts.h"
#include "platform/WebPage.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineInfo.h"
#include "runtime/Log.h"
#include "runtime/Query.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <cmath>

const QString PageDelegate::kUsage = QStringLiteral(
    "--page <url> [--link <pattern>] [--strict] [--scrolls N] [--pause secs] [--js file] [--each] [--text word]");

namespace {
using Clock = std::chrono::steady_clock;

// The closing 'ok' gives the script a plain value to answer with.
const QString kScroll = QStringLiteral("window.scrollTo(0, document.body.scrollHeight); 'ok'");
// A page without a body gives an empty text. The cut comes before runs of white space are folded,
// so the result may be shorter than 600 but not longer.
const QString kPageText =
    QStringLiteral("(document.body ? document.body.innerText : '').slice(0, 600).replace(/\\s+/g, ' ')");
constexpr double kSettle = 2;
constexpr int kRawChars = 300;
constexpr int kSamples = 6;

// The first `count` characters, never splitting a character that takes two UTF-16 units.
QString prefix(const QString &text, qsizetype count)
{
    // For a letter, a two-unit character and another letter, a count of 2 moves `end` to 1 and
    // then to 3. A high surrogate as the last unit counts as one, so `end` can't pass the size.
    qsizetype end = 0;
    for (qsizetype taken = 0; end < text.size() && taken < count; ++taken)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}

// A QJsonDocument takes an array or an object at its top, so the text is wrapped in an array and
// the brackets are cut off again. What remains includes its quotes and escapes: say "hi" becomes
// "say \"hi\"".
QString jsonLiteral(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A script of the user's own, when the file reads as UTF-8 text.
std::optional<QString> ownScript(const std::optional<QString> &path)
{
    // No path, a file that won't open and bad UTF-8 all give nullopt, upon which run falls back to
    // the built-in reader.
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work when the result is turned into a QString, so hasError is asked
    // after this line.
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// What to run at each step and how. The query is handed over with a function body alone; a plain
// expression is evaluated without it.
struct Reading {
    QString script;
    bool functionBody = false;
    Query query;
};

// What the page's readings have found so far: each result once, in the order first read.
struct Found {
    QSet<QString> seen;
    QList<RawHit> all;
};

QCoro::Task<QString> answerOf(EngineDriver &driver, const Reading &reading)
{
    if (!reading.functionBody)
        co_return co_await driver.eval(reading.script);
    try {
        co_return co_await driver.run(reading.script, reading.query, PageDelegate::kScriptTimeout);
    } catch (...) {
        // A script that throws or runs past its time has answered nothing.
        co_return QString();
    }
}

// The driver and `found` are references into the caller, which must await this task before letting
// go of either.
QCoro::Task<> readPage(EngineDriver &driver, Reading reading, qint64 step, Found &found)
{
    const QString answer = co_await answerOf(driver, reading);
    const QList<RawHit> rows = RawHit::list(answer, 0);
    // The seen set is passed along from step to step, so a repeated result isn't fresh again. If
    // step 0 found 10 and step 1 reads 15 including those, the line says 15 read, 5 new, 15
    // unique.
    const QList<RawHit> fresh = DiagnosticDelegate::newHits(rows, found.seen);
    found.all.append(fresh);
    QString line = QStringLiteral("step %1: %2 read, %3 new, %4 unique")
                       .arg(step)
                       .arg(rows.size())
                       .arg(fresh.size())
                       .arg(found.all.size());
    // An answer that yields no results is shown in part, which tells an unexpected format from a
    // script that answered nothing.
    if (rows.isEmpty() && !answer.isEmpty())
        line += QStringLiteral("  raw: ") + prefix(answer, kRawChars);
    DiagnosticDelegate::print(line);
}

void printSummary(const QList<RawHit> &all)
{
    qsizetype sized = 0;
    qsizetype linked = 0;
    for (const RawHit &hit : all) {
        // The width alone decides whether a result counts as having a size.
        sized += hit.width > 0 ? 1 : 0;
        linked += hit.page.isEmpty() ? 0 : 1;
    }
    DiagnosticDelegate::print(QStringLiteral("TOTAL unique: %1, with size: %2, with page link: %3")
                                  .arg(all.size())
                                  .arg(sized)
                                  .arg(linked));
    for (const RawHit &hit : all.mid(0, kSamples)) {
        DiagnosticDelegate::print(QStringLiteral("   ") + prefix(hit.title, 40) + QStringLiteral(" | ") +
                                  QString::number(hit.width) + u'x' + QString::number(hit.height) +
                                  QStringLiteral(" | full=") + prefix(hit.full, 100) + QStringLiteral(" | page=") +
                                  prefix(hit.page, 70));
    }
}

QString addressOf(const EngineDriver &driver)
{
    return driver.webView().url().toString(QUrl::FullyEncoded);
}
} // namespace

PageDelegate::PageDelegate(QStringList args)
    : DiagnosticDelegate(std::move(args))
{
}

// EngineDriver is built from an engine's row, so the page under test gets a row of its own here.
EngineInfo PageDelegate::engine()
{
    EngineInfo row;
    row.key = QStringLiteral("page");
    row.name = QStringLiteral("Page");
    row.photo = true;
    row.words = true;
    row.captcha = {QStringLiteral("/sorry/"), QStringLiteral("captcha"), QStringLiteral("showcaptcha"),
                   QStringLiteral("challenge")};
    return row;
}

QString PageDelegate::reader(const QString &link, bool strict)
{
    // The link goes in as a literal with its quotes and the flag as a bare true or false, so the
    // script's placeholders must stand without quotes.
    return Scripts::text(QStringLiteral("pageImages"))
        .replace(QStringLiteral("__LINK__"), jsonLiteral(link))
        .replace(QStringLiteral("__STRICT__"), strict ? QStringLiteral("true") : QStringLiteral("false"));
}

bool PageDelegate::isFunctionBody(const QString &script)
{
    // A test on the text, not a parse: "await" counts even inside a comment, and on a later line
    // "return" counts only at its very start. "return 1" is a body, "document.title" is not.
    return script.contains(QStringLiteral("await")) || script.trimmed().startsWith(QStringLiteral("return")) ||
           script.contains(QStringLiteral("\nreturn "));
}

qint64 PageDelegate::scrollCount(const std::optional<QString> &value)
{
    // The pattern is stricter than toLongLong, which also accepts surrounding white space. "+3"
    // gives 3, while "-2", "3.5" and a number too large for 64 bits give 0, meaning a single
    // reading without scrolling.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!value || !whole.match(*value).hasMatch())
        return 0;
    bool ok = false;
    const qint64 count = value->toLongLong(&ok);
    return ok && count > 0 ? count : 0;
}

double PageDelegate::pauseSeconds(const std::optional<QString> &value)
{
    // Accepts "5", "5.", ".5" and "1e2". Text that fits neither pattern, such as "2s", leaves the
    // default pause in place.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    static const QRegularExpression special(QStringLiteral("^[+-]?(inf|infinity|nan)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!value)
        return kDefaultPause;
    double seconds = kDefaultPause;
    if (decimal.match(*value).hasMatch()) {
        seconds = value->toDouble();
    } else if (special.match(*value).hasMatch()) {
        const QString word = value->toLower();
        seconds = word.contains(QStringLiteral("nan")) ? std::nan("") : (word.startsWith(u'-') ? -HUGE_VAL : HUGE_VAL);
    }
    // A wait is a whole count of nanoseconds from 0 up, and one past the time-out never ends.
    if (std::isnan(seconds))
        return 0;
    // NaN has to be gone by now, since clamp's comparisons with it are false and would let it
    // through. "-3" and "-inf" become 0, "inf" becomes kTimeout.
    return std::clamp(seconds, 0.0, kTimeout);
}

void PageDelegate::applicationDidFinishLaunching()
{
    Log::setEcho(true);
    // The test covers https as well. The lines below read the first argument, so usage must not
    // return here.
    if (args().isEmpty() || !args().first().startsWith(QStringLiteral("http")))
        usage(kUsage);
    auto *driver = new EngineDriver(engine(), this);
    EngineHost::shared().place(driver->webView().page());
    // The address is copied into the coroutine, which runs up to its first wait before the
    // watchdog is set.
    work(driver, args().first());
    // This limit spans the load, the scrolls and the pauses together; kLoadTimeout bounds the load
    // alone.
    watchdog(kTimeout);
}

QCoro::Task<> PageDelegate::work(EngineDriver *driver, QString address)
{
    co_await run(*driver, address);
    end(kDone);
}

QCoro::Task<> PageDelegate::run(EngineDriver &driver, QString address)
{
    const auto started = Clock::now();
    try {
        // Handlers are tried in order, so EngineError stands first to have its own description
        // printed.
        co_await driver.load(address, kLoadTimeout);
    } catch (const EngineError &error) {
        print(QStringLiteral("LOAD FAILED: ") + error.errorDescription() + QStringLiteral("  url=") + addressOf(driver));
        co_return;
    } catch (const std::exception &error) {
        print(QStringLiteral("LOAD FAILED: ") + QString::fromUtf8(error.what()) + QStringLiteral("  url=") +
              addressOf(driver));
        co_return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The address is read back from the view, so after a redirect it can differ from the one
    // typed.
    print(QString::asprintf("loaded in %.1fs: ", seconds) + addressOf(driver));
    print(QStringLiteral("title: ") + driver.webView().title());

    const qint64 scrolls = scrollCount(option(QStringLiteral("--scrolls")));
    const double pause = pauseSeconds(option(QStringLiteral("--pause")));
    const bool each = flag(QStringLiteral("--each"));
    const QString link = option(QStringLiteral("--link")).value_or(QString());
    const bool strict = flag(QStringLiteral("--strict"));
    const std::optional<QString> own = ownScript(option(QStringLiteral("--js")));

    Reading reading;
    // A script of the user's own takes the reader's place, so "--link" and "--strict" then have no
    // effect.
    reading.script = own ? *own : reader(link, strict);
    reading.functionBody = own && isFunctionBody(*own);
    reading.query.text = option(QStringLiteral("--text")).value_or(QString());
    reading.query.more = true;

    co_await driver.pause(kSettle);
    Found found;
    // There is one step more than there are scrolls: with 3 scrolls, "--each" reads at steps 0, 1,
    // 2 and 3, otherwise just at step 3. With 0 scrolls the page is read once as it loaded.
    for (qint64 step = 0; step <= scrolls; ++step) {
        if (step == scrolls || each)
            co_await readPage(driver, reading, step, found);
        // Nothing would read the page after a scroll in the last step, so that step has none. The
        // pause gives the page time to load more before the next reading.
        if (step < scrolls) {
            co_await driver.eval(kScroll);
            co_await driver.pause(pause);
        }
    }
    printSummary(found.all);
    // With no results at all, the start of the page's text can show what was loaded instead, such
    // as a consent or error page.
    if (found.all.isEmpty())
        print(QStringLiteral("page text: ") + co_await driver.eval(kPageText));
}
