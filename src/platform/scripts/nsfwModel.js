// The classifier page's model reader: the steps of a model read straight from its description
// and its weights, without TensorFlow.js's layers (the page's largest script, which set every
// weight up before they are given the model's). Each convolution followed by a batch
// normalisation (and a ReLU) becomes one fused convolution whose weights hold the
// normalisation, and the zero padding before a convolution becomes that convolution's own
// padding: the same arithmetic in fewer steps. On the WebAssembly backend the normalisations
// as steps of their own cost more than the convolutions themselves.
// Sets window.mviModel: foldedSteps() and numbersOf(), for the loader (nsfwLoad.js).
window.mviModel = (() => {
    // The model's steps read straight from its description, each convolution that a batch
    // normalisation follows folded into one; null for a model with a layer this doesn't read, a
    // setting it reads that isn't written out (TensorFlow.js's layers fill those in), or a weight
    // none of its steps uses, which then runs on TensorFlow.js's own layers. `weights` holds each
    // weight's shape and numbers by its name; the tensors the steps hold go into `kept`; the last
    // layer answers for each of `classes`.
    const foldedSteps = (topology, weights, kept, classes) => {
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

    return { foldedSteps, numbersOf };
})();
