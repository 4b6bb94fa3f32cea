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

using namespace std::chrono_literals;

// TensorFlow.js's parts that the model needs, and no more: its core, its backend in plain
// script (where the WebAssembly one can't run) and its layers, which read the model; then the
// model's scripts. Its browser bundle would bring its GPU backend, its converter and its data
// pipelines too, half of what the page would read at its start, and none of it used here.
const QStringList NsfwPage::kFiles{
    QStringLiteral("tf-core.es2017.min.js"),
    QStringLiteral("tf-backend-cpu.es2017.min.js"),
    QStringLiteral("tf-layers.es2017.min.js"),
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
// weights' scripts as text (kLoadScript), and runs the rest.
const QString kModelFolder = QStringLiteral("mobilenet_v2/");
const QString kModelScript = kModelFolder + QStringLiteral("model.min.js");

QString pageHtml(bool wasm)
{
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">");
    for (const QString &file : NsfwPage::kFiles) {
        if (file.startsWith(kModelFolder) && file != kModelScript)
            continue;
        html += QStringLiteral("<script src=\"%1\"></script>").arg(file);
        // The WebAssembly backend registers itself with the core, so it follows that.
        if (wasm && file == NsfwPage::kFiles.first())
            html += QStringLiteral("<script src=\"%1\"></script>").arg(NsfwPage::kWasmFiles.first());
    }
    html += QStringLiteral("</head><body></body></html>");
    return html;
}

// The WebAssembly backend reads its binary from the page's folder (a file address, which its
// loader reads through XMLHttpRequest: fetch() takes no file addresses). It takes the binary
// with vector instructions where the browser runs them (V: that binary is there), else, or
// when that one doesn't start, the plain one; when neither starts, the model runs on the
// backend in plain script.
//
// The model is the one nsfwjs ships, read from the global its model script sets and from the
// text of its weights' scripts, and it is run as nsfwjs runs it (below) without nsfwjs's own
// script: that script brings a second copy of TensorFlow.js, whose start costs a third of the
// page's and registers every kernel again, and its load runs the model once on an empty
// picture that nothing reads.
//
// The model runs each batch normalisation after its convolution as a step of its own, and on
// the WebAssembly backend those steps cost more than the convolutions themselves. With F set,
// each convolution followed by a batch normalisation (and a ReLU) becomes one fused
// convolution whose weights hold the normalisation, and the zero padding before a convolution
// becomes that convolution's own padding: the same arithmetic in fewer steps. A model of
// another shape keeps its own steps, and so does one whose folded form answers a probe
// differently. The probe is a small picture, compared where the folded steps end: what follows
// is the same both ways, and only that needs the model's side. It also builds the fused
// steps' kernels, so the first picture pays nothing for them.
const QString kLoadScript = QStringLiteral(R"(
if (typeof tf === 'undefined' || !tf.loadLayersModel) throw new Error('the scripts are missing');
if (tf.wasm && tf.findBackendFactory('wasm')) {
    tf.wasm.setWasmPaths(new URL('.', document.baseURI).href);
    const start = async () => {
        try { return await tf.setBackend('wasm'); } catch (e) { return false; }
    };
    if (!V) tf.env().set('WASM_HAS_SIMD_SUPPORT', false);
    let started = await start();
    if (!started && (await tf.env().getAsync('WASM_HAS_SIMD_SUPPORT')) === true) {
        console.warn('the WebAssembly binary with vector instructions did not start');
        tf.env().set('WASM_HAS_SIMD_SUPPORT', false);
        started = await start();
    }
    if (!started) {
        tf.removeBackend('wasm');
        console.warn('the WebAssembly backend did not start');
    }
}
await tf.ready();

// Base64 to bytes, for the model's weights and for every picture: one function for the page's
// whole life, so that the browser compiles its loop after a few pictures instead of reading a
// new copy of it for each one.
window.mviBytes = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
};
// The model's weights as its scripts hold them: the script of each shard (in the model's
// folder M, named by the shard) holds its bytes as one base64 text. The page reads it as text
// instead of running it: so nothing is compiled, and the text goes once decoded, where the
// script's global would keep it, and the browser the script's source, for the page's life.
const shard = (path) => new Promise((resolve, reject) => {
    const missing = () => reject(new Error('the weights of ' + path + ' are missing'));
    const request = new XMLHttpRequest();
    request.open('GET', M + path + '.min.js');
    request.onload = () => {
        const found = /exports="([A-Za-z0-9+\/=]*)(?=")/.exec(request.responseText);
        if (found) resolve(found[1]); else missing();
    };
    request.onerror = missing;
    request.send();
});
const json = window.model;
if (!json || !json.modelTopology || !Array.isArray(json.weightsManifest)) throw new Error('the model script is missing');
const specs = [];
const parts = [];
for (const group of json.weightsManifest) {
    for (const path of group.paths)
        parts.push(window.mviBytes(await shard(path)));
    specs.push(...group.weights);
}
const data = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
let at = 0;
for (const part of parts) {
    data.set(part, at);
    at += part.length;
}
const net = await tf.loadLayersModel(tf.io.fromMemory({
    modelTopology: json.modelTopology, weightSpecs: specs, weightData: data.buffer,
    format: json.format, generatedBy: json.generatedBy, convertedBy: json.convertedBy }));
if (net.inputs.length !== 1 || net.outputs.length !== 1) throw new Error('the model has more than one input or output');
// nsfwjs's classes, in the order of the model's answer.
const classes = ['Drawing', 'Hentai', 'Neutral', 'Porn', 'Sexy'];
if (net.outputs[0].shape[net.outputs[0].shape.length - 1] !== classes.length)
    throw new Error('the model answers for another number of classes');
// The side nsfwjs stretches every picture to for this model.
const side = 224;
const backend = tf.getBackend();
const simd = backend === 'wasm' && (await tf.env().getAsync('WASM_HAS_SIMD_SUPPORT')) === true;

// The model's steps, each convolution that a batch normalisation follows folded into one when
// `fold` is set; null for a model this doesn't know how to run.
const stepsOf = (fold) => {
    const lastAxis = (axis, rank) => axis === -1 || axis === rank - 1;
    const only = (layer) => layer.outboundNodes.length === 1 ? layer.outboundNodes[0].outboundLayer : null;
    const source = (layer) => layer.inboundNodes.length === 1 ? layer.inboundNodes[0].inboundLayers : null;
    const foldable = (layer) => {
        const kind = layer.getClassName();
        const config = layer.getConfig();
        const norm = only(layer);
        const from = source(layer);
        return fold && (kind === 'Conv2D' || kind === 'DepthwiseConv2D') && norm
            && norm.getClassName() === 'BatchNormalization' && config.activation === 'linear'
            && config.dataFormat === 'channelsLast' && from && from.length === 1;
    };
    // Zero padding whose one reader is a foldable convolution without padding of its own.
    const padding = new Map();
    for (const layer of net.layers) {
        if (layer.getClassName() !== 'ZeroPadding2D' || !fold) continue;
        const reader = only(layer);
        const config = layer.getConfig();
        const from = source(layer);
        if (!reader || !foldable(reader) || reader.getConfig().padding !== 'valid' || config.dataFormat !== 'channelsLast'
            || !from || from.length !== 1)
            continue;
        const [rows, columns] = config.padding;
        padding.set(layer, [[0, 0], [rows[0], rows[1]], [columns[0], columns[1]], [0, 0]]);
    }
    const steps = [];
    const done = new Set();
    for (const layer of net.layers) {
        if (done.has(layer) || padding.has(layer)) continue;
        const from = source(layer);
        if (!from) return null;
        const kind = layer.getClassName();
        const config = layer.getConfig();
        if (foldable(layer)) {
            const norm = only(layer);
            const nc = norm.getConfig();
            if (!lastAxis(nc.axis, 4) || !nc.center || !nc.scale) return null;
            const relu = only(norm);
            const rc = relu && relu.getClassName() === 'ReLU' ? relu.getConfig() : null;
            const activation = rc && rc.maxValue == null ? 'relu' : (rc && rc.maxValue === 6 ? 'relu6' : null);
            const [gamma, beta, mean, variance] = norm.getWeights();
            const weights = layer.getWeights();
            const [filter, bias] = tf.tidy(() => {
                const scale = tf.div(gamma, tf.sqrt(tf.add(variance, nc.epsilon)));
                const kernel = weights[0];
                const shaped = kind === 'Conv2D' ? scale : tf.reshape(scale, [kernel.shape[2], kernel.shape[3]]);
                const start = weights.length > 1 ? weights[1] : tf.zerosLike(mean);
                return [tf.mul(kernel, shaped), tf.add(tf.mul(tf.sub(start, mean), scale), beta)];
            });
            const last = activation ? relu : norm;
            done.add(norm);
            if (activation) done.add(relu);
            const padded = padding.get(from[0]);
            const input = padded ? source(from[0])[0] : from[0];
            const pad = padded || config.padding;
            steps.push({ name: last.name, from: [input.name], folded: true, run: ([x]) => {
                const args = { x, filter, bias, strides: config.strides, pad, dataFormat: 'NHWC',
                               dilations: config.dilationRate, activation: activation || 'linear' };
                return kind === 'Conv2D' ? tf.fused.conv2d(args) : tf.fused.depthwiseConv2d(args);
            }});
        } else if (kind === 'InputLayer') {
            steps.push({ name: layer.name, from: [], run: (_, input) => input });
        } else {
            steps.push({ name: layer.name, from: from.map((l) => l.name),
                         run: (xs) => layer.apply(xs.length === 1 ? xs[0] : xs, { training: false }) });
        }
    }
    const output = net.outputs[0].sourceLayer.name;
    const run = (input, until = output) => tf.tidy(() => {
        const values = new Map();
        for (const step of steps) {
            const xs = step.from.map((name) => values.get(name));
            if (xs.some((x) => x === undefined)) throw new Error('a step came before its inputs');
            values.set(step.name, step.run(xs, input));
            if (step.name === until) break;
        }
        const value = values.get(until);
        if (value === undefined) throw new Error('the model has no step ' + until);
        return value;
    });
    // The last folded step: the two ways part at the folded steps only, and what follows
    // them is the same in both.
    run.lastFolded = steps.filter((step) => step.folded).map((step) => step.name).pop();
    return run;
};

let run = (input) => net.predict(input);
let folded = false;
if (F) {
    let fast = null;
    let plain = null;
    try { [fast, plain] = [stepsOf(true), stepsOf(false)]; } catch (e) { fast = null; }
    if (fast && plain && fast.lastFolded) {
        const probe = tf.randomUniform([1, 64, 64, 3], 0, 1, 'float32', 7);
        let apart = Infinity;
        try {
            const [a, b] = [plain(probe, fast.lastFolded), fast(probe, fast.lastFolded)];
            const gap = tf.tidy(() => tf.max(tf.abs(tf.sub(a, b))));
            apart = (await gap.data())[0];
            tf.dispose([a, b, gap]);
        } catch (e) {
            apart = Infinity;
        }
        probe.dispose();
        if (apart <= 1e-4) {
            run = fast;
            folded = true;
        } else {
            console.warn('the folded model answered a probe differently: ' + apart);
        }
    }
}

// A picture's confidences, as nsfwjs's classify() works them out: its pixels as numbers from
// 0 to 1, stretched to the model's side (bilinear, corners aligned) unless they have it, one
// answer for each class, most confident first.
window.mviClassify = async (picture) => {
    const answer = tf.tidy(() => {
        const scaled = tf.div(tf.cast(picture, 'float32'), tf.scalar(255));
        const sized = picture.shape[0] !== side || picture.shape[1] !== side
            ? tf.image.resizeBilinear(scaled, [side, side], true) : scaled;
        return run(tf.reshape(sized, [1, side, side, 3]));
    });
    const values = await answer.data();
    answer.dispose();
    return Array.from(values, (probability, index) => ({ className: classes[index], probability }))
        .sort((a, b) => b.probability - a.probability);
};
return JSON.stringify({ backend, simd, folded });
)");

// The picture arrives as its pixels, three bytes each (red, green, blue), row after row: what
// the page would read from the picture itself, without an encoding on one side and a decoding
// on the other.
const QString kScoreScript = QStringLiteral(R"(
const picture = tf.tensor3d(window.mviBytes(P), [H, W, 3], 'int32');
try {
    return JSON.stringify(await window.mviClassify(picture));
} finally {
    picture.dispose();
}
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
    auto starting = call(kLoadScript,
                         {{QStringLiteral("F"), m_fold}, {QStringLiteral("V"), wasm.simd}, {QStringLiteral("M"), kModelFolder}},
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
    auto starting = m_page->startCall(kScoreScript, arguments, left(deadline));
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
