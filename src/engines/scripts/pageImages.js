// The picture collector: every big enough picture of any page, with the link it sits near.
// Read by the site-page engines, Naver's fallback and the page diagnostic. Answers a JSON
// array of rows (page, full, thumb, title, w, h), or "" when it finds none. LINK is a pattern
// a picture's link must match ("" for any link); with STRICT, a picture without such a link
// nearby is dropped.
(() => {
    const LINK = __LINK__;
    const STRICT = __STRICT__;
    const pattern = LINK ? new RegExp(LINK) : null;
    const SKIP = /sprite|avatar|profile_images|emoji|favicon|\/static\/|blank\.|spacer/i;
    const PICTURE = /\.(jpe?g|png|gif|webp|avif|svg)(\?|$)/i;
    const WRAPPERS = ['src', 'imgurl', 'img_url', 'mediaurl', 'url'];

    const absolute = u => {
        try {
            return new URL(u, location.href).href;
        } catch (e) {
            return '';
        }
    };

    const usable = a => {
        const href = a.getAttribute('href') || '';
        if (!href || href === '#' || href.startsWith('javascript'))
            return false;
        return !pattern || pattern.test(absolute(href));
    };

    const linkOf = el => {
        const own = el.closest('a[href]');
        if (own && usable(own))
            return own;
        let up = el.parentElement;
        for (let i = 0; i < 6 && up; i++, up = up.parentElement) {
            const found = Array.from(up.querySelectorAll('a[href]')).find(usable);
            if (found)
                return found;
        }
        return null;
    };

    const bestSource = img => {
        let set = img.getAttribute('srcset');
        if (!set)
            set = img.getAttribute('data-srcset') || '';
        let best = '';
        let weight = -1;
        for (const candidate of set.split(',')) {
            const [address, descriptor] = candidate.trim().split(/\s+/);
            if (!address)
                continue;
            // A descriptor of 0 ("0w") tells no more of the size than none does: both weigh 1.
            const number = parseFloat(descriptor || '');
            const w = Number.isNaN(number) || number === 0 ? 1 : number;
            if (w >= weight) {
                best = address;
                weight = w;
            }
        }
        return best;
    };

    // The address of the largest picture that a thumbnail address leads to.
    const larger = u => {
        try {
            const url = new URL(u);
            for (const name of WRAPPERS) {
                const value = url.searchParams.get(name);
                if (value && /^https?:\/\//.test(value) && PICTURE.test(value))
                    return value;
            }
            const host = url.hostname;
            if (host === 'pbs.twimg.com' && url.pathname.startsWith('/media/')) {
                if (/[?&]name=/.test(u))
                    return u.replace(/([?&]name=)[^&#]*/, '$1orig');
                return u + (u.includes('?') ? '&' : '?') + 'name=orig';
            }
            // Only a size folder that begins the path ("/236x/…") is the picture's size; a segment
            // like it further down is part of the picture's own path and stays.
            const sized = /^\/\d+x\d*(?=\/)/;
            if (host === 'i.pinimg.com' && sized.test(url.pathname))
                return url.origin + url.pathname.replace(sized, '/originals') + url.search + url.hash;
            if (/(^|\.)staticflickr\.com$/.test(host) && /(_[a-z])?\.(jpg|png)$/.test(u))
                return u.replace(/(_[a-z])?\.(jpg|png)$/, '_b.$2');
            return u;
        } catch (e) {
            return u;
        }
    };

    const rows = [];
    const added = new Set();
    const add = (el, source, fullAddress) => {
        if (!source || source.startsWith('data:image/gif') || SKIP.test(source))
            return;
        const box = el.getBoundingClientRect();
        const naturalW = el.naturalWidth || box.width;
        const naturalH = el.naturalHeight || box.height;
        if (Math.max(box.width, naturalW) < 90 || Math.max(box.height, naturalH) < 60)
            return;
        const link = linkOf(el);
        if (!link && STRICT)
            return;
        const full = larger(absolute(fullAddress || source));
        if (added.has(full))
            return;
        added.add(full);
        const page = link ? absolute(link.getAttribute('href')) : '';
        const title = el.getAttribute('alt') || (link && (link.getAttribute('aria-label') || link.getAttribute('title'))) || '';
        rows.push({
            page: page.startsWith('javascript') ? '' : page,
            full,
            thumb: absolute(source),
            title: title.trim(),
            w: 0,
            h: 0,
        });
    };

    for (const img of document.querySelectorAll('img'))
        add(img, img.currentSrc || img.getAttribute('src') || img.getAttribute('data-src') || '', bestSource(img));

    for (const el of document.querySelectorAll('[style*="background-image"]')) {
        const found = /url\(\s*(['"]?)(.*?)\1\s*\)/.exec(el.style.backgroundImage || el.getAttribute('style') || '');
        if (found && found[2])
            add(el, absolute(found[2]), '');
    }

    return rows.length ? JSON.stringify(rows) : '';
})()
