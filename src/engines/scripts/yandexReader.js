// Yandex's picture pages carry their result lists as JSON in a data-state attribute. Answers
// {hits, similarUrl} from the first state that has an initialState, or "" while the page
// shows none yet. KIND is the kind word of the word-search results ("web" or "similar").
(() => {
    const KIND = '__KIND__';

    const text = value => (value === undefined || value === null) ? '' : String(value);
    const number = value => {
        const n = Number(value);
        return Number.isFinite(n) ? n : 0;
    };
    const object = value => (value && typeof value === 'object') ? value : {};
    const list = value => Array.isArray(value) ? value : [];
    const schemed = address => {
        const s = text(address);
        return s.startsWith('//') ? 'https:' + s : s;
    };
    const origin = location.origin;

    let state = null;
    for (const element of document.querySelectorAll('[data-state]')) {
        let parsed;
        try {
            parsed = JSON.parse(element.getAttribute('data-state'));
        } catch (e) {
            continue;
        }
        if (parsed && typeof parsed === 'object' && parsed.initialState && typeof parsed.initialState === 'object') {
            state = parsed.initialState;
            break;
        }
    }
    if (!state)
        return '';

    const rows = [];

    for (const site of list(object(state.cbirSites).sites)) {
        const entry = object(site);
        const original = object(entry.originalImage);
        rows.push({
            kind: 'copy',
            page: text(entry.url),
            full: text(original.url),
            thumb: schemed(object(entry.thumb).url),
            w: number(original.width),
            h: number(original.height),
            title: text(entry.title),
            site: text(entry.domain),
        });
    }

    const sizes = object(object(state.cbirOtherSizes).items);
    for (const group of ['large_dups', 'medium_dups', 'small_dups']) {
        for (const item of list(sizes[group])) {
            const entry = object(item);
            const measured = /(\d+)\s*[x×]\s*(\d+)/.exec(text(entry.text));
            rows.push({
                kind: 'copy',
                full: text(entry.url),
                thumb: text(entry.url),
                w: measured ? number(measured[1]) : 0,
                h: measured ? number(measured[2]) : 0,
            });
        }
    }

    const similar = object(state.cbirSimilar);
    for (const item of list(similar.thumbs)) {
        const entry = object(item);
        let link = text(entry.linkUrl);
        if (link.startsWith('/') && !link.startsWith('//'))
            link = origin + link;
        let full = '';
        try {
            full = text(new URL(link, origin).searchParams.get('img_url'));
        } catch (e) {
            full = '';
        }
        rows.push({
            kind: 'similar',
            page: link,
            full: full,
            thumb: schemed(entry.imageUrl),
            title: text(entry.title),
        });
    }

    const entities = object(object(object(state.serpList).items).entities);
    for (const value of Object.values(entities)) {
        const entry = object(value);
        const viewer = object(entry.viewerData);
        const snippet = object(entry.snippet);
        let full = text(entry.origUrl) || text(viewer.img_href);
        let w = number(entry.origWidth);
        let h = number(entry.origHeight);
        const dups = list(viewer.dups);
        if (!full && dups.length) {
            const first = object(dups[0]);
            full = text(first.url);
            w = number(first.w);
            h = number(first.h);
        }
        rows.push({
            kind: KIND,
            page: text(snippet.url),
            full: full,
            thumb: schemed(entry.image),
            w: w,
            h: h,
            title: text(entry.alt) || text(snippet.title),
            site: text(snippet.domain),
        });
    }

    return JSON.stringify({ hits: rows, similarUrl: text(similar.similarPageUrl) });
})()
