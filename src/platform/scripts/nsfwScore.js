// The classifier page's scorer: the confidences of one picture, which arrives as its pixels,
// three bytes each (red, green, blue), row after row: what the page would read from the
// picture itself, without an encoding on one side and a decoding on the other. Sets
// window.mviScore, called with P: the pixels in base64, W and H: the picture's width and
// height. Answers a JSON array of the classes' confidences (className and probability each),
// most confident first.
window.mviScore = async (P, W, H) => {
    const picture = tf.tensor3d(window.mviBytes(P), [H, W, 3], 'int32');
    try {
        return JSON.stringify(await window.mviClassify(picture));
    } finally {
        picture.dispose();
    }
};
