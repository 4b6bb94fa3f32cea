// One read of a Lens results page: answers {hits, cards} for the cards (links through the
// search company's "/goto?url=" redirect) not answered before on this page, or "" while the
// page shows no card with a picture. KIND is the kind word every row gets.
(() => {
    const KIND = '__KIND__';
    const CARD = 'a[href*="/goto?url="]';
    const NUM = '(?:\\d{1,3}(?:,\\d{3})+|\\d{2,5})';
    const SIZE = '(?<![\\d,])(' + NUM + ')\\s*[x×]\\s*(' + NUM + ')(?![\\d,])';
    const DATE = /\d{1,2} [A-Za-z]{3} \d{4} · $/;

    const memory = window.__mviLens || (window.__mviLens = { sent: new Set() });
    const ldi = (window.google && window.google.ldi && typeof window.google.ldi === 'object') ? window.google.ldi : {};
    const tagData = __DATA_TAG__;

    // The biggest real picture inside an element: deferred sources first, no icons,
    // placeholders or tiny pictures; at equal size the later one.
    const choose = element => {
        let best = null;
        let bestArea = -1;
        for (const img of element.querySelectorAll('img')) {
            const deferred = (img.id && typeof ldi[img.id] === 'string') ? ldi[img.id] : '';
            const own = !deferred;
            const source = deferred || img.currentSrc || img.getAttribute('src') || '';
            if (!source || /favicon/i.test(source) || source.startsWith('data:image/gif'))
                continue;
            const width = img.getAttribute('width');
            if (width !== null && width.trim() !== '' && Number(width) < 50)
                continue;
            if (own && img.complete && img.naturalWidth > 0 && img.naturalWidth < 50)
                continue;
            if (own && source.startsWith('data:image/png') && source.length < 4000)
                continue;
            const area = (own && img.naturalWidth) ? img.naturalWidth * img.naturalHeight : 40000;
            if (area >= bestArea) {
                best = source;
                bestArea = area;
            }
        }
        return best;
    };
    const cardsIn = element => new Set(Array.from(element.querySelectorAll(CARD)).map(a => a.href)).size;
    const lastSize = value => {
        let last = null;
        for (const m of value.matchAll(new RegExp(SIZE, 'g')))
            last = m;
        return last;
    };
    const whole = value => Number(value.replace(/,/g, '')) || 0;

    const hits = [];
    let cards = 0;
    for (const link of document.querySelectorAll(CARD)) {
        const address = link.href;
        if (memory.sent.has(address)) {
            cards++;
            continue;
        }
        let box = link;
        let thumb = choose(link);
        for (let climbs = 0; !thumb && climbs < 6; climbs++) {
            const parent = box.parentElement;
            if (!parent || cardsIn(parent) > 1)
                break;
            box = parent;
            thumb = choose(box);
        }
        if (!thumb)
            continue;
        cards++;
        memory.sent.add(address);

        let page = '';
        try {
            page = new URL(address).searchParams.get('url') || '';
        } catch (e) {
            page = '';
        }
        const shown = (box.innerText || '').trim() || link.innerText || '';
        const lines = shown.split('\n').map(line => line.trim()).filter(line => line);
        const label = (link.getAttribute('aria-label') || '').trim();
        const size = new RegExp(SIZE).exec(lines.join(' '));
        let site;
        let title;
        if (size || lines.length < 2) {
            site = lines.length > 1 ? lines[lines.length - 1] : '';
            title = label || lines[0] || '';
        } else {
            site = lines[0];
            title = label || lines.slice(1).join(' ');
        }
        const inSite = lastSize(site);
        if (inSite)
            site = site.slice(inSite.index + inSite[0].length).replace(/^\s+/, '');
        const inTitle = lastSize(title);
        if (inTitle)
            title = title.slice(0, inTitle.index).replace(DATE, '').trim();

        hits.push({
            goto: address,
            page: page,
            thumb: tagData(thumb),
            title: title,
            site: site,
            w: size ? whole(size[1]) : 0,
            h: size ? whole(size[2]) : 0,
            kind: KIND,
        });
    }
    return cards ? JSON.stringify({ hits: hits, cards: cards }) : '';
})()
