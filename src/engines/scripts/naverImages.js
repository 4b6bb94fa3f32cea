// Naver's image-list service for one filter (LIST, set in a line above this script), asked
// from Naver's own results page as JSONP through script elements: up to PAGES pages of
// 300 pictures. Answers a JSON array of rows; throws when the first page gives no list.
const HOST = 'https://s.search.naver.com';
const PAGES = 8;
const WAIT = 10000;

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
};
const web = address => /^https?:\/\//i.test(address);
const parser = new DOMParser();
const plain = html => text(parser.parseFromString(text(html), 'text/html').body.textContent).trim();

// The page names the service's version in its own markup, slashes sometimes escaped.
const markup = document.documentElement ? document.documentElement.outerHTML : '';
const version = /s\.search\.naver\.com\\?\/p\\?\/c\\?\/image\\?\/(\d+)\\?\/search\.naver/.exec(markup);
const base = HOST + '/p/c/image/' + (version ? version[1] : '46') + '/search.naver' +
    '?where=image&ssc=tab.image.all&api_type=pc_tab_more&ac=0&aq=0&qdt=0&sm=&mode=&display=300' +
    '&query=' + encodeURIComponent(Q) + '&nx_search_query=' + encodeURIComponent(Q) + '&' + LIST;

let counter = 0;
// One page; settles with the callback's object, or null when the element fails, runs
// without calling back, or nothing came in time.
const page = start => new Promise(resolve => {
    const name = '__mviNaver' + Date.now() + '_' + (counter++);
    const element = document.createElement('script');
    let settled = false;
    let timer = 0;
    const settle = value => {
        if (settled)
            return;
        settled = true;
        clearTimeout(timer);
        delete window[name];
        element.remove();
        resolve(value);
    };
    window[name] = answer => settle(answer && typeof answer === 'object' ? answer : null);
    // A classic script calls back while it runs, before its load event.
    element.onload = () => settle(null);
    element.onerror = () => settle(null);
    timer = setTimeout(() => settle(null), WAIT);
    element.src = base + '&start=' + start + '&_callback=' + name;
    document.head.appendChild(element);
});

const rows = [];
const taken = new Set();
let start = 1;
let size = 0;
for (let n = 0; n < PAGES; n++) {
    if (n > 0)
        await pause(400);
    const answer = await page(start);
    if (!answer) {
        if (n === 0)
            throw new Error('Naver gave no list');
        break;
    }
    const items = Array.isArray(answer.items) ? answer.items : [];
    if (n === 0)
        size = items.length;
    let added = 0;
    for (const item of items) {
        if (!item || typeof item !== 'object')
            continue;
        const thumb = text(item.thumb) || text(item.thumb332) || text(item.thumb280);
        let full = text(item.originalUrl);
        if (!web(full)) {
            full = '';
            try {
                const inner = text(new URL(thumb).searchParams.get('src'));
                if (web(inner))
                    full = inner;
            } catch (e) {
                full = '';
            }
        }
        const key = full || thumb;
        if (!key || taken.has(key))
            continue;
        taken.add(key);
        const link = text(item.link);
        let site = text(item.tld);
        try {
            const host = new URL(link).hostname;
            if (host)
                site = host.replace(/^www\./, '');
        } catch (e) {
            // not an address: the entry's own domain stands
        }
        const gif = item.is_gif;
        rows.push({
            page: link,
            full: full,
            thumb: thumb,
            w: number(item.orgWidth),
            h: number(item.orgHeight),
            title: plain(item.title),
            site: site,
            fmt: (gif && String(gif) !== '0') ? 'gif' : '',
        });
        added++;
    }
    if (added === 0 || items.length < size)
        break;
    start += items.length;
}
return JSON.stringify(rows);
