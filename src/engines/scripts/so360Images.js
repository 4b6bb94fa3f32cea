// 360 Search's picture results from its own JSON service, 60 at a time. Answers a JSON
// array of rows.
const PAGES = __PAGES__;
// 360's numbered picture servers: the secure ones serve its own copies, the plain ones
// answer the same paths over https on the secure server of the same number.
const SECURE = /^p(\d+)\.ssl\.qhimgs1\.com$/;
const PLAIN = /^p(\d+)\.qhimgs1\.com$/;

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
};
const object = value => (value && typeof value === 'object') ? value : {};
const parse = address => {
    try {
        return new URL(address);
    } catch (e) {
        return null;
    }
};

// The site's own full-size copy when the thumbnail is one, since many source sites don't
// answer from abroad; else the source's picture, moved to https where 360 has it.
const fullOf = entry => {
    const thumb = parse(text(entry.thumb));
    const own = thumb && thumb.protocol === 'https:' && SECURE.test(thumb.hostname);
    if (own && /^\/t[0-9a-f]+\.[A-Za-z0-9]+$/.test(thumb.pathname))
        return thumb.href;
    const img = text(entry.img);
    const source = parse(img);
    if (source && img.startsWith('http://')) {
        const plain = PLAIN.exec(source.hostname);
        if (plain)
            return 'https://p' + plain[1] + '.ssl.qhimgs1.com' + source.pathname + source.search;
    }
    return img;
};

const rows = [];
const taken = new Set();
let sn = 0;
let misses = 0;
for (let n = 0; n < PAGES && misses < 2; n++) {
    if (n > 0)
        await pause(700);
    let json;
    try {
        const address = '/j?q=' + encodeURIComponent(Q) + '&src=srp&sn=' + sn + '&pn=60';
        const answer = await fetch(address, { credentials: 'include' });
        if (!answer.ok)
            throw new Error('360 answered ' + answer.status);
        json = object(await answer.json());
    } catch (error) {
        if (n === 0)
            throw error;
        json = {};
    }
    const list = Array.isArray(json.list) ? json.list : [];
    if (!list.length) {
        misses++;
        sn += 60;
        continue;
    }
    misses = 0;
    for (const item of list) {
        const entry = object(item);
        const full = fullOf(entry);
        if (!full || taken.has(full))
            continue;
        taken.add(full);
        rows.push({
            page: text(entry.link),
            full: full,
            thumb: text(entry._thumb) || text(entry.thumb),
            w: number(entry.width),
            h: number(entry.height),
            title: text(entry.title).replace(/<[^>]*>/g, ''),
            site: text(entry.site),
        });
    }
    if (json.end)
        break;
    const last = number(json.lastindex);
    sn = last > sn ? last : sn + 60;
}
return JSON.stringify(rows);
