// The player's way out of a page, in our own script world: the top frame talks to the
// player over the web channel; other frames have no channel, so they hand their reports to
// the top frame, whose relay adds the sender's origin and marks them as not from the top.
// Only trusted message events carrying this page's own token are relayed.
(function () {
    if (window.__mvPost)
        return;
    const token = __TOKEN__;
    if (window.top === window) {
        let bridge = null;
        const waiting = [];
        const send = (message) => {
            if (bridge)
                bridge.post(message);
            else
                waiting.push(message);
        };
        if (typeof qt === 'object' && qt.webChannelTransport) {
            new QWebChannel(qt.webChannelTransport, (channel) => {
                bridge = channel.objects.mvPlayer;
                for (const message of waiting.splice(0))
                    bridge.post(message);
            });
        }
        window.addEventListener('message', (event) => {
            const data = event.data;
            if (!event.isTrusted || !data || typeof data !== 'object' || data.mvToken !== token)
                return;
            const inner = data.message;
            if (!inner || typeof inner !== 'object' || typeof inner.ev !== 'string')
                return;
            event.stopImmediatePropagation();
            send(Object.assign({}, inner, {top: false, origin: String(event.origin), token: token}));
        }, true);
        window.__mvPost = (message) => send(Object.assign({}, message, {top: true, origin: location.origin, token: token}));
    } else {
        window.__mvPost = (message) => window.top.postMessage({mvToken: token, message: message}, '*');
    }
})();
