// Google Images, read again and again on one results page: answers the tiles it has not
// answered before, with the full picture and its size from the data the page embeds in its
// scripts. A tile whose data hasn't arrived yet is held back one read.
(() => {
    const FINAL = __FINAL__;
    const TILES = '[data-lpage][data-docid]';
    // thumbnail array, then the full picture with its height and width
    const THUMB = '"(https:\\/\\/encrypted-tbn\\d+\\.gstatic\\.com\\/images\\?q(?:[^"\\\\]|\\\\.)*)",(-?\\d+(?:\\.\\d+)?),(-?\\d+(?:\\.\\d+)?)';
    const FULL = '"(https?:\\/\\/(?:[^"\\\\]|\\\\.)*)",(-?\\d+(?:\\.\\d+)?),(-?\\d+(?:\\.\\d+)?)';
    const ARRAYS = '\\[' + THUMB + '\\],\\[' + FULL + '\\]';
    const NEAR = 4000;

    const memory = window.__mviImages || (window.__mviImages = { sent: new Set(), once: new Set() });
    const ldi = (window.google && window.google.ldi && typeof window.google.ldi === 'object') ? window.google.ldi : {};
    const text = Array.from(document.querySelectorAll('script')).map(s => s.textContent || '').join('\n');

    const unescape = s => {
        try {
            return JSON.parse('"' + s + '"');
        } catch (e) {
            return s;
        }
    };
    const record = (thumb, full, h, w) => ({ thumb: unescape(thumb), full: unescape(full), h: Number(h) || 0, w: Number(w) || 0 });

    const meta = new Map();
    const everyId = new RegExp('"([\\w-]{6,})",' + ARRAYS, 'g');
    for (const m of text.matchAll(everyId)) {
        if (!meta.has(m[1]))
            meta.set(m[1], record(m[2], m[5], m[6], m[7]));
    }
    const nearby = id => {
        const at = text.indexOf('"' + id + '"');
        if (at < 0)
            return null;
        const m = text.substr(at, NEAR).match(new RegExp(ARRAYS));
        return m ? record(m[1], m[4], m[5], m[6]) : null;
    };

    // Data addresses get a short tag of their content, so equal pictures keep one key.
    const tagData = __DATA_TAG__;
    const placeholder = t => !t || t.startsWith('data:image/gif');
    const lines = el => (el.innerText || '').split('\n').map(l => l.trim()).filter(l => l);

    const hits = [];
    let tiles = 0;
    for (const tile of document.querySelectorAll(TILES)) {
        tiles++;
        const id = tile.getAttribute('data-docid') || '';
        if (memory.sent.has(id))
            continue;
        const data = meta.get(id) || nearby(id);
        const img = tile.querySelector('img');
        let thumb = '';
        if (img)
            thumb = (img.id && typeof ldi[img.id] === 'string' && ldi[img.id]) || img.currentSrc || img.src || '';
        if (data && placeholder(thumb))
            thumb = data.thumb;
        if (!data && ((!FINAL && !memory.once.has(id)) || placeholder(thumb))) {
            memory.once.add(id);
            continue;
        }
        memory.sent.add(id);
        const words = lines(tile);
        hits.push({
            page: tile.getAttribute('data-lpage') || '',
            full: data ? data.full : '',
            w: data ? data.w : 0,
            h: data ? data.h : 0,
            thumb: tagData(thumb),
            title: (img && img.alt) || words[0] || '',
            site: words.length >= 2 ? words[words.length - 1] : '',
        });
    }
    return tiles ? JSON.stringify({ hits, tiles }) : '';
})()
