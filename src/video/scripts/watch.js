// Reports what the media elements of this frame do. Installed once per frame; only events
// the browser itself fired count, never ones a page script made up.
(function () {
    if (window.__mvWatch)
        return;
    window.__mvWatch = true;
    const post = (message) => {
        try {
            window.__mvPost(message);
        } catch (e) {
        }
    };
    const frame = () => String(location.href).slice(0, 300);
    const isMedia = (node) => node instanceof HTMLMediaElement;
    const report = (element, ev) => {
        const t = Number(element.currentTime);
        const d = Number(element.duration);
        const src = element.currentSrc || element.getAttribute('src') || '';
        post({
            ev: ev,
            frame: frame(),
            t: Number.isFinite(t) ? Math.round(t * 10) / 10 : 0,
            d: Number.isFinite(d) ? Math.round(d) : 0,
            w: element.videoWidth || 0,
            h: element.videoHeight || 0,
            muted: !!element.muted,
            paused: !!element.paused,
            src: String(src).slice(0, 2000),
            code: element.error ? element.error.code : 0,
        });
    };
    let lastTime = 0;
    for (const name of ['loadedmetadata', 'playing', 'pause', 'ended', 'error', 'timeupdate']) {
        document.addEventListener(name, (event) => {
            if (!event.isTrusted)
                return;
            const target = event.target;
            if (!isMedia(target)) {
                if (name === 'error' && target && isMedia(target.parentElement))
                    report(target.parentElement, 'error');
                return;
            }
            if (name === 'timeupdate') {
                const now = Date.now();
                if (now - lastTime < 2500)
                    return;
                lastTime = now;
            }
            report(target, name === 'timeupdate' ? 'time' : name);
        }, true);
    }
    const host = String(location.hostname).toLowerCase();
    const youtube = ['youtube.com', 'youtube-nocookie.com'].some((own) => host === own || host.endsWith('.' + own));
    if (youtube) {
        let told = false;
        const timer = setInterval(() => {
            const box = document.querySelector('.ytp-error');
            if (!told && box && box.getBoundingClientRect().height > 0) {
                told = true;
                clearInterval(timer);
                post({ev: 'blocked', frame: frame()});
            }
        }, 1500);
    }
})();
