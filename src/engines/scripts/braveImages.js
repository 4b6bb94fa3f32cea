// Brave's picture results: the page carries them in an inline script; when that yields
// nothing, the thumbnails it shows. Then, for the first SIMILAR results, Brave's
// similar-pictures service. Answers a JSON array of rows.
const SIMILAR = __SIMILAR__;
const THUMB_HOST = 'imgs.search.brave.com';
const SEARCH_HOST = 'search.brave.com';

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
};
const object = value => (value && typeof value === 'object') ? value : {};
const web = address => /^https?:/i.test(address);
const hostOf = address => {
    try {
        return new URL(address, location.href).hostname;
    } catch (e) {
        return '';
    }
};

// A captured string body read as the inside of a JSON string.
const unescape = body => {
    try {
        return JSON.parse('"' + body + '"');
    } catch (e) {
        return body;
    }
};

// The thumbnail service names the picture's own address in Base64 pieces after "/g:ce/".
const decoded = thumb => {
    const at = text(thumb).indexOf('/g:ce/');
    if (at < 0)
        return '';
    const b64 = text(thumb).slice(at + 6).replace(/\//g, '').replace(/-/g, '+').replace(/_/g, '/');
    try {
        const binary = atob(b64);
        const bytes = Uint8Array.from(binary, c => c.charCodeAt(0));
        return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
        return '';
    }
};

const rows = [];
const taken = new Set();
const add = row => {
    if (!web(row.full) || taken.has(row.full))
        return;
    taken.add(row.full);
    rows.push(row);
};

const S = '((?:[^"\\\\]|\\\\.)*)';
const string = (piece, before) => {
    const found = new RegExp(before + '"' + S + '"').exec(piece);
    return found ? unescape(found[1]) : '';
};
const sizes = new RegExp('properties:\\{url:(?:"' + S + '"|([A-Za-z_$][\\w$]*)),resized:(?:"(?:[^"\\\\]|\\\\.)*"|null)' +
    '[^}]*?height:(\\d+|null),width:(\\d+|null)');

const similar = [];
const data = Array.from(document.scripts).map(s => s.textContent || '').find(t => t.includes('results:[{title:')) || '';
const pieces = data.split('{title:"');
for (let i = 1; i < pieces.length; i++) {
    const piece = pieces[i];
    if (!piece.includes('properties:{'))
        continue;
    const head = new RegExp('^' + S + '"').exec(piece);
    const thumb = string(piece, 'thumbnail:\\{src:');
    const similarUrl = string(piece, 'similar_images_api_url:');
    let full = '';
    let w = 0;
    let h = 0;
    const measured = sizes.exec(piece);
    if (measured) {
        if (measured[1] !== undefined)
            full = unescape(measured[1]);
        h = measured[3] === 'null' ? 0 : number(measured[3]);
        w = measured[4] === 'null' ? 0 : number(measured[4]);
    }
    if (!full && similarUrl) {
        try {
            full = text(new URL(similarUrl, location.href).searchParams.get('url'));
        } catch (e) {
            full = '';
        }
    }
    if (!full)
        full = decoded(thumb);
    add({
        page: string(piece, ',url:'),
        full: full,
        thumb: thumb,
        w: w,
        h: h,
        title: head ? unescape(head[1]) : '',
        site: string(piece, 'source:'),
    });
    if (similarUrl)
        similar.push(similarUrl);
}

if (!rows.length) {
    for (const img of document.querySelectorAll('img')) {
        const source = img.currentSrc || img.getAttribute('src') || '';
        if (hostOf(source) !== THUMB_HOST)
            continue;
        const box = img.getBoundingClientRect();
        if (box.width < 60 || box.height < 40)
            continue;
        let link = img.closest('a[href]');
        if (!link) {
            const around = img.closest('div');
            link = around ? Array.from(around.querySelectorAll('a[href]')).find(a =>
                a.href.startsWith('http') && hostOf(a.href) !== SEARCH_HOST) : null;
        }
        const page = link && hostOf(link.href) !== SEARCH_HOST ? link.href : '';
        add({ page: page, full: decoded(source), thumb: source, w: 0, h: 0, title: img.getAttribute('alt') || '' });
    }
}

for (const address of similar.slice(0, SIMILAR)) {
    await pause(900);
    // A refusal ends the asking; a failed request or an unreadable answer ends the run.
    const answer = await fetch(new URL(address, location.href).href, { credentials: 'include' });
    if (!answer.ok)
        break;
    const json = object(await answer.json());
    for (const item of Array.isArray(json.results) ? json.results : []) {
        const entry = object(item);
        const properties = object(entry.properties);
        const thumbnail = object(entry.thumbnail);
        add({
            page: text(entry.url),
            full: text(properties.url) || text(thumbnail.original),
            thumb: text(thumbnail.src),
            w: number(properties.width),
            h: number(properties.height),
            title: text(entry.title),
            site: text(entry.source),
        });
    }
}
return JSON.stringify(rows);
