// One page of Flickr's video search, fetched from any page of the site: the results the page
// exports to its own scripts ("modelExport:"), 100 videos a page, each page 3 s after the one
// before. State lives in window.__mvVideos. Answers {hits, more}.
const PER = 100;
const GAP = 3000;
const SITE = 'https://www.flickr.com';
const DOMAIN = 'flickr.com';

const sleep = ms => new Promise(done => setTimeout(done, ms));
// The JSON object that starts at the first "{" after the marker, its end found by counting
// braces outside strings.
const exported = html => {
    const marker = html.indexOf('modelExport:');
    if (marker < 0)
        return null;
    const start = html.indexOf('{', marker);
    if (start < 0)
        return null;
    let depth = 0;
    let inString = false;
    for (let i = start; i < html.length; i++) {
        const c = html[i];
        if (inString) {
            if (c === '\\')
                i++;
            else if (c === '"')
                inString = false;
        } else if (c === '"') {
            inString = true;
        } else if (c === '{') {
            depth++;
        } else if (c === '}' && --depth === 0) {
            try {
                return JSON.parse(html.slice(start, i + 1));
            } catch (e) {
                return null;
            }
        }
    }
    return null;
};

const state = window.__mvVideos || (window.__mvVideos = { page: 0, done: false, seen: new Set() });
const hits = [];
if (!state.done) {
    if (state.page > 0)
        await sleep(GAP);
    state.page++;
    const answer = await fetch('/search/?text=' + encodeURIComponent(Q) + '&media=videos&per_page=' + PER + '&page=' + state.page,
        { credentials: 'include' });
    if (!answer.ok) {
        state.done = true;
        if (state.page === 1)
            throw new Error('Flickr answered ' + answer.status);
    } else {
        const data = exported(await answer.text());
        const models = data && data.main && data.main['search-photos-lite-models'];
        const results = Array.isArray(models) && models[0] && models[0].data && models[0].data.photos && models[0].data.photos.data;
        if (!results) {
            state.done = true;
        } else {
            for (const entry of Array.isArray(results._data) ? results._data : []) {
                const video = entry && entry.data;
                if (!video || video.mediaType !== 'video' || !video.id || state.seen.has(String(video.id)))
                    continue;
                state.seen.add(String(video.id));
                const sizes = video.sizes && video.sizes.data ? Object.values(video.sizes.data).map(size => (size && size.data) || {}) : [];
                const widest = sizes.reduce((top, size) => (!top || (size.width || 0) > (top.width || 0) ? size : top), null);
                let thumb = (widest && widest.url) || '';
                if (thumb.startsWith('//'))
                    thumb = 'https:' + thumb;
                hits.push({
                    kind: 'video',
                    page: SITE + '/photos/' + (video.pathAlias || video.ownerNsid || '') + '/' + video.id + '/',
                    thumb, title: video.title || '', site: DOMAIN, by: video.realname || video.username || '',
                    dur: 0, views: 0, w: 0, h: 0, date: '', full: '',
                });
            }
            if (!hits.length || state.seen.size >= (Number(results.totalItems) || 0))
                state.done = true;
        }
    }
}
return { hits, more: !state.done };
