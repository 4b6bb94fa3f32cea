// One batch of Tumblr's own video search, run from any page of the site: on the first run the
// search page's own first results and access token, then up to three further result pages of
// the site's interface, 800 ms apart. State lives in window.__mvVideos. Answers {hits, more}.
const PAGES = 3;
const GAP = 800;
const SITE = 'https://www.tumblr.com';
const DOMAIN = 'tumblr.com';
// Addresses the page hands over are followed with the user's cookies only on the site itself.
const OWN_HOSTS = ['www.tumblr.com', 'tumblr.com'];

const own = address => {
    try {
        const url = new URL(address);
        return url.protocol === 'https:' && OWN_HOSTS.includes(url.hostname) && !url.username && !url.password && !url.port;
    } catch (e) {
        return false;
    }
};
const sleep = ms => new Promise(done => setTimeout(done, ms));

const posts = [];
let state = window.__mvVideos;
if (!state) {
    const answer = await fetch(SITE + '/search/' + encodeURIComponent(Q) + '?postTypes=video', { credentials: 'include' });
    if (!answer.ok)
        throw new Error('Tumblr answered ' + answer.status);
    const doc = new DOMParser().parseFromString(await answer.text(), 'text/html');
    const element = doc.getElementById('___INITIAL_STATE___');
    if (!element)
        throw new Error('Tumblr gave no search page');
    let page = {};
    try {
        page = JSON.parse(element.textContent) || {};
    } catch (e) {
    }
    const entries = page.queries && Array.isArray(page.queries.queries) ? page.queries.queries : [];
    const mine = entries.find(entry => entry && Array.isArray(entry.queryKey) && String(entry.queryKey[0]).startsWith('searchTimeline-'));
    const pages = mine && mine.state && mine.state.data && Array.isArray(mine.state.data.pages) ? mine.state.data.pages : [];
    const first = pages[0] || {};
    posts.push(...(Array.isArray(first.items) ? first.items : []));
    const store = page.apiFetchStore || {};
    state = window.__mvVideos = {
        first: false,
        next: typeof first.nextLink === 'string' ? first.nextLink : '',
        token: typeof store.API_TOKEN === 'string' ? store.API_TOKEN : '',
        api: typeof page.apiUrl === 'string' && own(page.apiUrl) ? page.apiUrl.replace(/\/$/, '') : SITE + '/api',
        seen: new Set(),
    };
}

for (let n = 0; n < PAGES && state.next && state.token; n++) {
    await sleep(GAP);
    const address = state.api + state.next;
    if (!own(address)) {
        state.next = '';
        break;
    }
    let json = null;
    try {
        const answer = await fetch(address, {
            credentials: 'include',
            headers: { 'Authorization': 'Bearer ' + state.token, 'Accept': 'application/json;format=camelcase' },
        });
        json = answer.ok ? await answer.json() : null;
    } catch (e) {
    }
    if (!json) {
        state.next = '';
        break;
    }
    const timeline = (json.response && json.response.timeline) || {};
    posts.push(...(Array.isArray(timeline.elements) ? timeline.elements : []));
    const link = timeline.links && timeline.links.next && timeline.links.next.href;
    state.next = typeof link === 'string' ? link : '';
}

const hostOf = address => {
    try {
        return new URL(address).hostname.replace(/^(www|m)\./, '');
    } catch (e) {
        return '';
    }
};
const hits = [];
for (const post of posts) {
    if (!post || (post.objectType || post.object_type) !== 'post')
        continue;
    const page = post.postUrl || post.post_url || '';
    const blocks = (Array.isArray(post.content) ? post.content : []).concat(
        ...(Array.isArray(post.trail) ? post.trail : []).map(entry => (entry && Array.isArray(entry.content) ? entry.content : [])));
    const textBlock = blocks.find(block => block && block.type === 'text');
    const text = post.summary || (textBlock && textBlock.text) || '';
    const time = post.timestamp;
    for (const block of blocks) {
        if (!block || block.type !== 'video')
            continue;
        const ownVideo = !block.provider || block.provider === 'tumblr';
        const media = block.media || {};
        const watch = ownVideo ? page : ((block.attribution && block.attribution.url) || block.url || page);
        const key = (ownVideo ? (media.url || block.url) : watch) || page;
        if (!key || state.seen.has(key))
            continue;
        state.seen.add(key);
        const posters = Array.isArray(block.poster) ? block.poster : [];
        const poster = posters.reduce((top, p) => (!top || (p && (p.width || 0) > (top.width || 0)) ? p : top), null);
        const title = String(text).replace(/\s+/g, ' ').trim().slice(0, 200);
        hits.push({
            kind: 'video', page: watch,
            thumb: (poster && poster.url) || '',
            title: title || (block.attribution && block.attribution.displayText) || '',
            site: ownVideo ? DOMAIN : hostOf(watch),
            by: post.blogName || post.blog_name || '',
            dur: Math.round(Number(block.duration) || 0), views: 0,
            date: time ? new Date(time * 1000).toISOString() : (post.date || ''),
            full: ownVideo ? (media.url || block.url || '') : '',
            w: ownVideo ? media.width || 0 : 0, h: ownVideo ? media.height || 0 : 0,
        });
    }
}
return { hits, more: !!(state.next && state.token) };
