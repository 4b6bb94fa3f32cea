// The classifier page's loader: TensorFlow.js's backend started, and the NSFW model of nsfwjs
// read and made ready to classify pictures (window.mviClassify, for nsfwScore.js). Sets
// window.mviLoad, which each load of the page calls once, with
//   F: whether to fold the model's steps (nsfwModel.js) where the page reads all of it;
//   V: whether the WebAssembly binary with vector instructions is in the page's folder;
//   M: the model's folder, which holds its script and the scripts of its weights;
//   L: TensorFlow.js's layers' script, loaded only for a model the page doesn't read itself.
// Answers a JSON object: backend (where the model runs), simd (with vector instructions) and
// folded (on the folded steps).
//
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
// With F set, the page reads the model's description itself and runs its folded steps.
// Reading it takes a small part of what TensorFlow.js's layers take to build the model, so
// those are loaded (L) only for a model with a layer or a setting the page doesn't read, or
// without F, and run the model in its own steps. A small picture through the folded steps
// builds their kernels, so the first picture pays nothing for them.

// Base64 to bytes, for the model's weights and for every picture: one function for the page's
// whole life, so that the browser compiles its loop after a few pictures instead of reading a
// new copy of it for each one.
window.mviBytes = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
};

window.mviLoad = async (F, V, M, L) => {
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

    let run = null;
    if (F) {
        const kept = new Set();
        try {
            const numbers = window.mviModel.numbersOf(data.buffer, specs);
            run = window.mviModel.foldedSteps(json.modelTopology, numbers, kept, classes);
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
};
