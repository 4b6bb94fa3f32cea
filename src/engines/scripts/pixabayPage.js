// Pixabay's newest photos or videos, one results page a run: the page's own data for the
// first page, then each further page's data address read from its HTML. Answers "done" past
// the last page the site names, else a JSON array of the rows not answered before.
const VIDEOS = __VIDEOS__;
const SITE = 'pixabay.com';
const BASE = 'https://pixabay.com/';
const VIDEO_FILES = 'https://cdn.pixabay.com/video/';

const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
};
const object = value => (value && typeof value === 'object') ? value : {};
const absolute = address => {
    try {
        return new URL(address, BASE).href;
    } catch (e) {
        return '';
    }
};
const global = VIDEOS ? '__mvPix' : '__mvPixP';
const state = window[global] = window[global] || { next: 1, pages: 99, sent: {} };

if (state.next > state.pages)
    return 'done';
let results = null;
const boot = object(window.__BOOTSTRAP__);
if (state.next === 1 && boot.page) {
    results = object(boot.page);
} else {
    const path = location.pathname.replace(/\/+$/, '') + '/';
    const html = await (await fetch(path + '?pagi=' + state.next, { credentials: 'include' })).text();
    const found = /__BOOTSTRAP_URL__\s*=\s*['"]([^'"]+)['"]/.exec(html);
    if (!found)
        return 'done';
    const data = object(await (await fetch(found[1], { credentials: 'include' })).json());
    results = object(data.page);
}
state.next += 1;
if (number(results.pages))
    state.pages = number(results.pages);

const author = user => text(user.username) || [text(user.firstName), text(user.lastName)].filter(Boolean).join(' ');
// The upload day that the file's address carries, as year-month-day.
const dayIn = (address, folder) => {
    const found = new RegExp('/' + folder + '/(\\d{4})/(\\d{2})/(\\d{2})/').exec(address);
    return found ? found.slice(1).join('-') : '';
};
// Addresses of video files may come without their host.
const videoFile = address => {
    const value = text(address);
    if (!value || /^https?:/.test(value))
        return value;
    return VIDEO_FILES + value.replace(/^\//, '');
};

const photoRow = (r, id) => {
    const sources = object(r.sources);
    const full = text(sources['2x']) || text(sources['1x']);
    let w = number(r.width);
    let h = number(r.height);
    const longer = Math.max(w, h);
    // The largest copy offered without signing in is 1280 on its long side.
    if (/_1280\./.test(full) && longer > 1280) {
        w = Math.round(w * 1280 / longer);
        h = Math.round(h * 1280 / longer);
    }
    const title = text(r.alt) || text(r.title) || text(r.name) || text(r.description);
    return {
        page: absolute(text(r.href) || '/photos/' + id + '/'),
        full,
        thumb: text(sources['1x']) || full,
        w,
        h,
        title: title + (r.isAiGenerated === true ? ' (AI-made)' : ''),
        by: author(object(r.user)),
        date: dayIn(full, 'photo') || text(r.uploadDate),
        site: SITE,
    };
};

const videoRow = (r, id) => {
    const sources = object(r.sources);
    const full = videoFile(sources.mp4);
    return {
        kind: 'video',
        site: SITE,
        page: absolute(text(r.href) || '/videos/' + id + '/'),
        thumb: videoFile(text(sources.thumbnail) || text(sources.metaThumbnail)),
        full,
        title: text(r.title) || text(r.alt) || text(r.name) || text(r.description),
        by: author(object(r.user)),
        dur: number(r.duration),
        views: number(r.viewCount),
        date: dayIn(full || videoFile(sources.thumbnail), 'video') || text(r.uploadDate),
        w: number(r.width),
        h: number(r.height),
    };
};

// Entries of other media types are the site's advertisements.
const wanted = VIDEOS ? ['video'] : ['photo', 'illustration', 'vector'];
const rows = [];
for (const item of Array.isArray(results.results) ? results.results : []) {
    const r = object(item);
    const id = text(r.id);
    if (!wanted.includes(r.mediaType) || state.sent[id])
        continue;
    state.sent[id] = true;
    rows.push(VIDEOS ? videoRow(r, id) : photoRow(r, id));
}
return JSON.stringify(rows);
