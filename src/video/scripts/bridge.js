// The player's way out of a page, in our own script world. Only the top frame has the web
// channel to the player. Another frame's reports reach the top frame's script of this world by
// a road that no script of the page can use or overhear, since window messages are heard by
// the page's listeners as well:
// - a frame of the top frame's origin shares this world with it and calls it directly;
// - a frame of another origin greets the top frame (a greeting says nothing) and is answered
//   with a message port, sent to that frame's window under the origin the browser gave the
//   greeting; its reports then go over that port alone. The top frame adds that origin and
//   marks them as not from the top.
// The page's own frames share the top's origin, so a greeting from one is never answered, nor
// is one from a frame without an origin of its own.
(function () {
    if (window.__mvPost)
        return;
    const token = __TOKEN__;
    const greeting = 'mvPlayer:greeting';
    const valid = (message) => message && typeof message === 'object' && typeof message.ev === 'string';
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
        const fromFrame = (message, origin) => {
            if (valid(message))
                send(Object.assign({}, message, {top: false, origin: origin, token: token}));
        };
        window.__mvRelay = (message) => fromFrame(message, location.origin);
        const answered = [];
        window.addEventListener('message', (event) => {
            if (event.data !== greeting)
                return;
            event.stopImmediatePropagation();
            const origin = String(event.origin);
            const frame = event.source;
            if (!event.isTrusted || !frame || frame === window || origin === 'null' || origin === location.origin)
                return;
            if (answered.length >= 256)
                return; // a page greeting without end gets no more
            const channel = new MessageChannel();
            channel.port1.onmessage = (reported) => fromFrame(reported.data, origin);
            answered.push(channel.port1); // held for the frame's whole life, not to the next collection
            try {
                frame.postMessage({mvPort: token}, origin, [channel.port2]);
            } catch (e) {
            }
        }, true);
        window.__mvPost = (message) => send(Object.assign({}, message, {top: true, origin: location.origin, token: token}));
        return;
    }
    let relay = null;
    try {
        relay = window.top.__mvRelay;
    } catch (e) {
        // Another origin: the top frame can't be reached from here.
    }
    if (typeof relay === 'function') {
        window.__mvPost = (message) => relay(message);
        return;
    }
    let port = null;
    const waiting = [];
    window.addEventListener('message', (event) => {
        const data = event.data;
        if (!data || typeof data !== 'object' || data.mvPort !== token)
            return;
        event.stopImmediatePropagation();
        if (port || event.source !== window.top || event.ports.length !== 1)
            return;
        port = event.ports[0];
        for (const message of waiting.splice(0))
            port.postMessage(message);
    }, true);
    window.__mvPost = (message) => {
        if (port)
            port.postMessage(message);
        else if (waiting.length < 100)
            waiting.push(message); // a frame the top never answers keeps only its first reports
    };
    window.top.postMessage(greeting, '*');
})();
