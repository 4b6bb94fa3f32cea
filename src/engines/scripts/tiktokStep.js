// One step on TikTok's video search or tag page. The page signs its own result requests, so
// this step only reads: the cards not read yet, each with its full record from the page's
// component properties or from the result batches the page fetched itself, then scrolls the
// results box so the page fetches its next batch. The state lives in window.__mvtt for as long
// as the page does. Runs in the page's own world: the hooks and the component properties are
// only there. A step run as the entry's last has MV_LAST set and does not scroll.
const SITE = 'tiktok.com';
const HOME = 'https://www.tiktok.com';
const CARDS = '[data-e2e="search_video-item"], [data-e2e="challenge-item"]';
const CAPTCHA = '#captcha-verify-container, #captcha_container, #tiktok-verify-ele, .captcha_verify_container, '
    + '[class*="captcha-verify" i], [id*="captcha" i] iframe, iframe[src*="captcha" i]';
const PHRASES = /drag the slider|drag the puzzle|verify to continue|select 2 objects|rotate the object/i;
const NO_RESULTS = /no results found|couldn.t find (any|this)/i;
const LINKS = 'a[href*="/video/"], a[href*="/photo/"]';
const WATCHED = /\/api\/(search|challenge)\//;
const BATCHES = /\/api\/(search\/(item|general)\/full|challenge\/item_list)/;
const lastStep = typeof MV_LAST !== 'undefined' && MV_LAST === true;

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const state = window.__mvtt || (window.__mvtt = { seen: new Set(), api: new Map(), more: true, idle: 0, first: true });

const shown = element => element.getBoundingClientRect().width > 0;
const isRobot = () => [...document.querySelectorAll(CAPTCHA)].some(shown)
    || PHRASES.test((document.body ? document.body.innerText || '' : '').slice(0, 4000));
const cards = () => [...document.querySelectorAll(CARDS)];

// A record the page itself fetched: kept by id, a record without its video giving way to one with.
const store = entry => {
    const record = entry && typeof entry === 'object' ? (entry.item || entry) : null;
    if (!record || typeof record !== 'object' || record.id === undefined || record.id === null || record.id === '')
        return;
    const id = String(record.id);
    const old = state.api.get(id);
    if (!old || (!old.video && record.video))
        state.api.set(id, record);
};
const take = (address, text) => {
    if (!BATCHES.test(address))
        return;
    let json;
    try {
        json = JSON.parse(text);
    } catch (e) {
        return;
    }
    if (!json || typeof json !== 'object')
        return;
    const list = json.item_list || json.itemList;
    if (Array.isArray(list))
        list.forEach(store);
    if (Array.isArray(json.data))
        json.data.forEach(entry => store(entry && entry.item ? entry.item : entry));
    const more = json.has_more !== undefined ? json.has_more : json.hasMore;
    if (more === 0 || more === false)
        state.more = false;
};

if (state.first) {
    state.first = false;
    const pageFetch = window.fetch;
    window.fetch = async function (...args) {
        const answer = await pageFetch.apply(this, args);
        try {
            const asked = args[0];
            const address = String(answer.url || (asked && asked.url) || asked || '');
            if (WATCHED.test(address))
                answer.clone().text().then(text => take(address, text), () => {});
        } catch (e) {
        }
        return answer;
    };
    const open = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, address) {
        this.__mvu = String(address);
        return open.apply(this, arguments);
    };
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function () {
        const request = this;
        if (WATCHED.test(request.__mvu || '')) {
            request.addEventListener('load', () => {
                try {
                    const text = request.responseType === '' || request.responseType === 'text'
                        ? request.responseText : JSON.stringify(request.response);
                    take(request.__mvu, text);
                } catch (e) {
                }
            });
        }
        return send.apply(this, arguments);
    };
    for (let i = 0; i < 50 && !cards().length && !isRobot(); i++) {
        if (NO_RESULTS.test(document.body ? document.body.innerText || '' : ''))
            break;
        await sleep(400);
    }
}

if (isRobot())
    return { hits: [], robot: true, end: true };

const isRecord = value => value && typeof value === 'object' && value.id !== undefined && value.id !== null
    && value.video && (value.stats || value.statsV2);
const fiberOf = element => {
    for (const name of Object.keys(element)) {
        if (name.startsWith('__reactFiber'))
            return element[name];
    }
    return null;
};
// The record a card's components were given: the card's and its elements' component nodes
// and up to three of their parents.
const recordOf = card => {
    for (const element of [card, ...card.querySelectorAll('*')]) {
        let node = fiberOf(element);
        for (let level = 0; node && level < 4; level++, node = node.return) {
            const props = node.memoizedProps;
            if (!props || typeof props !== 'object')
                continue;
            for (const value of Object.values(props)) {
                if (isRecord(value))
                    return value;
            }
        }
    }
    return null;
};
const textOf = (box, selector) => {
    const element = box.querySelector(selector);
    return element ? (element.textContent || '').trim() : '';
};

const fromRecord = (record, id, link) => {
    const video = record.video || {};
    const author = record.author;
    const href = link ? link.href : '';
    const user = (author && typeof author === 'object' && author.uniqueId) || (typeof author === 'string' ? author : '')
        || (href.match(/\/@([^/?#]+)/) || ['', ''])[1];
    const zoom = video.zoomCover || {};
    const stats = (record.stats && record.stats.playCount) || (record.statsV2 && record.statsV2.playCount) || 0;
    const created = Number(record.createTime);
    return {
        kind: 'video',
        site: SITE,
        page: href || HOME + '/@' + user + '/video/' + id,
        // The cover is the biggest picture, often 1080 by 1920.
        thumb: video.cover || video.originCover || zoom['960'] || zoom['720'] || video.dynamicCover || '',
        title: String(record.desc || '').trim(),
        by: (author && typeof author === 'object' && author.nickname) || record.nickname || (user ? '@' + user : ''),
        dur: video.duration || (video.size && video.bitrate ? Math.floor(video.size * 8 / video.bitrate) : 0),
        views: stats,
        date: created ? new Date(created * 1000).toISOString() : '',
        full: '',
        w: video.width || 0,
        h: video.height || 0,
    };
};

// Without a record the card's own texts; the number it shows is its likes, not its plays.
const fromCard = (card, box, link) => {
    const picture = card.querySelector('img');
    const title = textOf(box, '[data-e2e="search-card-video-caption"]') || textOf(box, '[data-e2e="search-card-desc"]')
        || textOf(box, '[data-e2e="challenge-item-desc"]') || (picture ? picture.alt || '' : '');
    const by = textOf(box, '[data-e2e="search-card-user-unique-id"]') || textOf(box, '[data-e2e="challenge-item-username"]');
    const dated = [...box.querySelectorAll('span, div')].find(element => !element.children.length
        && /^(\d{4}-)?\d{1,2}-\d{1,2}$|^\d+[smhdw] ago$/.test((element.textContent || '').trim()));
    return {
        kind: 'video',
        site: SITE,
        page: link ? link.href : '',
        thumb: picture ? picture.currentSrc || picture.src || '' : '',
        title,
        by,
        dur: 0,
        views: 0,
        date: dated ? dated.textContent.trim() : '',
        full: '',
        w: 0,
        h: 0,
    };
};

const before = cards();
const hits = [];
for (const card of before) {
    const parent = card.parentElement;
    const box = card.closest('[id^="grid-item-container"]')
        || (parent && parent.querySelectorAll(CARDS).length === 1 ? parent : card);
    const link = card.querySelector(LINKS) || box.querySelector(LINKS);
    const linkId = link ? ((link.getAttribute('href') || '').match(/\/(?:video|photo)\/(\d+)/) || ['', ''])[1] : '';
    let record = recordOf(card);
    if (record && linkId && String(record.id) !== linkId)
        record = null;
    const id = record ? String(record.id) : linkId;
    if (!id || state.seen.has(id))
        continue;
    state.seen.add(id);
    // Picture posts are not videos.
    if ((link && /\/photo\//.test(link.getAttribute('href') || '')) || (record && record.imagePost))
        continue;
    const fetched = state.api.get(id);
    if (fetched && (fetched.video || !record))
        record = fetched;
    if (record && record.imagePost)
        continue;
    const row = record && record.video ? fromRecord(record, id, link) : fromCard(card, box, link);
    if (row.page && row.thumb)
        hits.push(row);
}

if (!lastStep && before.length) {
    const last = before[before.length - 1];
    let scroller = null;
    for (let element = last.parentElement; element && !scroller; element = element.parentElement) {
        const overflow = getComputedStyle(element).overflowY;
        if (element.scrollHeight > element.clientHeight + 20 && (overflow === 'auto' || overflow === 'scroll'))
            scroller = element;
    }
    scroller = scroller || document.querySelector('#grid-main') || document.scrollingElement;
    if (scroller)
        scroller.scrollTop = scroller.scrollHeight;
    last.scrollIntoView({ block: 'end' });
    for (let i = 0; i < 16 && cards().length === before.length && state.more && !isRobot(); i++)
        await sleep(300);
    await sleep(400);
}

const count = cards().length;
const grew = count > before.length;
state.idle = grew ? 0 : state.idle + 1;
return { hits, cards: count, end: !grew && (!state.more || state.idle >= 2), robot: isRobot() };
