// Daum's picture results, page by page from its own JSON search service, asked through the
// page's own address builder SF.getQsUrl. Answers a JSON array of rows.
const PAGES = __PAGES__;

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
};
const object = value => (value && typeof value === 'object') ? value : {};
const plain = html => text(html).replace(/<[^>]*>/g, '')
    .replace(/&gt;/g, '>').replace(/&lt;/g, '<').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');
const site = address => {
    try {
        return new URL(address).hostname.replace(/^www\./, '');
    } catch (e) {
        return '';
    }
};

if (!(window.SF && typeof SF.getQsUrl === 'function'))
    throw new Error('Daum page changed (no SF.getQsUrl)');

const rows = [];
const taken = new Set();
for (let page = 1; page <= PAGES; page++) {
    if (page > 1)
        await pause(700);
    const address = SF.getQsUrl({
        proxy_type: 'spread', q: Q, w: 'img', viewtype: 'json', lpp: 80, at: 'auto', sort: 'accuracy', page: page,
    }, 2);
    // A later refusal ends the paging; a failed request or an unreadable answer ends the run on any page.
    const answer = await fetch(address, { credentials: 'include' });
    if (!answer.ok) {
        if (page === 1)
            throw new Error('Daum answered ' + answer.status);
        break;
    }
    const json = object(await answer.json());
    const result = object(json.result);
    const images = Array.isArray(object(result.json).images) ? result.json.images : [];
    for (const item of images) {
        const entry = object(item);
        const full = text(entry.oimgurl);
        const key = full || text(entry.url);
        if (!key || taken.has(key))
            continue;
        taken.add(key);
        rows.push({
            page: text(entry.docurl),
            full: full,
            thumb: text(entry.url),
            w: number(entry.width),
            h: number(entry.height),
            title: plain(text(entry.org_title) || text(entry.title)),
            site: site(text(entry.docurl)),
        });
    }
    if (String(result.isEnd) === 'true' || !images.length)
        break;
}
return JSON.stringify(rows);
