// Brings the main video of a site's own page to the whole view, once it has one.
(function () {
    if (window.__mvFill)
        return;
    window.__mvFill = true;
    const fill = 'position:fixed !important; inset:0 !important; left:0 !important; top:0 !important; '
        + 'width:100vw !important; height:100vh !important; max-width:none !important; max-height:none !important; '
        + 'margin:0 !important; z-index:2147483647 !important; background:#000 !important; object-fit:contain !important; '
        + 'transform:none !important; visibility:visible !important; opacity:1 !important;';
    let started = false;
    let written = null; // the style as the browser wrote it back, to leave an unchanged one alone
    setInterval(() => {
        const root = document.documentElement;
        if (!root || root.hasAttribute('data-mv') || !document.body)
            return;
        const body = document.body;
        const candidates = Array.from(document.querySelectorAll('video')).filter((v) =>
            v.parentElement === body || v.videoWidth >= 160 || v.getBoundingClientRect().width >= 60);
        if (!candidates.length)
            return;
        const size = (v) => {
            const natural = v.videoWidth * v.videoHeight;
            if (natural)
                return natural;
            const box = v.getBoundingClientRect();
            return box.width * box.height;
        };
        let video = candidates[0];
        for (const each of candidates) {
            if (size(each) > size(video))
                video = each;
        }
        if (video.parentElement !== body) {
            body.appendChild(video);
            try {
                window.__mvPost({ev: 'focused'});
            } catch (e) {
            }
        }
        if (video.style.cssText !== written) {
            video.style.cssText = fill;
            written = video.style.cssText;
        }
        video.controls = true;
        root.style.setProperty('overflow', 'hidden', 'important');
        if (!started) {
            started = true;
            if (video.paused)
                video.play().catch(() => {});
        }
    }, 700);
})();
