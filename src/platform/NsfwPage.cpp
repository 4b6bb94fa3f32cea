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
// weights' scripts as text (kLoadScript), and runs the rest.
const QString kModelFolder = QStringLiteral("mobilenet_v2/");
const QString kModelScript = kModelFolder + QStringLiteral("model.min.js");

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
// the page reads the model's description itself, and each convolution followed by a batch
// normalisation (and a ReLU) becomes one fused convolution whose weights hold the
// normalisation, and the zero padding before a convolution becomes that convolution's own
// padding: the same arithmetic in fewer steps. Reading it takes a small part of what
// TensorFlow.js's layers take to build the model (they set every weight up before they are
// given the model's, and their script is the page's largest), so those are loaded (L) only
// for a model with a layer or a setting the page doesn't read, or without F, and run the
// model in its own steps. A small picture through the folded steps builds their kernels, so
// the first picture pays nothing for them.
const QString kLoadScript = QStringLiteral(R"(
if (typeof tf === 'undefined' || !tf.io || !tf.fused) throw new Error('the scripts are missing');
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
// nsfwjs's classes, in the order of the model's answer.
const classes = ['Drawing', 'Hentai', 'Neutral', 'Porn', 'Sexy'];
// The side nsfwjs stretches every picture to for this model.
const side = 224;
const backend = tf.getBackend();
const simd = backend === 'wasm' && (await tf.env().getAsync('WASM_HAS_SIMD_SUPPORT')) === true;

// The model's steps read straight from its description, each convolution that a batch
// normalisation follows folded into one; null for a model with a layer this doesn't read, a
// setting it reads that isn't written out (TensorFlow.js's layers fill those in), or a weight
// none of its steps uses, which then runs on TensorFlow.js's own layers. `weights` holds each
// weight's shape and numbers by its name; the tensors the steps hold go into `kept`.
const foldedSteps = (topology, weights, kept) => {
    const model = topology && topology.model_config;
    const config = model && model.class_name === 'Model' ? model.config : null;
    if (!config || !Array.isArray(config.layers) || !Array.isArray(config.input_layers)
        || !Array.isArray(config.output_layers) || config.input_layers.length !== 1 || config.output_layers.length !== 1)
        return null;
    const layers = config.layers;
    const byName = new Map(layers.map((layer) => [layer.name, layer]));
    // What each layer reads, and which layers read it.
    const sources = new Map();
    const readers = new Map(layers.map((layer) => [layer.name, []]));
    for (const layer of layers) {
        const nodes = layer.inbound_nodes || [];
        if (layer.class_name === 'InputLayer') {
            if (nodes.length !== 0) return null;
            sources.set(layer.name, []);
            continue;
        }
        if (nodes.length !== 1 || !Array.isArray(nodes[0]) || nodes[0].length === 0) return null;
        const from = [];
        for (const entry of nodes[0]) {
            if (!Array.isArray(entry) || !byName.has(entry[0]) || entry[1] !== 0 || entry[2] !== 0) return null;
            from.push(byName.get(entry[0]));
        }
        sources.set(layer.name, from);
        for (const source of from) readers.get(source.name).push(layer);
    }
    const only = (layer) => readers.get(layer.name).length === 1 ? readers.get(layer.name)[0] : null;
    const single = (layer) => sources.get(layer.name).length === 1;
    const used = new Set();
    const weight = (layer, name) => {
        const found = weights.get(layer.name + '/' + name);
        if (!found) throw new Error('the model has no weight ' + layer.name + '/' + name);
        used.add(layer.name + '/' + name);
        return found;
    };
    // The settings read below, each written out with a value of its kind.
    const flags = (c, ...names) => names.every((name) => typeof c[name] === 'boolean');
    const tensor = (layer, name) => {
        const { values, shape } = weight(layer, name);
        return keep(tf.tensor(values, shape, 'float32'));
    };
    const pair = (value) => Array.isArray(value) && value.length === 2 && value.every(Number.isInteger);
    const lastAxis = (axis) => axis === -1 || axis === 3;
    const relu = (layer) => {
        const c = layer && layer.class_name === 'ReLU' ? layer.config : null;
        if (!c || (c.negative_slope || 0) !== 0 || (c.threshold || 0) !== 0) return null;
        return c.max_value == null ? 'relu' : (c.max_value === 6 ? 'relu6' : null);
    };
    const convolution = (layer) => {
        const c = layer.config;
        return (layer.class_name === 'Conv2D' || (layer.class_name === 'DepthwiseConv2D' && c.depth_multiplier === 1))
            && single(layer) && flags(c, 'use_bias') && (c.groups == null || c.groups === 1)
            && c.data_format === 'channels_last' && (c.padding === 'same' || c.padding === 'valid')
            && pair(c.strides) && pair(c.dilation_rate);
    };
    // A convolution's kernel's name, and the step that runs it with `args`.
    const kernelOf = (layer) => layer.class_name === 'Conv2D' ? 'kernel' : 'depthwise_kernel';
    const convolving = (layer, args) => layer.class_name === 'Conv2D' ? ([x]) => tf.fused.conv2d({ x, ...args })
                                                                       : ([x]) => tf.fused.depthwiseConv2d({ x, ...args });
    // A zero padding's padding in the form tf.pad takes, or null.
    const zeroPadding = (layer) => {
        const c = layer.config;
        if (layer.class_name !== 'ZeroPadding2D' || c.data_format !== 'channels_last' || !Array.isArray(c.padding)
            || c.padding.length !== 2 || !c.padding.every(pair))
            return null;
        return [[0, 0], c.padding[0], c.padding[1], [0, 0]];
    };
    const normalisation = (layer) => layer && layer.class_name === 'BatchNormalization' && lastAxis(layer.config.axis)
        && flags(layer.config, 'center', 'scale') && Number.isFinite(layer.config.epsilon) && layer.config.epsilon >= 0;
    // A convolution whose one reader is a batch normalisation over its channels.
    const foldable = (layer) => convolution(layer) && layer.config.activation === 'linear' && normalisation(only(layer));
    // Zero padding whose one reader is a foldable convolution without padding of its own.
    const padding = new Map();
    for (const layer of layers) {
        const pad = zeroPadding(layer);
        const reader = pad && single(layer) ? only(layer) : null;
        if (reader && foldable(reader) && reader.config.padding === 'valid')
            padding.set(layer.name, pad);
    }
    const keep = (tensor) => { kept.add(tensor); return tensor; };
    const steps = [];
    const done = new Set();
    const defined = new Set();
    for (const layer of layers) {
        if (done.has(layer.name) || padding.has(layer.name)) continue;
        const from = sources.get(layer.name);
        let inputs = from;
        const c = layer.config;
        const kind = layer.class_name;
        let step = null;
        let name = layer.name;
        if (kind === 'InputLayer') {
            step = (_, input) => input;
        } else if (foldable(layer)) {
            const norm = only(layer);
            const nc = norm.config;
            const activation = relu(only(norm));
            const kernel = weight(layer, kernelOf(layer));
            const gamma = nc.scale ? weight(norm, 'gamma') : null;
            const beta = nc.center ? weight(norm, 'beta') : null;
            const [mean, variance] = [weight(norm, 'moving_mean'), weight(norm, 'moving_variance')];
            const start = c.use_bias ? weight(layer, 'bias') : null;
            // The kernel's last axis (its last two, for a depthwise one) runs over the channels
            // the normalisation scales.
            const channels = kind === 'Conv2D' ? kernel.shape[3] : kernel.shape[2] * kernel.shape[3];
            if (kernel.shape.length !== 4 || [gamma, beta, mean, variance, start].some((w) => w && w.values.length !== channels))
                return null;
            const scale = new Float64Array(channels);
            const shift = new Float32Array(channels);
            for (let i = 0; i < channels; ++i) {
                scale[i] = (gamma ? gamma.values[i] : 1) / Math.sqrt(variance.values[i] + nc.epsilon);
                shift[i] = ((start ? start.values[i] : 0) - mean.values[i]) * scale[i] + (beta ? beta.values[i] : 0);
            }
            const filter = keep(tf.tensor(scaledBy(kernel.values, scale), kernel.shape, 'float32'));
            const bias = keep(tf.tensor1d(shift, 'float32'));
            done.add(norm.name);
            if (activation) done.add(only(norm).name);
            name = activation ? only(norm).name : norm.name;
            const padded = padding.get(from[0].name);
            const input = padded ? sources.get(from[0].name)[0] : from[0];
            const pad = padded || c.padding;
            inputs = [input];
            step = convolving(layer, { filter, bias, strides: c.strides, pad, dataFormat: 'NHWC',
                                       dilations: c.dilation_rate, activation: activation || 'linear' });
            step.folded = true;
        } else if (convolution(layer) && (c.activation === 'linear' || c.activation === 'relu')) {
            step = convolving(layer, { filter: tensor(layer, kernelOf(layer)), bias: c.use_bias ? tensor(layer, 'bias') : undefined,
                                       strides: c.strides, pad: c.padding, dataFormat: 'NHWC', dilations: c.dilation_rate,
                                       activation: c.activation });
        } else if (zeroPadding(layer)) {
            const pad = zeroPadding(layer);
            step = ([x]) => tf.pad(x, pad);
        } else if (normalisation(layer)) {
            const [mean, variance] = [tensor(layer, 'moving_mean'), tensor(layer, 'moving_variance')];
            const beta = c.center ? tensor(layer, 'beta') : undefined;
            const gamma = c.scale ? tensor(layer, 'gamma') : undefined;
            step = ([x]) => tf.batchNorm(x, mean, variance, beta, gamma, c.epsilon);
        } else if (kind === 'ReLU' && relu(layer)) {
            step = relu(layer) === 'relu' ? ([x]) => tf.relu(x) : ([x]) => tf.relu6(x);
        } else if (kind === 'Add' && from.length >= 2) {
            step = (xs) => tf.addN(xs);
        } else if (kind === 'AveragePooling2D' && c.data_format === 'channels_last' && pair(c.pool_size)
                   && pair(c.strides) && (c.padding === 'same' || c.padding === 'valid')) {
            step = ([x]) => tf.avgPool(x, c.pool_size, c.strides, c.padding);
        } else if (kind === 'GlobalAveragePooling2D' && c.data_format === 'channels_last') {
            step = ([x]) => tf.mean(x, [1, 2]);
        } else if (kind === 'Flatten' && (c.data_format == null || c.data_format === 'channels_last')) {
            step = ([x]) => tf.reshape(x, [x.shape[0], -1]);
        } else if (kind === 'Dropout') {
            step = ([x]) => x;
        } else if (kind === 'Dense' && ['linear', 'relu', 'softmax'].includes(c.activation) && flags(c, 'use_bias')
                   && weight(layer, 'kernel').shape.length === 2 && weight(layer, 'kernel').shape[1] === c.units) {
            const kernel = tensor(layer, 'kernel');
            const bias = c.use_bias ? tensor(layer, 'bias') : undefined;
            const activation = c.activation === 'relu' ? 'relu' : 'linear';
            step = ([x]) => {
                const flat = x.rank === 2 ? x : tf.reshape(x, [-1, x.shape[x.rank - 1]]);
                const product = tf.fused.matMul({ a: flat, b: kernel, bias, activation });
                const shaped = x.rank === 2 ? product : tf.reshape(product, [...x.shape.slice(0, -1), c.units]);
                return c.activation === 'softmax' ? tf.softmax(shaped) : shaped;
            };
        }
        if (!step || (inputs.length !== 1 && kind !== 'Add' && kind !== 'InputLayer')) return null;
        if (inputs.some((source) => !defined.has(source.name))) return null;
        defined.add(name);
        steps.push({ name, from: inputs.map((source) => source.name), run: step });
    }
    const [output, node, index] = Array.isArray(config.output_layers[0]) ? config.output_layers[0] : [];
    const last = byName.get(output);
    if (!defined.has(output) || node !== 0 || index !== 0 || !last || last.class_name !== 'Dense'
        || last.config.units !== classes.length || used.size !== weights.size)
        return null;
    const run = (input, until = output) => tf.tidy(() => {
        const values = new Map();
        for (const step of steps) {
            values.set(step.name, step.run(step.from.map((name) => values.get(name)), input));
            if (step.name === until) break;
        }
        return values.get(until);
    });
    // The last folded step: where the warm-up ends, as the steps after it (the pooling over the
    // whole picture and the classes) need the model's side.
    run.lastFolded = steps.filter((step) => step.run.folded).map((step) => step.name).pop();
    return run;
};

// The loops over every weight's numbers, each a function of its own that the browser compiles
// after its first few weights instead of running the whole load's code slowly.
const dequantized = (steps, step, min) => {
    const values = new Float32Array(steps.length);
    for (let i = 0; i < steps.length; ++i) values[i] = steps[i] * step + min;
    return values;
};
// A kernel whose last axis runs over the channels, each channel times its scale.
const scaledBy = (kernel, scale) => {
    const scaled = new Float32Array(kernel.length);
    const channels = scale.length;
    for (let at = 0; at < kernel.length; at += channels) {
        for (let c = 0; c < channels; ++c) scaled[at + c] = kernel[at + c] * scale[c];
    }
    return scaled;
};

// The weights' shapes and numbers by name, read as TensorFlow.js reads them: float32 as it is
// stored, a weight stored in one or two bytes a number as its minimum and step give it back.
// A weight stored another way is read by TensorFlow.js itself.
const numbersOf = (buffer, specs) => {
    const found = new Map();
    let at = 0;
    for (const spec of specs) {
        const count = spec.shape.reduce((product, side) => product * side, 1);
        const q = spec.quantization;
        const size = !q ? 4 : (q.dtype === 'uint8' ? 1 : (q.dtype === 'uint16' ? 2 : 0));
        if (spec.dtype !== 'float32' || size === 0 || (q && !(Number.isFinite(q.min) && Number.isFinite(q.scale)))
            || at + size * count > buffer.byteLength) {
            const tensors = tf.io.decodeWeights(buffer, specs);
            const read = new Map();
            for (const [name, each] of Object.entries(tensors)) read.set(name, { shape: each.shape, values: each.dataSync() });
            tf.dispose(Object.values(tensors));
            return read;
        }
        const stored = buffer.slice(at, at + size * count);
        let values;
        if (!q) {
            values = new Float32Array(stored);
        } else {
            values = dequantized(size === 1 ? new Uint8Array(stored) : new Uint16Array(stored), q.scale, q.min);
        }
        found.set(spec.name, { shape: spec.shape, values });
        at += size * count;
    }
    return found;
};

let run = null;
if (F) {
    const kept = new Set();
    try {
        const numbers = numbersOf(data.buffer, specs);
        run = foldedSteps(json.modelTopology, numbers, kept);
        // The steps hold what they need as tensors; the numbers they were made from go.
        numbers.clear();
        if (run && run.lastFolded) {
            // Builds the folded steps' kernels, so the first picture pays nothing for them.
            const probe = tf.randomUniform([1, 64, 64, 3], 0, 1, 'float32', 7);
            const ran = run(probe, run.lastFolded);
            await ran.data();
            tf.dispose([probe, ran]);
        }
    } catch (e) {
        console.warn('the model could not be folded: ' + e.message);
        run = null;
    }
    if (!run) tf.dispose([...kept]);
}
const folded = Boolean(run && run.lastFolded);
if (!run) {
    // TensorFlow.js's layers read any model they know, in their own steps.
    if (!tf.loadLayersModel) {
        await new Promise((resolve, reject) => {
            const script = document.createElement('script');
            script.src = L;
            script.onload = resolve;
            script.onerror = () => reject(new Error('the scripts are missing'));
            document.head.appendChild(script);
        });
        if (!tf.loadLayersModel) throw new Error('the scripts are missing');
    }
    const net = await tf.loadLayersModel(tf.io.fromMemory({
        modelTopology: json.modelTopology, weightSpecs: specs, weightData: data.buffer,
        format: json.format, generatedBy: json.generatedBy, convertedBy: json.convertedBy }));
    if (net.inputs.length !== 1 || net.outputs.length !== 1) throw new Error('the model has more than one input or output');
    if (net.outputs[0].shape[net.outputs[0].shape.length - 1] !== classes.length)
        throw new Error('the model answers for another number of classes');
    run = (input) => net.predict(input);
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
    auto starting = call(kLoadScript,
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
