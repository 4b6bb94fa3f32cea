// A company's own logo on its website: pictures and drawings that say logo or brand or sit
// in the site's logo spot, its icons and its share picture. Answers a JSON array of at most
// 40 rows, each address once.
(() => {
    const MOST = 40;
    const NAMED = /logo|brand/i;
    const SPOT = '[class*=logo i],[id*=logo i],header a[href="/"],a.navbar-brand';
    const host = location.hostname.replace(/^www\./, '');

    const rows = [];
    const taken = new Set();
    const absolute = address => {
        try {
            return new URL(address, location.href).href;
        } catch (e) {
            return '';
        }
    };
    const add = (address, how, w, h) => {
        const full = address ? absolute(address) : '';
        if (!full || taken.has(full))
            return;
        taken.add(full);
        rows.push({
            page: location.href,
            full: full,
            thumb: full,
            w: w,
            h: h,
            title: 'The ' + how + ' on ' + host,
            fmt: full.startsWith('data:image/svg') ? 'svg' : '',
        });
    };
    const inSpot = element => !!element.closest(SPOT);

    for (const img of document.querySelectorAll('img')) {
        const address = img.currentSrc || img.getAttribute('src') || '';
        const said = [address, img.getAttribute('alt') || '', img.getAttribute('class') || '', img.id || ''].join(' ');
        if (NAMED.test(said) || inSpot(img))
            add(address, 'logo', img.naturalWidth || 0, img.naturalHeight || 0);
    }

    for (const svg of document.querySelectorAll('svg')) {
        const said = [svg.getAttribute('class') || '', svg.id || '', svg.getAttribute('aria-label') || ''].join(' ');
        if (!NAMED.test(said) && !inSpot(svg))
            continue;
        const box = svg.getBoundingClientRect();
        const markup = new XMLSerializer().serializeToString(svg);
        if (box.width < 24 || markup.length <= 200 || markup.length >= 400000)
            continue;
        const bytes = new TextEncoder().encode(markup);
        let binary = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
            binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        add('data:image/svg+xml;base64,' + btoa(binary), 'drawing', Math.round(box.width), Math.round(box.height));
    }

    for (const link of document.querySelectorAll('link[rel]')) {
        if (/icon/i.test(link.getAttribute('rel') || ''))
            add(link.getAttribute('href') || '', 'icon', 0, 0);
    }

    const share = document.querySelector('meta[property="og:image"], meta[name="twitter:image"]');
    if (share)
        add(share.getAttribute('content') || '', 'share picture', 0, 0);

    return JSON.stringify(rows.slice(0, MOST));
})()
