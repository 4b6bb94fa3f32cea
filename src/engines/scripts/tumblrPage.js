// The pictures Tumblr's page shows, each with the post it belongs to: every article's pictures
// on the site's media hosts, large enough and no avatar, at the widest size their srcset offers.
// Answers a JSON array of rows, or "" when there is none yet.
(() => {
    const DOMAIN = 'tumblr.com';
    const onSite = host => host === DOMAIN || host.endsWith('.' + DOMAIN);
    const onMedia = host => host === 'media.tumblr.com' || host.endsWith('.media.tumblr.com');
    const postLink = article => {
        for (const anchor of article.querySelectorAll('a[href]')) {
            try {
                const url = new URL(anchor.href, location.href);
                if (onSite(url.hostname) && /\/[^\/]+\/\d{6,}(\/|$)/.test(url.pathname))
                    return url.href;
            } catch (e) {
            }
        }
        return '';
    };
    const widest = img => {
        let best = null;
        for (const part of (img.getAttribute('srcset') || '').split(',')) {
            const [address, size] = part.trim().split(/\s+/);
            const width = parseInt(size, 10);
            if (address && /w$/.test(size || '') && width >= 0 && (!best || width >= best.width))
                best = { address, width };
        }
        return best ? new URL(best.address, location.href).href : '';
    };
    const rows = [];
    const taken = new Set();
    for (const article of document.querySelectorAll('article')) {
        const page = postLink(article);
        const heading = article.querySelector('h1, p');
        const words = heading ? heading.textContent.replace(/\s+/g, ' ').trim().slice(0, 140) : '';
        for (const img of article.querySelectorAll('img')) {
            const source = img.currentSrc || img.src || '';
            let host = '';
            try {
                host = new URL(source).hostname;
            } catch (e) {
                continue;
            }
            if (!onMedia(host) || source.includes('avatar'))
                continue;
            if (Math.max(img.width || 0, img.naturalWidth || 0) < 120)
                continue;
            const full = widest(img) || source;
            if (taken.has(full))
                continue;
            taken.add(full);
            rows.push({ page, full, thumb: source, title: (img.getAttribute('alt') || words).trim(), w: 0, h: 0 });
        }
    }
    return rows.length ? JSON.stringify(rows) : '';
})()
