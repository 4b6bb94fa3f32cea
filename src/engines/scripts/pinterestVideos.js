// One batch of Pinterest's video search: up to two pages of its search resource, asked the way
// its own video search page asks it, with the page's app version and the csrftoken cookie read
// at run time. State lives in window.__mvVideos. Answers {hits, more}.
const PAGES = 2;
const PAGE_SIZE = 25;
const GAP = 1500;
const SITE = 'https://www.pinterest.com';
const DOMAIN = 'pinterest.com';
const SOURCE = '/search/videos/?q=' + encodeURIComponent(Q) + '&rs=typed';

const sleep = ms => new Promise(done => setTimeout(done, ms));
const cookie = name => {
    for (const part of document.cookie.split(';')) {
        const at = part.indexOf('=');
        if (at > 0 && part.slice(0, at).trim() === name)
            return decodeURIComponent(part.slice(at + 1).trim());
    }
    return '';
};

let state = window.__mvVideos;
if (!state) {
    let data = {};
    try {
        data = JSON.parse(document.getElementById('__PWS_DATA__').textContent) || {};
    } catch (e) {
    }
    state = window.__mvVideos = {
        bookmark: '', done: false, n: 0, seen: new Set(),
        signedIn: !!(data.context && data.context.is_authenticated),
        headers: {
            'Accept': 'application/json, text/javascript, */*; q=0.01',
            'X-Requested-With': 'XMLHttpRequest',
            'X-Pinterest-AppState': 'active',
            'X-Pinterest-Source-Url': SOURCE,
            'X-Pinterest-PWS-Handler': 'www/search/[scope].js',
            'X-APP-VERSION': typeof data.appVersion === 'string' ? data.appVersion : '',
            'X-CSRFToken': cookie('csrftoken'),
        },
    };
}

const videoOf = result => {
    if (result.videos && result.videos.video_list)
        return result.videos;
    const pages = result.story_pin_data && Array.isArray(result.story_pin_data.pages) ? result.story_pin_data.pages : [];
    for (const page of pages) {
        for (const block of page && Array.isArray(page.blocks) ? page.blocks : []) {
            if (block && block.video && block.video.video_list)
                return block.video;
        }
    }
    return null;
};
const trim = text => (typeof text === 'string' ? text.trim() : '');

const hits = [];
for (let made = 0; made < PAGES && !state.done; made++) {
    if (state.n > 0)
        await sleep(GAP);
    const options = {
        query: Q, scope: 'videos', page_size: PAGE_SIZE, source_url: SOURCE,
        appliedProductFilters: '---', applied_unified_filters: null,
        auto_correction_disabled: false, filter_genai: false, static_feed: false, seoDrawerEnabled: false,
    };
    if (!state.signedIn)
        options.gated = true;
    if (state.bookmark)
        options.bookmarks = [state.bookmark];
    const first = state.n === 0;
    state.n++;
    let json = null;
    try {
        const answer = await fetch('/resource/BaseSearchResource/get/?source_url=' + encodeURIComponent(SOURCE)
            + '&data=' + encodeURIComponent(JSON.stringify({ options, context: {} })) + '&_=' + Date.now(),
            { credentials: 'include', headers: state.headers });
        if (!answer.ok) {
            state.done = true;
            if (first)
                throw new Error('Pinterest answered ' + answer.status);
            break;
        }
        json = await answer.json();
    } catch (e) {
        state.done = true;
        if (first)
            throw e;
        break;
    }
    const response = (json && json.resource_response) || {};
    const results = response.data && Array.isArray(response.data.results) ? response.data.results : [];
    for (const result of results) {
        const video = result && videoOf(result);
        if (!video)
            continue;
        const entries = Object.values(video.video_list || {}).filter(entry => entry && typeof entry === 'object');
        const file = entries.filter(entry => /\.mp4(\?|$)/.test(entry.url || ''))
            .reduce((top, entry) => (!top || (entry.width || 0) > (top.width || 0) ? entry : top), null);
        const reference = file || entries[0] || {};
        const key = reference.url || result.id || '';
        if (!key || state.seen.has(key))
            continue;
        state.seen.add(key);
        const pinner = result.pinner || result.native_creator || {};
        const id = String(result.id || '');
        hits.push({
            kind: 'video',
            page: /^\d+$/.test(id) ? SITE + '/pin/' + id + '/' : '',
            thumb: reference.thumbnail || (result.images && result.images.orig && result.images.orig.url) || '',
            title: trim(result.title) || trim(result.grid_title) || trim(result.description),
            site: DOMAIN, by: pinner.full_name || pinner.username || '',
            dur: Math.round((Number(video.duration || reference.duration) || 0) / 1000), views: 0,
            date: result.created_at || '', full: file ? file.url : '',
            w: reference.width || 0, h: reference.height || 0,
        });
    }
    state.bookmark = typeof response.bookmark === 'string' ? response.bookmark : '';
    if (!state.bookmark || state.bookmark === '-end-')
        state.done = true;
}
return { hits, more: !state.done };
