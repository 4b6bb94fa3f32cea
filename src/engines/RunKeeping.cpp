#include "engines/Engines.h"

#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineError.h"
#include "runtime/Log.h"
#include "runtime/RawHit.h"

#include <exception>
#include <functional>

// Scripts that page through a site's service keep the rows they gathered so far in a page
// global, so a page that hangs or fails late costs only what came after it.
namespace {
const QString kForget = QStringLiteral("window.__mvGathered = undefined; 'ok'");
const QString kGathered = QStringLiteral("(() => { const rows = window.__mvGathered; "
                                         "return Array.isArray(rows) && rows.length ? JSON.stringify(rows) : ''; })()");

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const EngineError &error) {
        return error.errorDescription();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("the engine failed");
    }
}
} // namespace

QCoro::Task<> Engines::runKeeping(EngineDriver &driver, QString script, Query query, double timeout,
                                  std::function<void(const QString &)> take)
{
    // A global left by an earlier script on this page must not pass for this one's rows.
    co_await driver.eval(kForget);
    std::exception_ptr failure;
    QString answer;
    try {
        answer = co_await driver.run(script, query, timeout);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        take(answer);
        co_return;
    }
    driver.token.check();
    const QString gathered = co_await driver.eval(kGathered);
    if (!gathered.isEmpty()) {
        Log::write(QStringLiteral("%1: %2; answering the %3 rows gathered before it")
                       .arg(driver.engine().name, describe(failure), QString::number(RawHit::list(gathered).size())));
        take(gathered);
    }
    // The rows stand, and the engine still ends with what went wrong.
    std::rethrow_exception(failure);
}
