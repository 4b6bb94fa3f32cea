#include "platform/NsfwPage.h"

#include "platform/Cancel.h"
#include "platform/HeapTrim.h"
#include "platform/PageHost.h"
#include "platform/SignalWait.h"
#include "platform/WebPage.h"
#include "platform/WebSetup.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace std::chrono_literals;

// The page's scripts sit in the static core library, whose registration object the linker
// would drop as unreferenced; initialising them by name keeps them in. Outside any namespace,
// as the macro declares the registration function where it stands.
static void registerScripts()
{
    Q_INIT_RESOURCE(nsfw);
}

namespace {
// TensorFlow.js's layers, which read any model they know: the page reads this one itself and
// loads them only for a model it can't read.
const QString kLayersFile = QStringLiteral("tf-layers.es2017.min.js");
} // namespace

// TensorFlow.js's parts that the model needs, and no more: its core, its backend in plain
// script (where the WebAssembly one can't run) and its layers, for a model the page can't read
// itself; then the model's scripts. Its browser bundle would bring its GPU backend, its
// converter and its data pipelines too, half of what the page would read at its start, and
// none of it used here.
const QStringList NsfwPage::kFiles{
    QStringLiteral("tf-core.es2017.min.js"),
    QStringLiteral("tf-backend-cpu.es2017.min.js"),
    kLayersFile,
    QStringLiteral("mobilenet_v2/model.min.js"),
    QStringLiteral("mobilenet_v2/group1-shard1of1.min.js"),
};

const QStringList NsfwPage::kWasmFiles{
    QStringLiteral("tf-backend-wasm.es2017.min.js"),
    QStringLiteral("tfjs-backend-wasm-simd.wasm"),
    QStringLiteral("tfjs-backend-wasm.wasm"),
};

const QString NsfwPage::kWasmBackend = QStringLiteral("wasm");

// Of the model's five classes only these two are explicit. "Sexy" is suggestive but not
// pornographic (swimwear, lingerie, poses); counting it would hide ordinary beach, fashion and
// fitness pictures in the default "hide" mode. Drawing and Neutral are harmless.
const QStringList NsfwPage::kExplicit{QStringLiteral("Porn"), QStringLiteral("Hentai")};

namespace {

// A small picture takes about a twentieth of a second on the WebAssembly backend: its answer
// is looked for often, or the wait for the next look would cost about as much again.
constexpr auto kPoll = 5ms;

// The page's one thread is ours, and the model's start holds it for long stretches: longer
// than a look is usually given on a busy machine. Each look may wait for the page as long as
// the whole call may take.
std::chrono::milliseconds left(std::chrono::steady_clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
}

// Which of the WebAssembly backend's files the folder holds: the script and at least one of
// its binaries make it worth starting.
struct Wasm {
    bool script = false;
    bool simd = false;
    bool plain = false;
    [[nodiscard]] bool usable() const { return script && (simd || plain); }
};

Wasm wasmIn(const QString &folder)
{
    const QDir dir(folder);
    const auto has = [&dir](const QString &file) { return QFileInfo(dir.filePath(file)).isFile(); };
    return Wasm{has(NsfwPage::kWasmFiles.at(0)), has(NsfwPage::kWasmFiles.at(1)), has(NsfwPage::kWasmFiles.at(2))};
}

// The model's folder holds its script and the scripts of its weights; the page reads the
// weights' scripts as text (nsfwLoad.js), and runs the rest.
const QString kModelFolder = QStringLiteral("mobilenet_v2/");
const QString kModelScript = kModelFolder + QStringLiteral("model.min.js");

// The page's own scripts, compiled in: the model reader, the loader and the scorer. They only
// define what the calls below run, so they load with the page, each under its own address:
// a script error or warning names its file and line.
const QString kOwnScripts = QStringLiteral("qrc:///nsfw/scripts/");
const QStringList kOwnScriptNames{
    QStringLiteral("nsfwModel.js"),
    QStringLiteral("nsfwLoad.js"),
    QStringLiteral("nsfwScore.js"),
};

QString pageHtml(bool wasm)
{
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">");
    for (const QString &file : NsfwPage::kFiles) {
        if ((file.startsWith(kModelFolder) && file != kModelScript) || file == kLayersFile)
            continue;
        html += QStringLiteral("<script src=\"%1\"></script>").arg(file);
        // The WebAssembly backend registers itself with the core, so it follows that.
        if (wasm && file == NsfwPage::kFiles.first())
            html += QStringLiteral("<script src=\"%1\"></script>").arg(NsfwPage::kWasmFiles.first());
    }
    for (const QString &name : kOwnScriptNames)
        html += QStringLiteral("<script src=\"%1\"></script>").arg(kOwnScripts + name);
    html += QStringLiteral("</head><body></body></html>");
    return html;
}

// A load of the page starts the model (nsfwLoad.js); each picture goes to the scorer
// (nsfwScore.js) as its pixels.
const QString kLoadCall = QStringLiteral("return await window.mviLoad(F, V, M, L);");
const QString kScoreCall = QStringLiteral("return await window.mviScore(P, W, H);");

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

QByteArray NsfwPage::identity(const QString &folder)
{
    QByteArray identity;
    if (folder.isEmpty())
        return identity;
    const QDir dir(folder);
    for (const QString &file : kFiles + kWasmFiles) {
        const QFileInfo info(dir.filePath(file));
        identity += file.toUtf8() + ' ' + QByteArray::number(info.exists() ? info.size() : -1) + ' '
                    + QByteArray::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0) + '\n';
    }
    return identity;
}

NsfwPage::NsfwPage(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_page(new WebPage(WebSetup::profile(), this))
    , m_rest(new QTimer(this))
{
    static std::once_flag registered;
    std::call_once(registered, registerScripts);
    // A page without a view gets no animation frames and throttled timers; the classifier draws
    // nothing, so its view is a small one.
    if (PageHost *host = PageHost::current())
        host->placeSmall(m_page->page());
    m_rest->setSingleShot(true);
    m_rest->setInterval(kRestAfter);
    connect(m_rest, &QTimer::timeout, this, &NsfwPage::rest);
}

NsfwPage::~NsfwPage() = default;

bool NsfwPage::resting() const
{
    return m_page->discarded();
}

void NsfwPage::setRestAfter(std::chrono::milliseconds after)
{
    m_rest->setInterval(after);
}

void NsfwPage::rest()
{
    if (m_working > 0)
        return;
    if (m_page->putAway())
        m_ready = false;
}

QCoro::Task<QString> NsfwPage::load()
{
    const QPointer<NsfwPage> self(this);
    // Pictures that find the page resting together wait for one load, and take what it met.
    if (m_loading) {
        if (!co_await SignalWait(this, &NsfwPage::loadEnded))
            co_return QStringLiteral("the page went away");
        co_return m_loadProblem;
    }
    // A load that failed once fails again for as long as it takes (up to kLoadSeconds) while
    // every picture waits on it: the run does without the classifier instead.
    if (!m_loadProblem.isEmpty())
        co_return m_loadProblem;
    m_rest->stop();
    ++m_working;
    m_loading = true;
    auto loading = loadPage();
    const QString problem = co_await loading;
    if (self) {
        --m_working;
        m_loading = false;
        m_loadProblem = problem;
        m_ready = problem.isEmpty();
        if (m_ready && m_working == 0)
            m_rest->start();
        // Nothing will run in the page again: its content process goes now.
        if (!m_ready)
            rest();
        emit loadEnded();
    }
    co_return problem;
}

QCoro::Task<QString> NsfwPage::loadPage()
{
    const QPointer<NsfwPage> self(this);
    WebPage *page = m_page;
    const Wasm wasm = wasmIn(m_folder);
    // Live again before it is in sight, for the load that takes the last one's place.
    page->setHtml(pageHtml(wasm.usable()), QUrl::fromLocalFile(QDir(m_folder).absolutePath() + u'/'));
    page->backInSight();
    const bool loaded = co_await SignalWait(page, &WebPage::navigationFinished, std::chrono::seconds(kLoadSeconds));
    if (!self)
        co_return QStringLiteral("the page went away");
    if (!loaded)
        co_return QStringLiteral("the page didn't load");
    auto starting = call(kLoadCall,
                         {{QStringLiteral("F"), m_fold}, {QStringLiteral("V"), wasm.simd}, {QStringLiteral("M"), kModelFolder},
                          {QStringLiteral("L"), kLayersFile}},
                         kLoadSeconds);
    const std::optional<QString> answer = co_await starting;
    if (!answer)
        co_return QStringLiteral("the classifier didn't start");
    const QJsonObject started = QJsonDocument::fromJson(answer->toUtf8()).object();
    const QString backend = started.value(QStringLiteral("backend")).toString();
    if (backend.isEmpty())
        co_return QStringLiteral("the classifier didn't say where it runs");
    if (self) {
        m_backend = backend;
        m_simd = started.value(QStringLiteral("simd")).toBool();
        m_folded = started.value(QStringLiteral("folded")).toBool();
    }
    co_return QString();
}

QImage NsfwPage::prepared(const QImage &picture)
{
    if (picture.isNull())
        return {};
    // A browser keeps a decoded picture's colours multiplied by their opacity and divides
    // them out again when a script reads them: a see-through pixel's colour comes back as the
    // same round trip leaves it, a wholly transparent one's as black.
    return picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied).convertToFormat(QImage::Format_RGBA8888);
}

QCoro::Task<std::optional<float>> NsfwPage::score(QImage picture)
{
    const QPointer<NsfwPage> self(this);
    if (!m_ready) {
        auto loading = load();
        const QString problem = co_await loading;
        if (!self || !problem.isEmpty())
            co_return std::nullopt;
    }
    m_rest->stop();
    ++m_working;
    auto scoring = scorePage(std::move(picture));
    const std::optional<float> score = co_await scoring;
    if (self && --m_working == 0)
        m_rest->start();
    // Each picture goes to the page as a large text: a sweep over a grid leaves the heap
    // holding a great deal, given back once the pictures stop coming.
    HeapTrim::soon();
    co_return score;
}

QCoro::Task<std::optional<float>> NsfwPage::scorePage(QImage picture)
{
    if (picture.format() != QImage::Format_RGBA8888)
        picture = prepared(picture);
    if (picture.isNull())
        co_return std::nullopt;
    const QPointer<NsfwPage> self(this);
    // Every picture asked for is handed in, so the ones after it get their turn.
    const quint64 turn = m_asked++;
    while (turn != m_handed || m_inPage >= kInPage) {
        // Ends unsignalled only when the page itself has gone.
        if (!co_await SignalWait(this, &NsfwPage::moved))
            co_return std::nullopt;
    }
    const int width = picture.width();
    const int height = picture.height();
    QByteArray rgb(qsizetype(width) * height * 3, Qt::Uninitialized);
    char *out = rgb.data();
    for (int y = 0; y < height; ++y) {
        const uchar *row = picture.constScanLine(y);
        for (int x = 0; x < width; ++x, row += 4) {
            *out++ = char(row[0]);
            *out++ = char(row[1]);
            *out++ = char(row[2]);
        }
    }
    const QList<QPair<QString, QJsonValue>> arguments{
        {QStringLiteral("P"), QString::fromLatin1(rgb.toBase64())},
        {QStringLiteral("W"), width},
        {QStringLiteral("H"), height},
    };
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScoreSeconds);
    // The page takes its calls in the order they are made, and the model runs within the
    // call's start: the start answers once the picture is classified, and the next picture
    // waits in the page meanwhile.
    ++m_handed;
    ++m_inPage;
    auto starting = m_page->startCall(kScoreCall, arguments, left(deadline));
    emit moved();
    const WebPage::Started started = co_await starting;
    if (!self)
        co_return std::nullopt;
    --m_inPage;
    emit moved();
    auto settling = settled(started, deadline);
    const std::optional<QString> answer = co_await settling;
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

QCoro::Task<std::optional<QString>> NsfwPage::call(QString body, QList<QPair<QString, QJsonValue>> arguments,
                                                   int seconds)
{
    const QPointer<NsfwPage> self(this);
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto starting = m_page->startCall(body, arguments, left(deadline));
    const WebPage::Started started = co_await starting;
    if (!self)
        co_return std::nullopt;
    auto settling = settled(started, deadline);
    co_return co_await settling;
}

QCoro::Task<std::optional<QString>> NsfwPage::settled(WebPage::Started started, Deadline deadline)
{
    const QPointer<NsfwPage> self(this);
    WebPage *page = m_page;
    const QString id = started.id;
    if (id.isEmpty())
        co_return std::nullopt;
    const CancelToken never = CancelToken::none();
    for (;;) {
        if (!self)
            co_return std::nullopt;
        auto looking = page->lookAt(id, left(deadline));
        const WebPage::Call state = co_await looking;
        if (state.state == WebPage::Call::State::ok)
            co_return state.value;
        if (state.state != WebPage::Call::State::pending || std::chrono::steady_clock::now() >= deadline)
            co_return std::nullopt;
        auto pause = never.sleep(kPoll);
        co_await pause;
    }
}
