// Sogou's picture results, 48 at a time from its own JSON service, with the request header
// its page names. Answers a JSON array of rows.
const PAGES = __PAGES__;

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
};
const object = value => (value && typeof value === 'object') ? value : {};
const site = address => {
    try {
        return new URL(address).hostname.replace(/^www\./, '');
    } catch (e) {
        return '';
    }
};

const config = object(object(window.__INITIAL_STATE__).CONFIG);
const channel = text(config.channel) || 'pc_pic';
const scene = text(config.scene) || 'pic_result';
const header = text(config.xHeader) || 'X-Time';

const rows = [];
const taken = new Set();
// The site raises the total it announces as it pages, so only an empty page ends the paging.
for (let n = 0; n < PAGES; n++) {
    if (n > 0)
        await pause(700);
    const address = '/napi/pc/searchList?mode=1&start=' + n * 48 + '&xml_len=48&query=' + encodeURIComponent(Q) +
        '&channel=' + encodeURIComponent(channel) + '&scene=' + encodeURIComponent(scene);
    // A later refusal ends the paging; a failed request or an unreadable answer ends the run on any page.
    const answer = await fetch(address, { credentials: 'include', headers: { [header]: String(Date.now()) } });
    if (!answer.ok) {
        if (n === 0)
            throw new Error('Sogou answered ' + answer.status);
        break;
    }
    const json = object(await answer.json());
    const items = object(json.data).items;
    if (json.status !== 0 || !Array.isArray(items)) {
        if (n === 0)
            throw new Error('Sogou: ' + (text(json.info) || 'no results'));
        break;
    }
    for (const item of items) {
        const entry = object(item);
        const full = text(entry.oriPicUrl) || text(entry.picUrl);
        const key = full || text(entry.locImageLink);
        if (!key || taken.has(key))
            continue;
        taken.add(key);
        rows.push({
            page: text(entry.url),
            full: full,
            thumb: text(entry.thumbUrl) || text(entry.locImageLink),
            w: number(entry.width),
            h: number(entry.height),
            bytes: number(entry.size),
            title: text(entry.title).replace(/<[^>]*>/g, ''),
            site: text(entry.ch_site_name) || site(text(entry.url)),
        });
    }
    if (!items.length)
        break;
}
return JSON.stringify(rows);
