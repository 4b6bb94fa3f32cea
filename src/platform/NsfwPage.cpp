#include "platform/NsfwPage.h"

#include "platform/Cancel.h"
#include "platform/PageHost.h"
#include "platform/SignalWait.h"
#include "platform/WebPage.h"
#include "platform/WebSetup.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

const QStringList NsfwPage::kFiles{
    QStringLiteral("tf.min.js"),
    QStringLiteral("nsfwjs.min.js"),
    QStringLiteral("mobilenet_v2/model.min.js"),
    QStringLiteral("mobilenet_v2/group1-shard1of1.min.js"),
};

const QStringList NsfwPage::kWasmFiles{
    QStringLiteral("tf-backend-wasm.min.js"),
    QStringLiteral("tfjs-backend-wasm-simd.wasm"),
    QStringLiteral("tfjs-backend-wasm.wasm"),
};

const QString NsfwPage::kWasmBackend = QStringLiteral("wasm");

// Of the model's five classes only these two are explicit. "Sexy" is suggestive but not
// pornographic (swimwear, lingerie, poses); counting it would hide ordinary beach, fashion and
// fitness pictures in the default "hide" mode. Drawing and Neutral are harmless.
const QStringList NsfwPage::kExplicit{QStringLiteral("Porn"), QStringLiteral("Hentai")};

namespace {

// A picture takes about a tenth of a second on the WebAssembly backend: its answer is looked
// for often, or the wait for the next look would cost about as much again.
constexpr auto kPoll = 5ms;

bool wasmComplete(const QString &folder)
{
    const QDir dir(folder);
    return std::all_of(NsfwPage::kWasmFiles.cbegin(), NsfwPage::kWasmFiles.cend(),
                       [&dir](const QString &file) { return QFileInfo(dir.filePath(file)).isFile(); });
}

QString pageHtml(bool wasm)
{
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">");
    for (const QString &file : NsfwPage::kFiles) {
        // nsfwjs reads the model from the globals its model scripts set, so they come first;
        // the WebAssembly backend registers itself with the main script, so it follows that.
        if (file == u"nsfwjs.min.js")
            continue;
        html += QStringLiteral("<script src=\"%1\"></script>").arg(file);
        if (wasm && file == u"tf.min.js")
            html += QStringLiteral("<script src=\"%1\"></script>").arg(NsfwPage::kWasmFiles.first());
    }
    html += QStringLiteral("<script src=\"nsfwjs.min.js\"></script></head><body></body></html>");
    return html;
}

// The WebAssembly backend reads its binary from the page's folder (a file address, which its
// loader reads through XMLHttpRequest: fetch() takes no file addresses). When it can't start,
// the model runs on the best of the other backends. The first classification builds the
// backend's kernels, so one blank picture goes through before the model counts as loaded.
const QString kLoadScript = QStringLiteral(R"(
if (typeof tf === 'undefined' || typeof nsfwjs === 'undefined') throw new Error('the scripts are missing');
if (tf.wasm && tf.findBackendFactory('wasm')) {
    tf.wasm.setWasmPaths(new URL('.', document.baseURI).href);
    let started = false;
    try { started = await tf.setBackend('wasm'); } catch (e) { started = false; }
    if (!started) {
        tf.removeBackend('wasm');
        console.warn('the WebAssembly backend did not start');
    }
}
await tf.ready();
window.mviModel = await nsfwjs.load('MobileNetV2');
const blank = document.createElement('canvas');
blank.width = 32;
blank.height = 32;
await window.mviModel.classify(blank, 1);
return tf.getBackend();
)");

const QString kScoreScript = QStringLiteral(R"(
const picture = new Image();
picture.src = P;
await picture.decode();
const found = await window.mviModel.classify(picture, 5);
return JSON.stringify(found);
)");

} // namespace

bool NsfwPage::complete(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    for (const QString &file : kFiles) {
        if (!QFileInfo(dir.filePath(file)).isFile())
            return false;
    }
    return true;
}

NsfwPage::NsfwPage(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_page(new WebPage(WebSetup::profile(), this))
{
    // A page without a view gets no animation frames and throttled timers; the classifier draws
    // nothing, so its view is a small one.
    if (PageHost *host = PageHost::current())
        host->placeSmall(m_page->page());
}

NsfwPage::~NsfwPage() = default;

QCoro::Task<QString> NsfwPage::load()
{
    const QPointer<NsfwPage> self(this);
    WebPage *page = m_page;
    page->setHtml(pageHtml(wasmComplete(m_folder)), QUrl::fromLocalFile(QDir(m_folder).absolutePath() + u'/'));
    const bool loaded = co_await SignalWait(page, &WebPage::navigationFinished, std::chrono::seconds(kLoadSeconds));
    if (!self)
        co_return QStringLiteral("the page went away");
    if (!loaded)
        co_return QStringLiteral("the page didn't load");
    auto starting = call(kLoadScript, QByteArray(), kLoadSeconds);
    const std::optional<QString> backend = co_await starting;
    if (!backend)
        co_return QStringLiteral("the classifier didn't start");
    if (self)
        m_backend = *backend;
    co_return QString();
}

QCoro::Task<std::optional<float>> NsfwPage::score(QByteArray encoded)
{
    auto scoring = call(kScoreScript, encoded, kScoreSeconds);
    const std::optional<QString> answer = co_await scoring;
    if (!answer)
        co_return std::nullopt;
    co_return explicitScore(answer->toUtf8());
}

std::optional<float> NsfwPage::explicitScore(const QByteArray &answer)
{
    const QJsonArray found = QJsonDocument::fromJson(answer).array();
    if (found.isEmpty())
        return std::nullopt;
    float sum = 0;
    for (const QJsonValue &each : found) {
        const QJsonObject prediction = each.toObject();
        if (kExplicit.contains(prediction.value(QStringLiteral("className")).toString()))
            sum += float(prediction.value(QStringLiteral("probability")).toDouble());
    }
    return sum;
}

QCoro::Task<std::optional<QString>> NsfwPage::call(QString body, QByteArray picture, int seconds)
{
    const QPointer<NsfwPage> self(this);
    QList<QPair<QString, QJsonValue>> arguments;
    if (!picture.isEmpty())
        arguments.append({QStringLiteral("P"), QString::fromLatin1("data:image/png;base64," + picture.toBase64())});
    WebPage *page = m_page;
    // The page's one thread is ours, and the model's start holds it for long stretches: longer
    // than a look is usually given on a busy machine. Each look may wait for the page as long
    // as the whole call may take.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const auto left = [deadline] {
        return std::max(std::chrono::milliseconds(1),
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    };
    auto starting = page->startCall(body, arguments, left());
    const WebPage::Started started = co_await starting;
    const QString id = started.id;
    if (!self || id.isEmpty())
        co_return std::nullopt;
    const CancelToken never = CancelToken::none();
    for (;;) {
        if (!self)
            co_return std::nullopt;
        auto looking = page->lookAt(id, left());
        const WebPage::Call state = co_await looking;
        if (state.state == WebPage::Call::State::ok)
            co_return state.value;
        if (state.state != WebPage::Call::State::pending || std::chrono::steady_clock::now() >= deadline)
            co_return std::nullopt;
        auto pause = never.sleep(kPoll);
        co_await pause;
    }
}
