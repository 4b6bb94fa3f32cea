// Bilibili's video search through its own search service, asked with the user's cookies from
// the site's search page. Answers the rows of all pages, each video page once; a page after
// the first that fails ends the paging with what the pages before it gave.
const PAGES = __PAGES__;
const PER = 50;
const API = 'https://api.bilibili.com';
const HOME = 'https://www.bilibili.com';
const SITE = 'bilibili.com';

const object = value => (value && typeof value === 'object') ? value : {};
const https = address => {
    const text = String(address || '');
    return (text.startsWith('//') ? 'https:' + text : text).replace(/^http:/, 'https:');
};
// Titles mark the matched words with tags and escape their characters.
const plain = html => {
    const scratch = document.createElement('textarea');
    scratch.innerHTML = String(html || '').replace(/<[^>]*>/g, '');
    return scratch.value.trim();
};
const seconds = value => {
    if (typeof value === 'number')
        return value;
    const pieces = String(value || '').split(':').map(piece => Number(piece));
    return pieces.some(piece => !Number.isFinite(piece) || String(value).trim() === '') ? 0
        : pieces.reduce((total, piece) => total * 60 + piece, 0);
};

const rows = [];
const seen = new Set();
for (let n = 1; n <= PAGES; n++) {
    let answer;
    let json;
    try {
        answer = await fetch(API + '/x/web-interface/search/type?search_type=video&page_size=' + PER + '&page=' + n
            + '&keyword=' + encodeURIComponent(Q), { credentials: 'include' });
        json = answer.ok ? object(await answer.json()) : {};
    } catch (error) {
        if (n === 1)
            throw error;
        break;
    }
    if (!answer.ok) {
        if (n === 1)
            throw new Error('Bilibili answered ' + answer.status);
        break;
    }
    if (json.code !== 0) {
        if (n === 1)
            throw new Error('Bilibili said ' + json.code + ' ' + (json.message || ''));
        break;
    }
    const data = json.data || {};
    const list = Array.isArray(data.result) ? data.result : [];
    for (const entry of list) {
        if (!entry || (entry.type && entry.type !== 'video'))
            continue;
        const page = entry.bvid ? HOME + '/video/' + entry.bvid : entry.arcurl ? String(entry.arcurl).replace(/^http:/, 'https:') : '';
        if (!page || seen.has(page))
            continue;
        seen.add(page);
        rows.push({
            kind: 'video', page, thumb: https(entry.pic), title: plain(entry.title), site: SITE, by: entry.author || '',
            dur: seconds(entry.duration), views: entry.play || 0,
            date: entry.pubdate ? new Date(entry.pubdate * 1000).toISOString() : '', full: '', w: 0, h: 0,
        });
    }
    if (list.length < PER || !data.numPages || n >= data.numPages)
        break;
}
return rows;
